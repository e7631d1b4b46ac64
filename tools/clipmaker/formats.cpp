// The formats the clip maker writes, file names for recipes, and frame timing.
#include "internal.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <stdexcept>

namespace velmora::testclips {
namespace detail {

// Maps a format name to its container, file extension and encoder choices, builds a recipe's file
// name, and works out when each frame starts. Lookups by name go through findFormat, which scans
// the table from formatTable; firstEncoder then picks an encoder that the linked libavcodec has.
// Frame times are counted in whole ticks and become seconds only in frameStartSeconds. The table
// is a function-local static, so references into it stay valid until the program ends.
const std::vector<FormatInfo>& formatTable()
{
    // Rows that leave out the last field get the empty muxerOptions default. Encoders stand in
    // order of preference.
    static const std::vector<FormatInfo> table = {
        {"avi-mjpeg", "avi", ".avi", {"mjpeg"}, {"pcm_s16le"}, false, false},
        {"avi-mpeg4", "avi", ".avi", {"mpeg4"}, {"pcm_s16le"}, false, false},
        {"mpg-mpeg1", "mpeg", ".mpg", {"mpeg1video"}, {"mp2"}, false, false},
        {"mpg-mpeg2", "vob", ".mpg", {"mpeg2video"}, {"mp2"}, false, false},
        {"wmv-wmv2", "asf", ".wmv", {"wmv2"}, {"wmav2"}, false, false},
        {"mp4-h264", "mp4", ".mp4", {"libx264", "mpeg4"}, {"aac"}, true, true},
        {"mkv-h264", "matroska", ".mkv", {"libx264", "mpeg4"}, {"aac"}, true, false},
        {"mov-mpeg4", "mov", ".mov", {"mpeg4"}, {"aac"}, true, true},
        {"webm-vp8", "webm", ".webm", {"libvpx"}, {"libopus", "libvorbis"}, true, false},
        {"webm-vp9", "webm", ".webm", {"libvpx-vp9"}, {"libopus", "libvorbis"}, true, false},
        {"ts-h264", "mpegts", ".ts", {"libx264", "mpeg4"}, {"aac"}, true, false},
        {"m2ts-h264", "mpegts", ".m2ts", {"libx264", "mpeg4"}, {"ac3"}, true, false, "mpegts_m2ts_mode=1"},
        {"mts-h264", "mpegts", ".mts", {"libx264", "mpeg4"}, {"ac3"}, true, false, "mpegts_m2ts_mode=1"},
        {"h264-raw", "h264", ".h264", {"libx264"}, {}, false, false},
    };
    return table;
}

// Compares the whole name, case included. The result refers to the static table, so callers may
// hold on to it.
const FormatInfo& findFormat(const std::string& name)
{
    for (const FormatInfo& info : formatTable())
        if (name == info.name)
            return info;
    throw std::runtime_error("unknown clip format \"" + name + "\"");
}

// The order of `names` decides: for {"libx264", "mpeg4"} the result is "mpeg4" only where libx264
// is missing. An empty list gives nullptr, as for the sound of h264-raw.
const char* firstEncoder(const std::vector<const char*>& names)
{
    for (const char* name : names)
        if (avcodec_find_encoder_by_name(name))
            return name;
    return nullptr;
}

int ticksPerFrame(const ClipSpec& recipe) { return recipe.variableRate ? 4 : 1; }

// With a variable rate, a pair of frames spans 8 ticks, as long as two nominal frames of 4, so the
// average rate is kept. Frames 0 to 4 start at 0, 2, 8, 10 and 16.
int64_t frameStartTicks(const ClipSpec& recipe, int64_t index)
{
    if (!recipe.variableRate)
        return index;
    return (index / 2) * 8 + (index % 2) * 2;
}

// Has to equal the distance between neighbouring results of frameStartTicks: 2 - 0 = 2 for an even
// frame, 8 - 2 = 6 for an odd one.
int64_t frameTicks(const ClipSpec& recipe, int64_t index)
{
    if (!recipe.variableRate)
        return 1;
    return index % 2 == 0 ? 2 : 6;
}

} // namespace detail

int64_t stampBreakFrame(const ClipSpec& recipe)
{
    const int64_t half = recipe.frames / 2;
    // 0 stands for no break here.
    if (recipe.stamps == ClipSpec::Stamps::Regular)
        return 0;
    // Rounds down to a multiple of the key interval: 50 frames with interval 12 give 25 / 12 * 12
    // = 24. The test for more than 1 also keeps a zero interval out of the division.
    if (recipe.stamps == ClipSpec::Stamps::Joined && recipe.keyInterval > 1)
        return half / recipe.keyInterval * recipe.keyInterval;
    return half;
}

double frameStartSeconds(const ClipSpec& recipe, int64_t index)
{
    // At 25/1 with a variable rate, frame 3 starts at tick 10, so 10 * 1 / (25 * 4) = 0.1 s.
    const double seconds = double(detail::frameStartTicks(recipe, index)) * recipe.rateDen / (double(recipe.rateNum) * detail::ticksPerFrame(recipe));
    // Gap is the one kind of stamps that shifts the result; the others leave it on the regular
    // time line.
    const bool afterGap = recipe.stamps == ClipSpec::Stamps::Gap && index >= stampBreakFrame(recipe);
    return afterGap ? seconds + kGapSeconds : seconds;
}

std::vector<std::string> supportedFormats()
{
    std::vector<std::string> names;
    // Looks at the video encoders alone, so a listed format may still lack a sound encoder.
    for (const detail::FormatInfo& info : detail::formatTable())
        if (detail::firstEncoder(info.videoEncoders))
            names.emplace_back(info.name);
    return names;
}

std::string videoCodecName(const std::string& format)
{
    // An unknown format throws, while a known one without an encoder in this build gives an empty
    // string.
    const char* encoder = detail::firstEncoder(detail::findFormat(format).videoEncoders);
    return encoder ? encoder : "";
}

// The result serves as a file name, so pairs are joined with "_": a rate of 30000/1001 becomes
// "-r30000_1001". Options left at their defaults add nothing below.
std::string ClipSpec::key() const
{
    const detail::FormatInfo& info = detail::findFormat(format);
    // The leading tag changes whenever what a clip looks like changes, so stale cached
    // fixtures are never reused.
    std::string key = "vc2-" + format + "-" + std::to_string(width) + "x" + std::to_string(height) + "-r" +
                      std::to_string(rateNum) + "_" + std::to_string(rateDen) + (variableRate ? "v" : "") + "-n" +
                      std::to_string(frames) + "-k" + std::to_string(keyInterval) + "-b" + std::to_string(bFrames) +
                      "-s" + std::to_string(sarNum) + "_" + std::to_string(sarDen);
    if (chroma != 420)
        key += "-c" + std::to_string(chroma);
    if (audio)
        key += "-a";
    if (rotation)
        key += "-rot" + std::to_string(rotation);
    if (cropped())
        key += "-crop" + std::to_string(cropLeft) + "_" + std::to_string(cropTop) + "_" + std::to_string(cropRight) + "_" +
               std::to_string(cropBottom);
    if (captureFps)
        key += "-cap" + std::to_string(captureFps);
    if (interlaced)
        key += "-int";
    if (demo)
        key += demoBand ? "-demo-marked" : "-demo-unmarked";
    if (movingSquare)
        key += "-square" + std::to_string(squareMoves) + "_" + std::to_string(squareEnters) + (unmarked ? "-unmarked" : "");
    // Indexed by the numeric value of the enum, so the order must follow its declaration, and a
    // new kind needs its entry here or the lookup reads past the end.
    static const char* const stampNames[] = {"", "-joined", "-wrap", "-gap", "-repeat", "-jumpback"};
    key += stampNames[static_cast<int>(stamps)];
    return key + info.extension;
}

} // namespace velmora::testclips
