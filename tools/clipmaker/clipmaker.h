#pragma once

#include <cstdint>
#include <string>

namespace velmora::testclips {

// What a test clip looks like. Every frame carries its own number: as digits a person can read
// and as a block pattern that readFrameNumber() reads back.
struct ClipSpec {
    // Container and codec: "avi-mjpeg", "avi-mpeg4", "mpg-mpeg1", "mpg-mpeg2", "wmv-wmv2",
    // "mp4-h264" (MPEG-4 part 2 where no H.264 encoder exists), "mkv-h264", "mov-mpeg4", ...
    std::string format = "avi-mjpeg";
    int width = 320;
    int height = 240;
    int rateNum = 25;          // frame rate as a fraction, e.g. 30000/1001
    int rateDen = 1;
    bool variableRate = false; // frame durations vary (stamps say so), nominal rate kept
    int frames = 50;
    int keyInterval = 12;      // key-frame interval (group of pictures)
    int bFrames = 0;
    int sarNum = 1;            // pixel (sample) aspect ratio
    int sarDen = 1;
    bool audio = false;        // a sine tone track
    int rotation = 0;          // display-matrix rotation metadata in degrees (containers that carry it)
    bool demo = false;         // the demo clip: something that moves in an interesting way

    std::string key() const;   // a file-name-safe identity of the spec, with extension
};

// Writes the clip to `path`. Throws std::runtime_error with the reason.
void makeClip(const ClipSpec& spec, const std::string& path);

// Path of a clip made to `spec`, written on first use into the fixture folder ($VELMORA_FIXTURES,
// else <build>/fixtures) and reused afterwards; safe when several test processes ask at once.
std::string fixtureClip(const ClipSpec& spec);

// Reads the frame number back from a picture of 32-bit 0xffRRGGBB pixels (QImage::Format_RGB32
// layout) showing a clip frame at any whole or fractional scale. Returns -1 when the picture does
// not carry the pattern (never a wrong number).
int64_t readFrameNumber(const uint8_t* pixels, int width, int height, int stride);

} // namespace velmora::testclips
