#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

namespace velmora::media {

class DemuxSource;

// Every video frame of a clip, numbered 0 … count − 1 in the order the decoder hands them out,
// with its start on a time line that only goes forward, and the key frames to start decoding
// from. Built once per clip and then read-only, shared by every decoder of the clip.
//
// Stamps are not identities: files joined from two recordings start their stamps again, MPEG
// streams wrap at 33 bits, damaged files repeat or lose stamps. Frames are therefore numbered
// group of pictures by group of pictures in file order, in presentation order within each
// group; the stamps only order frames inside a group (where the decoder reorders at all) and
// measure the time between frames.
//
// Indexes read from the packets are kept between runs (IndexStore): a change to what build()
// makes of a file must raise IndexStore::kFormatVersion, or older entries pass for new ones.
class FrameIndex {
public:
    // A step forward between neighbouring stamps longer than this is a break in the recording's
    // clock (a cut, a joined file, a stream that lost its clock), not time that passed.
    static constexpr int64_t kLongestStepSeconds = 10;

    struct KeyFrame {
        int64_t frame = 0;     // its number
        int64_t seekTs = 0;    // timestamp the demuxer seeks by (decode time where known)
        int64_t stamp = 0;     // its own presentation stamp as the packets carry it
        int64_t position = -1; // byte position of its packet in the file; -1 when unknown
        int64_t serial = 0;    // its packet's place among the counted video packets, file order
    };

    // Sees every video packet that building the index reads, in file order, before the index
    // counts it (the first picture can be decoded from them while the rest is read).
    using PacketTap = std::function<void(const AVPacket*)>;

    // Reads the container's index where it lists every frame with its presentation time, else
    // every packet's header once (no decoding). `progress` gets the fraction read and may cancel
    // by returning false, which throws MediaError. Throws MediaError when no frame is found.
    static FrameIndex build(DemuxSource& source, const std::function<bool(double)>& progress,
                            const PacketTap& tap = {});

    // What the index store keeps of an index; everything else follows from it.
    struct Parts {
        AVRational timeBase{1, 1};
        std::vector<int64_t> stamps;        // by frame number
        std::vector<int64_t> startTicks;    // each frame's start after frame 0 in time-base ticks
        std::vector<int64_t> frameOfPacket; // by packet serial; empty when built from the container's index
        std::vector<KeyFrame> keys;         // ascending by frame
        double lastDuration = 0.0;          // seconds
    };
    Parts parts() const;
    // The index of `source` from parts that were kept outside the program (the index store):
    // nothing when they break an invariant the index's users rely on or do not fit the source's
    // video stream, however they came about (a damaged, hostile or foreign store).
    static std::optional<FrameIndex> fromParts(Parts parts, const DemuxSource& source);

    // Built by reading every packet (worth keeping), not from the container's own index.
    bool readFromPackets() const { return !frameOfPacket_.empty(); }

    // Whether a video packet is one of the clip's frames; every reader of the packets counts alike.
    static bool counts(const AVPacket* packet);

    int64_t count() const { return static_cast<int64_t>(stamps_.size()); }
    AVRational timeBase() const { return timeBase_; }

    double frameStart(int64_t n) const;   // seconds after frame 0; n clamped
    // Each frame's start in ticks after frame 0, rising, and the tick where the last frame ends.
    const std::vector<int64_t>& startTicks() const { return startTicks_; }
    int64_t endTick() const;
    double lengthSeconds() const;         // last frame's start plus its duration
    int64_t frameAtTime(double seconds) const;

    // True when every frame has a stamp of its own, rising with its number: decoded frames are
    // then known by their stamps, and the demuxer's time seeks find key frames. Otherwise
    // (stamps that restart, repeat, jump back or wrap) two places may share a stamp: decoded
    // frames are known by their packet's serial and seeks go by byte position.
    bool stampsIdentify() const { return stampsIdentify_; }

    // Where stampsIdentify(): the frame whose stamp is `ts`, or the nearest one; -1 otherwise or
    // when the index is empty.
    int64_t frameOfStamp(int64_t ts) const;
    // The frame that the `serial`-th counted video packet of the file codes; -1 when none.
    int64_t frameOfPacket(int64_t serial) const;

    const std::vector<KeyFrame>& keys() const { return keys_; }
    // Position in keys() of the last key frame at or before frame n (0 when none is).
    size_t keyAtOrBefore(int64_t n) const;
    // The key frame whose packet carries exactly `stamp`, or nullptr (where stampsIdentify()).
    const KeyFrame* keyWithStamp(int64_t stamp) const;
    // The key frame whose packet starts at byte `position`, or nullptr.
    const KeyFrame* keyAtPosition(int64_t position) const;

    // AVI has no presentation stamps: its stamps count decoded frames, and with B-frames a
    // decoder hands out the next packet's count. Such streams name their frames by their decode
    // stamps and identify decoded pictures by counting from the key frame.
    bool usesDecodeStamps() const { return decodeStamps_; }

private:
    struct Packet {
        int64_t stamp = 0;
        int64_t seekTs = 0;
        int64_t position = -1;
        int64_t duration = 0;
        bool key = false;
    };

    bool fromContainerIndex(DemuxSource& source);
    void fromPackets(DemuxSource& source, const std::function<bool(double)>& progress, const PacketTap& tap);
    std::vector<Packet> readPackets(DemuxSource& source, const std::function<bool(double)>& progress,
                                    const PacketTap& tap) const;
    void finish(std::vector<KeyFrame> keys, const std::vector<int64_t>& durations, double endDuration,
                const DemuxSource& source);
    void layTimeLine(const std::vector<int64_t>& durations, const DemuxSource& source);
    void indexKeyPositions();
    double secondsOf(int64_t ticks) const { return static_cast<double>(ticks) * tick_; }
    double streamEndDuration(const AVStream* s) const;

    AVRational timeBase_{1, 1};
    double tick_ = 1.0;                  // seconds per time-base tick
    std::vector<int64_t> stamps_;        // by frame number
    std::vector<int64_t> startTicks_;    // ticks after frame 0, rising
    std::vector<int64_t> frameOfPacket_; // by packet serial; empty when built from the container's index
    std::vector<KeyFrame> keys_;         // ascending by frame
    std::vector<size_t> keysByPosition_; // positions in keys_, ascending by byte position
    double lastDuration_ = 0.0;
    bool stampsIdentify_ = true;
    bool decodeStamps_ = false;
};

} // namespace velmora::media
