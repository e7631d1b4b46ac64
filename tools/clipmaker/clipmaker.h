#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace velmora::testclips {

// What a test clip looks like. Every frame carries its own number: as digits a person can read
// and as a block pattern that readFrameNumber() reads back.
struct ClipSpec {
    // Container and codec: "avi-mjpeg", "avi-mpeg4", "mpg-mpeg1", "mpg-mpeg2", "wmv-wmv2",
    // "mp4-h264" (MPEG-4 part 2 where no H.264 encoder exists), "mkv-h264", "mov-mpeg4",
    // "webm-vp8", "webm-vp9", MPEG transport streams "ts-h264" (AAC sound), "m2ts-h264" and
    // "mts-h264" (192-byte camcorder packets, AC-3 sound), raw H.264 without any stamps
    // "h264-raw" (no sound) (supportedFormats() says which this build writes).
    std::string format = "avi-mjpeg";
    int width = 320;           // 2x2 .. 8192x8192, odd sizes too where the encoder takes them
    int height = 240;
    int chroma = 420;          // colour subsampling: 420, 422 or 444 (where the codec offers it)
    int rateNum = 25;          // frame rate as a fraction, e.g. 30000/1001 (MPEG-1: the standard rates)
    int rateDen = 1;
    bool variableRate = false; // frame durations vary (stamps say so), nominal rate kept; containers
                               // with stamps only (mp4, mkv, mov, webm); see frameStartSeconds()
    int frames = 50;           // 1 .. 65536
    int keyInterval = 12;      // key frames exactly at multiples of this, nowhere else (0 or 1: every
                               // frame); intra-only codecs (MJPEG) make every frame a key frame
    int bFrames = 0;           // MPEG-1/2/4 and H.264 only
    int sarNum = 1;            // pixel (sample) aspect ratio; MPEG-1/2 store the nearest shape they know
    int sarDen = 1;
    bool audio = false;        // a 440 Hz tone as long as the video (the demo: a chirp at each bounce)
    int rotation = 0;          // display-matrix rotation metadata: degrees a player turns the picture
                               // clockwise to show it (FFmpeg: -av_display_rotation_get), mp4/mov only
    // A cropping window, as cameras and some encoders write it: the stream codes a picture larger
    // by these margins (filled with a colour no frame uses) and tells the decoder to show only the
    // width × height inside them. H.264 only (the sequence header's cropping window); with 4:2:0
    // every margin, with 4:2:2 the left and right ones, must be even.
    int cropLeft = 0;
    int cropTop = 0;
    int cropRight = 0;
    int cropBottom = 0;
    // The capture rate a phone tags its slow motion with (com.android.capture.fps in the file's
    // metadata, as Android writes it), in frames per second; MP4 and MOV only; 0: no tag.
    int captureFps = 0;
    // Interlaced, as a camcorder films: each frame is two fields filmed half a frame apart, top
    // field first, and a bright bar moving across the lower part of the picture is where the
    // fields differ (a picture shown without deinterlacing combs there). Coded interlaced; H.264
    // and MPEG-2 only, even heights.
    bool interlaced = false;
    bool demo = false;         // the demo clip: something that moves in an interesting way, with
                               // its number as digits only (no pattern band)
    bool demoBand = false;     // with demo: the pattern band too, for benchmarks that read the
                               // frames a player shows from its pixels
    // A still camera's view: a fixed background over which only a square moves, left to right
    // along a straight line below the band, one step a frame over frames 0 … squareMoves − 1
    // (all of them when 0), resting where it ended after that (see squareAt()). No digits; the
    // pattern band carries each frame's number unless `unmarked`, so that unmarked frames at rest
    // are identical.
    bool movingSquare = false;
    int squareMoves = 0;
    int squareEnters = 0;      // frames before this one show the background alone (a clean plate)
    bool unmarked = false;
    // How the stamps run, sound and picture alike. From the break frame (stampBreakFrame()) on:
    // Joined: a second recording concatenated to the first, its stamps starting again from 0 (mpg,
    // ts, mkv); Wrap: the break frame's stamp is 2^33, which MPEG streams write as 0 (ts only); Gap:
    // every stamp lies kGapSeconds later; Repeat: the break frame repeats the stamp of the frame
    // before and every later frame is one frame late (no B-frames, no sound); JumpBack: from the
    // frame half way, inside a group of pictures, every stamp lies kJumpBackSeconds earlier, as
    // when a recorder's clock is set back (ts only, no B-frames, no sound).
    enum class Stamps { Regular, Joined, Wrap, Gap, Repeat, JumpBack };
    Stamps stamps = Stamps::Regular;

    std::string key() const;   // a file-name-safe identity of the recipe, with extension
    bool cropped() const { return cropLeft || cropTop || cropRight || cropBottom; }
};

// Writes the clip to `path`. Throws std::runtime_error with the reason.
void makeClip(const ClipSpec& recipe, const std::string& path);

// Writes frame `index` of a clip made to `recipe` as one picture file, in the format its extension
// names: .png, .jpg/.jpeg, .tif/.tiff, .bmp, .ppm, .pgm (grey), .exr (32-bit float). Throws
// std::runtime_error.
void writePicture(const ClipSpec& recipe, int64_t index, const std::string& path);
// Whether this build has the encoder writePicture() needs for `path`.
bool canWritePicture(const std::string& path);

// Path of a clip made to `recipe`, written on first use into the fixture folder ($VELMORA_FIXTURES,
// else <build>/fixtures) and reused afterwards; safe when several test processes ask at once.
std::string fixtureClip(const ClipSpec& recipe);

// Reads the frame number back from a picture of 32-bit 0xffRRGGBB pixels (QImage::Format_RGB32
// layout) showing a clip frame at any whole or fractional scale, anywhere inside a larger picture
// (a widget grab), as long as the frame is shown at least about 150 pixels wide. Returns -1 when
// the picture does not carry the pattern (never a wrong number).
int64_t readFrameNumber(const uint8_t* pixels, int width, int height, int stride);

// The same reading, and how the picture shows the frame: turned 0, 90, 180 or 270 degrees
// clockwise. A turned picture is tried only when the upright reading finds nothing.
struct PatternReading {
    int64_t number = -1;
    int rotation = 0;
};
PatternReading readPattern(const uint8_t* pixels, int width, int height, int stride);

// Draws frame `index` of a clip made to `recipe` (recipe.width × recipe.height pixels, 0xffRRGGBB,
// rows `stride` bytes apart): exactly what makeClip() hands the encoder.
void renderFrame(const ClipSpec& recipe, int64_t index, uint32_t* pixels, int stride);

// Where the square of a movingSquare clip lies in frame `index`: its left and top edge and side.
struct SquarePlace {
    int x = 0;
    int y = 0;
    int side = 0;
};
SquarePlace squareAt(const ClipSpec& recipe, int64_t index);
// The still background of a movingSquare clip at pixel (x, y), 0xffRRGGBB.
uint32_t squareBackground(const ClipSpec& recipe, int x, int y);

// Start of frame `index` in seconds from the first frame. Constant-rate clips: index / rate.
// Variable-rate clips alternate frames of half and one and a half nominal durations (even
// frames short), so every pair of frames lasts two nominal frames. This is the time line a player
// should show: a clip with a gap in its stamps has it, one whose stamps restart, wrap or repeat
// runs on at its rate.
double frameStartSeconds(const ClipSpec& recipe, int64_t index);

// Extra time before the break frame of a clip with Stamps::Gap.
constexpr double kGapSeconds = 2.0;
// How far back the stamps go at the break frame of a clip with Stamps::JumpBack.
constexpr double kJumpBackSeconds = 1.0;

// Where the stamps of a recipe break: for Joined the key frame nearest half way, else the frame
// half way; 0 for regular stamps.
int64_t stampBreakFrame(const ClipSpec& recipe);

// Writes `copies` copies of the clip at `piece` one after the other into `path` (its container
// chosen by the name), copying the packets with their stamps moved on: long clips without
// encoding. With `joinedHalfWay` the second half's stamps start again from 0, as in a file joined
// from two recordings (MPEG program and transport streams, Matroska). `muxerOptions` ("key=value:key=value")
// go to the muxer, e.g. "muxrate=4000000" pads a transport stream to a broadcast bit rate.
// Throws std::runtime_error.
void repeatClip(const std::string& piece, int copies, bool joinedHalfWay, const std::string& path,
                const std::string& muxerOptions = "");

// Path of `copies` copies of the clip made to `piece` one after the other (repeatClip), in the
// piece's container, kept in the fixture folder as fixtureClip() keeps clips.
std::string fixtureRepeatedClip(const ClipSpec& piece, int copies, bool joinedHalfWay = false,
                                const std::string& muxerOptions = "");

// The format names makeClip() accepts with the encoders of this build.
std::vector<std::string> supportedFormats();

// Whether `format` writes H.264 (libx264 present) or fell back to MPEG-4 part 2.
std::string videoCodecName(const std::string& format);

} // namespace velmora::testclips
