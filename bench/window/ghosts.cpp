// Onion skin through the real windows: the Right key to the next frame on the screen, plain and
// with 5 + 5 ghosts, alternately, each from a frame at rest whose neighbours are all decoded.
//
// The ghosts cover the frame band with their own frames' bands, so a ghost step is not read from
// the band: before each trial the strip across the band is taken once the next frame and all its
// ghosts are on the screen, and the step is timed to the moment the strip shows exactly that
// again (every ghost drawn). A plain step is read from the band as in the other measurements.
#include "ghosts.h"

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

constexpr int kKeyInterval = 30;
constexpr int kGhostsASide = 5;
constexpr auto kStepPause = std::chrono::milliseconds(300);
constexpr int kStripRows = 3;

double msSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

// Rows of the screen across the frame band of the picture.
std::vector<std::vector<uint32_t>> strip(XScreen& x, const QRect& picture)
{
    std::vector<std::vector<uint32_t>> rows;
    for (int r = 0; r < kStripRows; ++r)
        rows.push_back(x.row(QPoint(picture.x(), picture.y() + picture.height() * 11 / 100 + 4 * r), picture.width()));
    return rows;
}

bool waitUntil(const std::function<bool()>& done, Clock::time_point since, double limitMs, double* ms)
{
    while (msSince(since) < limitMs) {
        if (done()) {
            if (ms) *ms = msSince(since);
            return true;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
    return false;
}

// Goes to frame n and waits until it shows with every ghost it asks for (or none, plain).
bool restOn(Subject& s, XScreen& x, int64_t n, bool ghosts)
{
    const QRect band(s.picture().x(), s.picture().y() + s.picture().height() * 11 / 100, s.picture().width(), 12);
    s.goTo(n);
    if (!ghosts) return waitUntil([&] { return x.frameIn(band) == n; }, Clock::now(), 20000, nullptr);
    return waitUntil([&] { return s.ghostsComplete(n); }, Clock::now(), 20000, nullptr);
}

} // namespace

int runGhosts(XScreen& screen, const QString& self, int trials)
{
    velmora::testclips::ClipSpec recipe;
    recipe.format = "mp4-h264";
    recipe.width = 1920;
    recipe.height = 1080;
    recipe.rateNum = 30;
    recipe.keyInterval = kKeyInterval;
    recipe.bFrames = 2;
    recipe.demo = true; // something that moves, as a real clip does, with the band
    recipe.demoBand = true;
    recipe.frames = std::max(90, 20 + 8 * trials + 12);
    std::printf("Making or finding the clip (1920 x 1080, 30 fps, %s, key frames every %d, %d frames)...\n",
                velmora::testclips::videoCodecName(recipe.format).c_str(), kKeyInterval, recipe.frames);
    std::fflush(stdout);
    const Clip clip{QString::fromStdString(velmora::testclips::fixtureClip(recipe)), recipe.frames, 30, recipe.width,
                    recipe.height};
    auto velmora = startVelmora(screen, clip, self, QPoint(0, 0));
    const QRect picture = velmora->picture();
    std::printf("Velmora's picture on the screen: %d x %d\n", picture.width(), picture.height());
    const QRect band(picture.x(), picture.y() + picture.height() * 11 / 100, picture.width(), 12);

    Series plain, ghosted;
    velmora->aimKeys();
    for (int t = 0; t < trials; ++t) {
        for (const bool ghosts : {false, true}) {
            Series& series = ghosts ? ghosted : plain;
            const int64_t n = 20 + (2 * t + (ghosts ? 1 : 0)) * 4;
            velmora->setGhosts(ghosts ? kGhostsASide : 0, ghosts ? kGhostsASide : 0);
            std::vector<std::vector<uint32_t>> expected;
            if (ghosts) {
                // What frame n + 1 with all its ghosts looks like, taken at rest.
                if (!restOn(*velmora, screen, n + 1, true)) {
                    series.check(false);
                    continue;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                expected = strip(screen, picture);
            }
            // From frame n at rest, the background done: every neighbour of n + 1 is decoded.
            if (!restOn(*velmora, screen, n, ghosts)) {
                series.check(false);
                continue;
            }
            std::this_thread::sleep_for(kStepPause);
            if (ghosts && strip(screen, picture) == expected) {
                series.check(false); // the strip cannot tell the two frames apart
                continue;
            }
            const auto t0 = Clock::now();
            velmora->keyForward();
            double ms = -1;
            const bool shown = ghosts ? waitUntil([&] { return strip(screen, picture) == expected; }, t0, 20000, &ms)
                                      : waitUntil([&] { return screen.frameIn(band) == n + 1; }, t0, 20000, &ms);
            if (shown) series.add(ms);
            series.check(shown);
        }
    }
    velmora->setGhosts(0, 0);

    const double p = plain.median(), g = ghosted.median();
    std::printf("Right key to the next frame on the screen at 1080p, ms (median, 95 %%, worst; frame exact / asked)\n");
    std::printf("  %-40s %7.1f %7.1f %7.1f   %2d/%-2d\n", "plain step", p, plain.quantile(0.95), plain.quantile(1.0),
                plain.exact, plain.asked);
    std::printf("  %-40s %7.1f %7.1f %7.1f   %2d/%-2d   %.2f x plain   goal <= 30 ms\n", "step with 5 + 5 ghosts, all drawn", g,
                ghosted.quantile(0.95), ghosted.quantile(1.0), ghosted.exact, ghosted.asked, bench::ratio(g, p));
    std::printf("\nSteps alternate, each from a frame at rest for %lld ms, whose next frame and its ghosts' frames\n"
                "are decoded by then. A ghost step counts once the band's strip shows the next frame with every\n"
                "ghost, as taken at rest before. mpv has no onion skin. The screen is polled through XGetImage,\n"
                "which the timings include.\n",
                static_cast<long long>(kStepPause.count()));
    return 0;
}

} // namespace window_bench
