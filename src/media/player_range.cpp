// Where playing goes: the range it keeps to (a selection or the whole clip), its direction, and
// the seams and turns between passes. Every function here runs with the player's lock held.
#include "media/player_impl.h"

#include <algorithm>
#include <cmath>

namespace velmora::media {

namespace {

// Backwards a frame is shown from its end down to its start: at exactly the start of frame n the
// frame before is due. A little more than the time rule's 1 µs tolerance keeps that exact.
constexpr double kBackwardEpsilon = 2e-6;

} // namespace

Player::Impl::PlayRange Player::Impl::playRange() const
{
    PlayRange range;
    const int64_t count = observed.info.frameCount;
    range.last = std::max<int64_t>(count - 1, 0);
    if (observed.selectionFirst >= 0 && observed.selectionLast >= observed.selectionFirst) {
        range.first = std::min(observed.selectionFirst, range.last);
        range.last = std::min(observed.selectionLast, range.last);
    }
    range.start = sharedReader ? sharedReader->frameStart(range.first) : 0.0;
    range.end = frameEnd(range.last);
    return range;
}

double Player::Impl::frameEnd(int64_t n) const
{
    if (!sharedReader)
        return 0.0;
    return n + 1 < observed.info.frameCount ? sharedReader->frameStart(n + 1) : observed.info.lengthSeconds;
}

void Player::Impl::restartClock(int64_t frame, PlaybackClock::TimePoint now)
{
    if (observed.direction > 0) {
        clock.start(sharedReader->frameStart(frame), observed.rate, now);
        loopBase = 0.0;
    } else {
        clock.start(0.0, observed.rate, now);
        loopBase = frameEnd(frame);
    }
    // Released by the worker once the first picture of the play is ready (playStep).
    clock.hold();
    passes = 0;
    ++playEpoch;
    ++soundEpoch;
}

double Player::Impl::passTime(PlaybackClock::TimePoint now) const
{
    const double played = clock.at(now);
    return observed.direction > 0 ? played - loopBase : loopBase - played;
}

double Player::Impl::clipTime(PlaybackClock::TimePoint now) const
{
    // Past an end the worker starts the next pass (or stops) a moment after the clock gets there.
    const PlayRange range = playRange();
    const double t = passTime(now);
    if (observed.direction > 0)
        return std::clamp(t, std::min(range.start, t), range.end);
    return std::clamp(t, range.start, std::max(range.end, t));
}

int64_t Player::Impl::frameAtPassTime(double t) const
{
    if (!sharedReader)
        return 0;
    const PlayRange range = playRange();
    const int64_t frame = observed.direction > 0 ? sharedReader->frameAtTime(t)
                                                 : sharedReader->frameAtTime(t - kBackwardEpsilon);
    // A move while running may start outside the range; it plays on into it.
    if (observed.direction > 0 && frame >= range.first)
        return std::min(frame, range.last);
    if (observed.direction < 0 && frame <= range.last)
        return std::max(frame, range.first);
    return frame;
}

bool Player::Impl::loops(int passesDone) const
{
    return observed.playCount == 0 || passesDone + 1 < observed.playCount;
}

bool Player::Impl::soundLoops() const
{
    return loops(passes) && !observed.pingPong && observed.direction > 0 && observed.selectionFirst < 0;
}

void Player::Impl::play(int direction)
{
    std::function<void()> news;
    {
        std::lock_guard held(lock);
        news = takeBackLease();
        direction = direction < 0 ? -1 : 1;
        userDirection = direction;
        if (observed.state == PlayState::NotReady) {
            runWhenReady = observed.opening;
            return;
        }
        const auto now = PlaybackClock::Clock::now();
        const PlayRange range = playRange();
        if (observed.state == PlayState::Running) {
            if (observed.direction == direction)
                return;
            // Turns round at the frame on screen, which stays for one frame's time.
            observed.position = pictureRequest >= 0 ? pictureRequest : frameAtPassTime(clipTime(now));
        } else {
            // From the far end of the range (where playing once comes to rest), or from outside
            // it, it starts again from the near end.
            const int64_t at = observed.position;
            if (direction > 0 && (at < range.first || at >= range.last))
                observed.position = range.first;
            if (direction < 0 && (at <= range.first || at > range.last))
                observed.position = range.last;
        }
        observed.direction = direction;
        restartClock(observed.position, now);
        setState(PlayState::Running);
        notifyPending = true;
        supersede();
    }
    if (news) news();
    wake.notify_all();
}

void Player::Impl::endPass()
{
    const PlayRange range = playRange();
    const int current = observed.direction;
    // With fewer than two frames there is nothing to turn on: such a range only wraps.
    const int next = observed.pingPong && range.last > range.first ? -current : userDirection;
    // Frames of this pass that the clock passed over before its end.
    const int64_t missed = current > 0 ? range.last - nextFrame + 1 : nextFrame - range.first + 1;
    if (missed > 0)
        observed.droppedFrames += static_cast<uint64_t>(missed);
    if (next == current) {
        // A seam: the clip time jumps from one end of the range to the other, the overshoot kept.
        loopBase += range.end - range.start;
        nextFrame = current > 0 ? range.first : range.last;
    } else {
        // A turn: the frame at the end was shown for its whole time, so the way back starts with
        // its neighbour; the clock's overshoot carries over, mirrored.
        if (current > 0) {
            loopBase += range.end + sharedReader->frameStart(range.last);
            nextFrame = range.last - 1;
        } else {
            loopBase -= range.start + frameEnd(range.first);
            nextFrame = range.first + 1;
        }
        observed.direction = next;
        notifyPending = true;
    }
    ++passes;
}

} // namespace velmora::media
