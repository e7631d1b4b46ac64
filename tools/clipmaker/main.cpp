// velmora-clipmaker: writes test clips whose frames carry their own numbers, and the demo clip.
#include "clipmaker.h"

extern "C" {
#include <libavutil/log.h>
}

#include <charconv>
#include <cstdio>
#include <cstring>
#include <exception>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>

namespace {

using velmora::testclips::ClipSpec;

// Turns the command line into one recipe, then either prints that recipe's cache file name or has
// its clip written. main looks each argument up in two maps, one for plain flags and one for
// options that take a value, and the handler it finds changes the recipe at once, so arguments
// take effect from left to right. The small parsers below throw on malformed text. main catches
// this in one place, prints the message and returns 1.
void printHelp()
{
    std::printf(
        "Usage: velmora-clipmaker [options] --out FILE\n"
        "Writes a video clip in which every frame shows its number as digits and as a block\n"
        "pattern that tests read back from the picture.\n\n"
        "  --format NAME     container and codec (default avi-mjpeg); one of:\n"
        "                    ");
    // The list depends on the encoders this build of libavcodec has, so it can differ between
    // machines.
    for (const std::string& name : velmora::testclips::supportedFormats())
        std::printf("%s ", name.c_str());
    std::printf(
        "\n"
        "  --size WxH        picture size (default 320x240)\n"
        "  --chroma N        colour subsampling 420, 422 or 444 (default 420)\n"
        "  --rate N[/D]      frame rate, e.g. 25 or 30000/1001 (default 25)\n"
        "  --variable-rate   frames alternate half and one and a half nominal durations\n"
        "  --frames N        number of frames (default 50)\n"
        "  --key-interval N  a key frame every N frames (default 12)\n"
        "  --b-frames N      B-frames between references (MPEG-1/2/4, H.264)\n"
        "  --sar N:D         pixel aspect ratio (default 1:1)\n"
        "  --audio           add a 440 Hz tone\n"
        "  --interlaced      two fields a frame, filmed half a frame apart (H.264, MPEG-2)\n"
        "  --rotation DEG    rotation to show in the track header: 0, 90, 180, 270 (MP4, MOV)\n"
        "  --capture-fps N   tag the clip with the capture rate of a phone's slow motion\n"
        "                    (com.android.capture.fps; MP4, MOV)\n"
        "  --crop L,T,R,B    a cropping window: the stream codes a picture larger by these\n"
        "                    margins and shows the --size inside them (H.264 only)\n"
        "  --stamps KIND     how the stamps run from half way: regular (default), joined\n"
        "                    (a second recording, stamps from 0 again), wrap (across 2^33,\n"
        "                    transport streams), gap (2 s later), repeat (one stamp twice),\n"
        "                    jumpback (1 s back inside a group of pictures, transport streams)\n"
        "  --moving-square N only a square moves, over a still background, for N frames\n"
        "                    (0: all of them), resting after that\n"
        "  --unmarked        with --moving-square: no pattern band, so resting frames are identical\n"
        "  --demo            the demo clip: 640x360, 25 fps, 10 s, H.264 MP4 with sound\n"
        "                    (AVI with MJPEG where no H.264 encoder exists)\n"
        "  --out FILE        where to write the clip (required)\n"
        "  --print-name      print the cache file name of the clip and exit\n"
        "  --verbose         show the encoders' own messages\n"
        "  --help            show this help\n");
}

// Accepts a minus sign but no leading space or plus sign. Ranges such as a positive size are not
// checked here.
int toInt(const std::string& text, const std::string& option)
{
    int value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // `ec` catches empty text, text without a leading number and values too large for an int;
    // `ptr` catches leftovers, as in "12x", where parsing stops before the "x".
    if (ec != std::errc() || ptr != end)
        throw std::runtime_error("option " + option + " wants a whole number, not \"" + text + "\"");
    return value;
}

// Splits "A<sep>B" into two whole numbers; a lone "A" means A/1.
std::pair<int, int> toPair(const std::string& text, char separator, const std::string& option, bool secondOptional)
{
    // Splits at the first separator. A second one stays in the right half, where toInt rejects it:
    // "640x360x2" fails on "360x2".
    const size_t at = text.find(separator);
    if (at == std::string::npos) {
        if (!secondOptional)
            throw std::runtime_error("option " + option + " wants A" + separator + "B, not \"" + text + "\"");
        // "25" for --rate becomes 25/1.
        return {toInt(text, option), 1};
    }
    // "30000/1001" gives 30000 and 1001. With an empty half, as in "30000/", toInt throws.
    return {toInt(text.substr(0, at), option), toInt(text.substr(at + 1), option)};
}

// Words must match exactly, in lower case. A new kind of stamps needs an entry in the map, in the
// error text and in the help.
ClipSpec::Stamps toStamps(const std::string& text)
{
    static const std::map<std::string, ClipSpec::Stamps> names = {
        {"regular", ClipSpec::Stamps::Regular}, {"joined", ClipSpec::Stamps::Joined}, {"wrap", ClipSpec::Stamps::Wrap},
        {"gap", ClipSpec::Stamps::Gap}, {"repeat", ClipSpec::Stamps::Repeat}, {"jumpback", ClipSpec::Stamps::JumpBack}};
    const auto found = names.find(text);
    if (found == names.end())
        throw std::runtime_error("option --stamps wants regular, joined, wrap, gap, repeat or jumpback, not \"" + text + "\"");
    return found->second;
}

// "L,T,R,B" into the recipe's cropping window.
void toCrop(const std::string& text, ClipSpec& recipe)
{
    // Pointers in the order of the text, so that the loop can fill the four fields by position.
    int* margins[] = {&recipe.cropLeft, &recipe.cropTop, &recipe.cropRight, &recipe.cropBottom};
    size_t start = 0;
    for (int i = 0; i < 4; ++i) {
        // The last field takes all the remaining text instead of looking for a comma. A fifth
        // number is therefore caught: "1,2,3,4,5" leaves "4,5", which toInt rejects.
        const size_t end = i < 3 ? text.find(',', start) : text.size();
        // Reached when one of the first three commas is missing. Margins read before that are
        // already stored in the recipe, but the exception ends the run before it is used.
        if (end == std::string::npos)
            throw std::runtime_error("option --crop wants L,T,R,B, not \"" + text + "\"");
        *margins[i] = toInt(text.substr(start, end - start), "--crop");
        // Steps over the comma: in "8,0,16,4" the fields start at 0, 2, 4 and 7.
        start = end + 1;
    }
}

} // namespace

int main(int argc, char** argv)
{
    // Set before the options are read, so that --verbose can raise the level afterwards.
    av_log_set_level(AV_LOG_ERROR);
    try {
        ClipSpec recipe;
        std::string out;
        bool printName = false;
        // The handlers hold references to `recipe`, `out` and `printName`, so those must be
        // declared before the maps and outlive them.
        const std::map<std::string, std::function<void()>> flags = {
            {"--variable-rate", [&] { recipe.variableRate = true; }},
            {"--audio", [&] { recipe.audio = true; }},
            {"--interlaced", [&] { recipe.interlaced = true; }},
            {"--print-name", [&] { printName = true; }},
            {"--unmarked", [&] { recipe.unmarked = true; }},
            {"--verbose", [&] { av_log_set_level(AV_LOG_INFO); }},
            {"--demo", [&] {
                 // Overwrites these fields when the flag is met, so its position matters: "--demo
                 // --size 320x240" gives a small demo clip, while "--size 320x240 --demo" ends up
                 // at 640x360.
                 recipe.demo = true;
                 recipe.width = 640;
                 recipe.height = 360;
                 recipe.rateNum = 25;
                 recipe.rateDen = 1;
                 // 250 frames at 25 per second make 10 s, and the key interval of 25 puts a key
                 // frame at each second.
                 recipe.frames = 250;
                 recipe.keyInterval = 25;
                 recipe.audio = true;
                 // Asks which encoder would be used, not just whether the format works: without
                 // libx264, mp4-h264 falls back to mpeg4 and would still be listed as supported.
                 recipe.format = velmora::testclips::videoCodecName("mp4-h264") == "libx264" ? "mp4-h264" : "avi-mjpeg";
             }},
        };
        // Options followed by a value. Those with two numbers assign both fields at once through
        // std::tie.
        const std::map<std::string, std::function<void(const std::string&)>> valued = {
            {"--format", [&](const std::string& v) { recipe.format = v; }},
            {"--size", [&](const std::string& v) { std::tie(recipe.width, recipe.height) = toPair(v, 'x', "--size", false); }},
            {"--rate", [&](const std::string& v) { std::tie(recipe.rateNum, recipe.rateDen) = toPair(v, '/', "--rate", true); }},
            {"--chroma", [&](const std::string& v) { recipe.chroma = toInt(v, "--chroma"); }},
            {"--frames", [&](const std::string& v) { recipe.frames = toInt(v, "--frames"); }},
            {"--key-interval", [&](const std::string& v) { recipe.keyInterval = toInt(v, "--key-interval"); }},
            {"--b-frames", [&](const std::string& v) { recipe.bFrames = toInt(v, "--b-frames"); }},
            {"--sar", [&](const std::string& v) { std::tie(recipe.sarNum, recipe.sarDen) = toPair(v, ':', "--sar", false); }},
            {"--rotation", [&](const std::string& v) { recipe.rotation = toInt(v, "--rotation"); }},
            {"--capture-fps", [&](const std::string& v) { recipe.captureFps = toInt(v, "--capture-fps"); }},
            {"--stamps", [&](const std::string& v) { recipe.stamps = toStamps(v); }},
            {"--crop", [&](const std::string& v) { toCrop(v, recipe); }},
            {"--moving-square", [&](const std::string& v) {
                 // One option sets both the switch and the number of frames in which the square
                 // moves; 0 means all of them.
                 recipe.movingSquare = true;
                 recipe.squareMoves = toInt(v, "--moving-square");
             }},
            {"--out", [&](const std::string& v) { out = v; }},
        };
        for (int i = 1; i < argc; ++i) {
            const std::string arg = argv[i];
            // Answered as soon as it is met, so arguments after it are never looked at, while a
            // bad one before it has already ended the run with an error.
            if (arg == "--help" || arg == "-h") {
                printHelp();
                return 0;
            }
            if (const auto flag = flags.find(arg); flag != flags.end()) {
                flag->second();
            } else if (const auto option = valued.find(arg); option != valued.end()) {
                // The last argument has nothing after it, and reading on would pass argv's null
                // end to a std::string.
                if (i + 1 >= argc)
                    throw std::runtime_error("option " + arg + " needs a value");
                // The increment makes the loop skip the value, which would otherwise be looked up
                // as an option itself. The value is taken as it stands, even if it begins with a
                // dash.
                option->second(argv[++i]);
            } else {
                throw std::runtime_error("unknown option \"" + arg + "\" (see --help)");
            }
        }
        // Comes before the check for --out because printing the name needs no output file. key()
        // still throws on an unknown format.
        if (printName) {
            std::printf("%s\n", recipe.key().c_str());
            return 0;
        }
        // Checked after the whole command line is read, since --out may stand anywhere in it.
        if (out.empty())
            throw std::runtime_error("no output file given (--out FILE)");
        velmora::testclips::makeClip(recipe, out);
        return 0;
    } catch (const std::exception& e) {
        // Errors from parsing, from key() and from makeClip all arrive here. They go to stderr,
        // which keeps stdout clear for the name from --print-name.
        std::fprintf(stderr, "velmora-clipmaker: %s\n", e.what());
        return 1;
    }
}
