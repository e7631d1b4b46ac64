// Two players in step: the group's thread borrows both readers (and the sound of one) from the
// players' workers for as long as a play lasts, and publishes each pair of pictures only once both
// are decoded. The lease is the players' (Player::Impl::Lease); every transition of it happens
// under that player's lock, and locks are always taken group first, then player.
#include "media/lockstep.h"

#include "media/audio_output.h"
#include "media/audio_player.h"
#include "media/cancel_token.h"
#include "media/clip_reader.h"
#include "media/clock.h"
#include "media/player.h"
#include "media/player_impl.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

namespace velmora::media {

namespace {

using Clock = PlaybackClock::Clock;

// While the sound paces the clock it is looked at this often, between pairs too.
constexpr auto kSoundPoll = std::chrono::milliseconds(10);
// Backwards a span is shown from its end down to its start: a little more than the time rule's
// 1 µs keeps the start of a frame for the frame before.
constexpr double kBackward = 2e-6;

} // namespace

struct Lockstep::Impl {
    using Lease = Player::Impl::Lease;

    Impl(Player::Impl& first, Player::Impl& second);
    ~Impl();

    // The user-interface thread.
    void play(const Play& play);
    void pause();

    // The group's thread.
    void work();
    // Gives back the readers of players whose play is over; true when it did anything.
    bool returnLeases(std::unique_lock<std::mutex>& held);
    // Takes the readers the players have handed over; false when a player was taken back.
    bool collectLeases();
    void begin(std::unique_lock<std::mutex>& held);
    void firstPair(std::unique_lock<std::mutex>& held);
    void step(std::unique_lock<std::mutex>& held);
    void followSound(std::unique_lock<std::mutex>& held, double t, Clock::time_point now);
    void stopSound(std::unique_lock<std::mutex>& held);
    // The sound of `side` to play: its player's, else one made on the other side's card.
    AudioPlayer* soundOf(int side, std::unique_lock<std::mutex>& held);
    // Frames f of both sides (null for a side whose frame cannot be decoded at all), or nothing
    // when a newer command made them pointless.
    std::optional<std::array<PicturePtr, 2>> decode(const std::array<int64_t, 2>& f,
                                                    std::unique_lock<std::mutex>& held);
    // Decodes the pair f and shows it; a side whose frame cannot be decoded stays on its picture.
    void show(std::array<int64_t, 2> f, std::unique_lock<std::mutex>& held);
    // Shows the pair on both players; false when either has been taken back meanwhile.
    bool publish(const std::array<int64_t, 2>& f, const std::array<PicturePtr, 2>& pictures);
    // Ends the play with both players resting on the pair shown, in `state`.
    void endPlay(PlayState state);

    // With the lock held.
    double passTime(Clock::time_point now) const;
    std::array<int64_t, 2> framesAt(double t) const;

    Player::Impl* sides[2];

    mutable std::mutex lock;
    std::condition_variable wake;
    // --- protected by lock
    bool quit = false;
    Play current;
    State shown;
    uint64_t generation = 0;  // bumped by every play and by its end
    PlaybackClock clock;      // t's clock; forwards t = clock − loopBase, backwards loopBase − clock
    double loopBase = 0.0;
    bool passStarted = true;  // a new pass: the frames may go back to the range's other end
    bool turned = false;      // ping-pong changed the way: the readers are to be told
    uint64_t soundEpoch = 0;  // the sound must start again (a new play, a seam, a rate)

    // The newest command's: cancelled (and replaced) by every command that makes a decode in
    // progress pointless.
    std::shared_ptr<CancelToken> token = std::make_shared<CancelToken>();
    void supersede();

    // --- owned by the group's thread
    struct Borrowed {
        std::shared_ptr<ClipReader> reader;
        AudioPlayer* audio = nullptr;   // the player's own sound, where it has one
        AudioOutput* output = nullptr;  // its sound card, where it opened one
    };
    Borrowed borrowed[2];
    // A side's sound made here, on the other side's sound card, where its player could open no
    // card of its own (some drivers give a process one). Only one side's sound plays at a time.
    std::unique_ptr<AudioPlayer> madeSound[2];
    bool soundMade[2] = {false, false};
    std::atomic<bool> quitting{false}; // ends the made sounds' reads at once
    uint64_t begunGeneration = 0;
    std::array<int64_t, 2> prepared{-1, -1}; // decoded ahead of their time
    bool soundPlaying = false;
    int soundSide = -1;
    double soundBase = 0.0; // clock reading at the sound's playhead 0
    uint64_t seenSoundEpoch = 0;

    // Last, so that it starts after everything above exists.
    std::thread thread;
};

void Lockstep::Impl::supersede()
{
    token->cancel();
    token = std::make_shared<CancelToken>();
}

Lockstep::Impl::Impl(Player::Impl& first, Player::Impl& second) : sides{&first, &second}
{
    thread = std::thread([this] { work(); });
}

Lockstep::Impl::~Impl()
{
    pause();
    quitting = true;
    {
        std::lock_guard held(lock);
        quit = true;
        supersede();
    }
    wake.notify_all();
    thread.join();
}

void Lockstep::Impl::play(const Play& play)
{
    {
        std::lock_guard held(lock);
        current = play;
        const PairTimeline& line = play.timeline;
        const int direction = play.direction < 0 ? -1 : 1;
        const std::array<int64_t, 2> f{line.frameAt(0, play.from), line.frameAt(1, play.from)};
        // The pair on screen first, for its whole span: forwards from where its frames meet,
        // backwards from where the first of them ends.
        ExactTime t0 = line.pairStart(f[0], f[1], play.rangeStart);
        if (direction < 0) {
            t0 = play.rangeEnd;
            for (int side = 0; side < 2; ++side)
                if (f[side] < line.times(side).count() - 1) t0 = std::min(t0, line.frameEnd(side, f[side]));
        }
        const auto now = Clock::now();
        clock.start(direction > 0 ? t0.seconds() : 0.0, play.rate, now);
        loopBase = direction > 0 ? 0.0 : t0.seconds();
        clock.hold(); // released once the first pair is ready
        passStarted = true;
        turned = false;
        ++generation;
        supersede();
        ++soundEpoch;
        shown.playing = true;
        shown.at = line.pairStart(f[0], f[1], play.rangeStart);
        shown.frames[0] = f[0];
        shown.frames[1] = f[1];
        shown.direction = direction;
        shown.pairsShown = 0;
        shown.framesDropped[0] = shown.framesDropped[1] = 0;
        for (Player::Impl* side : sides) {
            std::lock_guard playerHeld(side->lock);
            if (side->lease == Lease::None) side->lease = Lease::Asked;
            if (side->lease == Lease::Returning) side->lease = Lease::Lent; // never let go of
            side->leaseNews = [this] { wake.notify_all(); };
            side->observed.direction = direction;
            side->setState(PlayState::Running);
            side->notifyPending = true;
            side->wake.notify_all();
        }
    }
    wake.notify_all();
}

void Lockstep::Impl::pause()
{
    {
        std::lock_guard held(lock);
        if (!shown.playing) return;
        endPlay(PlayState::Paused);
    }
    wake.notify_all();
}

void Lockstep::Impl::endPlay(PlayState state)
{
    shown.playing = false;
    shown.soundOn = false; // the group's thread silences it as it lets go
    ++generation;
    supersede();
    for (int i = 0; i < 2; ++i) {
        Player::Impl* side = sides[i];
        std::lock_guard playerHeld(side->lock);
        // A player taken back by a command of its own has had its end already.
        if (side->lease != Lease::Asked && side->lease != Lease::Lent) continue;
        side->lease = side->lease == Lease::Asked ? Lease::None : Lease::Returning;
        side->observed.position = shown.frames[i];
        side->setState(state);
        side->notifyPending = true;
        side->wake.notify_all();
    }
}

void Lockstep::Impl::work()
{
    std::unique_lock held(lock);
    for (;;) {
        if (returnLeases(held)) continue;
        if (quit) break;
        if (!shown.playing) {
            wake.wait(held);
            continue;
        }
        if (!collectLeases()) {
            endPlay(PlayState::Paused); // a direct command took one player back: the pair is over
            continue;
        }
        if (!borrowed[0].reader || !borrowed[1].reader) {
            wake.wait(held);
            continue;
        }
        if (begunGeneration != generation || turned) {
            begin(held);
            continue;
        }
        if (clock.held()) {
            firstPair(held);
            continue;
        }
        step(held);
    }
    held.unlock();
    madeSound[0].reset();
    madeSound[1].reset();
    AudioOutput::releaseThreadState();
}

bool Lockstep::Impl::returnLeases(std::unique_lock<std::mutex>& held)
{
    bool acted = false;
    for (int i = 0; i < 2; ++i) {
        if (!borrowed[i].reader) continue;
        Player::Impl* side = sides[i];
        {
            std::lock_guard playerHeld(side->lock);
            if (side->lease != Lease::Returning && !quit) continue;
        }
        if (soundPlaying && soundSide == i) stopSound(held);
        const std::shared_ptr<ClipReader> reader = borrowed[i].reader;
        held.unlock();
        reader->setPlaying(0); // at rest, as the worker expects to find it
        held.lock();
        bool released = false;
        {
            std::lock_guard playerHeld(side->lock);
            // A new play may have taken it up again meanwhile; then it stays.
            if (side->lease == Lease::Returning || (quit && side->lease == Lease::Lent)) {
                side->lease = Lease::None;
                released = true;
            }
            side->wake.notify_all();
        }
        if (released) {
            borrowed[i] = {};
            prepared[i] = -1;
        }
        acted = true;
    }
    return acted;
}

bool Lockstep::Impl::collectLeases()
{
    for (int i = 0; i < 2; ++i) {
        Player::Impl* side = sides[i];
        std::lock_guard playerHeld(side->lock);
        if (side->lease == Lease::None || side->lease == Lease::Returning) return false;
        if (side->lease == Lease::Lent && !borrowed[i].reader) {
            borrowed[i].reader = side->reader;
            borrowed[i].audio = side->audio.get();
            borrowed[i].output = side->output.get();
            if (!borrowed[i].reader) return false; // closed: nothing to play
        }
    }
    return true;
}

void Lockstep::Impl::begin(std::unique_lock<std::mutex>& held)
{
    begunGeneration = generation;
    turned = false;
    const int direction = shown.direction;
    prepared = {-1, -1};
    if (soundPlaying) stopSound(held);
    const std::shared_ptr<ClipReader> readers[2] = {borrowed[0].reader, borrowed[1].reader};
    held.unlock();
    // Forwards the group's own decoding runs ahead; backwards each reader prepares the frames
    // before the ones asked for in the background.
    for (const auto& reader : readers) {
        reader->setPlaying(direction);
        reader->hintDirection(direction);
    }
    held.lock();
}

std::optional<std::array<PicturePtr, 2>> Lockstep::Impl::decode(const std::array<int64_t, 2>& f,
                                                                std::unique_lock<std::mutex>& held)
{
    const std::shared_ptr<const CancelToken> command = token;
    const std::shared_ptr<ClipReader> readers[2] = {borrowed[0].reader, borrowed[1].reader};
    std::array<PicturePtr, 2> pictures;
    held.unlock();
    for (int i = 0; i < 2 && !command->cancelled(); ++i) {
        try {
            pictures[i] = readers[i]->picture(f[i], command.get());
        } catch (const std::exception&) {
            // A frame that cannot be decoded at all keeps that side's picture; the pair goes on.
        }
    }
    held.lock();
    if (command->cancelled()) return std::nullopt;
    return pictures;
}

void Lockstep::Impl::show(std::array<int64_t, 2> f, std::unique_lock<std::mutex>& held)
{
    const uint64_t gen = generation;
    const auto pictures = decode(f, held);
    if (!pictures || generation != gen || !shown.playing) return;
    for (int i = 0; i < 2; ++i)
        if (!(*pictures)[i]) f[i] = shown.frames[i];
    publish(f, *pictures);
}

bool Lockstep::Impl::publish(const std::array<int64_t, 2>& f, const std::array<PicturePtr, 2>& pictures)
{
    const int direction = shown.direction;
    for (int i = 0; i < 2; ++i) {
        Player::Impl* side = sides[i];
        std::lock_guard playerHeld(side->lock);
        if (side->lease != Lease::Lent) return false;
    }
    for (int i = 0; i < 2; ++i) {
        Player::Impl* side = sides[i];
        {
            std::lock_guard playerHeld(side->lock);
            const int64_t skipped = passStarted ? 0 : (f[i] - shown.frames[i]) * direction - 1;
            if (skipped > 0) {
                side->observed.droppedFrames += static_cast<uint64_t>(skipped);
                shown.framesDropped[i] += static_cast<uint64_t>(skipped);
            }
            if (pictures[i]) {
                if (side->pictureRequest != f[i]) ++side->observed.shownFrames;
                side->publish(pictures[i]);
            }
            side->pictureRequest = f[i];
            side->observed.position = f[i];
        }
        side->notify();
    }
    shown.frames[0] = f[0];
    shown.frames[1] = f[1];
    shown.at = current.timeline.pairStart(f[0], f[1], current.rangeStart);
    ++shown.pairsShown;
    passStarted = false;
    return true;
}

void Lockstep::Impl::firstPair(std::unique_lock<std::mutex>& held)
{
    const uint64_t gen = generation;
    const std::array<int64_t, 2> f{shown.frames[0], shown.frames[1]};
    const auto pictures = decode(f, held);
    if (!pictures || generation != gen || !shown.playing) return;
    if (!publish(f, *pictures)) return;
    passStarted = true; // the pair on screen again: the pass has not really begun
    clock.release(Clock::now());
}

double Lockstep::Impl::passTime(Clock::time_point now) const
{
    const double c = clock.at(now);
    return shown.direction > 0 ? c - loopBase : loopBase - c;
}

std::array<int64_t, 2> Lockstep::Impl::framesAt(double t) const
{
    const double at = shown.direction > 0 ? t : t - kBackward;
    return {current.timeline.frameAtSeconds(0, at), current.timeline.frameAtSeconds(1, at)};
}

AudioPlayer* Lockstep::Impl::soundOf(int side, std::unique_lock<std::mutex>& held)
{
    if (side != 0 && side != 1) return nullptr;
    if (borrowed[side].audio) return borrowed[side].audio;
    if (madeSound[side] || soundMade[side]) return madeSound[side].get();
    soundMade[side] = true;
    AudioOutput* card = borrowed[side].output ? borrowed[side].output : borrowed[1 - side].output;
    const std::shared_ptr<ClipReader> reader = borrowed[side].reader;
    if (!card || !reader || !reader->info().hasAudio) return nullptr;
    held.unlock();
    std::unique_ptr<AudioPlayer> made;
    try {
        made = std::make_unique<AudioPlayer>(reader->info().path, reader->info().lengthSeconds, reader->readPoints(), *card,
                                             [this] { return quitting.load(); });
    } catch (const std::exception&) {
        // Sound that cannot be decoded leaves the pair silent; the pictures are what matter.
    }
    held.lock();
    madeSound[side] = std::move(made);
    return madeSound[side].get();
}

void Lockstep::Impl::stopSound(std::unique_lock<std::mutex>& held)
{
    AudioPlayer* audio = soundSide == 0 || soundSide == 1
                             ? (borrowed[soundSide].audio ? borrowed[soundSide].audio : madeSound[soundSide].get())
                             : nullptr;
    soundPlaying = false;
    shown.soundOn = false;
    if (!audio) return;
    held.unlock();
    audio->stop();
    held.lock();
}

void Lockstep::Impl::followSound(std::unique_lock<std::mutex>& held, double t, Clock::time_point now)
{
    const int side = current.sound;
    if (soundPlaying && (side != soundSide || seenSoundEpoch != soundEpoch)) {
        stopSound(held);
        return;
    }
    AudioPlayer* audio = soundOf(side, held);
    if (!audio) return;
    const PairTimeline& line = current.timeline;
    const FrameTimes& times = line.times(side);
    const double syncSeconds = ExactTime::ofTicks(line.syncTick(side), times.base()).seconds();
    const double clipSeconds = syncSeconds + t;
    const double length = ExactTime::ofTicks(times.endTick(), times.base()).seconds();
    const bool wanted = shown.direction > 0 && AudioPlayer::audibleAt(clock.rate());
    if (!soundPlaying) {
        // Outside its clip a side is silent; its sound starts once t reaches it.
        if (!wanted || clipSeconds < 0.0 || clipSeconds >= length) return;
        seenSoundEpoch = soundEpoch;
        soundSide = side;
        soundBase = loopBase - syncSeconds;
        const double rate = clock.rate();
        held.unlock();
        audio->start(clipSeconds, rate, false);
        held.lock();
        soundPlaying = true;
        shown.soundOn = true;
        return;
    }
    if (clock.rate() == 1.0) {
        if (const auto heard = audio->playhead(now)) clock.follow(soundBase + *heard, now);
    }
}

void Lockstep::Impl::step(std::unique_lock<std::mutex>& held)
{
    const int direction = shown.direction;
    auto now = Clock::now();
    const double t = passTime(now);
    const double rangeStart = current.rangeStart.seconds();
    const double rangeEnd = current.rangeEnd.seconds();

    if (direction > 0 ? t >= rangeEnd : t <= rangeStart) {
        if (!current.loop) {
            // The pair at the range's end, then at rest there.
            const PairTimeline& line = current.timeline;
            const double at = direction > 0 ? rangeEnd - kBackward : rangeStart;
            const std::array<int64_t, 2> last{line.frameAtSeconds(0, at), line.frameAtSeconds(1, at)};
            if (last[0] != shown.frames[0] || last[1] != shown.frames[1]) {
                const uint64_t gen = generation;
                show(last, held);
                if (generation != gen || !shown.playing || last[0] != shown.frames[0] || last[1] != shown.frames[1])
                    return;
            }
            endPlay(PlayState::Stopped);
            return;
        }
        if (current.pingPong && (rangeEnd - rangeStart) > 0.0) {
            loopBase += direction > 0 ? 2.0 * rangeEnd : -2.0 * rangeStart;
            shown.direction = -direction;
            for (Player::Impl* side : sides) {
                std::lock_guard playerHeld(side->lock);
                side->observed.direction = -direction;
            }
            turned = true;
        } else {
            loopBase += rangeEnd - rangeStart;
        }
        passStarted = true;
        ++soundEpoch;
        return;
    }

    followSound(held, t, now);
    now = Clock::now();

    std::array<int64_t, 2> due = framesAt(passTime(now));
    if (!passStarted) {
        // The paced clock may lag behind what was shown for a moment; the pictures never go back.
        for (int i = 0; i < 2; ++i)
            due[i] = direction > 0 ? std::max(due[i], shown.frames[i]) : std::min(due[i], shown.frames[i]);
    }
    if (due[0] != shown.frames[0] || due[1] != shown.frames[1]) {
        show(due, held);
        return;
    }

    // The pair that comes next, and when: the first of the two frames on screen to end.
    const PairTimeline& line = current.timeline;
    double next = direction > 0 ? rangeEnd : rangeStart;
    for (int i = 0; i < 2; ++i) {
        const int64_t f = shown.frames[i];
        if (direction > 0 && f < line.times(i).count() - 1) next = std::min(next, line.frameEnd(i, f).seconds());
        if (direction < 0 && f > 0) next = std::max(next, line.frameStart(i, f).seconds());
    }
    const std::array<int64_t, 2> upcoming = framesAt(next);
    bool inRange = direction > 0 ? next < rangeEnd : next > rangeStart;
    if (inRange && (upcoming[0] != prepared[0] || upcoming[1] != prepared[1])) {
        // Decoded while the pair on screen has its time, so that a busy moment costs no pair.
        prepared = upcoming;
        decode(upcoming, held);
        return; // look again: the clock has moved on meanwhile
    }
    auto deadline = clock.when(direction > 0 ? loopBase + next : loopBase - next);
    if (soundPlaying) deadline = std::min(deadline, now + kSoundPoll);
    wake.wait_until(held, deadline);
}

// ----- Lockstep -----

Lockstep::Lockstep(Player& first, Player& second) : impl_(std::make_unique<Impl>(*first.impl_, *second.impl_)) {}

Lockstep::~Lockstep() = default;

void Lockstep::play(const Play& play) { impl_->play(play); }

void Lockstep::pause() { impl_->pause(); }

void Lockstep::setRate(double rate)
{
    if (!(rate > 0.0) || !std::isfinite(rate)) return;
    {
        std::lock_guard held(impl_->lock);
        impl_->current.rate = rate;
        if (impl_->shown.playing) {
            impl_->clock.setRate(rate, Clock::now());
            ++impl_->soundEpoch;
        }
    }
    impl_->wake.notify_all();
}

void Lockstep::setLoop(bool loop, bool pingPong)
{
    {
        std::lock_guard held(impl_->lock);
        impl_->current.loop = loop;
        impl_->current.pingPong = pingPong;
    }
    impl_->wake.notify_all();
}

void Lockstep::setSound(int side)
{
    {
        std::lock_guard held(impl_->lock);
        impl_->current.sound = side;
        ++impl_->soundEpoch;
    }
    impl_->wake.notify_all();
}

Lockstep::State Lockstep::state() const
{
    std::lock_guard held(impl_->lock);
    return impl_->shown;
}

} // namespace velmora::media
