#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace velmora::media {

// A block of interleaved stereo float samples at the device's rate, tagged with the playhead (clip
// seconds, counting loops) of its first sample and how many clip seconds each played second covers.
struct SoundBlock {
    std::vector<float> samples;
    double playhead = 0.0;
    double rate = 1.0;
};

// The sound card, through SDL2's audio callback, behind a short bounded queue of blocks. It
// knows which playhead is being heard, which is what paces playback at 1×.
//
// Threads: push() is called by one feeder thread; flush(), play() and playhead() by the player's
// worker thread; SDL calls the callback on its own thread.
class AudioOutput {
public:
    static constexpr int kChannels = 2;

    // The default device, or nullptr when SDL has none (no sound card): the clip then plays
    // silently, which is not an error.
    static std::unique_ptr<AudioOutput> open();
    ~AudioOutput();
    AudioOutput(const AudioOutput&) = delete;
    AudioOutput& operator=(const AudioOutput&) = delete;

    // Frees what SDL keeps for the calling thread (its error text); every thread that used
    // SDL calls it before it ends, as SDL does for its own threads.
    static void releaseThreadState();

    int sampleRate() const { return sampleRate_; }

    // Silences the device at once and drops everything queued. Returns the new generation:
    // pushes made for an older one are refused, which lets the feeder give up.
    uint64_t flush();
    // Starts the device playing what is queued.
    void play();
    // Queues a block, waiting while the queue is full. False when the generation has moved on.
    bool push(SoundBlock block, uint64_t generation);

    // The playhead heard at `now`, or nothing when the device is silent or ran dry (then the
    // system clock paces playback instead).
    std::optional<double> playhead(std::chrono::steady_clock::time_point now) const;

private:
    AudioOutput() = default;
    static void callback(void* self, uint8_t* stream, int length);
    void fill(float* out, size_t frames);

    uint32_t device_ = 0;
    int sampleRate_ = 48000;
    size_t deviceFrames_ = 0; // frames per callback: the device's own latency
    size_t capacityFrames_ = 0;

    mutable std::mutex lock_;
    std::condition_variable space_;
    // --- protected by lock_
    std::deque<SoundBlock> queue_;
    size_t frontConsumed_ = 0; // frames of queue_.front() already played
    size_t queuedFrames_ = 0;
    uint64_t generation_ = 0;
    bool heard_ = false; // the last callback was served in full
    double heardPlayhead_ = 0.0;  // playhead at the end of the last callback's data
    double heardRate_ = 1.0;
    std::chrono::steady_clock::time_point heardAt_{};
};

} // namespace velmora::media
