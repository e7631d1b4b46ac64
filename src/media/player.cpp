/*
 * Turns the calls made on a player into state changes that a worker thread then carries out. A
 * typical command takes the lock, ends a group's hold on the player, updates `observed` and the
 * pending flags, and cancels the token of the work it makes useless. It then releases the lock,
 * passes on the group's news and wakes the worker. Decoding is left to the worker; from the
 * calling thread only stills already in the cache are published. The methods of Player forward to
 * Impl or change its fields under the same lock.
 */
#include "media/player.h"

#include "media/player_impl.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace velmora::media {

// ----- Impl: commands from the caller's thread -----

Player::Impl::Impl(std::function<void()> notifyCaller) : notify(std::move(notifyCaller))
{
    worker = std::thread([this] { work(); });
}

Player::Impl::~Impl()
{
    {
        std::lock_guard held(lock);
        quit = true;
        // Both tokens are cancelled so that a decode or an open under way gives up early;
        // otherwise join() below would have to wait for it to finish.
        commandToken->cancel();
        openToken->cancel();
    }
    wake.notify_all();
    // Joined with the lock released: the worker needs the lock to see `quit`.
    worker.join();
}

void Player::Impl::supersede()
{
    // Cancel first, then replace: copies already given out see the cancel, while work begun later
    // copies the fresh token. Needs the lock, as the pointer itself changes.
    commandToken->cancel();
    commandToken = std::make_shared<CancelToken>();
}

// Records a change only when the state really differs, so `changes` holds no empty steps. The news
// is only flagged here: the lock is held, and a callback that called back into the player would
// block on it.
void Player::Impl::setState(PlayState state)
{
    if (observed.state == state)
        return;
    changes.push_back({observed.state, state});
    observed.state = state;
    notifyPending = true;
}

// Puts the observable state back to that of no clip, at once and ahead of the worker. Rate, play
// count, ping-pong, deinterlacing and the neighbour wish are settings of the player, not of the
// clip, and carry over to the next one.
void Player::Impl::resetClip()
{
    setState(PlayState::NotReady);
    observed.opening = false;
    observed.openProgress = 0.0;
    observed.error.clear();
    observed.info = ClipInfo{};
    observed.position = 0;
    observed.positionSeconds = 0.0;
    observed.droppedFrames = 0;
    observed.shownFrames = 0;
    observed.direction = 1;
    observed.selectionFirst = observed.selectionLast = -1;
    userDirection = 1;
    picture = nullptr;
    neighbours = NeighbourPictures{};
    kept.clear();
    neighboursDue = false;
    sharedReader = nullptr;
    runWhenReady = false;
    notifyPending = true;
    supersede();
    openToken->cancel();
    openToken = std::make_shared<CancelToken>();
}

void Player::Impl::open(const std::string& path, double seriesRate)
{
    std::function<void()> news;
    {
        std::lock_guard held(lock);
        news = takeBackLease();
        resetClip();
        observed.opening = true;
        // The two pending flags exclude each other, so the newest command wins: an open followed
        // by a close before the worker wakes leaves only the close to do.
        openPending = true;
        closePending = false;
        openPath = path;
        openSeriesRate = seriesRate;
    }
    if (news) news();
    wake.notify_all();
}

void Player::Impl::close()
{
    std::function<void()> news;
    {
        std::lock_guard held(lock);
        news = takeBackLease();
        resetClip();
        openPending = false;
        closePending = true;
    }
    if (news) news();
    wake.notify_all();
}

// Unlike play(1), this does not turn a clip that runs backwards. The check has its own scope
// because play() takes the same lock, which is not recursive; play() looks at the state again for
// itself.
void Player::Impl::run()
{
    {
        std::lock_guard held(lock);
        // Running already (either way): a new rate or a repeated click keeps it as it goes.
        if (observed.state == PlayState::Running)
            return;
    }
    play(1);
}

void Player::Impl::pause()
{
    std::function<void()> news;
    {
        std::lock_guard held(lock);
        news = takeBackLease();
        switch (observed.state) {
        case PlayState::NotReady:
            // Takes back a run asked for while the clip was opening.
            runWhenReady = false;
            return;
        case PlayState::Running:
            // From here on the position is read from `observed`, no longer from the clock, so the
            // frame the clock has reached is stored. A play that was lent does not get here:
            // takeBackLease() has already made it Paused, and the stored position stands.
            observed.position = frameAtPassTime(clipTime(PlaybackClock::Clock::now()));
            supersede();
            break;
        case PlayState::Stopped:
        case PlayState::Paused:
            break;
        }
        // Must come before publishNeighbours(), which may leave out the ghosts as long as the
        // state is Running.
        setState(PlayState::Paused);
        // The ghosts left out while playing come back, and those missing are gathered.
        publishNeighbours();
        neighboursDue = true;
    }
    if (news) news();
    wake.notify_all();
}

void Player::Impl::stop()
{
    std::function<void()> news;
    {
        std::lock_guard held(lock);
        news = takeBackLease();
        if (observed.state == PlayState::NotReady) {
            runWhenReady = false;
            return;
        }
        // Frame 0 even with a selection set. With frames 10 to 20 selected, a later forward play
        // finds 0 outside the range and starts at 10.
        observed.position = 0;
        setState(PlayState::Stopped);
        supersede();
    }
    if (news) news();
    showCachedStill();
    wake.notify_all();
}

void Player::Impl::seekToFrame(int64_t n)
{
    std::function<void()> news;
    {
        std::lock_guard held(lock);
        news = takeBackLease();
        if (observed.state == PlayState::NotReady)
            return;
        // Relies on a ready clip having at least one frame, since clamp needs its upper bound not
        // below the lower. In a clip of 100 frames, 500 becomes 99. The selection is not applied:
        // a running clip may start outside it and play on into it.
        n = std::clamp<int64_t>(n, 0, observed.info.frameCount - 1);
        observed.position = n;
        if (observed.state == PlayState::Running)
            restartClock(n, PlaybackClock::Clock::now());
        // Before showCachedStill(), which copies the current token: cancelled later, the token
        // would make it throw away its own still.
        supersede();
    }
    if (news) news();
    showCachedStill();
    wake.notify_all();
}

void Player::Impl::stepFrames(int64_t frames)
{
    std::function<void()> news;
    {
        std::lock_guard held(lock);
        news = takeBackLease();
        if (observed.state == PlayState::NotReady)
            return;
        // Steps from the frame the clock has reached, as the stored position is not kept up to
        // date by the clock.
        if (observed.state == PlayState::Running)
            observed.position = frameAtPassTime(clipTime(PlaybackClock::Clock::now()));
        setState(PlayState::Paused); // a step leaves the clip paused, also from stopped
        const int64_t last = observed.info.frameCount - 1;
        // Saturating: a step of any size from any frame lands inside the clip.
        const int64_t room = frames >= 0 ? last - observed.position : -observed.position;
        // At frame 95 of 100 a step of 10 has room for 4 and lands on 99; a step of -200 has room
        // for -95 and lands on 0. Limiting the step before adding it keeps the sum from
        // overflowing.
        observed.position += frames >= 0 ? std::min(frames, room) : std::max(frames, room);
        supersede();
    }
    if (news) news();
    showCachedStill();
    wake.notify_all();
}

// A negative end, or no frames to select from, clears the selection. The ends may come in either
// order and are clamped: 20 and 5 in a clip of 10 frames select 5 to 9.
void Player::Impl::setSelection(int64_t first, int64_t last)
{
    {
        std::lock_guard held(lock);
        const int64_t count = observed.info.frameCount;
        if (first < 0 || last < 0 || count <= 0) {
            observed.selectionFirst = observed.selectionLast = -1;
        } else {
            first = std::clamp<int64_t>(first, 0, count - 1);
            last = std::clamp<int64_t>(last, 0, count - 1);
            observed.selectionFirst = std::min(first, last);
            observed.selectionLast = std::max(first, last);
        }
        if (observed.state == PlayState::Running) {
            // Playing goes on where it is when that is inside the new range, else from its near end.
            const auto now = PlaybackClock::Clock::now();
            const PlayRange range = playRange();
            const int64_t at = frameAtPassTime(clipTime(now));
            if (at < range.first || at > range.last) {
                observed.position = observed.direction > 0 ? range.first : range.last;
                restartClock(observed.position, now);
                supersede();
            }
        }
        notifyPending = true;
    }
    wake.notify_all();
}

// Needs the lock held; the caller must send the returned news after releasing it. A play under the
// group's hold becomes Paused here, so commands that look at the state afterwards treat the player
// as paused. While Returning the group has been told already, so there is no news to send.
std::function<void()> Player::Impl::takeBackLease()
{
    switch (lease) {
    case Lease::None:
    case Lease::Returning:
        return {};
    case Lease::Asked:
    case Lease::Lent:
        // Never handed over, the worker still has everything; else the group lets go soon. Either
        // way the group's play is over, and so is this player's part in it.
        lease = lease == Lease::Asked ? Lease::None : Lease::Returning;
        if (observed.state == PlayState::Running) setState(PlayState::Paused);
        supersede();
        return leaseNews;
    }
    return {};
}

// Call without the lock, after the command has superseded the older one. The cache lookup may
// convert a picture, so it runs unlocked on copies of the reader, frame and token.
void Player::Impl::showCachedStill()
{
    std::shared_ptr<ClipReader> cached;
    int64_t frame = 0;
    std::shared_ptr<const CancelToken> asked;
    {
        std::lock_guard held(lock);
        if (observed.state == PlayState::Running || observed.state == PlayState::NotReady ||
            observed.position == pictureRequest)
            return;
        cached = sharedReader;
        frame = observed.position;
        asked = commandToken;
    }
    // A still that is in the cache is on screen at once: the caller reads picture() right
    // after the move. Anything else is the worker's to decode; the caller never waits for it.
    PicturePtr still = cached->cachedPicture(frame);
    if (!still)
        return;
    std::lock_guard held(lock);
    // While the lock was free a newer command or another clip may have come in; its picture must
    // not be replaced by this older one.
    if (!asked->cancelled() && sharedReader == cached) {
        pictureRequest = frame;
        publish(std::move(still));
    }
}

void Player::Impl::setRate(double rate)
{
    // Written as a negated comparison so that NaN is turned away too.
    if (!(rate > 0.0) || !std::isfinite(rate))
        return;
    {
        std::lock_guard held(lock);
        if (observed.rate == rate)
            return;
        observed.rate = rate;
        if (observed.state == PlayState::Running) {
            // Only a running clock needs the new rate now; otherwise restartClock() picks it up
            // from `observed` at the next play.
            clock.setRate(rate, PlaybackClock::Clock::now());
            ++soundEpoch;
        }
    }
    wake.notify_all();
}

PlayerSnapshot Player::Impl::snapshot() const
{
    std::lock_guard held(lock);
    PlayerSnapshot copy = observed;
    copy.stillFor = pictureRequest;
    if (sharedReader) {
        // Only a play of the player's own follows its clock. At rest, or with a lease in progress,
        // the stored frame counts and its start gives the time.
        if (copy.state == PlayState::Running && lease == Lease::None) {
            copy.positionSeconds = clipTime(PlaybackClock::Clock::now());
            copy.position = frameAtPassTime(copy.positionSeconds);
        } else {
            copy.positionSeconds = sharedReader->frameStart(copy.position);
        }
    }
    return copy;
}

// The returned copy keeps the reader alive even if the clip is closed meanwhile, so callers can do
// their frame arithmetic without the lock.
std::shared_ptr<ClipReader> Player::Impl::currentReader() const
{
    std::lock_guard held(lock);
    return sharedReader;
}

bool Player::Impl::waitUntilIdle(std::chrono::milliseconds limit)
{
    // One deadline for all rounds, so repeated waiting cannot add up to more than the limit.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // What the reader's background brings may give the worker more to do (the neighbours'
    // pictures), and the worker the background: done once the worker has had nothing to do
    // since the background was last found done.
    std::optional<uint64_t> busyBefore;
    for (;;) {
        std::shared_ptr<ClipReader> loaded;
        {
            std::unique_lock held(lock);
            // The worker looks at everything asked before this barrier before it answers it: it
            // answers only where its loop finds nothing more to do.
            const uint64_t asked = ++idleAsked;
            wake.notify_all();
            if (!idle.wait_until(held, deadline, [&] { return idleAnswered >= asked; }))
                return false;
            // Empty in the first round and so never equal: with a clip loaded it takes at least
            // two rounds. If the first saw 7 busy turns and the second still sees 7, all is done;
            // 8 means another round.
            if (busyBefore == busyTurns)
                return true;
            busyBefore = busyTurns;
            loaded = sharedReader;
        }
        if (!loaded)
            return true;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (!loaded->waitUntilPrepared(std::max(left, std::chrono::milliseconds(0))))
            return false;
    }
}

// ----- Player -----

Player::Player(std::function<void()> notify) : impl_(std::make_unique<Impl>(std::move(notify))) {}

// Defined here, where Impl is a complete type, as unique_ptr needs to delete it.
Player::~Player() = default;

void Player::open(const std::string& path, double seriesRate)
{
    impl_->open(path, seriesRate);
}

void Player::close()
{
    impl_->close();
}

void Player::run()
{
    impl_->run();
}

void Player::play(int direction)
{
    impl_->play(direction);
}

void Player::pause()
{
    impl_->pause();
}

void Player::stop()
{
    impl_->stop();
}

void Player::seekToFrame(int64_t n)
{
    impl_->seekToFrame(n);
}

void Player::stepFrames(int64_t frames)
{
    impl_->stepFrames(frames);
}

void Player::seekToTime(double seconds)
{
    if (const auto reader = impl_->currentReader())
        impl_->seekToFrame(reader->frameAtTime(seconds));
}

void Player::setRate(double rate)
{
    impl_->setRate(rate);
}

void Player::setPlayCount(int count)
{
    {
        std::lock_guard held(impl_->lock);
        // 0 stays and means looping without end, see loops(). With 2, loops(0) allows another pass
        // and loops(1) does not.
        impl_->observed.playCount = count < 0 ? 1 : count; // nonsense counts play once
    }
    impl_->wake.notify_all();
}

void Player::setSelection(int64_t first, int64_t last)
{
    impl_->setSelection(first, last);
}

// Takes effect at the next end of a pass, in endPass(). Switched off on the way back, the pass is
// finished and the next one goes the way play() was asked to go.
void Player::setPingPong(bool on)
{
    {
        std::lock_guard held(impl_->lock);
        impl_->observed.pingPong = on;
    }
    impl_->wake.notify_all();
}

void Player::setDeinterlace(Deinterlace mode)
{
    {
        std::lock_guard held(impl_->lock);
        if (impl_->observed.deinterlace == mode)
            return;
        impl_->observed.deinterlace = mode;
        impl_->deinterlaceChanged = true;
        impl_->supersede(); // a decode under way makes pictures of the old kind
    }
    impl_->wake.notify_all();
}

void Player::setAutoStart(bool autoStart)
{
    std::lock_guard held(impl_->lock);
    impl_->autoStart = autoStart;
}

PlayerSnapshot Player::snapshot() const
{
    return impl_->snapshot();
}

PicturePtr Player::picture() const
{
    std::lock_guard held(impl_->lock);
    return impl_->picture;
}

void Player::setNeighbours(const NeighbourWish& wish)
{
    impl_->setNeighbours(wish);
}

// Taken under a lock of its own, so the set may be newer than a picture() read just before;
// `around` tells which frame it belongs to.
NeighbourPictures Player::neighbours() const
{
    std::lock_guard held(impl_->lock);
    return impl_->neighbours;
}

bool Player::waitUntilIdle(std::chrono::milliseconds limit)
{
    return impl_->waitUntilIdle(limit);
}

// The swap empties the list under the lock, so a change is handed out once, in the order it
// happened.
std::vector<StateChange> Player::takeStateChanges()
{
    std::lock_guard held(impl_->lock);
    std::vector<StateChange> taken;
    taken.swap(impl_->changes);
    return taken;
}

double Player::frameStart(int64_t n) const
{
    const auto reader = impl_->currentReader();
    return reader ? reader->frameStart(n) : 0.0;
}

// Without a clip the answer is 0, which looks the same as the first frame.
int64_t Player::frameAtTime(double seconds) const
{
    const auto reader = impl_->currentReader();
    return reader ? reader->frameAtTime(seconds) : 0;
}

FrameTimes Player::frameTimes() const
{
    const auto reader = impl_->currentReader();
    return reader ? reader->frameTimes() : FrameTimes{};
}

} // namespace velmora::media
