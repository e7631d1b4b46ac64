#include "media/clock.h"

#include <gtest/gtest.h>

namespace velmora::media {
namespace {

using namespace std::chrono_literals;
using TimePoint = PlaybackClock::TimePoint;

const TimePoint kStart = PlaybackClock::Clock::now();

TEST(PlaybackClock, AdvancesAtItsRateAndChangesRateWithoutAJump)
{
    PlaybackClock clock;
    clock.start(2.0, 2.0, kStart);
    EXPECT_DOUBLE_EQ(clock.at(kStart), 2.0);
    EXPECT_NEAR(clock.at(kStart + 500ms), 3.0, 1e-9);

    clock.setRate(0.5, kStart + 500ms);
    EXPECT_NEAR(clock.at(kStart + 500ms), 3.0, 1e-9);
    EXPECT_NEAR(clock.at(kStart + 1500ms), 3.5, 1e-9);
    EXPECT_NEAR(std::chrono::duration<double>(clock.when(3.5) - kStart).count(), 1.5, 1e-6);

    clock.shift(-3.0);
    EXPECT_NEAR(clock.at(kStart + 1500ms), 0.5, 1e-9);
}

TEST(PlaybackClock, HeldItStandsStillUntilReleasedAndThenStartsFromThere)
{
    PlaybackClock clock;
    clock.start(4.0, 1.0, kStart);
    clock.hold();
    EXPECT_DOUBLE_EQ(clock.at(kStart + 300ms), 4.0);
    clock.setRate(2.0, kStart + 400ms); // a new rate while held moves nothing
    EXPECT_DOUBLE_EQ(clock.at(kStart + 500ms), 4.0);
    clock.release(kStart + 600ms);
    EXPECT_FALSE(clock.held());
    EXPECT_NEAR(clock.at(kStart + 600ms), 4.0, 1e-9);
    EXPECT_NEAR(clock.at(kStart + 850ms), 4.5, 1e-9);
    clock.release(kStart + 900ms); // released already: nothing moves
    EXPECT_NEAR(clock.at(kStart + 1100ms), 5.0, 1e-9);
}

TEST(PlaybackClock, FollowsAReferenceSmoothlyAndJumpsWhenFarOff)
{
    PlaybackClock clock;
    clock.start(0.0, 1.0, kStart);
    // The sound is 30 ms ahead: the clock catches up without stepping, and never goes back.
    double previous = 0.0;
    TimePoint now = kStart;
    for (int i = 0; i < 400; ++i) {
        now += 10ms;
        const double heard = std::chrono::duration<double>(now - kStart).count() + 0.03;
        clock.follow(heard, now);
        const double reading = clock.at(now);
        EXPECT_GE(reading, previous);
        EXPECT_LE(reading - previous, 0.0125); // at most a quarter faster than real time
        previous = reading;
    }
    EXPECT_NEAR(clock.at(now), std::chrono::duration<double>(now - kStart).count() + 0.03, 0.002);

    // A device that plays a fifth slower than the system clock: the playhead settles on it.
    double heard = clock.at(now);
    for (int i = 0; i < 500; ++i) {
        now += 10ms;
        heard += 0.008;
        clock.follow(heard, now);
    }
    EXPECT_NEAR(clock.at(now), heard, 0.005);

    // A stalled device that comes back far off: the clock goes straight there.
    clock.follow(10.0, now);
    EXPECT_DOUBLE_EQ(clock.at(now), 10.0);
}

TEST(PlaybackClock, TinyRatesDoNotOverflowTheDeadline)
{
    PlaybackClock clock;
    clock.start(0.0, 1e-12, kStart);
    EXPECT_GT(clock.when(1.0), kStart);
}

} // namespace
} // namespace velmora::media
