// Tracking a point along 300 frames of 1080p: the tracker reading the clip (decoding included),
// against the same frames read without tracking and against mpv stepping through them, in one run.
//   velmora_bench_tracking [--every K] [--runs N]
// Reports only; never fails on slow figures.
#include "clipmaker.h"
#include "drawings/drawing.h"
#include "drawings/tracker.h"
#include "media/clip_reader.h"
#include "media/initialise.h"
#include "mpv_session.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

using Clock = std::chrono::steady_clock;

namespace {

double secondsSince(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

} // namespace

int main(int argc, char** argv)
{
    velmora::media::initialise();
    int every = 1, runs = 3;
    // The loop advances one argument at a time and stops before the last, so an option with no
    // value after it is ignored. atoi gives 0 for text that is not a number; the clamp to 1 keeps
    // the reading loop below moving and the division by every valid.
    for (int i = 1; i + 1 < argc; ++i) {
        if (!std::strcmp(argv[i], "--every")) every = std::max(1, std::atoi(argv[i + 1]));
        if (!std::strcmp(argv[i], "--runs")) runs = std::max(1, std::atoi(argv[i + 1]));
    }
    velmora::testclips::ClipSpec recipe;
    recipe.format = "mp4-h264";
    recipe.width = 1920;
    recipe.height = 1080;
    recipe.frames = 300;
    recipe.keyInterval = 60;
    recipe.movingSquare = true;
    std::printf("Making or finding the clip (1920 x 1080, %s, 300 frames, a square moving across)...\n",
                velmora::testclips::videoCodecName(recipe.format).c_str());
    // Without the flush, a buffered stdout could hold this line back until after the clip has been
    // made.
    std::fflush(stdout);
    const std::string path = velmora::testclips::fixtureClip(recipe);
    const int64_t last = recipe.frames - 1;

    // Times start far above any real run so that std::min takes the first one. worstError gathers
    // over all runs, while lostAt keeps only the last run's outcome.
    double bestTrack = 1e9, bestRead = 1e9, bestMpv = 1e9, worstError = 0;
    int64_t lostAt = -1;
    // Each part has its own block, so its reader or player is destroyed before the next part
    // begins.
    for (int run = 0; run < runs; ++run) {
        {
            // Reading alone: the same reader, the same frames.
            const auto reader = velmora::media::ClipReader::open(path);
            reader->hintDirection(+1);
            // The clock starts after opening, so only the picture calls are timed.
            const auto t0 = Clock::now();
            for (int64_t n = 0; n <= last; n += every) reader->picture(n);
            bestRead = std::min(bestRead, secondsSince(t0));
        }
        {
            const auto reader = velmora::media::ClipReader::open(path);
            velmora::drawings::Drawing point;
            point.kind = velmora::drawings::Kind::Point;
            const auto start = velmora::testclips::squareAt(recipe, 0);
            // The track starts from the square's known place in frame 0, so any later distance
            // from squareAt is the tracker's error.
            point.points = {QPointF(start.x, start.y)};
            const auto t0 = Clock::now();
            const auto outcome = velmora::drawings::trackPoint(*reader, point, {0, last, every, {}});
            bestTrack = std::min(bestTrack, secondsSince(t0));
            lostAt = outcome.lostAt;
            for (const auto& [n, place] : point.track) {
                const auto truth = velmora::testclips::squareAt(recipe, n);
                worstError = std::max(worstError, std::hypot(place.at.x() - truth.x, place.at.y() - truth.y));
            }
        }
        {
            MpvSession mpv;
            mpv.open(path);
            const auto t0 = Clock::now();
            // mpv steps through every frame whatever --every says: 299 steps for 300 frames, which
            // is why its rate below divides last, not frames.
            for (int64_t n = 1; n <= last; ++n) mpv.frameStep();
            bestMpv = std::min(bestMpv, secondsSince(t0));
        }
    }
    // Integer division counts the frames visited, frame 0 included: every 1 gives 299 / 1 + 1 =
    // 300, every 7 gives 42 + 1 = 43 (0, 7 … 294).
    const double frames = double(last / every + 1);
    std::printf("\nTracking a point over %d frames of 1080p, every %d frame(s); best of %d runs\n", recipe.frames, every, runs);
    std::printf("  %-44s %9s %12s\n", "", "seconds", "frames/s");
    std::printf("  %-44s %9.2f %12.1f   goal >= 30\n", "Velmora: tracking (decoding included)", bestTrack, frames / bestTrack);
    std::printf("  %-44s %9.2f %12.1f\n", "Velmora: reading the same frames alone", bestRead, frames / bestRead);
    std::printf("  %-44s %9.2f %12.1f\n", "mpv: stepping through every frame (\".\")", bestMpv, double(last) / bestMpv);
    // The share is the difference of two best times, possibly from different runs: 6.0 s against
    // 4.5 s over 300 frames gives 5.0 ms. Timing noise can push it below zero.
    std::printf("  the tracker's own share: %.1f ms a frame; farthest from the square's corner: %.2f px%s\n",
                (bestTrack - bestRead) * 1000.0 / frames, worstError, lostAt >= 0 ? " (LOST)" : "");
    return 0;
}
