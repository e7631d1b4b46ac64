#pragma once

#include <chrono>

namespace velmora::media {

// The playback clock: maps wall-clock time to a playhead in clip seconds at a rate. A plain value,
// owned by the player's worker thread; the player keeps a copy under its lock so that a snapshot
// can read the playhead between two frames without waiting for the worker.
class PlaybackClock {
public:
    using Clock = std::chrono::steady_clock;
    using TimePoint = Clock::time_point;

    // Starts (or moves) the playhead at `seconds`, advancing at `rate` from `now` on.
    void start(double seconds, double rate, TimePoint now);
    // Changes the rate from `now` on without moving the playhead.
    void setRate(double rate, TimePoint now);
    // Moves the playhead by `seconds` without touching the pace (the seam of a loop).
    void shift(double seconds) { anchorSeconds_ += seconds; }
    // Keeps the playhead where it stands until release(), which lets it advance from `now` on:
    // time starts when the first picture of a play is ready, not when the play was asked for.
    void hold() { held_ = true; }
    void release(TimePoint now);
    bool held() const { return held_; }

    // Steers towards an external reference clock (the sound card's) by speeding up or slowing
    // down, so that the playhead never steps back; jumps only when they are far apart. A device
    // whose pace differs from the system clock's is learnt (the integral term), so that the
    // playhead settles on the reference instead of trailing it.
    void follow(double referenceSeconds, TimePoint now);

    double at(TimePoint now) const;
    // When the playhead reaches `seconds` (at the current pace).
    TimePoint when(double seconds) const;
    double rate() const { return rate_; }

private:
    double anchorSeconds_ = 0.0;
    TimePoint anchorWall_{};
    double rate_ = 1.0;
    double pace_ = 1.0; // rate_ times the correction towards the reference
    double integral_ = 0.0; // of the difference to the reference, in seconds × seconds
    TimePoint lastFollow_{};
    bool held_ = false;
};

} // namespace velmora::media
