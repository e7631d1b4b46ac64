#pragma once

#include "media/clip_reader.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace velmora::media {

// The sound track of a clip, read with its own demuxer and decoder (the picture's reader is never
// disturbed by it) and converted to interleaved stereo float samples at the output's rate.
// Times are clip seconds: 0.0 is the start of the first video frame, so sound and picture line up
// even where the streams start at different stamps. Where the stamps restart, jump back or jump
// too far forward (joined recordings), the sound's clip time runs on across the break as the
// picture's time line does, and seeks go by the reader's read points instead of by time.
// One thread at a time.
class AudioSource {
public:
    // Throws MediaError naming the file and the reason when the clip has no sound that decodes.
    // `interrupted` is polled before every read of the file (see DemuxSource): once it returns
    // true, reading ends as at the end of the stream.
    AudioSource(const std::string& path, int outputRate,
                std::vector<ClipReader::ReadPoint> readPoints = {}, std::function<bool()> interrupted = {});
    ~AudioSource();
    AudioSource(const AudioSource&) = delete;
    AudioSource& operator=(const AudioSource&) = delete;

    // The next read() starts at exactly `clipSeconds` (samples before it are cut off).
    void seek(double clipSeconds);

    // The next samples and the clip time of the first of them; false at the end of the stream.
    // Packets that do not decode are skipped.
    bool read(std::vector<float>& samples, double& clipSeconds);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace velmora::media
