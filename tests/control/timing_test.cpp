// Real-time playback through the control: rates keep wall-clock time; sound plays (dummy driver).
#include "support.h"

#include "media/player.h"

#include <gtest/gtest.h>

using namespace control_test;

namespace {

// Clip seconds covered while `wallSeconds` pass, measured on the control's own position.
double clipSecondsOver(TActiveMovie& am, double wallSeconds, double* measuredWall)
{
    am.setDisplayMode(0);
    const auto start = std::chrono::steady_clock::now();
    const double from = am.CurrentPosition();
    pump(static_cast<int>(wallSeconds * 1000));
    const double to = am.CurrentPosition();
    *measuredWall = secondsSince(start);
    return to - from;
}

} // namespace

TEST(ControlTiming, RatesKeepWallClockTime)
{
    ShownControl shown;
    TActiveMovie& am = shown.am;
    shown.load(clipPath(clipOf(500))); // 20 s
    const double frame = 1.0 / 25;
    struct Case {
        double rate;
    };
    am.Run();
    pump(200);
    for (const Case c : {Case{2.0}, Case{0.5}, Case{4.0}, Case{1.0}}) {
        SCOPED_TRACE(c.rate);
        am.setRate(c.rate); // while running: takes effect at once
        double wall = 0;
        const double moved = clipSecondsOver(am, 1.0, &wall);
        EXPECT_NEAR(moved, c.rate * wall, 2 * frame + 0.02);
        EXPECT_EQ(am.Rate(), c.rate);
    }
    EXPECT_EQ(am.CurrentState(), 2);
}

TEST(ControlTiming, RateSetBeforeRunAppliesFromTheStart)
{
    ShownControl shown;
    TActiveMovie& am = shown.am;
    shown.load(clipPath(clipOf(250)));
    am.setRate(2.0);
    am.Run();
    double wall = 0;
    const double moved = clipSecondsOver(am, 1.0, &wall);
    EXPECT_NEAR(moved, 2.0 * wall, 2.0 / 25 + 0.02);
}

TEST(ControlTiming, ClipWithSoundPlaysInRealTimeOnTheDummyDriver)
{
    ShownControl shown;
    TActiveMovie& am = shown.am;
    shown.load(clipPath(clipOf(50, /*audio=*/true)), /*autoStart=*/true); // 2 s with a tone
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(waitUntil([&] { return am.player().snapshot().soundOn; }, 1500));
    ASSERT_TRUE(shown.waitForState(0, 10000));
    const double took = secondsSince(start);
    EXPECT_NEAR(took, 2.0, 0.5);
    am.setDisplayMode(1);
    EXPECT_EQ(am.CurrentPosition(), 49.0);
    EXPECT_TRUE(waitUntil([&] { return frameOnScreen(am) == 49; }));
}
