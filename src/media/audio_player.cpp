#include "media/audio_player.h"

#include "media/audio_tempo.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace velmora::media {

namespace {

// The device starts once this much is queued, so that its first callbacks are served in full
// and the playhead it reports is the real one from the start.
constexpr double kPrefillSeconds = 0.05;
// A gap in the sound track longer than this is filled with silence to keep time.
constexpr double kGapSeconds = 0.02;
constexpr double kSilenceBlockSeconds = 0.05;

} // namespace

AudioPlayer::AudioPlayer(const std::string& path, double clipLength,
                         const std::vector<ClipReader::ReadPoint>& readPoints, AudioOutput& output,
                         std::function<bool()> cancelled)
    : output_(output)
    , length_(clipLength)
    , cancelled_(std::move(cancelled))
    , source_(path, output.sampleRate(), readPoints,
              [this] { return quitting_.load() || (cancelled_ && cancelled_()); })
{
    thread_ = std::thread([this] { feed(); });
}

AudioPlayer::~AudioPlayer()
{
    quitting_ = true; // ends a read under way
    {
        std::lock_guard guard(lock_);
        quit_ = true;
    }
    wake_.notify_all();
    output_.flush(); // frees a feeder waiting for room in the queue
    thread_.join();
    output_.flush();
}

bool AudioPlayer::audibleAt(double rate)
{
    return rate >= AudioTempo::kMinimum && rate <= AudioTempo::kMaximum;
}

void AudioPlayer::start(double clipSeconds, double rate, bool loop)
{
    const uint64_t generation = output_.flush();
    {
        std::lock_guard guard(lock_);
        pending_ = true;
        from_ = clipSeconds;
        rate_ = rate;
        generation_ = generation;
    }
    loop_ = loop;
    started_ = true;
    wake_.notify_all();
}

void AudioPlayer::stop()
{
    started_ = false;
    {
        std::lock_guard guard(lock_);
        pending_ = false;
    }
    output_.flush();
}

bool AudioPlayer::idle() const
{
    std::lock_guard guard(lock_);
    return !pending_ && !feeding_;
}

std::optional<double> AudioPlayer::playhead(std::chrono::steady_clock::time_point now) const
{
    if (!started_)
        return std::nullopt;
    return output_.playhead(now);
}

void AudioPlayer::feed()
{
    std::unique_lock guard(lock_);
    for (;;) {
        wake_.wait(guard, [&] { return quit_ || pending_; });
        if (quit_)
            break;
        pending_ = false;
        feeding_ = true;
        const double from = from_;
        const double rate = rate_;
        const uint64_t generation = generation_;
        guard.unlock();
        try {
            play(from, rate, generation);
        } catch (const std::exception&) {
            // A sound track that breaks down mid-way falls silent; the picture plays on, paced by
            // the system clock.
        }
        guard.lock();
        feeding_ = false;
    }
    guard.unlock();
    AudioOutput::releaseThreadState();
}

void AudioPlayer::play(double from, double rate, uint64_t generation)
{
    const double sampleRate = output_.sampleRate();
    std::optional<AudioTempo> tempo;
    if (rate != 1.0)
        tempo.emplace(output_.sampleRate(), rate);
    source_.seek(from);

    bool playing = false;
    double queued = 0.0;    // seconds queued since the start
    double stretched = from; // playhead of the next stretched sample
    // Queues samples that play at the device's pace, starting the device once a little is queued.
    auto send = [&](std::vector<float>&& samples, double playhead) {
        if (samples.empty())
            return true;
        const double seconds = static_cast<double>(samples.size() / AudioOutput::kChannels) / sampleRate;
        if (!output_.push(SoundBlock{std::move(samples), playhead, rate}, generation))
            return false;
        queued += seconds;
        if (!playing && queued >= kPrefillSeconds) {
            output_.play();
            playing = true;
        }
        return true;
    };
    // Queues samples of the clip, stretched to the rate.
    auto emit = [&](std::vector<float>&& samples, double playhead) {
        if (!tempo)
            return send(std::move(samples), playhead);
        std::vector<float> out;
        tempo->process(samples, out);
        const double at = stretched;
        stretched += static_cast<double>(out.size() / AudioOutput::kChannels) / sampleRate * rate;
        return send(std::move(out), at);
    };
    // Silence from `cursor` to `until` (clip seconds), so that gaps in the track keep time.
    auto silence = [&](double loopOffset, double cursor, double until) {
        while (until - cursor > 1e-6) {
            const double seconds = std::min(until - cursor, kSilenceBlockSeconds);
            const auto frames = static_cast<size_t>(std::lround(seconds * sampleRate));
            if (frames == 0)
                break;
            if (!emit(std::vector<float>(frames * AudioOutput::kChannels, 0.0f), loopOffset + cursor))
                return false;
            cursor += static_cast<double>(frames) / sampleRate;
        }
        return true;
    };

    double loopOffset = 0.0; // playhead of clip time 0 in the current pass
    double cursor = from;    // clip time the queued sound has reached
    std::vector<float> samples;
    double at = 0.0;
    for (;;) {
        const bool more = source_.read(samples, at) && at < length_;
        if (more) {
            // The picture ends at the clip's length, and so does the sound.
            const auto room = static_cast<size_t>(std::ceil((length_ - at) * sampleRate));
            if (samples.size() / AudioOutput::kChannels > room)
                samples.resize(room * AudioOutput::kChannels);
            if (at - cursor > kGapSeconds && !silence(loopOffset, cursor, at))
                return;
            cursor = at + static_cast<double>(samples.size() / AudioOutput::kChannels) / sampleRate;
            if (!emit(std::move(samples), loopOffset + at))
                return;
            samples = {};
            continue;
        }
        if (!loop_ || length_ <= 0.0)
            break;
        if (!silence(loopOffset, cursor, length_))
            return;
        loopOffset += length_;
        cursor = 0.0;
        source_.seek(0.0);
    }
    if (tempo) {
        std::vector<float> rest;
        tempo->finish(rest);
        if (!send(std::move(rest), stretched))
            return;
    }
    if (!playing)
        output_.play();
}

} // namespace velmora::media
