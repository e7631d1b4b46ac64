// Two clips compared, stepped through the real windows: a click on the step buttons to both new
// frames on the screen, beside the same steps of one clip alone in the same run. Two 1080p H.264
// clips at one rate, key frames every 250, side by side, so that a joint step moves each by one
// frame. Each measurement reads both pictures' bands from one picture of the screen: a pair is
// exact only when no screen on the way showed the two sides at different frames.
#include "compare.h"

#include "series.h"
#include "subject.h"
#include "xscreen.h"

#include "clipmaker.h"

#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>

namespace window_bench {
namespace {

using Clock = std::chrono::steady_clock;
using bench::Series;

constexpr int kKeyInterval = 250;
constexpr int kIntoGroup = 80;
constexpr auto kRest = std::chrono::milliseconds(500);
constexpr auto kStepPause = std::chrono::milliseconds(150);
constexpr int kSteadySteps = 4;

double msSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

// Where the clip maker's band lies in a picture.
QRect bandOf(const QRect& picture) { return QRect(picture.x(), picture.y() + picture.height() * 11 / 100, picture.width(), 12); }

// What the screen shows: one clip's frame, or the pair's when both sides show the same (-2 when
// they differ, -1 when either cannot be read).
using Reader = std::function<int64_t()>;

struct Seen {
    double ms = -1;
    bool exact = false;
};

Seen waitFor(const Reader& read, int64_t before, int64_t expected, Clock::time_point since)
{
    bool stray = false;
    while (msSince(since) < 20000) {
        const int64_t f = read();
        if (f == expected) return {msSince(since), !stray};
        if (f != before && f != -1) stray = true;
        std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
    return {};
}

void record(Series& s, const Seen& seen)
{
    if (seen.ms >= 0) s.add(seen.ms);
    s.check(seen.exact);
}

struct Figures {
    Series firstBack, steadyBack, forward;
};

// From frames 80 into groups first … first + trials − 1, at rest half a second: the first step back
// and then steady ones; then forward steps in the group after them.
Figures measure(Subject& s, const Reader& read, int firstGroup, int trials)
{
    Figures f;
    auto settle = [&](int64_t n) {
        s.goTo(n);
        return waitFor(read, -3, n, Clock::now()).ms >= 0;
    };
    auto step = [&](int64_t from, int direction) {
        direction < 0 ? s.aimBack() : s.aimForward();
        const auto t0 = Clock::now();
        direction < 0 ? s.pressBack() : s.pressForward();
        return waitFor(read, from, from + direction, t0);
    };
    for (int g = firstGroup; g < firstGroup + trials; ++g) {
        const int64_t n = int64_t{g} * kKeyInterval + kIntoGroup;
        s.aimBack();
        if (!settle(n)) {
            f.firstBack.check(false);
            continue;
        }
        std::this_thread::sleep_for(kRest);
        record(f.firstBack, step(n, -1));
        for (int i = 1; i <= kSteadySteps; ++i) {
            std::this_thread::sleep_for(kStepPause);
            record(f.steadyBack, step(n - i, -1));
        }
    }
    const int64_t from = int64_t{firstGroup + trials} * kKeyInterval + 100;
    if (settle(from)) {
        std::this_thread::sleep_for(kRest);
        for (int i = 0; i < 4 * trials; ++i) {
            record(f.forward, step(from + i, 1));
            std::this_thread::sleep_for(kStepPause);
        }
    }
    return f;
}

void row(const char* what, const Series& one, const Series& pair)
{
    const double ratio = bench::ratio(pair.median(), one.median());
    const bool met = pair.median() >= 0 && ratio <= 2.0 && pair.median() <= 10.0;
    std::printf("  %-30s %9.1f %9.1f %9.1f %7.2f   exact %2d/%-2d %2d/%-2d   %s\n", what, one.median(), pair.median(),
                pair.quantile(0.95), ratio, one.exact, one.asked, pair.exact, pair.asked, met ? "met" : "NOT MET");
}

} // namespace

int runCompare(XScreen& screen, const QString& self, int trials)
{
    velmora::testclips::ClipSpec recipe;
    recipe.format = "mp4-h264";
    recipe.width = 1920;
    recipe.height = 1080;
    recipe.rateNum = 30;
    recipe.keyInterval = kKeyInterval;
    recipe.bFrames = 2;
    // Groups of their own for each run (one clip, then the pair), so that neither finds the
    // other's frames decoded: back-steps in `trials` groups, forward steps in one more.
    recipe.frames = (2 * trials + 3) * kKeyInterval;
    velmora::testclips::ClipSpec other = recipe;
    other.frames += kKeyInterval; // another file, the same frames at the same times
    std::printf("Making or finding two clips (1920 x 1080, 30 fps, %s, key frames every %d, %d and %d frames)...\n",
                velmora::testclips::videoCodecName(recipe.format).c_str(), kKeyInterval, recipe.frames, other.frames);
    std::fflush(stdout);
    const Clip first{QString::fromStdString(velmora::testclips::fixtureClip(recipe)), recipe.frames, 30, 1920, 1080};
    const QString second = QString::fromStdString(velmora::testclips::fixtureClip(other));

    auto velmora = startVelmora(screen, first, self, QPoint(0, 0));
    const QRect alone = bandOf(velmora->picture());
    const Figures one = measure(*velmora, [&] { return screen.frameIn(alone); }, 1, trials);

    const auto [a, b] = velmora->compareWith(second);
    std::printf("The pair on the screen: %d x %d and %d x %d\n", a.width(), a.height(), b.width(), b.height());
    const std::vector<QRect> bands{bandOf(a), bandOf(b)};
    const Reader pair = [&] {
        const std::vector<int64_t> f = screen.framesIn(bands);
        if (f[0] < 0 || f[1] < 0) return int64_t{-1};
        return f[0] == f[1] ? f[0] : int64_t{-2};
    };
    const Figures two = measure(*velmora, pair, 1 + trials, trials);

    std::printf("\nClick on sbPrevFrame / sbNextFrame to the new frames on the screen, ms (medians; the pair's 95 %%)\n");
    std::printf("  %-30s %9s %9s %9s %7s   %-23s goal: <= 2 x one clip and <= 10 ms\n", "", "one clip", "the pair",
                "pair 95%", "ratio", "exact one / pair");
    row("first back-step, rested 0.5 s", one.firstBack, two.firstBack);
    row("steady back-step", one.steadyBack, two.steadyBack);
    row("forward step", one.forward, two.forward);
    std::printf("\nThe pair: side by side in one video window, one frame of each a step (one rate); a step counts\n"
                "once both pictures show the new frame in one read of the screen, and is exact when no read on the\n"
                "way showed the two at different frames. Back-steps start %d frames into a group of %d, at rest\n"
                "%lld ms; steps paced %lld ms apart. The screen is polled through XGetImage, which the timings\n"
                "include.\n",
                kIntoGroup, kKeyInterval, static_cast<long long>(kRest.count()), static_cast<long long>(kStepPause.count()));
    return 0;
}

} // namespace window_bench
