// Velmora's reader against mpv (libmpv, headless) on the same clips in the same run: open,
// forward and backward single steps, random exact seeks, peak memory, and whether the frame
// shown is the one asked for. Reports; never fails.
#include "baseline.h"
#include "clipmaker.h"
#include "media/clip_reader.h"
#include "media/initialise.h"
#include "mpv_session.h"
#include "series.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using velmora::media::ClipReader;
using velmora::media::PicturePtr;
using velmora::testclips::ClipSpec;

// A user holding a key steps at about this pace; both players get the same pause.
constexpr auto kStepPause = std::chrono::milliseconds(40);

// Milliseconds on a clock that wall-time adjustments do not move; only differences between two
// calls mean anything.
double nowMs()
{
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

using bench::Series;

// One player's figures for one clip. Each round fills its own, and merge() pools the rounds before
// anything is printed.
struct Result {
    Series openReady, openFirst, forward, backFirst, backSteady, seek;
    double peakMb = 0;
    std::string numbering; // how the frame numbers compare
};

// Peak resident memory since the last reset, in MiB.
void resetPeak()
{
    // Writing 5 sets the kernel's peak back to what is resident now, not to zero, so memory the
    // process already holds still counts in the next reading.
    std::ofstream("/proc/self/clear_refs") << "5";
}
double peakMb()
{
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            // Skips the six characters of the label; stod passes over the blanks and stops at the
            // unit. The figure is in kB, so 204800 gives 200 MiB.
            return std::stod(line.substr(6)) / 1024.0;
        }
    }
    return -1;
}

int64_t shown(const PicturePtr& p)
{
    // A missing picture gives -1, which equals no frame number asked for, so it is counted as a
    // miss.
    return p ? velmora::testclips::readFrameNumber(p->pixels.data(), p->width, p->height, p->stride) : -1;
}

struct Clip {
    std::string name;
    ClipSpec recipe;
    int64_t backKey;   // a key frame: the first backward step from it decodes the whole group before
    int64_t forwardAt; // where forward stepping starts
};

std::vector<int64_t> seekTargets(int64_t count)
{
    // The fixed seed gives the same 15 targets for the same frame count, so both players seek to
    // the same frames in the same order in both rounds. The bounds are inclusive, hence count - 1,
    // and a frame may come up twice.
    std::mt19937 random(2024);
    std::uniform_int_distribution<int64_t> any(0, count - 1);
    std::vector<int64_t> out;
    for (int i = 0; i < 15; ++i) {
        out.push_back(any(random));
    }
    return out;
}

Result runVelmora(const Clip& clip, const std::string& path)
{
    Result r;
    // The peak is read once at the end, so it is the highest point over all the phases below, not
    // a figure for one of them.
    resetPeak();
    for (int i = 0; i < 5; ++i) {
        double start = nowMs();
        auto reader = ClipReader::open(path);
        r.openReady.add(nowMs() - start);
        auto p = reader->picture(0);
        // Measured from the same start as openReady, so this time includes the opening.
        r.openFirst.add(nowMs() - start);
        r.openFirst.check(shown(p) == 0);
    }
    {
        auto reader = ClipReader::open(path);
        // Untimed: puts the reader on the starting frame, so that the first timed picture is
        // already a single step. From 100, the loop times frames 101 to 130.
        reader->picture(clip.forwardAt);
        for (int64_t n = clip.forwardAt + 1; n <= clip.forwardAt + 30; ++n) {
            std::this_thread::sleep_for(kStepPause);
            // The clock starts after the pause, so work the reader finishes during the pause does
            // not show in the step's time.
            double start = nowMs();
            auto p = reader->picture(n);
            r.forward.add(nowMs() - start);
            r.forward.check(shown(p) == n);
        }
    }
    // A reader can make its first backward step only once, so each of the three samples needs a
    // fresh one.
    for (int i = 0; i < 3; ++i) {
        auto reader = ClipReader::open(path);
        reader->picture(clip.backKey);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        double start = nowMs();
        auto p = reader->picture(clip.backKey - 1);
        r.backFirst.add(nowMs() - start);
        r.backFirst.check(shown(p) == clip.backKey - 1);
        if (i == 0) {
            // The long run back follows the first pass only. With backKey 120 it goes from 118
            // down to 59, which is 60 steps; frame 119 was already timed as the first step.
            for (int64_t n = clip.backKey - 2; n >= std::max<int64_t>(0, clip.backKey - 61); --n) {
                std::this_thread::sleep_for(kStepPause);
                start = nowMs();
                p = reader->picture(n);
                r.backSteady.add(nowMs() - start);
                r.backSteady.check(shown(p) == n);
            }
        }
    }
    {
        auto reader = ClipReader::open(path);
        reader->picture(0);
        for (int64_t n : seekTargets(reader->info().frameCount)) {
            double start = nowMs();
            auto p = reader->picture(n);
            r.seek.add(nowMs() - start);
            r.seek.check(shown(p) == n);
        }
    }
    r.peakMb = peakMb();
    return r;
}

// Mirrors runVelmora phase by phase. `index` supplies the start time of each frame and the frame
// count, since mpv is sent to times, not to frame numbers.
Result runMpv(const Clip& clip, const std::string& path, const ClipReader& index)
{
    Result r;
    int reportedRight = 0, reportedAsked = 0;
    // Keeps two tallies: the frame read from the pixels goes into the series, while the number mpv
    // itself reports is counted apart. Called after the time has been taken, so the checking costs
    // the player nothing.
    auto checkShown = [&](Series& s, MpvSession& mpv, int64_t n) {
        s.check(mpv.shownFrame() == n);
        ++reportedAsked;
        reportedRight += mpv.reportedFrame() == n;
    };
    // Exact seeks aim at the frame's own start; a hair later so rounding cannot pick the one before.
    auto at = [&](int64_t n) { return index.frameStart(n) + 0.0001; };
    resetPeak();
    {
        // mpv's one-time start-up is not part of opening a clip: load once untimed.
        MpvSession mpv;
        mpv.open(path);
        for (int i = 0; i < 5; ++i) {
            // The session times itself and is reused for the five loads, whereas runVelmora opens
            // a new reader for each.
            auto t = mpv.open(path);
            r.openReady.add(t.readyMs);
            r.openFirst.add(t.firstPictureMs);
            checkShown(r.openFirst, mpv, 0);
        }
    }
    {
        MpvSession mpv;
        mpv.open(path);
        mpv.seekExact(at(clip.forwardAt));
        for (int64_t n = clip.forwardAt + 1; n <= clip.forwardAt + 30; ++n) {
            std::this_thread::sleep_for(kStepPause);
            // Steps are relative and carry no frame number, so if one lands off by a frame, the
            // following ones can count as misses too.
            r.forward.add(mpv.frameStep());
            checkShown(r.forward, mpv, n);
        }
    }
    for (int i = 0; i < 3; ++i) {
        MpvSession mpv;
        mpv.open(path);
        mpv.seekExact(at(clip.backKey));
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        r.backFirst.add(mpv.frameBackStep());
        checkShown(r.backFirst, mpv, clip.backKey - 1);
        if (i == 0) {
            for (int64_t n = clip.backKey - 2; n >= std::max<int64_t>(0, clip.backKey - 61); --n) {
                std::this_thread::sleep_for(kStepPause);
                r.backSteady.add(mpv.frameBackStep());
                checkShown(r.backSteady, mpv, n);
            }
        }
    }
    {
        MpvSession mpv;
        mpv.open(path);
        for (int64_t n : seekTargets(index.info().frameCount)) {
            r.seek.add(mpv.seekExact(at(n)));
            checkShown(r.seek, mpv, n);
        }
    }
    r.peakMb = peakMb();
    // With 5 opens, 30 forward steps, 3 first and 60 steady backward steps and 15 seeks, a round
    // in full agreement reads 113/113.
    r.numbering = "estimated-frame-number right " + std::to_string(reportedRight) + "/" + std::to_string(reportedAsked);
    return r;
}

// Pools the raw timings instead of averaging two medians, so quantiles are taken over both rounds
// together: five opens and five more give a median of ten.
void merge(Series& into, const Series& more)
{
    into.ms.insert(into.ms.end(), more.ms.begin(), more.ms.end());
    into.asked += more.asked;
    into.exact += more.exact;
}

void merge(Result& into, const Result& more)
{
    // The list holds pointers because its elements are copies; merging through them reaches the
    // series inside `into`.
    for (auto [a, b] : {std::pair{&into.openReady, &more.openReady}, {&into.openFirst, &more.openFirst},
                        {&into.forward, &more.forward}, {&into.backFirst, &more.backFirst},
                        {&into.backSteady, &more.backSteady}, {&into.seek, &more.seek}}) {
        merge(*a, *b);
    }
    // Peaks of separate rounds do not add up, so the larger one stands.
    into.peakMb = std::max(into.peakMb, more.peakMb);
    // Only runMpv fills this text; for the other player both sides stay empty and no separator is
    // added.
    if (!more.numbering.empty()) {
        into.numbering += "; " + more.numbering;
    }
}

// Prints Velmora's figure, mpv's and their ratio, where below 1 means Velmora was quicker. A
// series without timings shows as -1, and so does its ratio.
void row(const char* what, const Series& v, const Series& m, bool withP90)
{
    using bench::ratio;
    std::printf("  %-28s %9.2f %9.2f %7.2f   exact %2d/%-2d vs %2d/%-2d\n", what, v.median(), m.median(),
                ratio(v.median(), m.median()), v.exact, v.asked, m.exact, m.asked);
    // For longer series the slow tail is shown as well: of 60 pooled forward steps, p90 is the
    // sorted entry at index 53, counted from 0.
    if (withP90) {
        std::printf("  %-28s %9.2f %9.2f %7.2f\n", "   p90", v.quantile(0.9), m.quantile(0.9),
                    ratio(v.quantile(0.9), m.quantile(0.9)));
    }
}

// Fields not set here, such as the rate's denominator, keep ClipSpec's defaults.
ClipSpec recipe(const char* format, int w, int h, int rate, int frames, int key, int bFrames = 0)
{
    ClipSpec s;
    s.format = format;
    s.width = w;
    s.height = h;
    s.rateNum = rate;
    s.frames = frames;
    s.keyInterval = key;
    s.bFrames = bFrames;
    return s;
}

} // namespace

int main(int argc, char** argv)
{
    velmora::media::initialise();
    // The last two numbers are backKey and forwardAt. backKey has to be a multiple of the key
    // interval, as 150 is of 30 and 120 of 12, or the first backward step would not cross into the
    // group before.
    std::vector<Clip> clips = {
        {"1080p H.264 MP4, key every 250", recipe("mp4-h264", 1920, 1080, 30, 300, 250), 250, 100},
        {"1080p H.264 MP4, key every 30", recipe("mp4-h264", 1920, 1080, 30, 300, 30), 150, 100},
        {"576p MPEG-2 .mpg, key every 12", recipe("mpg-mpeg2", 720, 576, 25, 250, 12, 2), 120, 100},
        {"480p WMV2 .wmv, key every 100", recipe("wmv-wmv2", 640, 480, 25, 250, 100), 200, 100},
        {"480p MJPEG .avi", recipe("avi-mjpeg", 640, 480, 25, 250, 1), 120, 100},
    };
    std::string only = argc > 1 ? argv[1] : "";
    std::printf("Velmora reader vs mpv (libmpv, vo=null, hr-seek=yes), same machine, same run.\n"
                "Times in ms (median unless marked); ratio = Velmora / mpv; steps paced %d ms apart;\n"
                "exact = pictures that showed the frame asked for (read from the pixels).\n",
                static_cast<int>(kStepPause.count()));
    for (const auto& clip : clips) {
        // The optional argument is matched as part of the format name: "h264" keeps both MP4
        // clips, "wmv" just one.
        if (!only.empty() && clip.recipe.format.find(only) == std::string::npos) {
            continue;
        }
        std::string path = velmora::testclips::fixtureClip(clip.recipe);
        // Stays open through all four runs, so what it holds in memory counts in both players'
        // peaks.
        auto index = ClipReader::open(path);
        Baseline base = measureBaseline(path);
        // Two rounds in opposite order, so that neither player always gets the quieter moment of
        // a shared machine.
        Result v = runVelmora(clip, path);
        Result m = runMpv(clip, path, *index);
        merge(m, runMpv(clip, path, *index));
        merge(v, runVelmora(clip, path));
        std::printf("\n%s: %s (%lld frames)\n", clip.name.c_str(), path.c_str(),
                    static_cast<long long>(index->info().frameCount));
        std::printf("  %-28s %9s %9s %7s\n", "", "Velmora", "mpv", "ratio");
        row("open to ready", v.openReady, m.openReady, false);
        row("open to first picture", v.openFirst, m.openFirst, false);
        row("forward step", v.forward, m.forward, true);
        row("backward step, first", v.backFirst, m.backFirst, false);
        row("backward step, steady", v.backSteady, m.backSteady, true);
        row("seek to a random frame", v.seek, m.seek, true);
        std::printf("  %-28s %9.0f %9.0f %7.2f\n", "peak memory (MiB, process)", v.peakMb, m.peakMb,
                    m.peakMb > 0 ? v.peakMb / m.peakMb : 0.0);
        std::printf("  mpv numbering: %s\n", m.numbering.c_str());
        std::printf("  plain FFmpeg: read packets once %.2f ms, decode %.2f ms/frame, convert %.2f ms/frame\n",
                    base.readPacketsMs, base.decodeFrameMs, base.convertFrameMs);
        // Lets a clip's table appear as soon as it is done, even when the output goes to a file or
        // pipe.
        std::fflush(stdout);
    }
    return 0;
}
