// The compare session as the control's transport: the shared position t and its joint steps.
// Paused, each player moves to its own frame for t; playing, the group drives both.
#include "compare/session.h"

#include "session_parts.h"

#include "media/player.h"
#include "view/picture_view.h"

#include <algorithm>
#include <cmath>

namespace velmora::compare {

using media::ExactTime;
using media::PlayState;

namespace {

// Seconds from the range's start as the control's time mode gives them, to an exact time: a
// microsecond is finer than any frame.
ExactTime exactSeconds(double seconds) { return ExactTime::ofTicks(std::llround(seconds * 1e6), {1, 1000000}); }

} // namespace

// Where there is no group yet this is false. The other methods branch on it: while it is true the
// group holds the position, otherwise t_ does.
bool CompareSession::playing() const { return group_ && group_->state().playing; }

// t_ is not kept up while the group plays, so a reader that needs the place on screen asks here
// and not t_.
ExactTime CompareSession::position() const
{
    if (playing()) return group_->state().at;
    return t_;
}

// The steps the pair plays over: the selection where one is set, otherwise the whole joint line.
// The selection is cut to the present step count here as well, so one set against a longer line
// still gives steps that exist.
CompareSession::Range CompareSession::playRange() const
{
    Range r;
    const int64_t count = line_.jointCount();
    r.firstStep = 0;
    r.lastStep = std::max<int64_t>(count - 1, 0);
    if (selectionFirst_ >= 0 && selectionLast_ >= selectionFirst_) {
        r.firstStep = std::min(selectionFirst_, r.lastStep);
        r.lastStep = std::min(selectionLast_, r.lastStep);
    }
    r.start = line_.jointTime(r.firstStep);
    // The end is the start of the step after the last, so the last step gets its full time. With
    // 100 steps and a selection of 20 to 40 it is the time of step 41; with 99 as the last step it
    // is the line's end.
    r.end = r.lastStep + 1 < count ? line_.jointTime(r.lastStep + 1) : line_.end();
    return r;
}

// Begins as the first player's snapshot and overwrites what belongs to the pair. Until the session
// has started the first player's goes out unchanged. Fields not named here, the play state among
// them, stay the first's.
media::PlayerSnapshot CompareSession::snapshot() const
{
    const media::PlayerSnapshot a = first_->player().snapshot();
    if (!started_) return a;
    const media::PlayerSnapshot b = second_->player().snapshot();
    media::PlayerSnapshot s = a;
    const ExactTime at = position();
    const Arrangement place = arrange(sideSize(0), sideSize(1), look_.layout);
    s.info.frameCount = line_.jointCount();
    s.info.lengthSeconds = line_.end().seconds() - line_.start().seconds();
    s.info.width = place.natural.width();
    s.info.height = place.natural.height();
    s.info.hasAudio = a.info.hasAudio || b.info.hasAudio;
    s.info.notice.clear();
    s.opening = a.opening || b.opening;
    // The first clip's error wins; the second's shows only where the first has none.
    if (s.error.empty()) s.error = b.error;
    s.position = line_.jointAt(at);
    s.positionSeconds = at.seconds() - line_.start().seconds();
    // -1 says the still picture is not there yet: both sides must have settled before the joint
    // step counts as shown.
    s.stillFor = stillSettled() ? s.position : -1;
    s.rate = rate_;
    s.playCount = playCount_;
    s.pingPong = pingPong_;
    s.droppedFrames = a.droppedFrames + b.droppedFrames;
    if (group_) {
        const media::Lockstep::State g = group_->state();
        s.direction = g.direction;
        s.soundOn = g.soundOn;
    }
    const Range r = playRange();
    s.selectionFirst = selectionFirst_ >= 0 ? r.firstStep : -1;
    s.selectionLast = selectionFirst_ >= 0 ? r.lastStep : -1;
    return s;
}

std::vector<media::StateChange> CompareSession::takeStateChanges()
{
    // The pair's state is the first's; the second's changes with it.
    second_->player().takeStateChanges();
    return first_->player().takeStateChanges();
}

// Seconds count from the joint line's start, the same scale as positionSeconds; frameAtTime adds
// that start back before it looks up the step.
double CompareSession::frameStart(int64_t n) const { return line_.jointTime(n).seconds() - line_.start().seconds(); }

int64_t CompareSession::frameAtTime(double seconds) const
{
    return line_.jointAt(exactSeconds(line_.start().seconds() + seconds));
}

// Leaves t_ alone, so callers set it first. One time gives each side its own frame number, since
// the clips need not share a frame rate.
void CompareSession::moveTo(ExactTime t, bool asStep)
{
    for (int side = 0; side < 2; ++side) {
        media::Player& player = (side == 0 ? first_ : second_)->player();
        const int64_t frame = line_.frameAt(side, t);
        // stepFrames takes a difference, not a target: a player at 47 that belongs at 50 is
        // stepped by 3.
        if (asStep)
            player.stepFrames(frame - player.snapshot().position); // paused there, also from stopped
        else
            player.seekToFrame(frame);
    }
    considerPair();
}

void CompareSession::playFrom(ExactTime t, int direction)
{
    // From the far end of the range (where playing once comes to rest), or from outside it, it
    // starts again from the near end.
    const Range r = playRange();
    const int64_t step = line_.jointAt(t);
    // With a range of steps 20 to 40, playing forward from 40 or from 10 starts at 20, and playing
    // backward from 20 or from 50 starts at 40.
    if (direction > 0 && (step >= r.lastStep || step < r.firstStep)) t = r.start;
    if (direction < 0 && (step <= r.firstStep || step > r.lastStep)) t = line_.jointTime(r.lastStep);
    media::Lockstep::Play play;
    play.timeline = line_;
    play.from = t;
    play.rangeStart = r.start;
    play.rangeEnd = r.end;
    play.direction = direction;
    play.rate = rate_;
    // A play count of 0 means repeating without end.
    play.loop = playCount_ == 0;
    play.pingPong = pingPong_;
    play.sound = sound_;
    group_->play(play);
}

// A pair already playing is left as it is, backward too; from rest it goes forward.
void CompareSession::run()
{
    if (!started_ || playing()) return;
    playFrom(t_, 1);
}

void CompareSession::play(int direction)
{
    if (!started_) return;
    // Any negative number means backward; zero counts as forward.
    direction = direction < 0 ? -1 : 1;
    if (playing()) {
        const media::Lockstep::State g = group_->state();
        if (g.direction == direction) return;
        playFrom(g.at, direction); // turns round at the pair on screen
        return;
    }
    playFrom(t_, direction);
}

void CompareSession::pause()
{
    if (!started_) return;
    if (playing()) {
        group_->pause();
        // Read after the group has paused, so that t_ takes over the place where it came to rest.
        t_ = group_->state().at;
    } else {
        first_->player().pause();
        second_->player().pause();
    }
    considerPair();
}

void CompareSession::stop()
{
    if (!started_) return;
    if (playing()) group_->pause();
    // The start of the shared range, where both clips show their first frames.
    t_ = line_.start();
    first_->player().stop();
    second_->player().stop();
    considerPair();
}

void CompareSession::seekToFrame(int64_t n)
{
    if (!started_) return;
    const ExactTime t = line_.jointTime(n);
    if (playing()) {
        // Playing goes on from the new place in the same direction, under playFrom's rules: a step
        // outside the range starts at its near end.
        playFrom(t, group_->state().direction);
        return;
    }
    t_ = t;
    moveTo(t_, false);
}

void CompareSession::stepFrames(int64_t frames)
{
    if (!started_) return;
    if (playing()) {
        group_->pause();
        t_ = group_->state().at;
    }
    // Steps past either end stop there: with 100 steps, 5 on from step 98 gives 103, cut to 99.
    const int64_t step = std::clamp<int64_t>(line_.jointAt(t_) + frames, 0, line_.jointCount() - 1);
    t_ = line_.jointTime(step);
    moveTo(t_, true);
}

// Here n counts the first clip's own frames, not joint steps. The start of that frame becomes the
// shared time, and the second clip goes to whatever it shows then.
void CompareSession::goToFirstClipFrame(int64_t n)
{
    if (!started_) return;
    if (playing()) group_->pause();
    t_ = line_.frameStart(media::PairTimeline::kFirst, std::clamp<int64_t>(n, 0, line_.times(0).count() - 1));
    moveTo(t_, true);
    tellControl();
}

void CompareSession::setRate(double rate)
{
    // Written as a negation so that NaN, which fails every comparison, is refused along with zero
    // and negative rates.
    if (!(rate > 0.0) || !std::isfinite(rate)) return;
    rate_ = rate;
    if (group_) group_->setRate(rate);
}

void CompareSession::setPlayCount(int count)
{
    playCount_ = count < 0 ? 1 : count;
    if (group_) group_->setLoop(playCount_ == 0, pingPong_);
}

void CompareSession::setPingPong(bool on)
{
    pingPong_ = on;
    if (group_) group_->setLoop(playCount_ == 0, pingPong_);
}

void CompareSession::setSelection(int64_t first, int64_t last)
{
    const int64_t count = line_.jointCount();
    if (first < 0 || last < 0 || count <= 0) {
        selectionFirst_ = selectionLast_ = -1;
    } else {
        // The ends may come in either order: 40 and 20 select 20 to 40. A negative end clears the
        // selection instead.
        selectionFirst_ = std::clamp<int64_t>(std::min(first, last), 0, count - 1);
        selectionLast_ = std::clamp<int64_t>(std::max(first, last), 0, count - 1);
    }
    // Playing goes on in the new range, from its near end where it is outside it.
    if (playing()) {
        const media::Lockstep::State g = group_->state();
        playFrom(g.at, g.direction);
    }
}

bool CompareSession::stillSettled() const
{
    if (!started_ || playing()) return true;
    for (int side = 0; side < 2; ++side) {
        const media::Player& player = (side == 0 ? first_ : second_)->player();
        const media::PlayerSnapshot snap = player.snapshot();
        if (snap.state == PlayState::NotReady) continue;
        // A side is settled when its still belongs to the frame it stands on and the picture last
        // taken for that side is the one the player holds now. A side that is not ready is passed
        // over, as it has nothing to wait for.
        if (snap.stillFor != snap.position || shown_[side] != player.picture()) return false;
    }
    return true;
}

} // namespace velmora::compare
