#pragma once

#include "media/audio_output.h"
#include "media/audio_player.h"
#include "media/cancel_token.h"
#include "media/clip_reader.h"
#include "media/clock.h"
#include "media/player.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace velmora::media {

// The player's state, split by the thread that owns it. The user-interface thread only ever
// takes the lock for a moment to change commands or copy the snapshot; everything slow (opening,
// decoding, the sound) runs on the worker thread, which is woken through `wake`.
struct Player::Impl {
    explicit Impl(std::function<void()> notify);
    ~Impl();

    // Commands, called from the user-interface thread (player.cpp).
    void open(const std::string& path, double seriesRate);
    void close();
    void run();
    void play(int direction);
    void pause();
    void stop();
    void seekToFrame(int64_t n);
    void stepFrames(int64_t frames);
    void setRate(double rate);
    void setSelection(int64_t first, int64_t last);
    void setNeighbours(const NeighbourWish& wish);
    void showCachedStill(); // after a move while not running
    // A direct command while lent ends the group's hold (below); returns the group's news to
    // send once the lock is released.
    std::function<void()> takeBackLease();
    PlayerSnapshot snapshot() const;
    std::shared_ptr<ClipReader> currentReader() const;
    bool waitUntilIdle(std::chrono::milliseconds limit);

    // The worker thread (player_worker.cpp).
    void work();
    void openClip(const std::string& path, double seriesRate, std::shared_ptr<const CancelToken> token);
    // The clip open now, read again with the deinterlacing now set, in place of its reader.
    void reopenForDeinterlace(std::unique_lock<std::mutex>& held);
    void releaseClip();
    void playStep(std::unique_lock<std::mutex>& held);
    void reachEnd(std::unique_lock<std::mutex>& held);
    void endPass(); // the seam of a loop, or the turn of a ping-pong
    void showStill(std::unique_lock<std::mutex>& held);
    // Paused or stopped on the picture shown: lets the reader prepare the next steps.
    void comeToRest(std::unique_lock<std::mutex>& held);
    void syncSound(std::unique_lock<std::mutex>& held);
    void stopSound(std::unique_lock<std::mutex>& held);
    // A frame of the play is on screen (or, without a picture, passed): the next is due after it.
    void showPlayed(int64_t frame, PicturePtr shown);
    // Releases the clock of a new play once its first picture is ready.
    void startClockWhenReady(std::unique_lock<std::mutex>& held);
    // Gathers the neighbours of the still that the cache holds, converting them here, and asks
    // the reader for the rest (player_neighbours.cpp).
    void fillNeighbours(std::unique_lock<std::mutex>& held);
    // Frame n, or nullptr when a newer command made it pointless (cancelled `command`, the token
    // of the command it serves); failures land in `error`.
    PicturePtr decode(int64_t n, std::shared_ptr<const CancelToken> command, std::unique_lock<std::mutex>& held);
    // Asked to lend: lets go of the reader and the sound for the group.
    void handOver(std::unique_lock<std::mutex>& held);

    // Helpers that need the lock held.
    void setState(PlayState state);
    // The worker has nothing to do: it answers the barriers asked so far (waitUntilIdle).
    void answerIdle();
    // A command that makes a decode in progress useless: the decode gives up, and where it waits
    // for the reader's background it wakes at once.
    void supersede();
    void resetClip(); // forget the loaded clip's observable state
    // A new picture to show (and, while not running, the still for `pictureRequest`): with the
    // neighbours at hand (player_neighbours.cpp).
    void publish(PicturePtr shown);
    // The wished-for frames around n inside the clip, nearest first, as many as the limit allows.
    std::vector<int64_t> neighbourFrames(int64_t n) const;
    // The frames a step either way from n adds to its neighbours (one beyond each side), within
    // the limit: prepared at rest, so that the step finds all its neighbours at hand.
    std::vector<int64_t> neighbourEdges(int64_t n) const;
    // Publishes the neighbours of the picture shown from those kept, and keeps only those.
    void publishNeighbours();
    // Frames first … last, and the clip time from the start of the first to the end of the last.
    struct PlayRange {
        int64_t first = 0;
        int64_t last = 0;
        double start = 0.0;
        double end = 0.0;
    };
    PlayRange playRange() const; // the selection, or the whole clip
    double frameEnd(int64_t n) const;
    // Starts the clock so that `frame` is shown for its whole duration first, moving `direction`.
    void restartClock(int64_t frame, PlaybackClock::TimePoint now);
    double passTime(PlaybackClock::TimePoint now) const; // the clip time the clock stands at
    double clipTime(PlaybackClock::TimePoint now) const; // the same, kept within the range
    // The frame shown at clip time t in the current direction: backwards a frame is shown from its
    // end down to its start.
    int64_t frameAtPassTime(double t) const;
    bool loops(int passesDone) const;
    bool soundLoops() const; // the sound track may loop by itself: whole clip, one direction

    // --- set once
    const std::function<void()> notify;

    // --- owned by the worker thread
    std::shared_ptr<ClipReader> reader;   // the loaded clip; copied to `sharedReader`, whose
                                          // users call only its thread-safe parts
    std::unique_ptr<AudioOutput> output;  // opened at the first clip with sound, kept
    bool outputTried = false;
    std::unique_ptr<AudioPlayer> audio;   // the loaded clip's sound, if it has any
    bool soundPlaying = false;
    double soundBase = 0.0;       // clock playhead at the sound's playhead 0
    int64_t nextFrame = 0;        // while running: the frame due next in turn (the rest are dropped)
    int lastDirection = 0;
    int64_t restedAt = -1;        // the frame the reader was last told the user rests on
    int readerPlaying = 0;        // the way the reader was told the clip plays (0: at rest)
    int64_t readerLoopFirst = -1; // the backward loop the reader was told of (setLoop)
    int64_t readerLoopLast = -1;
    int64_t preparedFrame = -1;   // while running: the furthest frame decoded ahead of its time
    std::vector<int64_t> wantedSent; // the neighbours the reader was last asked to prepare
    uint64_t seenPlayEpoch = 0;
    uint64_t seenSoundEpoch = 0;

    mutable std::mutex lock;
    std::condition_variable wake; // the worker waits on it
    std::condition_variable idle; // waitUntilIdle() waits on it
    // --- protected by lock
    PlayerSnapshot observed;      // position etc.; the running position is computed from `clock`
    PicturePtr picture;
    int64_t pictureRequest = -1;  // frame the current picture was asked for
    std::vector<StateChange> changes;
    std::shared_ptr<ClipReader> sharedReader; // for frame arithmetic on the caller's thread
    PlaybackClock clock;          // valid while running; its playhead counts loops
    // Forwards the clip time is the clock's playhead minus loopBase, backwards loopBase minus it;
    // each seam or turn moves loopBase so that the clip time goes on without a jump.
    double loopBase = 0.0;
    int userDirection = 1;        // the way play() was asked to go; ping-pong turns observed.direction
    int passes = 0;               // passes completed since the clock started
    bool autoStart = false;
    bool runWhenReady = false;    // run() while the clip was still opening
    bool openPending = false;
    bool closePending = false;
    std::string openPath;
    double openSeriesRate = 0.0;
    bool deinterlaceChanged = false; // observed.deinterlace differs from what `reader` was opened with
    bool notifyPending = false;
    bool quit = false;
    uint64_t playEpoch = 0;       // the clock was started or moved
    uint64_t soundEpoch = 0;      // the sound must start again (moved, new rate)
    uint64_t idleAsked = 0;       // barriers asked (waitUntilIdle), and those the worker answered
    uint64_t idleAnswered = 0;
    uint64_t busyTurns = 0;       // turns of the worker's loop that had something to do
    // The newest command's token (see supersede()); a decode keeps a copy of the one it serves.
    std::shared_ptr<CancelToken> commandToken = std::make_shared<CancelToken>();
    // The newest open's: cancelled by a newer open, a close and destruction. The reader polls it
    // before every read of the file, from each of its threads, through its own copy.
    std::shared_ptr<CancelToken> openToken = std::make_shared<CancelToken>();
    NeighbourWish neighbourWish;
    NeighbourPictures neighbours; // published with `picture`
    // Pictures published lately (stills, neighbours, played frames) around the picture shown:
    // the next still's neighbours come from here before the cache is asked.
    std::vector<PicturePtr> kept;
    size_t neighbourLimit = 0;    // how many neighbour pictures a quarter of the cache budget holds
    bool neighboursDue = false;   // the still's neighbours may have more to give (a still, a wish, an arrival)
    // Lent to a Lockstep (lockstep.cpp), which plays two players off one clock. Asked: the worker
    // is to hand over; Lent: the group's thread uses `reader` and `audio` and publishes the
    // pictures, and the worker touches neither (an open or close waits); Returning: the play is
    // over, the group still has to let go. Only the group moves Lent to Returning's end (None).
    enum class Lease { None, Asked, Lent, Returning };
    Lease lease = Lease::None;
    // The group's wake-up: the worker calls it once it has handed over, a command that takes the
    // player back calls it too (neither with the lock held).
    std::function<void()> leaseNews;

    // Last, so that it starts after everything above exists.
    std::thread worker;
};

} // namespace velmora::media
