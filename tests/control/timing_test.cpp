// Real-time playback through the control: rates keep wall-clock time; sound plays (dummy driver).
#include "support.h"

#include "media/player.h"

#include <gtest/gtest.h>

using namespace control_test;

namespace {

// Clip seconds covered until the control's own position has moved on by at least `clipSeconds`,
// and the wall-clock time that took.
double clipSecondsOver(TActiveMovie& am, double clipSeconds, double* measuredWall)
{
    am.setDisplayMode(0);
    const auto start = std::chrono::steady_clock::now();
    const double from = am.CurrentPosition();
    double to = from;
    EXPECT_TRUE(waitUntil([&] { return (to = am.CurrentPosition()) - from >= clipSeconds; }));
    *measuredWall = secondsSince(start);
    return to - from;
}

} // namespace

TEST(ControlTiming, RatesKeepWallClockTime)
{
    ShownControl shown;
    TActiveMovie& am = shown.am;
    shown.load(fixtureClip(quickClip(500))); // 20 s
    const double frame = 1.0 / 25;
    struct Case {
        double rate;
    };
    am.Run();
    ASSERT_TRUE(waitUntil([&] { return am.player().snapshot().position > 0; })); // the clock runs
    for (const Case c : {Case{2.0}, Case{0.5}, Case{4.0}, Case{1.0}}) {
        SCOPED_TRACE(c.rate);
        am.setRate(c.rate); // while running: takes effect at once
        double wall = 0;
        const double moved = clipSecondsOver(am, c.rate, &wall); // about a second each
        EXPECT_NEAR(moved, c.rate * wall, 2 * frame + 0.02);
        EXPECT_EQ(am.Rate(), c.rate);
    }
    EXPECT_EQ(am.CurrentState(), 2);
}

TEST(ControlTiming, RateSetBeforeRunAppliesFromTheStart)
{
    ShownControl shown;
    TActiveMovie& am = shown.am;
    shown.load(fixtureClip(quickClip(250)));
    am.setRate(2.0);
    am.Run();
    double wall = 0;
    const double moved = clipSecondsOver(am, 2.0, &wall);
    EXPECT_NEAR(moved, 2.0 * wall, 2.0 / 25 + 0.02);
}

// Paced by the sound played into SDL's dummy driver, the clip plays to its end with the sound on,
// showing its frames in order on the screen, each either shown once or counted as dropped.
TEST(ControlTiming, ClipWithSoundPlaysEveryFrameInOrderOnTheDummyDriver)
{
    ShownControl shown;
    TActiveMovie& am = shown.am;
    shown.load(fixtureClip(quickClip(50, /*audio=*/true)), /*autoStart=*/true); // 2 s with a tone
    bool soundHeard = false;
    int64_t lastOnScreen = -1;
    int outOfOrder = 0;
    ASSERT_TRUE(waitUntil([&] {
        const auto s = am.player().snapshot();
        soundHeard = soundHeard || s.soundOn;
        const int64_t n = frameOnScreen(am);
        if (n >= 0 && n < lastOnScreen) ++outOfOrder;
        lastOnScreen = std::max(lastOnScreen, n);
        return am.CurrentState() == 0;
    }));
    EXPECT_TRUE(soundHeard);
    EXPECT_EQ(outOfOrder, 0);
    const auto s = am.player().snapshot();
    EXPECT_TRUE(s.error.empty()) << s.error;
    // Frame 0 was on the screen before the run.
    EXPECT_EQ(s.shownFrames + s.droppedFrames, 49u) << s.shownFrames << " shown";
    am.setDisplayMode(1);
    EXPECT_EQ(am.CurrentPosition(), 49.0);
    EXPECT_TRUE(waitUntil([&] { return frameOnScreen(am) == 49; }));
}
