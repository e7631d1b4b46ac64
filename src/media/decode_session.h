#pragma once

#include "media/deinterlacer.h"
#include "media/demux_source.h"
#include "media/ffmpeg_util.h"
#include "media/frame_index.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace velmora::media {

// A decoder for the source's video stream, opened: `threads` of the kinds in `threadTypes`
// (FF_THREAD_FRAME, FF_THREAD_SLICE). Throws MediaError naming the file.
ff::CodecPtr openVideoDecoder(const DemuxSource& source, int threads, int threadTypes);

// One demuxer and one decoder over a clip, producing frames identified by number. Seeks only
// where the target lies before what was decoded or past the next key frame; sequential reading
// never seeks. After every seek the run starts only at a key frame the index knows, recognised
// by its stamp or, where stamps are no identities, by its byte position; a seek that lands past
// it is repeated from earlier. Used by one thread at a time.
class DecodeSession {
public:
    // Receives every frame of a run in ascending number; the frame is only lent.
    using Sink = std::function<void(int64_t frame, const AVFrame* picture)>;

    enum class Result { Reached, Superseded, Ended };

    // `deinterlace` decides whether the frames of an interlaced stream come out deinterlaced
    // (Deinterlacer): the same frames, the same numbers, one frame later out of the decoder.
    DecodeSession(std::shared_ptr<const FrameIndex> index, std::unique_ptr<DemuxSource> source, int threads,
                  Deinterlace deinterlace = Deinterlace::Off);
    ~DecodeSession();

    // Decodes until frame `target` (or a later one, when `target` itself cannot be decoded) has
    // gone to `sink`, every frame from `from` on included; frames before `from` that nothing
    // refers to may be skipped. `stop` is polled between frames and packets.
    Result decodeTo(int64_t from, int64_t target, const Sink& sink, const std::function<bool()>& stop);

    // Last frame handed out by the current run; -1 when the next request must seek.
    int64_t lastFrame() const { return positioned_ ? lastOut_ : -1; }
    bool wouldSeek(int64_t from) const;

private:
    void openDecoder();
    void position(int64_t from, int attempt);
    bool seekBefore(size_t key, int attempt);
    int64_t identify(const AVFrame* frame) const;
    // A decoded frame on its way to the sink, through the deinterlacer where there is one.
    void deliver(int64_t n, const AVFrame* frame, const Sink& sink);
    void finishRun(const Sink& sink);
    enum class Landing { Wait, Start, Missed };
    Landing land(const FrameIndex::KeyFrame*& key);

    std::shared_ptr<const FrameIndex> index_;
    std::unique_ptr<DemuxSource> source_;
    ff::CodecPtr codec_;
    ff::PacketPtr packet_;
    ff::FramePtr frame_;
    int threads_ = 1;
    bool seeksLandShort_ = false; // MPEG program and transport streams

    bool positioned_ = false;  // the decoder continues a run
    bool awaitingKey_ = false; // after a seek: packets are skipped up to the first key frame
    bool draining_ = false;
    int seekAttempt_ = 0;
    int64_t seekTarget_ = 0;
    int64_t wantedKey_ = 0;    // the key frame a seek aims at
    int64_t wantedPosition_ = -1; // and its byte position
    int64_t minAccept_ = 0;    // frames before the run's key frame are leading pictures: dropped
    int64_t lastOut_ = -1;     // the last frame handed to the sink
    int64_t lastDecoded_ = -1; // the last frame out of the decoder (later than lastOut_ while the
                               // deinterlacer holds it)
    std::unique_ptr<Deinterlacer> deinterlacer_; // null: frames go to the sink as decoded
    // The latest frame handed to the decoder as one to pass over (not decoded where nothing
    // refers to it): a later run asking for it must seek, even where it lies ahead of lastOut_.
    int64_t passedOver_ = -1;
    // Where frames are known by their packets (FrameIndex::stampsIdentify() false): the serial
    // of the next counted packet, which travels through the decoder as its stamp; -1 until the
    // run's key frame is found.
    int64_t nextSerial_ = -1;
};

} // namespace velmora::media
