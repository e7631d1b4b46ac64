// Looking closer through the real windows, at 1080p and 2160p in one run: a step while the
// picture is magnified four times and mirrored against a plain step (the key to the new frame on
// the screen), and panning by a drag at 60 pointer events a second (each event to the moved
// picture on the screen).
//
// The magnified picture shows only a part of the frame band, so a step is seen in the overview:
// it is painted in the same pass as the magnified picture and carries the whole band, mirrored.
// A drag is seen in one row of the screen through the magnified band, compared with the row
// before the drag moved by each whole number of events.
#include "look.h"

#include "series.h"
#include "subject.h"
#include "xscreen.h"

#include "clipmaker.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>
#include <vector>

namespace window_bench {
namespace {

using Clock = std::chrono::steady_clock;
using bench::Series;

constexpr int kKeyInterval = 30;
constexpr auto kStepPause = std::chrono::milliseconds(150);
constexpr int kDragEvents = 60;
constexpr int kDragStep = 8; // screen pixels an event moves the pointer
constexpr auto kEventInterval = std::chrono::microseconds(16667);
constexpr double kFrameBudgetMs = 16.0;

double msSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

// Polls `read` until it gives `expected`; -1 when it never does.
double waitFor(const std::function<int64_t()>& read, int64_t expected, Clock::time_point since, int limitMs = 20000)
{
    while (msSince(since) < limitMs) {
        if (read() == expected) return msSince(since);
        std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
    return -1;
}

// A strip across the frame band of a picture shown in `rect` (the band lies at 4 % to 20 %).
QRect bandOf(const QRect& rect, int rows)
{
    return QRect(rect.x(), rect.y() + rect.height() * 11 / 100, rect.width(), rows);
}

struct StepFigures {
    Series plain, looking;
};

// Alternating plain and magnified-mirrored steps forward, each from a frame at rest.
void steps(Subject& s, XScreen& x, const Clip& clip, int trials, StepFigures& out)
{
    const QRect picture = s.picture();
    const QPointF middle(clip.width / 2.0, clip.height / 2.0);
    s.aimKeys();
    for (int t = 0; t < trials; ++t) {
        for (const bool looking : {false, true}) {
            Series& series = looking ? out.looking : out.plain;
            const int64_t n = 10 + (2 * t + (looking ? 1 : 0)) * 3;
            if (n + 1 >= clip.frames) return;
            const QRect overview = s.setView(looking ? 4.0 : 0.0, middle, looking);
            if (looking && overview.isEmpty()) {
                series.check(false);
                continue;
            }
            const QRect strip = looking ? bandOf(overview, 4) : bandOf(picture, 12);
            auto read = [&] { return looking ? x.mirroredFrameIn(strip) : x.frameIn(strip); };
            s.goTo(n);
            if (waitFor(read, n, Clock::now()) < 0) {
                series.check(false);
                continue;
            }
            std::this_thread::sleep_for(kStepPause);
            const auto t0 = Clock::now();
            s.keyForward();
            const double ms = waitFor(read, n + 1, t0);
            if (ms >= 0) series.add(ms);
            series.check(ms >= 0);
        }
    }
    s.setView(0.0, middle, false);
}

struct DragFigures {
    std::vector<double> latencyMs; // per event; -1 when it never showed
};

// How many whole events the row now shows the picture moved by, from `from` on: the shift of the
// row before the drag that matches it best, if it matches nearly all of it.
int shownShift(const std::vector<uint32_t>& before, const std::vector<uint32_t>& now, int from)
{
    if (now.size() != before.size()) return -1;
    const int width = static_cast<int>(now.size());
    int best = -1;
    double bestShare = 1.0;
    for (int k = from; k <= kDragEvents; ++k) {
        const int d = k * kDragStep;
        if (d >= width / 2) break;
        int differing = 0;
        // The picture follows the pointer leftwards: what stood at x + d now stands at x.
        for (int xpos = 0; xpos + d < width; ++xpos) differing += now[size_t(xpos)] != before[size_t(xpos + d)];
        const double share = double(differing) / (width - d);
        if (share < bestShare) {
            bestShare = share;
            best = k;
        }
    }
    return bestShare < 0.02 ? best : -1;
}

void drag(Subject& s, XScreen& x, const Clip& clip, DragFigures& out)
{
    const QRect picture = s.picture();
    // Magnified about the band, so that the row through the middle crosses its blocks.
    s.setView(4.0, QPointF(clip.width / 2.0, clip.height * 0.12), false);
    const QPoint rowStart(picture.x(), picture.y() + picture.height() / 2);
    const QPoint grip = picture.center();
    s.aimKeys();
    x.movePointer(grip);
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    const std::vector<uint32_t> before = x.row(rowStart, picture.width());
    out.latencyMs.assign(kDragEvents + 1, -1);
    std::vector<Clock::time_point> sent(kDragEvents + 1);
    x.press();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const auto start = Clock::now();
    int nextEvent = 1, shown = 0;
    while (shown < kDragEvents && msSince(start) < 10000) {
        if (nextEvent <= kDragEvents && Clock::now() >= start + (nextEvent - 1) * kEventInterval) {
            x.movePointer(grip - QPoint(nextEvent * kDragStep, 0));
            sent[size_t(nextEvent)] = Clock::now();
            ++nextEvent;
        }
        const int k = shownShift(before, x.row(rowStart, picture.width()), shown);
        for (int e = shown + 1; e <= k && e < nextEvent; ++e)
            out.latencyMs[size_t(e)] = std::chrono::duration<double, std::milli>(Clock::now() - sent[size_t(e)]).count();
        if (k > shown) shown = std::min(k, nextEvent - 1);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    x.release();
    s.setView(0.0, QPointF(clip.width / 2.0, clip.height / 2.0), false);
}

} // namespace

int runLook(XScreen& screen, const QString& self, int trials)
{
    struct Size {
        int width, height;
    };
    for (const Size size : {Size{1920, 1080}, Size{3840, 2160}}) {
        velmora::testclips::ClipSpec recipe;
        recipe.format = "mp4-h264";
        recipe.width = size.width;
        recipe.height = size.height;
        recipe.rateNum = 30;
        recipe.keyInterval = kKeyInterval;
        recipe.bFrames = 2;
        recipe.frames = std::max(60, 12 + 6 * trials + 2);
        std::printf("\nMaking or finding the clip (%d x %d, 30 fps, %s, key frames every %d, %d frames)...\n",
                    size.width, size.height, velmora::testclips::videoCodecName(recipe.format).c_str(), kKeyInterval,
                    recipe.frames);
        std::fflush(stdout);
        const Clip clip{QString::fromStdString(velmora::testclips::fixtureClip(recipe)), recipe.frames, 30,
                        size.width, size.height};
        auto velmora = startVelmora(screen, clip, self, QPoint(0, 0));
        std::printf("Velmora's picture on the screen: %d x %d\n", velmora->picture().width(),
                    velmora->picture().height());

        StepFigures stepped;
        steps(*velmora, screen, clip, trials, stepped);
        DragFigures dragged;
        drag(*velmora, screen, clip, dragged);

        const double plain = stepped.plain.median(), looking = stepped.looking.median();
        std::printf("Right key to the next frame on the screen, ms, medians (frame exact / asked)\n");
        std::printf("  %-34s %8.1f   %2d/%-2d\n", "plain step", plain, stepped.plain.exact, stepped.plain.asked);
        std::printf("  %-34s %8.1f   %2d/%-2d   %.2f x plain   goal <= 1.25 x plain%s\n",
                    "step magnified 4x and mirrored", looking, stepped.looking.exact, stepped.looking.asked,
                    bench::ratio(looking, plain), size.width == 1920 ? " and <= 10 ms" : "");
        Series seen;
        int late = 0, lost = 0;
        for (int e = 1; e <= kDragEvents; ++e) {
            const double ms = dragged.latencyMs[size_t(e)];
            if (ms < 0) {
                ++lost;
                continue;
            }
            seen.add(ms);
            late += ms > kFrameBudgetMs;
        }
        std::printf("Drag at 4x, %d pointer events 60 a second, %d px each: event to the moved picture, ms\n",
                    kDragEvents, kDragStep);
        std::printf("  median %.1f, 95 %% %.1f, worst %.1f; later than %.0f ms: %d; never shown: %d   goal: every "
                    "event within 16 ms%s\n",
                    seen.median(), seen.quantile(0.95), seen.quantile(1.0), kFrameBudgetMs, late, lost,
                    size.width == 1920 ? "" : " (set at 1080p)");
        std::fflush(stdout);
    }
    std::printf("\nSteps alternate between the two ways of looking, each from a frame at rest for %lld ms. The\n"
                "magnified step is read from the overview, painted in the same pass as the magnified picture;\n"
                "the drag from a row of the screen through the magnified band. The screen is polled through\n"
                "XGetImage, which the timings include.\n",
                static_cast<long long>(kStepPause.count()));
    return 0;
}

} // namespace window_bench
