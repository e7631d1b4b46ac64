#include "harness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

namespace velmora::media::test {
namespace {

constexpr double kFrame = 1.0 / 25.0;

struct Reading {
    PlayerSnapshot snapshot;
    std::chrono::steady_clock::time_point at;
};

Reading read(Player& player)
{
    const auto before = std::chrono::steady_clock::now();
    PlayerSnapshot s = player.snapshot();
    const auto after = std::chrono::steady_clock::now();
    return {std::move(s), before + (after - before) / 2};
}

double between(const Reading& a, const Reading& b)
{
    return std::chrono::duration<double>(b.at - a.at).count();
}

TEST(Timing, RateChangeWhileRunningKeepsTime)
{
    Harness h;
    ASSERT_TRUE(h.openAndWait(testclips::fixtureClip(quickClip(250))));
    h.player.run();
    std::this_thread::sleep_for(300ms);

    const Reading before = read(h.player);
    h.player.setRate(2.0);
    const Reading after = read(h.player);
    EXPECT_NEAR(after.snapshot.positionSeconds, before.snapshot.positionSeconds, kFrame) << "no jump at the change";
    EXPECT_EQ(after.snapshot.rate, 2.0);

    std::this_thread::sleep_for(1s);
    const Reading later = read(h.player);
    EXPECT_EQ(later.snapshot.state, PlayState::Running);
    EXPECT_NEAR(later.snapshot.positionSeconds - after.snapshot.positionSeconds, 2.0 * between(after, later), 2 * kFrame);
    // The picture keeps up with the clock rather than trailing behind it.
    EXPECT_NEAR(static_cast<double>(h.pictureNumber()), static_cast<double>(later.snapshot.position), 6.0);
    EXPECT_TRUE(h.takeChanges() == (std::vector<std::pair<int, int>>{{-1, 0}, {0, 2}})) << "a rate change is no state change";

    // A rate that is not positive is refused.
    h.player.setRate(0.0);
    h.player.setRate(-1.0);
    EXPECT_EQ(h.player.snapshot().rate, 2.0);
}

TEST(Timing, PositionFollowsTheClockAtEachRate)
{
    const std::string path = testclips::fixtureClip(quickClip(250));
    for (const double rate : {0.25, 1.0, 4.0}) {
        SCOPED_TRACE(rate);
        Harness h;
        ASSERT_TRUE(h.openAndWait(path));
        h.player.setRate(rate);
        h.player.run();
        const Reading start = read(h.player);
        std::this_thread::sleep_for(1200ms);
        const Reading end = read(h.player);
        EXPECT_NEAR(end.snapshot.positionSeconds - start.snapshot.positionSeconds, rate * between(start, end), 2 * kFrame);
        EXPECT_NEAR(static_cast<double>(h.pictureNumber()), static_cast<double>(end.snapshot.position), 6.0);
        if (rate < 1.0) {
            // Slow motion shows every frame in turn.
            EXPECT_EQ(end.snapshot.droppedFrames, 0u);
            EXPECT_GE(end.snapshot.shownFrames, 5u);
        }
        // Every frame passed is accounted for: shown or dropped (the first was on screen), up to
        // the few the clock may be ahead of the decoder when the pause comes.
        h.player.pause();
        const PlayerSnapshot paused = h.player.snapshot();
        EXPECT_LE(paused.shownFrames + paused.droppedFrames, static_cast<uint64_t>(paused.position) + 1);
        EXPECT_GE(paused.shownFrames + paused.droppedFrames + 6, static_cast<uint64_t>(paused.position));
        // The caller is woken for news only: a picture, a state change, opening progress.
        EXPECT_LE(static_cast<uint64_t>(h.notifications()), paused.shownFrames + 10);
    }
}

} // namespace
} // namespace velmora::media::test
