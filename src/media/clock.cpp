#include "media/clock.h"

#include <algorithm>
#include <cmath>

namespace velmora::media {

namespace {

double secondsBetween(PlaybackClock::TimePoint from, PlaybackClock::TimePoint to)
{
    return std::chrono::duration<double>(to - from).count();
}

// How far apart the reference and the playhead may be before the playhead jumps instead of
// drifting over: a stalled or restarted sound device.
constexpr double kJumpThreshold = 0.25;
// A proportional-integral controller, critically damped with a time constant of half a second:
// it closes a step in about a second and settles on a device up to half as fast or as slow
// as the system clock without a steady difference.
constexpr double kProportional = 4.0;
constexpr double kIntegral = 4.0;
constexpr double kMaxCorrection = 0.5;

} // namespace

void PlaybackClock::start(double seconds, double rate, TimePoint now)
{
    anchorSeconds_ = seconds;
    anchorWall_ = now;
    rate_ = rate;
    pace_ = rate;
}

void PlaybackClock::setRate(double rate, TimePoint now)
{
    start(at(now), rate, now);
}

void PlaybackClock::release(TimePoint now)
{
    if (!held_) return;
    held_ = false;
    anchorWall_ = now;
}

void PlaybackClock::follow(double referenceSeconds, TimePoint now)
{
    const double current = at(now);
    const double difference = referenceSeconds - current;
    const double elapsed = lastFollow_ == TimePoint{} ? 0.0 : std::clamp(secondsBetween(lastFollow_, now), 0.0, 0.1);
    lastFollow_ = now;
    if (std::abs(difference) > kJumpThreshold * std::max(1.0, rate_)) {
        start(referenceSeconds, rate_, now); // keeps what was learnt of the device's pace
        return;
    }
    integral_ = std::clamp(integral_ + difference * elapsed, -kMaxCorrection / kIntegral, kMaxCorrection / kIntegral);
    const double correction =
        std::clamp(kProportional * difference + kIntegral * integral_, -kMaxCorrection, kMaxCorrection);
    anchorSeconds_ = current;
    anchorWall_ = now;
    pace_ = rate_ * (1.0 + correction);
}

double PlaybackClock::at(TimePoint now) const
{
    if (held_) return anchorSeconds_;
    return anchorSeconds_ + secondsBetween(anchorWall_, now) * pace_;
}

PlaybackClock::TimePoint PlaybackClock::when(double seconds) const
{
    // Bounded so that a tiny rate cannot overflow the clock's integer ticks.
    const double wall = std::clamp((seconds - anchorSeconds_) / pace_, -1e6, 1e6);
    return anchorWall_ + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(wall));
}

} // namespace velmora::media
