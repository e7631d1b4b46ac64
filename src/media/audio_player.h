#pragma once

#include "media/audio_output.h"
#include "media/audio_source.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace velmora::media {

// The sound of one clip: a feeder thread reads, converts and (away from 1×) stretches the sound
// track and queues it on the output. The playhead it reports counts from where start() began,
// loops adding the clip's length, the same way the player's clock counts.
//
// Threads: every method is called by the player's worker thread and returns at once.
class AudioPlayer {
public:
    // Throws MediaError when the clip has no sound that can be decoded.
    // `readPoints`: the reader's, where the clip's stamps are no identities (see ClipReader).
    // `cancelled`: the owner's cancellation (see ClipReader::Options); it ends every read of the
    // sound's file at once, as does the player's end, so that a stalled file never holds up
    // the thread that lets go of it.
    AudioPlayer(const std::string& path, double clipLength, const std::vector<ClipReader::ReadPoint>& readPoints,
                AudioOutput& output, std::function<bool()> cancelled = {});
    ~AudioPlayer();
    AudioPlayer(const AudioPlayer&) = delete;
    AudioPlayer& operator=(const AudioPlayer&) = delete;

    // Whether sound is played at `rate`; outside that range it would be noise and stays muted.
    static bool audibleAt(double rate);

    // Drops what is queued and plays from `clipSeconds`, which becomes playhead `clipSeconds`.
    void start(double clipSeconds, double rate, bool loop);
    // Silence at once; nothing stale stays queued.
    void stop();
    void setLoop(bool loop) { loop_ = loop; }
    // True when nothing is being fed: stopped, or the track played to its end.
    bool idle() const;

    std::optional<double> playhead(std::chrono::steady_clock::time_point now) const;

private:
    void feed();
    void play(double from, double rate, uint64_t generation);

    // --- set once
    AudioOutput& output_;
    const double length_;
    const std::function<bool()> cancelled_;
    std::atomic<bool> quitting_{false};
    // --- owned by the feeder thread
    AudioSource source_;

    mutable std::mutex lock_;
    std::condition_variable wake_;
    // --- protected by lock_
    bool quit_ = false;
    bool pending_ = false; // a start() waits for the feeder
    bool feeding_ = false;
    double from_ = 0.0;
    double rate_ = 1.0;
    uint64_t generation_ = 0;

    std::atomic<bool> loop_{false};
    std::atomic<bool> started_{false}; // start() called since the last stop(): the playhead counts
    std::thread thread_;
};

} // namespace velmora::media
