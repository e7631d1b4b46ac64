#include "media/first_picture.h"

#include "media/decode_session.h"
#include "media/demux_source.h"
#include "media/picture_converter.h"

namespace velmora::media {

namespace {

// A stream that has shown nothing whole by then (a start in the middle of a broadcast, a damaged
// head) waits for the exact index instead: its first whole picture may be far from frame 0.
constexpr int64_t kPatiencePackets = 300;

} // namespace

FirstPicture::FirstPicture(const DemuxSource& source, PictureConverter& converter, int threads, Publish publish)
    : source_(source)
    , converter_(converter)
    , threads_(threads)
    , publish_(std::move(publish))
    , done_(!publish_)
{
}

FirstPicture::~FirstPicture() = default;

void FirstPicture::finish()
{
    done_ = true;
    codec_.reset();
    frame_.reset();
}

void FirstPicture::take(const AVPacket* packet)
{
    if (done_) {
        return;
    }
    try {
        if (!codec_) {
            // Slices only: frame threads would hold the first picture back until each of them
            // has a packet of its own.
            codec_ = openVideoDecoder(source_, threads_, FF_THREAD_SLICE);
            frame_ = ff::makeFrame();
        }
        if (++packets_ > kPatiencePackets) {
            finish();
            return;
        }
        // A damaged packet is passed over: the decoder resumes at the next good one.
        avcodec_send_packet(codec_.get(), packet);
        while (avcodec_receive_frame(codec_.get(), frame_.get()) == 0) {
            const bool damaged = (frame_->flags & AV_FRAME_FLAG_CORRUPT) || frame_->decode_error_flags != 0;
            PicturePtr picture = damaged ? nullptr : converter_.convert(frame_.get(), 0);
            av_frame_unref(frame_.get());
            if (picture) {
                finish();
                publish_(std::move(picture));
                return;
            }
        }
    } catch (const std::exception&) {
        // No first picture, then; the index goes on, and the clip opens as it would without.
        finish();
    }
}

} // namespace velmora::media
