#include "media/player_impl.h"

#include "media/media_error.h"

#include <algorithm>
#include <chrono>
#include <utility>

namespace velmora::media {

namespace {

using Clock = PlaybackClock::Clock;

// While the sound paces playback the worker looks at it this often, between frames too.
constexpr auto kSoundPoll = std::chrono::milliseconds(10);
// Frames decoded ahead of their time while playing forwards. More than one bought nothing
// measurable at 1080p on a busy two-core machine and delays the frame that is due.
constexpr int64_t kPlayAhead = 1;
// Opening progress reaches the caller at most this often.
constexpr auto kProgressInterval = std::chrono::milliseconds(100);

} // namespace

void Player::Impl::work()
{
    std::unique_lock held(lock);
    for (;;) {
        ++busyTurns; // unless it answers idle
        if (quit)
            break; // the owner is going away: no more news for it
        if (notifyPending) {
            notifyPending = false;
            held.unlock();
            notify();
            held.lock();
            continue;
        }
        if (lease == Lease::Asked) {
            handOver(held);
            continue;
        }
        if (lease != Lease::None) {
            // Lent: the group plays with the reader and the sound; an open or close waits for them.
            wake.wait(held);
            continue;
        }
        if (openPending || closePending) {
            const bool opening = openPending;
            const std::string path = openPath;
            const double seriesRate = openSeriesRate;
            const std::shared_ptr<const CancelToken> token = openToken;
            openPending = closePending = false;
            held.unlock();
            releaseClip();
            if (opening)
                openClip(path, seriesRate, token);
            held.lock();
            continue;
        }
        if (deinterlaceChanged) {
            deinterlaceChanged = false;
            if (reader) {
                reopenForDeinterlace(held);
                continue;
            }
        }
        if (!reader) {
            answerIdle();
            wake.wait(held);
            continue;
        }
        if (observed.state == PlayState::Running) {
            playStep(held);
            continue;
        }
        if (soundPlaying) {
            stopSound(held);
            continue;
        }
        if (observed.position != pictureRequest) {
            showStill(held);
            continue;
        }
        if (restedAt != pictureRequest) {
            comeToRest(held);
            continue;
        }
        if (neighboursDue) {
            fillNeighbours(held);
            continue;
        }
        answerIdle();
        wake.wait(held);
    }
    held.unlock();
    releaseClip();
    AudioOutput::releaseThreadState();
}

void Player::Impl::answerIdle()
{
    --busyTurns; // this turn found nothing to do
    if (idleAnswered != idleAsked) {
        idleAnswered = idleAsked;
        idle.notify_all();
    }
}

void Player::Impl::releaseClip()
{
    // Called without the lock: the reader's destructor joins its own threads.
    audio.reset();
    soundPlaying = false;
    reader.reset();
    nextFrame = 0;
    lastDirection = 0;
    restedAt = -1;
    readerPlaying = 0;
    readerLoopFirst = readerLoopLast = -1;
    preparedFrame = -1;
    wantedSent.clear();
    std::lock_guard held(lock);
    pictureRequest = -1;
    observed.soundOn = false;
}

void Player::Impl::openClip(const std::string& path, double seriesRate, std::shared_ptr<const CancelToken> token)
{
    auto cancelled = [token] { return token->cancelled(); };
    auto lastReport = Clock::now();
    ClipReader::Options options;
    options.cancelled = cancelled;
    options.indexFolder = ClipReader::defaultIndexFolder();
    {
        std::lock_guard held(lock);
        options.deinterlace = observed.deinterlace;
        deinterlaceChanged = false; // a change from here on comes after this open
    }
    // Shown while the rest of the file is read; the state stays NotReady, and nothing of the
    // clip is told as known, until the exact index is complete.
    options.firstPicture = [this, &cancelled](PicturePtr preview) {
        {
            std::lock_guard held(lock);
            if (cancelled())
                return;
            picture = std::move(preview);
        }
        notify();
    };
    options.seriesRate = seriesRate;
    options.wantedArrived = [this] {
        {
            std::lock_guard held(lock);
            neighboursDue = true;
        }
        wake.notify_all();
    };
    options.progress = [&](double fraction) {
        if (cancelled())
            return false;
        {
            std::lock_guard held(lock);
            observed.openProgress = std::clamp(fraction, 0.0, 1.0);
        }
        if (Clock::now() - lastReport >= kProgressInterval) {
            lastReport = Clock::now();
            notify();
        }
        return true;
    };

    std::shared_ptr<ClipReader> opened;
    PicturePtr first;
    std::string failure;
    try {
        opened = ClipReader::open(path, options);
        if (opened->info().frameCount <= 0)
            throw MediaError(openErrorText(path, "No video frames found"));
        first = opened->picture(0, token.get());
    } catch (const MediaError& e) {
        failure = e.what();
    } catch (const std::exception& e) {
        failure = openErrorText(path, e.what());
    }

    std::unique_ptr<AudioPlayer> sound;
    if (failure.empty() && !cancelled() && opened->info().hasAudio) {
        if (!outputTried) {
            outputTried = true;
            output = AudioOutput::open();
        }
        if (output) {
            try {
                sound = std::make_unique<AudioPlayer>(path, opened->info().lengthSeconds, opened->readPoints(), *output,
                                                      cancelled);
            } catch (const std::exception&) {
                // Sound that cannot be decoded leaves the clip silent; the picture is what matters.
            }
        }
    }

    std::unique_lock held(lock);
    if (cancelled())
        return; // a newer open or close took over; `sound` and `opened` go with this frame
    observed.opening = false;
    notifyPending = true;
    if (!failure.empty()) {
        observed.error = failure;
        return;
    }
    reader = opened;
    audio = std::move(sound);
    sharedReader = opened;
    observed.info = opened->info();
    observed.openProgress = 1.0;
    observed.position = 0;
    const size_t pictureBytes = size_t(std::max(1, observed.info.width)) * size_t(std::max(1, observed.info.height)) * 4;
    neighbourLimit = opened->cacheStats().budgetBytes / 4 / pictureBytes;
    pictureRequest = 0;
    publish(first);
    if (autoStart || runWhenReady) {
        observed.direction = runWhenReady ? userDirection : 1;
        observed.position = observed.direction > 0 ? 0 : observed.info.frameCount - 1;
        restartClock(observed.position, Clock::now());
        setState(PlayState::Running);
    } else {
        setState(PlayState::Stopped);
    }
    runWhenReady = false;
}

void Player::Impl::reopenForDeinterlace(std::unique_lock<std::mutex>& held)
{
    const std::shared_ptr<const CancelToken> token = openToken;
    const std::string path = observed.info.path;
    const int64_t count = observed.info.frameCount;
    ClipReader::Options options;
    options.cancelled = [token] { return token->cancelled(); };
    // The kept index (or the container's own) makes this quick: nothing is counted again.
    options.indexFolder = ClipReader::defaultIndexFolder();
    options.seriesRate = openSeriesRate;
    options.deinterlace = observed.deinterlace;
    held.unlock();
    std::shared_ptr<ClipReader> fresh;
    try {
        fresh = ClipReader::open(path, options);
    } catch (const std::exception&) {
        // The file went away or changed since it was opened: the clip plays on as it was.
    }
    held.lock();
    if (!fresh || token->cancelled() || fresh->info().frameCount != count) {
        held.unlock();
        fresh.reset(); // a newer open took over, or the file is no longer the clip shown
        held.lock();
        return;
    }
    std::shared_ptr<ClipReader> old = std::exchange(reader, fresh);
    sharedReader = fresh;
    // The new reader knows nothing yet: where the user rests, the way the clip plays, its loop.
    restedAt = -1;
    readerPlaying = 0;
    lastDirection = 0;
    readerLoopFirst = readerLoopLast = -1;
    preparedFrame = -1;
    // The frame on screen is made again by the new reader.
    pictureRequest = -1;
    held.unlock();
    old.reset(); // joins the old reader's threads, without the lock
    held.lock();
}

PicturePtr Player::Impl::decode(int64_t n, std::shared_ptr<const CancelToken> command, std::unique_lock<std::mutex>& held)
{
    held.unlock();
    PicturePtr result;
    std::string failure;
    try {
        result = reader->picture(n, command.get());
    } catch (const std::exception& e) {
        failure = e.what();
    }
    held.lock();
    if (!failure.empty()) {
        // The reader shows what it can of a damaged stream; if even that fails, playback halts
        // where it is and says why.
        observed.error = failure;
        if (observed.state == PlayState::Running) {
            observed.position = std::clamp<int64_t>(nextFrame - observed.direction, 0, observed.info.frameCount - 1);
            setState(PlayState::Paused);
        }
        notifyPending = true;
    }
    return result;
}

void Player::Impl::showStill(std::unique_lock<std::mutex>& held)
{
    const int64_t n = observed.position;
    const std::shared_ptr<const CancelToken> asked = commandToken;
    const int direction = n > pictureRequest ? 1 : -1;
    if (direction != lastDirection) {
        lastDirection = direction;
        held.unlock();
        reader->hintDirection(direction);
        held.lock();
        return; // look again: a command may have come in meanwhile
    }
    PicturePtr shown = decode(n, asked, held);
    if (asked->cancelled())
        return; // superseded: the newest request is carried out next
    pictureRequest = n;
    if (shown)
        publish(std::move(shown));
}

void Player::Impl::comeToRest(std::unique_lock<std::mutex>& held)
{
    const int64_t n = pictureRequest;
    const int direction = restedAt < 0 || n == restedAt ? 0 : (n > restedAt ? 1 : -1);
    restedAt = n;
    const bool wasPlaying = std::exchange(readerPlaying, 0) != 0;
    held.unlock();
    if (wasPlaying)
        reader->setPlaying(0);
    reader->anticipate(n, direction);
    held.lock();
}

void Player::Impl::handOver(std::unique_lock<std::mutex>& held)
{
    if (soundPlaying) {
        stopSound(held);
        return; // look again: the group may have changed its mind meanwhile
    }
    // What the worker knew of the reader's state is stale once the group has used it; the group
    // leaves it at rest when it gives it back.
    lastDirection = 0;
    restedAt = -1;
    readerPlaying = 0;
    readerLoopFirst = readerLoopLast = -1;
    preparedFrame = -1;
    lease = Lease::Lent;
    const std::function<void()> news = leaseNews;
    held.unlock();
    if (news) news();
    held.lock();
}

void Player::Impl::stopSound(std::unique_lock<std::mutex>& held)
{
    held.unlock();
    audio->stop();
    held.lock();
    soundPlaying = false;
    observed.soundOn = false;
}

void Player::Impl::showPlayed(int64_t frame, PicturePtr shown)
{
    if (shown) {
        ++observed.shownFrames;
        publish(std::move(shown));
    }
    pictureRequest = frame;
    nextFrame = frame + observed.direction;
}

void Player::Impl::syncSound(std::unique_lock<std::mutex>& held)
{
    seenSoundEpoch = soundEpoch;
    const double rate = observed.rate;
    // Backwards the sound would be noise: it stays muted.
    const bool audible = AudioPlayer::audibleAt(rate) && observed.direction > 0;
    const double from = clipTime(Clock::now());
    const bool loop = soundLoops();
    soundBase = loopBase;
    held.unlock();
    if (audible)
        audio->start(from, rate, loop);
    else
        audio->stop();
    held.lock();
    soundPlaying = audible;
    observed.soundOn = audible;
    observed.soundDrift = 0.0;
}

void Player::Impl::playStep(std::unique_lock<std::mutex>& held)
{
    const int direction = observed.direction;
    if (seenPlayEpoch != playEpoch) {
        seenPlayEpoch = playEpoch;
        // The frame where the clock starts is shown next, unless it is on screen already.
        nextFrame = pictureRequest == observed.position ? observed.position + direction : observed.position;
        restedAt = -1;
        preparedFrame = -1;
    }
    if (lastDirection != direction || readerPlaying != direction) {
        lastDirection = direction;
        // Forwards the player's own sequential decoding runs ahead of the clock; backwards the
        // reader prepares the frames before the one shown, in the background.
        readerPlaying = direction;
        held.unlock();
        reader->setPlaying(readerPlaying);
        reader->hintDirection(direction);
        held.lock();
        return; // look again: a command may have come in meanwhile
    }
    // Backwards in a loop, the reader prepares the far end of the range before the seam.
    const PlayRange loopRange = playRange();
    const bool wraps = direction < 0 && loops(passes) && !observed.pingPong;
    const int64_t loopFirst = wraps ? loopRange.first : -1;
    const int64_t loopLast = wraps ? loopRange.last : -1;
    if (loopFirst != readerLoopFirst || loopLast != readerLoopLast) {
        readerLoopFirst = loopFirst;
        readerLoopLast = loopLast;
        held.unlock();
        reader->setLoop(loopFirst, loopLast);
        held.lock();
        return; // look again: a command may have come in meanwhile
    }
    if (clock.held()) {
        startClockWhenReady(held);
        return;
    }
    if (audio && seenSoundEpoch != soundEpoch) {
        syncSound(held);
        return;
    }
    if (audio)
        audio->setLoop(soundLoops());

    auto now = Clock::now();
    if (soundPlaying && clock.rate() == 1.0) {
        if (const auto heard = audio->playhead(now)) {
            observed.soundDrift = soundBase + *heard - clock.at(now);
            clock.follow(soundBase + *heard, now);
        }
    }
    const PlayRange range = playRange();
    const double t = passTime(now);
    if (direction > 0 ? t >= range.end : t <= range.start) {
        if (!loops(passes)) {
            reachEnd(held);
            return;
        }
        const bool wholeClipSeam = soundLoops();
        endPass();
        // The sound track loops the whole clip by itself; any other seam or turn starts it again
        // (or mutes it, backwards).
        if (audio && (!wholeClipSeam || (soundPlaying && audio->idle())))
            ++soundEpoch;
        return;
    }

    // The paced clock may lag behind what was shown for a moment; the picture never goes back.
    const int64_t frame = direction > 0 ? std::max(frameAtPassTime(t), nextFrame - 1)
                                        : std::min(frameAtPassTime(t), nextFrame + 1);
    if (direction > 0 ? frame >= nextFrame : frame <= nextFrame) {
        const std::shared_ptr<const CancelToken> asked = commandToken;
        PicturePtr shown = decode(frame, asked, held);
        if (asked->cancelled() || observed.state != PlayState::Running)
            return;
        // Frames passed over to keep up with the clock.
        observed.droppedFrames += static_cast<uint64_t>(std::abs(frame - nextFrame));
        showPlayed(frame, std::move(shown));
        return;
    }

    // Frames are decoded a little ahead of their time, while this one is on screen, so that a
    // moment when the processor is busy elsewhere costs no frame; a command that comes meanwhile
    // stops the decoding. Backwards one only: the reader must see its requests in one direction
    // to prepare the group before.
    const int64_t playAhead = direction > 0 ? kPlayAhead : 1;
    const bool prepared = preparedFrame >= 0 && (preparedFrame - nextFrame) * direction >= 0;
    const int64_t toPrepare = prepared ? preparedFrame + direction : nextFrame;
    if ((toPrepare - nextFrame) * direction < playAhead && toPrepare >= range.first && toPrepare <= range.last) {
        preparedFrame = toPrepare;
        decode(toPrepare, commandToken, held);
        return; // look again: the clock has moved on meanwhile
    }

    // Until the frame on screen has had its time, in the clock's terms.
    const double due = direction > 0 ? frameEnd(frame) : sharedReader->frameStart(frame);
    auto deadline = clock.when(direction > 0 ? loopBase + due : loopBase - due);
    if (soundPlaying)
        deadline = std::min(deadline, now + kSoundPoll);
    wake.wait_until(held, deadline);
}

void Player::Impl::startClockWhenReady(std::unique_lock<std::mutex>& held)
{
    // Decoding the first frame of a play can take longer than a frame's time (a start inside a
    // group of pictures, a large picture): the clock waiting for it costs the user a moment's
    // wait instead of the first frames of the play. The sound, which the clock follows, is
    // silent meanwhile and starts with the picture.
    if (soundPlaying && seenSoundEpoch != soundEpoch) {
        stopSound(held);
        return; // look again: a command may have come in meanwhile
    }
    const PlayRange range = playRange();
    const int64_t first = nextFrame;
    if (first >= range.first && first <= range.last) {
        const std::shared_ptr<const CancelToken> asked = commandToken;
        PicturePtr shown = decode(first, asked, held);
        if (asked->cancelled() || observed.state != PlayState::Running || !clock.held())
            return;
        if (first == observed.position) {
            showPlayed(first, std::move(shown)); // the frame where the clock starts was not on screen yet
        } else {
            preparedFrame = first; // in the reader's cache, shown when its time comes
        }
    }
    clock.release(Clock::now());
}

void Player::Impl::reachEnd(std::unique_lock<std::mutex>& held)
{
    const PlayRange range = playRange();
    const int direction = observed.direction;
    const int64_t last = direction > 0 ? range.last : range.first;
    if (pictureRequest != last) {
        const std::shared_ptr<const CancelToken> asked = commandToken;
        PicturePtr shown = decode(last, asked, held);
        if (asked->cancelled() || observed.state != PlayState::Running)
            return;
        const int64_t missed = direction > 0 ? last - nextFrame : nextFrame - last;
        if (missed > 0)
            observed.droppedFrames += static_cast<uint64_t>(missed);
        showPlayed(last, std::move(shown));
    }
    observed.position = last;
    setState(PlayState::Stopped);
    notifyPending = true;
}

} // namespace velmora::media
