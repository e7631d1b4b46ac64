// Two clips in step, checked at length: 10,000 random moves (joint steps of one or a few frames,
// jumps, and steps of one side alone, which move the offset) and 10 play/stop cycles for each of
// four pairs of rates, the frames each player shows read from the pixels of its picture and held
// to the shared time line's pair for the position. Headless: the engine's players, their shared
// time line and the group that plays them (what the compare window drives).
//
//   velmora_bench_pairs [--moves N] [--cycles N]
// Reports only; prints the pairs off the time line, which must be none.
#include "clipmaker.h"
#include "media/initialise.h"
#include "media/lockstep.h"
#include "media/pair_timeline.h"
#include "media/player.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <random>
#include <string>
#include <thread>

namespace {

using namespace velmora::media;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// A player whose news wakes whoever waits on it.
struct Watched {
    std::mutex lock;
    std::condition_variable woken;
    Player player{[this] {
        std::lock_guard held(lock);
        woken.notify_all();
    }};

    bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = 20s)
    {
        const auto deadline = Clock::now() + limit;
        std::unique_lock held(lock);
        while (!done()) {
            if (woken.wait_until(held, std::min(deadline, Clock::now() + 20ms)) == std::cv_status::timeout
                && Clock::now() >= deadline)
                return done();
        }
        return true;
    }
    // The frame number the picture on show carries in its pixels; -1 without one.
    int64_t pictureNumber() const
    {
        const PicturePtr p = player.picture();
        return p ? velmora::testclips::readFrameNumber(p->pixels.data(), p->width, p->height, p->stride) : -1;
    }
};

velmora::testclips::ClipSpec clip(const char* format, int frames, int num, int den = 1, bool variable = false)
{
    velmora::testclips::ClipSpec c;
    c.format = format;
    c.frames = frames;
    c.rateNum = num;
    c.rateDen = den;
    c.variableRate = variable;
    c.bFrames = std::strcmp(format, "avi-mjpeg") == 0 ? 0 : 2;
    c.keyInterval = 25;
    return c;
}

struct Counts {
    long long moves = 0, pairs = 0, off = 0, playedPairs = 0, playedOff = 0, restsOff = 0;
    double seconds = 0;
};

// Moves both players to the time line's pair for t (only `side`'s when one side moved alone) and
// checks what they show once both rest.
bool settleOn(Watched (&w)[2], const PairTimeline& line, ExactTime t, int onlySide, Counts& c)
{
    int64_t want[2];
    for (int side = 0; side < 2; ++side) {
        want[side] = line.frameAt(side, t);
        if (onlySide < 0 || onlySide == side) w[side].player.seekToFrame(want[side]);
    }
    for (int side = 0; side < 2; ++side) {
        if (!w[side].waitFor([&] {
                const PlayerSnapshot s = w[side].player.snapshot();
                const PicturePtr p = w[side].player.picture();
                return s.stillFor == s.position && p && p->frame == want[side];
            }))
            return false;
    }
    ++c.pairs;
    const bool on = w[0].pictureNumber() == want[0] && w[1].pictureNumber() == want[1] && line.together(want[0], want[1]);
    if (!on) {
        ++c.off;
        std::printf("    off: want %lld | %lld, the pictures show %lld | %lld\n", static_cast<long long>(want[0]),
                    static_cast<long long>(want[1]), static_cast<long long>(w[0].pictureNumber()),
                    static_cast<long long>(w[1].pictureNumber()));
    }
    return true;
}

Counts check(const velmora::testclips::ClipSpec (&specs)[2], int moves, int cycles, unsigned seed)
{
    Counts c;
    const auto started = Clock::now();
    Watched w[2];
    for (int side = 0; side < 2; ++side) {
        w[side].player.open(velmora::testclips::fixtureClip(specs[side]));
        if (!w[side].waitFor([&] { return !w[side].player.snapshot().opening; }, 60s)
            || w[side].player.snapshot().state == PlayState::NotReady) {
            std::printf("    could not open %s\n", specs[side].key().c_str());
            return c;
        }
    }
    PairTimeline line(w[0].player.frameTimes(), w[1].player.frameTimes());
    ExactTime t;
    std::mt19937 random(seed);
    auto roll = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    settleOn(w, line, t, -1, c);

    Lockstep group(w[0].player, w[1].player);
    const int movesPerCycle = moves / std::max(cycles, 1);
    for (int i = 0; i < moves; ++i) {
        const int kind = roll(10);
        int onlySide = -1;
        if (kind < 6) {
            // A joint step of one to three frames either way.
            const int steps = (roll(3) + 1) * (roll(2) ? 1 : -1);
            t = line.jointTime(line.jointAt(t) + steps);
        } else if (kind < 7) {
            // A jump anywhere on the shared range.
            t = line.jointTime(roll(static_cast<int>(line.jointCount())));
        } else {
            // One side alone, one frame either way: the offset moves.
            onlySide = roll(2);
            line.stepSide(onlySide, roll(2) ? 1 : -1, t);
        }
        ++c.moves;
        if (!settleOn(w, line, t, onlySide, c)) {
            std::printf("    move %d: the pictures never came\n", i);
            ++c.off;
        }
        if (cycles > 0 && (i + 1) % movesPerCycle == 0) {
            // Played together for a moment, forwards or backwards, looping: every pair the group
            // publishes belongs to one t; at rest again, both pictures are the pair it ended on.
            Lockstep::Play play;
            play.timeline = line;
            play.from = t;
            play.rangeStart = line.start();
            play.rangeEnd = line.end();
            play.direction = roll(2) ? 1 : -1;
            play.rate = 2.0;
            play.loop = true;
            play.sound = -1;
            group.play(play);
            uint64_t seen = 0;
            const auto until = Clock::now() + 1500ms;
            while (Clock::now() < until) {
                const Lockstep::State s = group.state();
                if (s.pairsShown != seen) {
                    seen = s.pairsShown;
                    ++c.playedPairs;
                    if (!line.together(s.frames[0], s.frames[1]) || line.frameAt(0, s.at) != s.frames[0]
                        || line.frameAt(1, s.at) != s.frames[1])
                        ++c.playedOff;
                }
                std::this_thread::sleep_for(1ms);
            }
            group.pause();
            t = group.state().at;
            for (int side = 0; side < 2; ++side)
                w[side].waitFor([&] { return w[side].player.snapshot().state == PlayState::Paused; });
            const long long before = c.off;
            settleOn(w, line, t, -1, c);
            c.restsOff += c.off - before;
        }
    }
    c.seconds = std::chrono::duration<double>(Clock::now() - started).count();
    return c;
}

} // namespace

int main(int argc, char** argv)
{
    initialise();
    int moves = 10000, cycles = 10;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--moves") == 0) moves = std::max(1, std::atoi(argv[i + 1]));
        if (std::strcmp(argv[i], "--cycles") == 0) cycles = std::max(0, std::atoi(argv[i + 1]));
    }
    struct Pair {
        const char* name;
        velmora::testclips::ClipSpec specs[2];
    };
    const Pair pairs[] = {
        {"25 / 30 (MJPEG, H.264)", {clip("avi-mjpeg", 250, 25), clip("mp4-h264", 300, 30)}},
        {"25 / 29.97 (H.264, H.264)", {clip("mp4-h264", 250, 25), clip("mp4-h264", 300, 30000, 1001)}},
        {"30 / 60 (H.264, Matroska H.264)", {clip("mp4-h264", 300, 30), clip("mkv-h264", 600, 60)}},
        {"variable / 25 (H.264, MPEG-2)", {clip("mp4-h264", 250, 25, 1, true), clip("mpg-mpeg2", 250, 25)}},
    };
    std::printf("Two clips in step: %d random moves (joint steps, jumps, one side alone) and %d play/stop cycles a pair\n",
                moves, cycles);
    std::printf("  %-34s %7s %8s %5s %12s %5s %9s %7s\n", "pair", "moves", "at rest", "off", "while played", "off",
                "rests off", "seconds");
    long long off = 0;
    unsigned seed = 20240601;
    for (const Pair& pair : pairs) {
        std::fflush(stdout);
        const Counts c = check(pair.specs, moves, cycles, seed++);
        off += c.off + c.playedOff;
        std::printf("  %-34s %7lld %8lld %5lld %12lld %5lld %9lld %7.1f\n", pair.name, c.moves, c.pairs, c.off,
                    c.playedPairs, c.playedOff, c.restsOff, c.seconds);
    }
    std::printf("\nAt rest: after each move both players settle; each picture's pixels must carry the frame the\n"
                "time line gives for the position. While played: every pair the group published, read from its\n"
                "state. Pairs off the time line in all: %lld (goal: none).\n",
                off);
    return 0;
}
