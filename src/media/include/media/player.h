#pragma once

#include "media/clip_info.h"
#include "media/frame_times.h"
#include "media/picture.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace velmora::media {

// Playback states, with the values the media control reports.
enum class PlayState : int { NotReady = -1, Stopped = 0, Paused = 1, Running = 2 };

struct StateChange {
    PlayState oldState;
    PlayState newState;
};

// A consistent copy of the player's observable state; reading it never waits for a decode.
struct PlayerSnapshot {
    PlayState state = PlayState::NotReady;
    bool opening = false;          // an open is under way
    double openProgress = 0.0;     // 0 … 1 while opening
    std::string error;             // why the last open failed, or why playback had to halt; else empty
    ClipInfo info;                 // valid once state is not NotReady
    int64_t position = 0;          // current frame: the last requested one while paused or stopped
    double positionSeconds = 0.0;  // its start time while paused; the clock's time while running
    int64_t stillFor = -1;         // while not running: the frame the newest picture was made for;
                                   // equal to `position` once the still for it is done
    double rate = 1.0;
    int playCount = 1;
    uint64_t droppedFrames = 0;    // frames skipped to keep up with the clock since the last open
    uint64_t shownFrames = 0;      // distinct pictures published while running
    bool soundOn = false;          // sound is playing: a device, a sound track, a rate it suits
    double soundDrift = 0.0;       // the sound heard minus the picture's clock, in seconds, at 1×
    int direction = 1;             // +1 forwards, −1 backwards: the way the picture moves (or last moved)
    bool pingPong = false;         // looping turns at each end instead of wrapping
    int64_t selectionFirst = -1;   // the marked range that playing keeps to; −1 when none is marked
    int64_t selectionLast = -1;
    Deinterlace deinterlace = Deinterlace::Off; // as set; the clip's pictures follow it
};

// Which frames beside the one shown the caller wants pictures of (the ghosts of an onion skin):
// n − i × every for i = 1 … before and n + i × every for i = 1 … after, those inside the clip.
struct NeighbourWish {
    int before = 0;
    int after = 0;
    int every = 1;
    bool whilePlaying = false; // also while running (from pictures at hand only; nothing is decoded for them)
    bool wantsAny() const { return before > 0 || after > 0; }
    bool operator==(const NeighbourWish&) const = default;
};

// The pictures of the wished-for neighbours of frame `around` that are at hand. Each is exactly
// its frame (Picture::frame), so a ghost is never another frame than it claims.
struct NeighbourPictures {
    int64_t around = -1;              // the frame they surround: the picture published with them
    std::vector<PicturePtr> pictures; // ascending by frame; `around` itself is not among them
    int wanted = 0;                   // how many wished-for frames lie inside the clip
    bool complete() const { return static_cast<int>(pictures.size()) == wanted; }
};

// Plays one clip at a time: the clock (paced by the sound card at 1× with sound, by the system
// clock otherwise), the decode thread, the sound, and the state machine of the media control.
//
// Threads: every method may be called from the user-interface thread and returns at once; the
// work runs on the player's own threads. `notify` is called from those threads whenever the
// snapshot, the picture or the list of state changes may have changed; it must only wake the
// caller (post an event), never call back into the player.
class Player {
public:
    explicit Player(std::function<void()> notify);
    ~Player();
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    // Replaces whatever was loaded; the state reads NotReady until the clip is ready, then Stopped
    // (or Running at once when auto-start is on). A failure ends in NotReady with `error` set.
    // A picture file opens its numbered series (ClipInfo::series) at `seriesRate` frames per
    // second, 0 for 25: what the user chose for that series, where it is remembered.
    void open(const std::string& path, double seriesRate = 0.0);
    void close();

    void run();   // from the end of a clip played once, starts again at frame 0; running, it changes nothing
    // Plays forwards (+1) or backwards (−1) from the current frame; while running the other way it
    // turns round at the frame shown. Backwards it starts again from the end when it rests at the start.
    void play(int direction);
    void pause();
    void stop();  // pauses and goes back to frame 0

    // Moves to frame n in any state; while paused the picture follows as soon as it is decoded,
    // later requests superseding earlier ones. The snapshot's position is n at once.
    void seekToFrame(int64_t n);
    void seekToTime(double seconds);
    // One step of `frames` (negative: backwards) from the current frame: pauses first where it
    // runs (at the frame it has reached), then moves, clamped to the clip. One command: the
    // snapshot's position is the new frame at once, and the picture follows as after a seek.
    void stepFrames(int64_t frames);

    void setRate(double rate);       // any positive factor; takes effect at once
    void setPlayCount(int count);    // 1 once, then stop on the last frame; 0 loop without end
    void setAutoStart(bool autoStart);
    // Playing keeps to frames first … last (clamped to the clip); a negative bound clears the range.
    // Moving and stepping are not limited by it.
    void setSelection(int64_t first, int64_t last);
    // Looping goes to one end, turns, and goes back to the other at the same rate.
    void setPingPong(bool on);
    // Whether interlaced frames are shown deinterlaced; Off until set. It holds for every clip
    // opened later, and the clip open now takes it at once where it changes: the same frame
    // stays on screen (shown again deinterlaced or not), the position and the state stay.
    void setDeinterlace(Deinterlace mode);

    // Pictures of the frames around the one shown (ghosts). While not running, those in the
    // decoded-frame cache come with the still (converted on the engine's thread), and the rest
    // are decoded in the background after the user's next steps, never moving the position;
    // each arrival is news (`notify`). What is held for them is bounded by a quarter of the
    // cache's budget: the farthest go first. A wish with neither before nor after costs nothing.
    void setNeighbours(const NeighbourWish& wish);

    PlayerSnapshot snapshot() const;
    PicturePtr picture() const;       // the picture to show now, or nullptr
    // The neighbours published with the newest picture; `around` is that picture's frame (-1,
    // nothing, while no neighbours are wished for or, running, unless wished for while playing).
    NeighbourPictures neighbours() const;
    std::vector<StateChange> takeStateChanges(); // transitions since the last call, oldest first

    // Waits until the player has nothing left to do: every command so far carried out, the
    // picture for the position published and told through `notify`, the reader's background done
    // with the next steps it prepares. Running it always has more to do: false after `limit`.
    // A barrier for tests and tools, which check after it that nothing more happens; the window
    // code never waits for the player.
    bool waitUntilIdle(std::chrono::milliseconds limit);

    // Frame arithmetic of the loaded clip (contract: time t shows the frame with the greatest
    // start ≤ t + 1 µs). Valid once ready; 0 otherwise.
    double frameStart(int64_t n) const;
    int64_t frameAtTime(double seconds) const;
    // Every frame's start in exact ticks of the stream's clock; empty until ready.
    FrameTimes frameTimes() const;

private:
    friend class Lockstep; // borrows the reader and the sound while two players play in step
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace velmora::media
