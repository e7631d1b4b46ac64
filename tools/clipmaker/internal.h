// Pieces shared by the clip maker's sources; not part of the library's interface.
#pragma once

#include "clipmaker.h"

#include <cstdint>
#include <string>
#include <vector>

namespace velmora::testclips::detail {

// A picture of 0xffRRGGBB pixels, row after row without padding.
struct Canvas {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> px;

    Canvas(int w, int h, uint32_t fill = 0xff000000u) : width(w), height(h), px(size_t(w) * size_t(h), fill) {}
    void fillRect(int x, int y, int w, int h, uint32_t colour);
    // `opacity` below 1 mixes the colour with what is already there.
    void fillCircle(double cx, double cy, double r, uint32_t colour, double opacity = 1.0);
    void line(double x0, double y0, double x1, double y1, double thickness, uint32_t colour);
};

// The highest frame number the block pattern can carry.
constexpr int64_t kMaxPatternNumber = 0xffff;

// The band of blocks carrying `number`, across the whole width of `canvas`.
void drawPattern(Canvas& canvas, int64_t number);
// The rows the pattern occupies, so that scenery can keep clear of them.
int patternBottom(int height);
// `number` in large decimal digits, centred in the given box.
void drawDigits(Canvas& canvas, int64_t number, int x, int y, int w, int h);

// Sound of the clip at sample `index` (mono, -1..1) for a clip of `recipe`.
double toneSample(const ClipSpec& recipe, int64_t index, int sampleRate);

// One container-and-codec choice of ClipSpec::format.
struct FormatInfo {
    const char* name;
    const char* muxer;
    const char* extension;
    std::vector<const char*> videoEncoders; // the first one this build has is used
    std::vector<const char*> audioEncoders;
    bool keepsStamps;                       // real presentation stamps, so variable rates survive
    bool carriesRotation;                   // a display matrix in the track header
    const char* muxerOptions = "";          // key=value:key=value for the muxer
};

// MPEG program and transport streams: two recordings join by appending one file to the other.
inline bool joinsByAppending(const std::string& muxer) { return muxer == "mpegts" || muxer == "mpeg" || muxer == "vob"; }

// Appends the file `from` to `to` and removes it. Throws std::runtime_error.
void appendFile(const std::string& from, const std::string& to);

// How much later the second recording of a joined Matroska file is first written.
constexpr int64_t kJoinOffsetMs = int64_t{3600} * 1000;

// Keeps the first recording's stamps in a Matroska file written with the second recording
// `offsetMs` later, and moves the second back by that much so that its stamps start again from
// 0: cluster and cue times, and the segment's length, which becomes `lengthMs`. Matroska blocks
// are timed relative to their cluster, and a cluster spans at most 32.767 s, so an offset longer
// than that leaves no cluster holding both. Throws std::runtime_error.
void restartMatroskaStamps(const std::string& path, int64_t offsetMs, double lengthMs);

const std::vector<FormatInfo>& formatTable();
// Throws std::runtime_error naming the format when it is unknown.
const FormatInfo& findFormat(const std::string& name);
// The first of `names` this build of libavcodec can encode with, or nullptr.
const char* firstEncoder(const std::vector<const char*>& names);

// Time in ticks of 1 / (rate × ticksPerFrame) seconds.
int ticksPerFrame(const ClipSpec& recipe);
int64_t frameStartTicks(const ClipSpec& recipe, int64_t index);
int64_t frameTicks(const ClipSpec& recipe, int64_t index);

} // namespace velmora::testclips::detail
