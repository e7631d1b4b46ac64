#include "media/audio_output.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cstring>

namespace velmora::media {

namespace {

// The audio subsystem is started once per process and left running: SDL counts its users, and
// starting and stopping it for each clip costs a device probe each time. Video is never started.
std::once_flag startOnce;
bool started = false;
std::atomic<bool> attempted{false};

bool startAudioSubsystem()
{
    std::call_once(startOnce, [] {
        attempted = true;
        started = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    });
    return started;
}

// About a fifth of a second queued: enough to ride out a slow decode, short enough that a
// flush is never missed and the sound follows a rate change at once.
constexpr double kQueueSeconds = 0.2;

} // namespace

std::unique_ptr<AudioOutput> AudioOutput::open()
{
    if (!startAudioSubsystem())
        return nullptr;
    std::unique_ptr<AudioOutput> output(new AudioOutput);
    SDL_AudioSpec wanted{};
    wanted.freq = 48000;
    wanted.format = AUDIO_F32SYS;
    wanted.channels = kChannels;
    wanted.samples = 1024;
    wanted.callback = &AudioOutput::callback;
    wanted.userdata = output.get();
    SDL_AudioSpec obtained{};
    output->device_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (output->device_ == 0)
        return nullptr;
    output->sampleRate_ = obtained.freq;
    output->deviceFrames_ = obtained.samples;
    output->capacityFrames_ = static_cast<size_t>(kQueueSeconds * obtained.freq);
    return output;
}

void AudioOutput::releaseThreadState()
{
    // A start that failed has set the error text of its thread too.
    if (attempted)
        SDL_TLSCleanup();
}

AudioOutput::~AudioOutput()
{
    if (device_ != 0)
        SDL_CloseAudioDevice(device_); // waits for a callback in progress
}

uint64_t AudioOutput::flush()
{
    // SDL's pause waits for a running callback, which takes lock_: never call it holding lock_.
    SDL_PauseAudioDevice(device_, 1);
    std::lock_guard guard(lock_);
    queue_.clear();
    frontConsumed_ = 0;
    queuedFrames_ = 0;
    heard_ = false;
    ++generation_;
    space_.notify_all();
    return generation_;
}

void AudioOutput::play()
{
    SDL_PauseAudioDevice(device_, 0);
}

bool AudioOutput::push(SoundBlock block, uint64_t generation)
{
    const size_t frames = block.samples.size() / kChannels;
    std::unique_lock guard(lock_);
    space_.wait(guard, [&] { return generation_ != generation || queuedFrames_ < capacityFrames_; });
    if (generation_ != generation)
        return false;
    queue_.push_back(std::move(block));
    queuedFrames_ += frames;
    return true;
}

std::optional<double> AudioOutput::playhead(std::chrono::steady_clock::time_point now) const
{
    std::lock_guard guard(lock_);
    if (!heard_)
        return std::nullopt;
    // The callback's data reaches the ear one device buffer later; between callbacks the sound
    // moves on at its own pace, for at most one buffer.
    const double buffer = static_cast<double>(deviceFrames_) / sampleRate_;
    const double since = std::clamp(std::chrono::duration<double>(now - heardAt_).count(), 0.0, buffer);
    return heardPlayhead_ - (buffer - since) * heardRate_;
}

void AudioOutput::callback(void* self, uint8_t* stream, int length)
{
    static_cast<AudioOutput*>(self)->fill(reinterpret_cast<float*>(stream),
                                          static_cast<size_t>(length) / (sizeof(float) * kChannels));
}

void AudioOutput::fill(float* out, size_t frames)
{
    std::lock_guard guard(lock_);
    size_t done = 0;
    while (done < frames && !queue_.empty()) {
        SoundBlock& front = queue_.front();
        const size_t available = front.samples.size() / kChannels - frontConsumed_;
        const size_t take = std::min(available, frames - done);
        std::memcpy(out + done * kChannels, front.samples.data() + frontConsumed_ * kChannels,
                    take * kChannels * sizeof(float));
        done += take;
        frontConsumed_ += take;
        queuedFrames_ -= take;
        heardRate_ = front.rate;
        heardPlayhead_ = front.playhead + static_cast<double>(frontConsumed_) / sampleRate_ * front.rate;
        if (frontConsumed_ == front.samples.size() / kChannels) {
            queue_.pop_front();
            frontConsumed_ = 0;
        }
    }
    std::fill(out + done * kChannels, out + frames * kChannels, 0.0f);
    heard_ = done == frames;
    heardAt_ = std::chrono::steady_clock::now();
    space_.notify_all();
}

} // namespace velmora::media
