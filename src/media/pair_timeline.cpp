/*
 * Lines two clips up on one exact timeline, where sync_ holds for each clip the tick that falls at
 * time zero. Times become ticks by flooring in the clip's time base and adding the sync tick;
 * frame bounds go back by subtracting it. The faster clip's frames, continued past both its ends,
 * form a grid of cells, and the joint steps are the cells that cover the range of both clips.
 * firstCell_ and lastCell_ are derived from sync_, so a change of sync_ must be followed by
 * locateSteps().
 */
#include "media/pair_timeline.h"

#include <algorithm>
#include <cmath>

namespace velmora::media {

namespace {

// C++ division drops the fraction towards zero, so a negative quotient with a remainder needs one
// less: -1 / 40 gives 0, and the result here is -1. b must not be 0.
int64_t floorDivide(int64_t a, int64_t b)
{
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

// Frame rates this close count as alike: 25 and 25, not 29.97 and 30.
constexpr double kSameRate = 1e-6;

} // namespace

PairTimeline::PairTimeline(FrameTimes first, FrameTimes second) : times_{std::move(first), std::move(second)}
{
    const double a = times_[0].rate();
    const double b = times_[1].rate();
    faster_ = b > a * (1.0 + kSameRate) ? kSecond : kFirst;
    locateSteps();
}

void PairTimeline::setSyncTick(int side, int64_t tick)
{
    sync_[side] = tick;
    locateSteps();
}

int64_t PairTimeline::syncFrame(int side) const { return times_[side].frameAt(sync_[side]); }

int64_t PairTimeline::tickAt(int side, ExactTime t) const { return t.floorTicks(times_[side].base()) + sync_[side]; }

int64_t PairTimeline::frameAt(int side, ExactTime t) const { return times_[side].frameAt(tickAt(side, t)); }

PairTimeline::Place PairTimeline::placeAt(int side, ExactTime t) const
{
    const int64_t tick = tickAt(side, t);
    if (tick < 0) return Place::Before;
    if (tick >= times_[side].endTick()) return Place::After;
    return Place::Inside;
}

int64_t PairTimeline::frameAtSeconds(int side, double t) const
{
    const TimeBase base = times_[side].base();
    // The added microsecond lifts a time that rounding left just under a frame boundary: with
    // ticks of 1/25 s, 0.0399999 s gives tick 1 instead of 0.
    const double ticks = std::floor((t + 1e-6) * static_cast<double>(base.den) / static_cast<double>(base.num));
    // A double outside the 64-bit range makes the cast undefined; this bound prevents that and
    // leaves room to add the sync tick.
    constexpr double kFar = 4e18;
    return times_[side].frameAt(static_cast<int64_t>(std::clamp(ticks, -kFar, kFar)) + sync_[side]);
}

ExactTime PairTimeline::frameStart(int side, int64_t frame) const
{
    return ExactTime::ofTicks(times_[side].start(frame) - sync_[side], times_[side].base());
}

ExactTime PairTimeline::frameEnd(int side, int64_t frame) const
{
    return ExactTime::ofTicks(times_[side].end(frame) - sync_[side], times_[side].base());
}

ExactTime PairTimeline::start() const
{
    if (empty()) return {};
    return std::min(ExactTime::ofTicks(-sync_[0], times_[0].base()), ExactTime::ofTicks(-sync_[1], times_[1].base()));
}

ExactTime PairTimeline::end() const
{
    if (empty()) return {};
    return std::max(ExactTime::ofTicks(times_[0].endTick() - sync_[0], times_[0].base()),
                    ExactTime::ofTicks(times_[1].endTick() - sync_[1], times_[1].base()));
}

bool PairTimeline::together(int64_t a, int64_t b) const
{
    if (empty()) return false;
    const int64_t frames[2] = {a, b};
    // The spans [from, to), each end open where the clip holds its frame beyond it.
    bool fromSet = false, toSet = false;
    ExactTime from, to;
    for (int side = 0; side < 2; ++side) {
        const int64_t f = frames[side];
        if (f < 0 || f >= times_[side].count()) return false;
        if (f > 0) {
            const ExactTime s = frameStart(side, f);
            from = fromSet ? std::max(from, s) : s;
            fromSet = true;
        }
        if (f < times_[side].count() - 1) {
            const ExactTime e = frameEnd(side, f);
            to = toSet ? std::min(to, e) : e;
            toSet = true;
        }
    }
    // Spans that only touch share no instant: [0, 40) and [40, 80) give from = to = 40 and fail.
    // An unset bound cannot rule the pair out.
    return !fromSet || !toSet || from < to;
}

ExactTime PairTimeline::pairStart(int64_t a, int64_t b, ExactTime from) const
{
    // Frame 0 is held backwards without limit, so it sets no bound. No end is tested here: that
    // the two frames meet at all is for together() to tell.
    ExactTime t = from;
    if (a > 0) t = std::max(t, frameStart(kFirst, a));
    if (b > 0) t = std::max(t, frameStart(kSecond, b));
    return t;
}

int PairTimeline::faster() const { return faster_; }

// Cells before the clip are as long as its first frame, cells after it as long as its last: with
// three frames of 40 ticks, cell -1 starts at -40 and cell 4 at 120 + 1 × 40 = 160.
int64_t PairTimeline::gridTick(int64_t cell) const
{
    const FrameTimes& f = times_[faster_];
    const int64_t count = f.count();
    if (cell < 0) return cell * f.end(0);
    if (cell < count) return f.start(cell);
    return f.endTick() + (cell - count) * (f.endTick() - f.start(count - 1));
}

int64_t PairTimeline::gridCell(int64_t tick) const
{
    const FrameTimes& f = times_[faster_];
    const int64_t count = f.count();
    if (tick < 0) return floorDivide(tick, f.end(0));
    if (tick >= f.endTick()) return count + floorDivide(tick - f.endTick(), f.endTick() - f.start(count - 1));
    return f.frameAt(tick);
}

void PairTimeline::locateSteps()
{
    if (empty()) {
        firstCell_ = lastCell_ = 0;
        return;
    }
    firstCell_ = gridCell(tickAt(faster_, start()));
    // The cell holding the last instant of the range: the one before the end, unless the end
    // falls inside a cell.
    const ExactTime last = end();
    lastCell_ = gridCell(tickAt(faster_, last));
    // With three frames of 40 ticks and an end at tick 120, gridCell() gives cell 3, which only
    // starts there, so cell 2 is the last; an end at 130 keeps cell 3.
    if (ExactTime::ofTicks(gridTick(lastCell_) - sync_[faster_], times_[faster_].base()) >= last) --lastCell_;
    lastCell_ = std::max(lastCell_, firstCell_);
}

int64_t PairTimeline::jointCount() const { return empty() ? 0 : lastCell_ - firstCell_ + 1; }

int64_t PairTimeline::jointAt(ExactTime t) const
{
    if (empty()) return 0;
    return std::clamp<int64_t>(gridCell(tickAt(faster_, t)) - firstCell_, 0, jointCount() - 1);
}

ExactTime PairTimeline::jointTime(int64_t step) const
{
    if (empty()) return {};
    const int64_t cell = firstCell_ + std::clamp<int64_t>(step, 0, jointCount() - 1);
    // The first cell may begin before either clip does, when the slower clip starts inside it, so
    // its time is raised to start().
    return std::max(ExactTime::ofTicks(gridTick(cell) - sync_[faster_], times_[faster_].base()), start());
}

void PairTimeline::stepSide(int side, int64_t frames, ExactTime t)
{
    if (empty()) return;
    const FrameTimes& f = times_[side];
    const int64_t shown = frameAt(side, t);
    const int64_t wanted = std::clamp<int64_t>(shown + frames, 0, f.count() - 1);
    if (wanted == shown) return;
    // The same place inside the frame, where the new frame is long enough to hold it; else its
    // start. Either way t now falls inside the wanted frame.
    sync_[side] += f.start(wanted) - f.start(shown);
    // If t is at tick 45 of a frame 10 to 50 and the next frame is 50 to 70, the shift of 40 gives
    // 85, past its end; the sync tick is then set so that t falls on 50.
    if (frameAt(side, t) != wanted) sync_[side] = f.start(wanted) - t.floorTicks(f.base());
    locateSteps();
}

void PairTimeline::syncAt(ExactTime t)
{
    if (empty()) return;
    const int64_t shown[2] = {frameAt(0, t), frameAt(1, t)};
    // This moves the origin: the starts of the frames shown at t both land on time zero, so t
    // itself need not point at that pair any more.
    for (int side = 0; side < 2; ++side) sync_[side] = times_[side].start(shown[side]);
    locateSteps();
}

double PairTimeline::offsetSeconds() const
{
    if (empty()) return 0.0;
    return ExactTime::ofTicks(sync_[1], times_[1].base()).seconds() - ExactTime::ofTicks(sync_[0], times_[0].base()).seconds();
}

int64_t PairTimeline::offsetFrames() const
{
    return empty() ? 0 : std::llround(offsetSeconds() * times_[faster_].rate());
}

} // namespace velmora::media
