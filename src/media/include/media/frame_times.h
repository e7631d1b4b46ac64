#pragma once

#include <compare>
#include <cstdint>
#include <memory>
#include <vector>

namespace velmora::media {

// Seconds per tick of a stream's clock, as a fraction (1/90000, 1001/30000, ...).
struct TimeBase {
    int64_t num = 1;
    int64_t den = 1;
};

// A time in seconds as an exact fraction num / den (den > 0, reduced). Times taken from a stream's
// ticks stay exact: a time that falls on a frame's start shows that frame, whatever the two
// clips' rates, where a sum of floating-point steps may fall a tick short.
class ExactTime {
public:
    constexpr ExactTime() = default;
    // `ticks` of `base`.
    static ExactTime ofTicks(int64_t ticks, TimeBase base);
    static ExactTime ofSeconds(int64_t seconds) { return ofTicks(seconds, {1, 1}); }

    int64_t num() const { return num_; }
    int64_t den() const { return den_; }
    double seconds() const { return static_cast<double>(num_) / static_cast<double>(den_); }
    // The whole ticks of `base` at or before this time (rounded towards minus infinity).
    int64_t floorTicks(TimeBase base) const;
    ExactTime operator-() const;

    friend std::strong_ordering operator<=>(const ExactTime& a, const ExactTime& b);
    friend bool operator==(const ExactTime& a, const ExactTime& b) = default;

private:
    int64_t num_ = 0;
    int64_t den_ = 1;
};

// The exact time line of one clip's frames: each frame's start in ticks of the stream's time base
// (frame 0 at tick 0, rising), and where the last frame ends. Taken from the frame index, variable
// rates included; a cheap value that shares the index's table.
class FrameTimes {
public:
    FrameTimes() = default;
    // `starts` rising from 0; `endTick` after the last start.
    FrameTimes(TimeBase base, std::shared_ptr<const std::vector<int64_t>> starts, int64_t endTick);
    // Every frame `frameTicks` long (a picture series at its rate).
    static FrameTimes regular(TimeBase base, int64_t count, int64_t frameTicks = 1);

    bool empty() const { return !starts_ || starts_->empty(); }
    int64_t count() const { return starts_ ? static_cast<int64_t>(starts_->size()) : 0; }
    TimeBase base() const { return base_; }
    // Start of frame n in ticks (n clamped to the clip).
    int64_t start(int64_t n) const;
    // Where frame n ends: the next frame's start, or the clip's end.
    int64_t end(int64_t n) const;
    int64_t endTick() const { return endTick_; }
    // The frame whose span holds `tick`: the greatest start ≤ tick, clamped to 0 … count − 1.
    int64_t frameAt(int64_t tick) const;
    // Frames per second on average.
    double rate() const;

private:
    TimeBase base_;
    std::shared_ptr<const std::vector<int64_t>> starts_;
    int64_t endTick_ = 0;
};

} // namespace velmora::media
