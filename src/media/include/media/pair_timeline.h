#pragma once

#include "media/frame_times.h"

#include <array>
#include <cstdint>

namespace velmora::media {

// The shared time line of two clips shown in step. Each clip has a sync point, a tick of its own
// clock (its first frame's start at first); the shared position is a time t from the sync point,
// and each clip shows the frame whose span holds its sync point + t, on its own exact frame times
// (variable rates included). Before its first frame a clip holds that frame, after its last frame
// the last one. Nothing on it drifts: every time is a fraction of the streams' own ticks.
// A plain value, cheap to copy, for any thread.
class PairTimeline {
public:
    static constexpr int kFirst = 0;
    static constexpr int kSecond = 1;
    enum class Place { Before, Inside, After };

    PairTimeline() = default;
    PairTimeline(FrameTimes first, FrameTimes second);

    bool empty() const { return times_[0].empty() || times_[1].empty(); }
    const FrameTimes& times(int side) const { return times_[side]; }

    // A side's sync point, in ticks of its clock; the frame there.
    int64_t syncTick(int side) const { return sync_[side]; }
    void setSyncTick(int side, int64_t tick);
    int64_t syncFrame(int side) const;

    // The frame a side shows at t, and whether t lies before, inside or after the clip.
    int64_t frameAt(int side, ExactTime t) const;
    Place placeAt(int side, ExactTime t) const;
    // The same for a clock's reading in seconds, within the time rule's 1 µs.
    int64_t frameAtSeconds(int side, double t) const;
    // Where a side's frame starts and ends on the shared time line.
    ExactTime frameStart(int side, int64_t frame) const;
    ExactTime frameEnd(int side, int64_t frame) const;

    // The shared range: from the earlier of the two clips' starts to the later of their ends.
    ExactTime start() const;
    ExactTime end() const;

    // Whether the first's frame `a` and the second's frame `b` are shown together at some t: their
    // spans meet, a clip's first frame reaching back and its last frame on without end.
    bool together(int64_t a, int64_t b) const;
    // The earliest t, not before `from`, at which frames a and b are shown together (where they are).
    ExactTime pairStart(int64_t a, int64_t b, ExactTime from) const;

    // The side whose frames are the joint steps: the one with the higher frame rate, the first
    // where the rates are alike.
    int faster() const;
    // Joint steps: the faster clip's frames, continued before its start by its first frame's
    // duration and after its end by its last frame's, over the shared range. Step p starts at
    // jointTime(p); the first step at the range's start.
    int64_t jointCount() const;
    int64_t jointAt(ExactTime t) const;
    ExactTime jointTime(int64_t step) const;

    // Moves a side's sync point so that at t it shows the frame `frames` on from the one it shows
    // now (clamped to the clip); the other side and t stay. The offset changes with it.
    void stepSide(int side, int64_t frames, ExactTime t);
    // Makes the frames shown at t the sync points: afterwards t = 0 shows them.
    void syncAt(ExactTime t);

    // The second's sync point minus the first's, in seconds, and in frames of the faster clip.
    double offsetSeconds() const;
    int64_t offsetFrames() const;

private:
    // The tick of a side's clock at t: sync point + t, rounded down to whole ticks.
    int64_t tickAt(int side, ExactTime t) const;
    // The joint grid in the faster clip's ticks (its sync point not yet taken off): where cell k
    // starts, and the cell that holds a tick.
    int64_t gridTick(int64_t cell) const;
    int64_t gridCell(int64_t tick) const;
    void locateSteps();

    std::array<FrameTimes, 2> times_;
    std::array<int64_t, 2> sync_{0, 0};
    int faster_ = 0;
    int64_t firstCell_ = 0; // the joint cells of the shared range
    int64_t lastCell_ = 0;
};

} // namespace velmora::media
