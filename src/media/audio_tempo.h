#pragma once

#include <memory>
#include <vector>

namespace velmora::media {

// Changes the speed of interleaved stereo float sound without changing its pitch, through
// libavfilter's "atempo". One thread at a time.
class AudioTempo {
public:
    // The range where the result still sounds like the clip; outside it the player mutes.
    static constexpr double kMinimum = 0.5;
    static constexpr double kMaximum = 2.0;

    // Throws MediaError when the filter cannot be set up.
    AudioTempo(int sampleRate, double tempo);
    ~AudioTempo();
    AudioTempo(const AudioTempo&) = delete;
    AudioTempo& operator=(const AudioTempo&) = delete;

    // Feeds samples in and appends whatever the filter has ready to `out`.
    void process(const std::vector<float>& in, std::vector<float>& out);
    // Ends the input and appends the rest to `out`.
    void finish(std::vector<float>& out);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace velmora::media
