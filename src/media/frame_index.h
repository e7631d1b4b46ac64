#pragma once

#include <cstdint>
#include <functional>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

namespace velmora::media {

class DemuxSource;

// Every video frame's presentation time, in presentation order, and the key frames to start
// decoding from. Built once per clip and then read-only, shared by every decoder of the clip.
class FrameIndex {
public:
    struct KeyFrame {
        int64_t frame = 0;    // its number in presentation order
        int64_t seekTs = 0;   // timestamp the demuxer seeks by (decode time where known)
        int64_t stamp = 0;    // its own presentation stamp as the packets carry it
    };

    // Reads the container's index where it lists every frame with its presentation time, else
    // every packet's header once (no decoding). `progress` gets the fraction read and may cancel
    // by returning false, which throws MediaError. Throws MediaError when no frame is found.
    static FrameIndex build(DemuxSource& source, const std::function<bool(double)>& progress);

    int64_t count() const { return static_cast<int64_t>(stamps_.size()); }
    AVRational timeBase() const { return timeBase_; }
    int64_t stamp(int64_t n) const { return stamps_[static_cast<size_t>(n)]; }

    double frameStart(int64_t n) const;   // seconds after frame 0; n clamped
    double lengthSeconds() const;         // last frame's start plus its duration
    int64_t frameAtTime(double seconds) const;

    // The frame whose stamp is `ts`, or the nearest one; -1 when the index is empty.
    int64_t frameOfStamp(int64_t ts) const;

    const std::vector<KeyFrame>& keys() const { return keys_; }
    // Position in keys() of the last key frame at or before frame n (0 when none is).
    size_t keyAtOrBefore(int64_t n) const;
    // The key frame whose packet carries exactly `stamp`, or nullptr.
    const KeyFrame* keyWithStamp(int64_t stamp) const;

    bool builtFromContainerIndex() const { return fromContainerIndex_; }

    // AVI has no presentation stamps: its stamps count decoded frames, and with B-frames a
    // decoder hands out the next packet's count. Such streams name their frames by their decode
    // stamps and identify decoded pictures by counting from the key frame.
    bool usesDecodeStamps() const { return decodeStamps_; }

private:
    bool fromContainerIndex(DemuxSource& source);
    void fromPackets(DemuxSource& source, const std::function<bool(double)>& progress);
    void finish(std::vector<KeyFrame> keyStamps, double lastDuration);
    double streamEndDuration(const AVStream* s) const;

    AVRational timeBase_{1, 1};
    std::vector<int64_t> stamps_;  // sorted, unique
    std::vector<double> starts_;   // seconds after stamps_[0]
    std::vector<KeyFrame> keys_;   // ascending by frame
    double lastDuration_ = 0.0;
    bool fromContainerIndex_ = false;
    bool decodeStamps_ = false;
};

} // namespace velmora::media
