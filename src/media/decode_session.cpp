#include "media/decode_session.h"

#include "media/media_error.h"


extern "C" {
#include <libavutil/imgutils.h>
}
#include <algorithm>
#include <limits>

namespace velmora::media {

namespace {

// Attempts at a seek that lands too late: the key frame's own time, then earlier by growing
// margins, then from the very start of the file.
constexpr int kLastSeekAttempt = 3;

int64_t packetStamp(const AVPacket* p, bool decodeStamps)
{
    return p->pts != AV_NOPTS_VALUE && !decodeStamps ? p->pts : p->dts;
}

// Intra-only decoders (MJPEG and the like) leave the rest of a damaged picture as the recycled
// buffer held it: an older frame would show through under the new frame's number. Their
// buffers start black instead. Called from the decoder's frame threads: thread-safe, as it
// touches nothing but the frame it is given.
int blackBuffer(AVCodecContext* ctx, AVFrame* frame, int flags)
{
    int rc = avcodec_default_get_buffer2(ctx, frame, flags);
    if (rc >= 0) {
        ptrdiff_t linesizes[4];
        for (int i = 0; i < 4; ++i) {
            linesizes[i] = frame->linesize[i];
        }
        av_image_fill_black(frame->data, linesizes, static_cast<AVPixelFormat>(frame->format),
                            frame->color_range, frame->width, frame->height);
    }
    return rc;
}

} // namespace

DecodeSession::DecodeSession(std::shared_ptr<const FrameIndex> index, std::unique_ptr<DemuxSource> source,
                             int threads, Deinterlace deinterlace)
    : index_(std::move(index))
    , source_(std::move(source))
    , packet_(ff::makePacket())
    , frame_(ff::makeFrame())
    , threads_(threads)
{
    seeksLandShort_ = source_->traits().seeksLandShort;
    if (deinterlaces(deinterlace, source_->video())) {
        deinterlacer_ = std::make_unique<Deinterlacer>(deinterlace);
    }
    openDecoder();
}

DecodeSession::~DecodeSession() = default;

ff::CodecPtr openVideoDecoder(const DemuxSource& source, int threads, int threadTypes)
{
    const AVCodecParameters* par = source.video()->codecpar;
    const AVCodec* decoder = avcodec_find_decoder(par->codec_id);
    if (!decoder) {
        throw MediaError(openErrorText(source.path(), std::string("No decoder for the video format \"")
                                                          + avcodec_get_name(par->codec_id) + "\""));
    }
    ff::CodecPtr ctx(avcodec_alloc_context3(decoder));
    if (!ctx) {
        throw std::bad_alloc();
    }
    int rc = avcodec_parameters_to_context(ctx.get(), par);
    if (rc < 0) {
        throw MediaError(openErrorText(source.path(), ff::errorText(rc)));
    }
    ctx->pkt_timebase = source.video()->time_base;
    ctx->thread_count = threads;
    ctx->thread_type = threadTypes;
    ctx->max_pixels = kMaxPicturePixels; // refused before anything is allocated for it
    // The frames keep their cropping window and the converter cuts it out exactly: libavcodec
    // itself crops only as far as the planes stay aligned, and drops a left margin that would
    // misalign them, so the picture came out shifted with the margin showing.
    ctx->apply_cropping = 0;
    const AVCodecDescriptor* descriptor = avcodec_descriptor_get(par->codec_id);
    if (descriptor && (descriptor->props & AV_CODEC_PROP_INTRA_ONLY)) {
        ctx->get_buffer2 = &blackBuffer;
        // It keeps no state of its own, so frame threads may call it at once. This libavcodec
        // still asks to be told (and warns at every open otherwise); from version 60 on it
        // assumes so of every callback.
#if LIBAVCODEC_VERSION_MAJOR < 60
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
        ctx->thread_safe_callbacks = 1;
#pragma GCC diagnostic pop
#endif
    }
    rc = avcodec_open2(ctx.get(), decoder, nullptr);
    if (rc < 0) {
        throw MediaError(openErrorText(source.path(), ff::errorText(rc)));
    }
    return ctx;
}

void DecodeSession::openDecoder()
{
    codec_ = openVideoDecoder(*source_, threads_, FF_THREAD_FRAME | FF_THREAD_SLICE);
}

bool DecodeSession::wouldSeek(int64_t from) const
{
    if (!positioned_ || awaitingKey_ || draining_ || lastOut_ < 0 || from <= lastOut_ || from <= passedOver_) {
        return true;
    }
    // Past the next key frame a seek skips frames the request does not need.
    return index_->keys()[index_->keyAtOrBefore(from)].frame > lastOut_ + 1;
}

void DecodeSession::position(int64_t target, int attempt)
{
    avcodec_flush_buffers(codec_.get());
    positioned_ = true;
    draining_ = false;
    lastOut_ = -1;
    lastDecoded_ = -1;
    if (deinterlacer_) {
        deinterlacer_->restart();
    }
    passedOver_ = -1;
    minAccept_ = 0;
    nextSerial_ = -1;
    seekTarget_ = target;
    seekAttempt_ = attempt;
    awaitingKey_ = true;

    const auto& keys = index_->keys();
    size_t k = index_->keyAtOrBefore(target);
    wantedKey_ = keys[k].frame;
    wantedPosition_ = keys[k].position;
    if (attempt < kLastSeekAttempt && seekBefore(k, attempt)) {
        return;
    }
    // Demuxer seeks keep landing late, or cannot find the frame at all: a fresh demuxer reads
    // from the first packet.
    source_ = std::make_unique<DemuxSource>(source_->path(), source_->interrupt());
    seekAttempt_ = kLastSeekAttempt;
    awaitingKey_ = false;
    nextSerial_ = 0;
}

// Puts the demuxer before key frame `k` of the index; false when it cannot.
bool DecodeSession::seekBefore(size_t k, int attempt)
{
    const auto& keys = index_->keys();
    if (!index_->stampsIdentify()) {
        // Two places may share a stamp, so a time seek may find the wrong one. Without the key
        // frame's position nothing but reading from the start finds it.
        if (keys[k].position < 0) {
            return false;
        }
        if (source_->traits().byteSeekable) {
            // The demuxer resumes at the first whole packet (or cluster) after the position it
            // is given: start at a key frame before the wanted one, further back at each retry,
            // and read on to the wanted one without decoding. Nothing lies before the first key
            // frame: that one is read from the start.
            size_t back = size_t{1} << attempt;
            size_t earlier = k >= back ? k - back : 0;
            return earlier < k && keys[earlier].position >= 0 && source_->seekToByte(keys[earlier].position);
        }
    }
    int64_t ts = keys[k].seekTs;
    // In MPEG streams the parser needs a frame or two after a seek before it splits frames and
    // stamps them right: land one key frame early so that the wanted one comes through whole.
    int early = seeksLandShort_ ? 1 : 0;
    if (attempt + early > 0) {
        size_t back = static_cast<size_t>(attempt + early);
        size_t earlier = k >= back ? k - back : 0;
        int64_t margin = attempt == 0 ? 0 : av_rescale_q(attempt == 1 ? 1 : 5, AVRational{1, 1}, index_->timeBase());
        ts = keys[earlier].seekTs - margin;
    }
    return source_->seek(ts, AVSEEK_FLAG_BACKWARD) || source_->seek(ts, AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_ANY);
}

// Whether the packet just read after a seek starts the run. Only a key frame the index knows
// starts one, recognised by its exact stamp or byte position: a packet split or stamped wrongly
// just after the seek point must not.
DecodeSession::Landing DecodeSession::land(const FrameIndex::KeyFrame*& key)
{
    const AVPacket* p = packet_.get();
    bool byPosition = !index_->stampsIdentify();
    if (byPosition && p->pos >= 0 && wantedPosition_ >= 0 && p->pos > wantedPosition_) {
        return Landing::Missed;
    }
    if (!(p->flags & AV_PKT_FLAG_KEY)) {
        return Landing::Wait;
    }
    key = byPosition ? index_->keyAtPosition(p->pos)
                     : index_->keyWithStamp(packetStamp(p, index_->usesDecodeStamps()));
    if (!key) {
        return Landing::Wait;
    }
    if (key->frame > seekTarget_) {
        return Landing::Missed;
    }
    // Landed early (coarse demuxer indexes do, and byte seeks start early on purpose): reading on
    // to the wanted key frame costs far less than decoding the groups before it.
    if (seekAttempt_ == 0 && key->frame < wantedKey_) {
        return Landing::Wait;
    }
    return Landing::Start;
}

int64_t DecodeSession::identify(const AVFrame* frame) const
{
    if (!index_->stampsIdentify()) {
        // The stamp is the serial of the packet that coded the frame (see decodeTo()).
        return frame->pts == AV_NOPTS_VALUE ? -1 : index_->frameOfPacket(frame->pts);
    }
    int64_t ts = index_->usesDecodeStamps() ? AV_NOPTS_VALUE : frame->best_effort_timestamp;
    if (ts == AV_NOPTS_VALUE && !index_->usesDecodeStamps()) {
        ts = frame->pts;
    }
    if (ts == AV_NOPTS_VALUE) {
        return lastDecoded_ < 0 ? minAccept_ : lastDecoded_ + 1;
    }
    return index_->frameOfStamp(ts);
}

void DecodeSession::deliver(int64_t n, const AVFrame* frame, const Sink& sink)
{
    if (!deinterlacer_) {
        lastOut_ = n;
        sink(n, frame);
        return;
    }
    deinterlacer_->push(n, frame, [&](int64_t out, const AVFrame* picture) {
        lastOut_ = out;
        sink(out, picture);
    });
}

void DecodeSession::finishRun(const Sink& sink)
{
    if (deinterlacer_) {
        deinterlacer_->finish([&](int64_t out, const AVFrame* picture) {
            lastOut_ = out;
            sink(out, picture);
        });
    }
}

DecodeSession::Result DecodeSession::decodeTo(int64_t from, int64_t target, const Sink& sink,
                                              const std::function<bool()>& stop)
{
    if (wouldSeek(from)) {
        position(from, 0);
    }
    int errors = 0;
    for (;;) {
        if (stop && stop()) {
            return Result::Superseded;
        }
        int rc = avcodec_receive_frame(codec_.get(), frame_.get());
        if (rc == 0) {
            int64_t n = identify(frame_.get());
            if (n >= minAccept_ && n > lastDecoded_) {
                lastDecoded_ = n;
                // A picture the decoder knows to be damaged is passed over like a lost one.
                bool damaged = (frame_->flags & AV_FRAME_FLAG_CORRUPT) || frame_->decode_error_flags != 0;
                if (!damaged) {
                    deliver(n, frame_.get(), sink);
                } else if (!deinterlacer_) {
                    lastOut_ = n;
                }
            }
            av_frame_unref(frame_.get());
            // Held in the deinterlacer, the target comes out with the frame after it; a damaged
            // target counts as reached once a later frame has.
            if (lastOut_ >= target) {
                return Result::Reached;
            }
            continue;
        }
        if (rc == AVERROR_EOF || draining_) {
            finishRun(sink);
            positioned_ = false;
            return lastOut_ >= target ? Result::Reached : Result::Ended;
        }
        if (rc != AVERROR(EAGAIN)) {
            // A damaged picture: skip it and go on with the next.
            if (++errors > 10000) {
                positioned_ = false;
                return Result::Ended;
            }
            continue;
        }
        if (!source_->readVideoPacket(packet_.get())) {
            if (stop && stop()) {
                // The read was cut short (the owner gave up on it): no end of the file, and the
                // demuxer stands wherever it was stopped.
                positioned_ = false;
                return Result::Superseded;
            }
            if (awaitingKey_ && seekAttempt_ < kLastSeekAttempt) {
                position(seekTarget_, seekAttempt_ + 1);
                continue;
            }
            avcodec_send_packet(codec_.get(), nullptr);
            draining_ = true;
            continue;
        }
        const bool byPacket = !index_->stampsIdentify();
        const bool counted = FrameIndex::counts(packet_.get());
        if (awaitingKey_) {
            if (byPacket && !counted) {
                continue;
            }
            const FrameIndex::KeyFrame* key = nullptr;
            Landing landing = land(key);
            if (landing == Landing::Missed) {
                position(seekTarget_, seekAttempt_ + 1);
                continue;
            }
            if (landing == Landing::Wait) {
                continue;
            }
            awaitingKey_ = false;
            minAccept_ = key->frame;
            nextSerial_ = key->serial;
        }
        // Frames before `from` are only passed through on the way: those that no other frame
        // refers to need no decoding (B-frames, mostly). Counted streams must see every frame.
        int64_t frame = -1;
        if (byPacket) {
            // The packet's serial replaces its stamp: the decoder carries it to the frame the
            // packet codes, which names that frame whatever the stamps did.
            frame = counted ? index_->frameOfPacket(nextSerial_) : -1;
            packet_->pts = counted ? nextSerial_++ : AV_NOPTS_VALUE;
            packet_->dts = AV_NOPTS_VALUE;
        } else if (!index_->usesDecodeStamps()) {
            int64_t ts = packetStamp(packet_.get(), false);
            frame = ts != AV_NOPTS_VALUE ? index_->frameOfStamp(ts) : -1;
        }
        if (!index_->usesDecodeStamps()) {
            const bool passOver = frame >= 0 && frame < from;
            codec_->skip_frame = passOver ? AVDISCARD_NONREF : AVDISCARD_DEFAULT;
            if (passOver) {
                passedOver_ = std::max(passedOver_, frame);
            }
        }
        // Errors here are damaged packets; the decoder resumes at the next good one.
        if (avcodec_send_packet(codec_.get(), packet_.get()) < 0) {
            ++errors;
        }
    }
}

} // namespace velmora::media
