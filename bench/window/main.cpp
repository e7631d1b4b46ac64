// Stepping through the real windows: from a synthetic click (or key) to the new frame's pixels
// on the screen, for Velmora's program and for mpv in its own window, side by side in one run.
//
//   velmora_bench_window [--trials N] [--look | --drawings | --ghosts | --compare]
// --look measures looking closer instead (look.cpp): steps while magnified and mirrored, and a drag.
// --drawings: forward steps on a 1080p clip with 50 drawings on it against the plain picture.
// --ghosts: the onion skin (ghosts.cpp), a step with 5 + 5 ghosts against a plain step.
// --compare: joint steps of two 1080p clips compared side by side (compare.cpp) against one's.
// Needs an X server with XTest (bench/run-window.sh starts Xvfb). Reports only; never fails on
// slow figures. The frame on the screen is read from the clip maker's band, so every timing
// also says whether the frame shown was the one asked for.
#include "ghosts.h"
#include "look.h"
#include "compare.h"
#include "series.h"
#include "subject.h"
#include "xscreen.h"

#include "clipmaker.h"
#include "media/initialise.h"

#include <QCoreApplication>
#include <QStringList>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <set>
#include <thread>

using namespace window_bench;
using bench::Series;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kKeyInterval = 250;
// Where a measurement starts inside its group of pictures: well past the key frame.
constexpr int kIntoGroup = 80;
// A user's pause between deliberate steps, and the auto-repeat rate of a held key.
constexpr auto kStepPause = std::chrono::milliseconds(150);
constexpr auto kRepeat = std::chrono::microseconds(33333);
constexpr int kHeldPresses = 60;

double msSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

struct Seen {
    double ms = -1;     // until `expected` was on the screen; -1 when it never came
    bool exact = false; // it came, and no other frame showed on the way
};

// Polls the screen until `expected` shows, noting any frame other than `before` on the way.
Seen waitForFrame(XScreen& x, const QRect& band, int64_t before, int64_t expected, Clock::time_point since,
                  int limitMs = 20000)
{
    bool stray = false;
    while (msSince(since) < limitMs) {
        const int64_t f = x.frameIn(band);
        if (f == expected) return {msSince(since), !stray};
        if (f >= 0 && f != before) stray = true;
        std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
    return {};
}

struct Figures {
    Series firstBackNow, firstBackRested, steadyBack, forward, seek;
    // Held step key, per direction.
    double heldBackRate = 0, heldForwardRate = 0; // distinct frames shown per second while held
    int64_t heldBackLost = -1, heldForwardLost = -1;
    double heldBackCatchUp = -1, heldForwardCatchUp = -1; // last press to the last frame, ms
    bool heldBackMonotonic = true, heldForwardMonotonic = true;
};

void record(Series& s, const Seen& seen)
{
    if (seen.ms >= 0) s.add(seen.ms);
    s.check(seen.exact);
}

bool settle(Subject& s, XScreen& x, int64_t n)
{
    s.goTo(n);
    return waitForFrame(x, s.band(), -2, n, Clock::now()).ms >= 0;
}

// One step from `from` in `direction`, timed from the input to the new frame on the screen.
Seen step(Subject& s, XScreen& x, int64_t from, int direction)
{
    direction < 0 ? s.aimBack() : s.aimForward();
    const auto t0 = Clock::now();
    direction < 0 ? s.pressBack() : s.pressForward();
    return waitForFrame(x, s.band(), from, from + direction, t0);
}

void firstBackSteps(Subject& s, XScreen& x, int firstGroup, int trials, std::chrono::milliseconds rest,
                    Series& first, Series* steady)
{
    for (int g = firstGroup; g < firstGroup + trials; ++g) {
        const int64_t n = int64_t{g} * kKeyInterval + kIntoGroup;
        s.aimBack();
        if (!settle(s, x, n)) {
            first.check(false);
            continue;
        }
        std::this_thread::sleep_for(rest);
        record(first, step(s, x, n, -1));
        for (int i = 1; steady && i <= 4; ++i) {
            std::this_thread::sleep_for(kStepPause);
            record(*steady, step(s, x, n - i, -1));
        }
    }
}

void forwardSteps(Subject& s, XScreen& x, int64_t from, int count, Series& out)
{
    if (!settle(s, x, from)) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    for (int i = 0; i < count; ++i) {
        record(out, step(s, x, from + i, 1));
        std::this_thread::sleep_for(kStepPause);
    }
}

// Presses at the auto-repeat rate while watching the screen: distinct frames shown per second
// while held, steps lost once it settles, and the time from the last press to the last frame.
void held(Subject& s, XScreen& x, int64_t from, int direction, double& rate, int64_t& lost, double& catchUp,
          bool& monotonic)
{
    if (!settle(s, x, from)) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    s.aimKeys();
    const int64_t expected = from + direction * kHeldPresses;
    std::set<int64_t> distinct;
    int64_t last = from;
    const auto t0 = Clock::now();
    auto watch = [&] {
        const int64_t f = x.frameIn(s.band());
        if (f < 0 || f == last) return;
        if ((f - last) * direction < 0) monotonic = false;
        last = f;
        distinct.insert(f);
    };
    for (int i = 0; i < kHeldPresses; ++i) {
        while (Clock::now() < t0 + i * kRepeat) {
            watch();
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
        direction < 0 ? s.keyBack() : s.keyForward();
    }
    const auto lastPress = Clock::now();
    const double heldMs = msSince(t0);
    const size_t whileHeld = distinct.size();
    // Settled: the expected frame, or nothing new for two seconds.
    auto quietSince = Clock::now();
    int64_t before = last;
    while (last != expected && msSince(quietSince) < 2000 && msSince(lastPress) < 20000) {
        watch();
        if (last != before) {
            before = last;
            quietSince = Clock::now();
        }
        std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
    rate = whileHeld * 1000.0 / heldMs;
    lost = std::llabs(expected - last);
    catchUp = last == expected ? std::chrono::duration<double, std::milli>(quietSince - lastPress).count() : -1;
    if (last == expected && catchUp < 0) catchUp = 0;
}

void seeks(Subject& s, XScreen& x, const std::vector<int>& groups, Series& out)
{
    for (int g : groups) {
        const int64_t from = int64_t{g} * kKeyInterval + kIntoGroup;
        if (!settle(s, x, from)) {
            out.check(false);
            continue;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        const int64_t target = s.aimSeek(from);
        const auto t0 = Clock::now();
        s.pressSeek();
        record(out, waitForFrame(x, s.band(), from, target, t0));
    }
}

void row(const char* what, const Series& v, const Series& m, const char* goal)
{
    std::printf("  %-30s %9.1f %9.1f %7.2f   exact %2d/%-2d %2d/%-2d   %s\n", what, v.median(), m.median(),
                bench::ratio(v.median(), m.median()), v.exact, v.asked, m.exact, m.asked, goal);
}

// Forward steps on a 1080p clip: the plain picture, then with 50 drawings on it, then mpv's.
int drawingsRun(XScreen& screen, const QString& self, int trials, bool withMpv)
{
    velmora::testclips::ClipSpec recipe;
    recipe.format = "mp4-h264";
    recipe.width = 1920;
    recipe.height = 1080;
    recipe.rateNum = 60;
    recipe.keyInterval = kKeyInterval;
    recipe.frames = 4 * kKeyInterval;
    std::printf("Making or finding the clip (1920 x 1080, 60 fps, %s, key frames every %d, %d frames)...\n",
                velmora::testclips::videoCodecName(recipe.format).c_str(), kKeyInterval, recipe.frames);
    std::fflush(stdout);
    const Clip clip{QString::fromStdString(velmora::testclips::fixtureClip(recipe)), recipe.frames, recipe.rateNum,
                    recipe.width, recipe.height};
    const int steps = 4 * trials;
    Series plain, drawn, peer;
    {
        auto velmora = startVelmora(screen, clip, self, QPoint(0, 0));
        forwardSteps(*velmora, screen, kKeyInterval + 20, steps, plain);
        if (!velmora->addDrawings(50)) std::printf("FAILED the drawings could not be added\n");
        forwardSteps(*velmora, screen, 2 * kKeyInterval + 20, steps, drawn);
    }
    if (withMpv) {
        auto mpv = startMpv(screen, clip, QPoint(0, 0));
        forwardSteps(*mpv, screen, 2 * kKeyInterval + 20, steps, peer);
    }
    std::printf("\nForward step (click / key) to the new frame on the screen, 1080p, ms\n");
    std::printf("  %-34s %9s %9s %9s   %s\n", "", "median", "90 %", "exact", "goal");
    auto line = [](const char* what, const Series& s, const char* goal) {
        std::printf("  %-34s %9.1f %9.1f %5d/%-3d   %s\n", what, s.median(), s.quantile(0.9), s.exact, s.asked, goal);
    };
    line("Velmora, plain picture", plain, "");
    line("Velmora, 50 drawings on the clip", drawn, "<= 10 ms, as the plain step");
    line("mpv (\".\"), plain picture", peer, "");
    std::printf("  50 drawings add %.1f ms to the median step (ratio to mpv %.2f).\n", drawn.median() - plain.median(),
                bench::ratio(drawn.median(), peer.median()));
    return 0;
}

double loadAverage()
{
    double load[1] = {0};
    return getloadavg(load, 1) == 1 ? load[0] : -1;
}

} // namespace

int main(int argc, char** argv)
{
    velmora::media::initialise();
    if (argc == 5 && QString(argv[1]) == "--serve") return serveVelmora(argc, argv, QString::fromLocal8Bit(argv[2]));
    if (argc == 6 && QString(argv[1]) == "--read") {
        // The frame number on the screen inside a rectangle: for checking where a player draws.
        XScreen screen;
        std::printf("%lld\n", static_cast<long long>(screen.frameIn(QRect(atoi(argv[2]), atoi(argv[3]), atoi(argv[4]),
                                                                        atoi(argv[5])))));
        return 0;
    }
    QCoreApplication app(argc, argv);
    int trials = 5;
    QString only; // one measurement only, for looking into it: first0 first05 forward held seek
    bool withMpv = true;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == "--trials" && i + 1 < args.size()) trials = std::max(1, args[i + 1].toInt());
        if (args[i] == "--only" && i + 1 < args.size()) only = args[i + 1];
        if (args[i] == "--no-mpv") withMpv = false;
    }
    if (args.contains("--drawings")) {
        XScreen screen;
        return drawingsRun(screen, app.applicationFilePath(), trials, withMpv);
    }
    auto wanted = [&](const char* name) { return only.isEmpty() || only == name; };
    if (args.contains("--look")) {
        XScreen screen;
        return runLook(screen, app.applicationFilePath(), trials);
    }
    if (args.contains("--compare")) {
        XScreen screen;
        return runCompare(screen, app.applicationFilePath(), trials);
    }
    if (args.contains("--ghosts")) {
        XScreen screen;
        return runGhosts(screen, app.applicationFilePath(), trials);
    }

    velmora::testclips::ClipSpec recipe;
    recipe.format = "mp4-h264";
    recipe.width = 1280;
    recipe.height = 720;
    recipe.rateNum = 60;
    recipe.keyInterval = kKeyInterval;
    recipe.bFrames = 2;
    // Groups of their own for each measurement, so that none finds another's frames cached:
    // first back-steps (2 × trials), forward steps, two held runs, and seeks (a page of the
    // tracker, a tenth of the clip, from 80 frames into a group to 130 into the one two later).
    const int groups = 3 * trials + 7;
    recipe.frames = groups * kKeyInterval;
    std::printf("Making or finding the clip (1280 x 720, 60 fps, %s, key frames every %d, %d frames)...\n",
                velmora::testclips::videoCodecName(recipe.format).c_str(), kKeyInterval, recipe.frames);
    std::fflush(stdout);
    Clip clip{QString::fromStdString(velmora::testclips::fixtureClip(recipe)), recipe.frames, recipe.rateNum,
              recipe.width, recipe.height};

    XScreen screen;
    const double loadBefore = loadAverage();
    auto velmora = startVelmora(screen, clip, app.applicationFilePath(), QPoint(0, 0));
    std::unique_ptr<Subject> mpv = withMpv ? startMpv(screen, clip, QPoint(1300, 0)) : nullptr;
    Subject* subjects[] = {velmora.get(), mpv.get()};
    const int players = withMpv ? 2 : 1;
    Figures figures[2];

    // Each measurement runs on both players before the next, so both meet the same load.
    for (int p = 0; p < players && wanted("first0"); ++p)
        firstBackSteps(*subjects[p], screen, 1, trials, std::chrono::milliseconds(0), figures[p].firstBackNow, nullptr);
    for (int p = 0; p < players && wanted("first05"); ++p)
        firstBackSteps(*subjects[p], screen, 1 + trials, trials, std::chrono::milliseconds(500),
                       figures[p].firstBackRested, &figures[p].steadyBack);
    for (int p = 0; p < players && wanted("forward"); ++p)
        forwardSteps(*subjects[p], screen, int64_t{2 * trials + 1} * kKeyInterval + 100, 4 * trials, figures[p].forward);
    for (int p = 0; p < players && wanted("held"); ++p) {
        Figures& f = figures[p];
        held(*subjects[p], screen, int64_t{2 * trials + 2} * kKeyInterval + 200, -1, f.heldBackRate, f.heldBackLost,
             f.heldBackCatchUp, f.heldBackMonotonic);
        held(*subjects[p], screen, int64_t{2 * trials + 3} * kKeyInterval + 150, 1, f.heldForwardRate,
             f.heldForwardLost, f.heldForwardCatchUp, f.heldForwardMonotonic);
    }
    std::vector<int> seekGroups;
    for (int g = 0; g < trials; ++g) seekGroups.push_back(2 * trials + 4 + g);
    for (int p = 0; p < players && wanted("seek"); ++p) seeks(*subjects[p], screen, seekGroups, figures[p].seek);
    const double loadAfter = loadAverage();

    const Figures& v = figures[0];
    const Figures& m = figures[1];
    std::printf("\nClick (Velmora: sbPrevFrame / sbNextFrame) or key (mpv: \",\" / \".\") to the new frame on the "
                "screen, ms, medians\n");
    std::printf("  %-30s %9s %9s %7s   %-23s %s\n", "", "Velmora", "mpv", "ratio", "frame exact V / mpv", "goal");
    row("first back-step, rested 0 s", v.firstBackNow, m.firstBackNow, "<= 0.5 x mpv");
    row("first back-step, rested 0.5 s", v.firstBackRested, m.firstBackRested, "a cache hit");
    row("steady back-step", v.steadyBack, m.steadyBack, "<= 0.1 x mpv and <= 10 ms");
    row("forward step", v.forward, m.forward, "<= 10 ms");
    row("seek (tracker page / exact seek)", v.seek, m.seek, "<= 1 x mpv");
    std::printf("\nHeld at %.0f presses a second, %d presses (Velmora: Left / Right; mpv: \",\" / \".\")\n",
                1e6 / kRepeat.count(), kHeldPresses);
    std::printf("  %-30s %9s %9s\n", "", "Velmora", "mpv");
    std::printf("  %-30s %9.1f %9.1f\n", "back: frames shown per second", v.heldBackRate, m.heldBackRate);
    std::printf("  %-30s %9lld %9lld\n", "back: steps lost", static_cast<long long>(v.heldBackLost),
                static_cast<long long>(m.heldBackLost));
    std::printf("  %-30s %9.0f %9.0f\n", "back: last press to last frame", v.heldBackCatchUp, m.heldBackCatchUp);
    std::printf("  %-30s %9s %9s\n", "back: never went the wrong way", v.heldBackMonotonic ? "yes" : "NO",
                m.heldBackMonotonic ? "yes" : "NO");
    std::printf("  %-30s %9.1f %9.1f\n", "forward: frames shown per second", v.heldForwardRate, m.heldForwardRate);
    std::printf("  %-30s %9lld %9lld\n", "forward: steps lost", static_cast<long long>(v.heldForwardLost),
                static_cast<long long>(m.heldForwardLost));
    std::printf("  %-30s %9.0f %9.0f\n", "forward: last press to last frame", v.heldForwardCatchUp,
                m.heldForwardCatchUp);
    std::printf("  %-30s %9s %9s\n", "forward: never went the wrong way", v.heldForwardMonotonic ? "yes" : "NO",
                m.heldForwardMonotonic ? "yes" : "NO");
    std::printf("\nLoad average %.2f before, %.2f after. Steps paced %lld ms apart; first back-steps %d frames\n"
                "into a group of %d; seeks: Velmora pages the tracker (a tenth of the clip), mpv seeks exactly\n"
                "to the same frame through its IPC socket. -1: never shown. The screen is polled every 0.3 ms\n"
                "through XGetImage of a 12-row strip, which the timings include.\n",
                loadBefore, loadAfter, static_cast<long long>(kStepPause.count()), kIntoGroup, kKeyInterval);
    return 0;
}
