#pragma once

#include "media/frame_times.h"
#include "media/pair_timeline.h"

#include <cstdint>
#include <memory>

namespace velmora::media {

class Player;

// Two players playing in step off one clock. While it plays, the group borrows both players'
// readers and sound: its one thread reads the clock, works out the pair of frames the time line
// gives for its time t, decodes both, and only then publishes them, so that no picture of one
// side is ever shown with a picture of another t on the other; frames are passed over when the
// pair cannot keep up, never one side alone. Each player reads Running meanwhile, its position
// the frame it shows, and reports its state changes as usual; once the play ends both rest,
// paused (or stopped at the end of the range), on the pair last shown, and take commands of their
// own again. The paused moves (steps, seeks) are each player's own: the group only plays.
//
// Threads: every method is called from one thread (the user-interface thread) and returns at
// once. The players must outlive the group; a direct command to either (an open, a seek) ends
// the group's play.
class Lockstep {
public:
    Lockstep(Player& first, Player& second);
    ~Lockstep(); // ends a play in progress: both players rest on their pictures
    Lockstep(const Lockstep&) = delete;
    Lockstep& operator=(const Lockstep&) = delete;

    struct Play {
        PairTimeline timeline;
        ExactTime from;                 // t of the pair on screen when the play starts
        ExactTime rangeStart, rangeEnd; // the part of the time line played: [start, end)
        int direction = 1;              // +1 forwards, −1 backwards
        double rate = 1.0;              // seconds of t per second
        bool loop = false;              // at an end, on from the other (or back, ping-pong)
        bool pingPong = false;
        int sound = PairTimeline::kFirst; // whose sound plays (at 1× and nearby, forwards); −1: none
    };
    // Starts playing from the pair that `play.from` gives; while playing, starts afresh. Both
    // players read Running at once. The pair at `from` shows first, for its whole span.
    void play(const Play& play);
    // Both rest on the pair on screen, paused.
    void pause();
    void setRate(double rate);
    void setLoop(bool loop, bool pingPong);
    void setSound(int side);

    // What the group shows, read without waiting.
    struct State {
        bool playing = false;
        ExactTime at;                  // the t of the pair on screen: where its frames meet
        int64_t frames[2] = {-1, -1};  // the pair on screen
        int direction = 1;
        uint64_t pairsShown = 0;       // pairs published since the play started
        uint64_t framesDropped[2] = {0, 0}; // frames of each side passed over to keep up
        bool soundOn = false;
    };
    State state() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace velmora::media
