#include "media/picture_converter.h"

extern "C" {
#include <libavutil/display.h>
}

#include <algorithm>
#include <cmath>
#include <cstring>

namespace velmora::media {

namespace {

constexpr int64_t kMaxDisplayPixels = int64_t{16384} * 16384;

void rotate(const uint32_t* src, int w, int h, int quarterTurns, uint32_t* dst)
{
    // dst has the rotated size: w × h for a half turn, h × w for a quarter turn.
    for (int y = 0; y < h; ++y) {
        const uint32_t* row = src + static_cast<size_t>(y) * w;
        for (int x = 0; x < w; ++x) {
            size_t at;
            switch (quarterTurns) {
            case 1: at = static_cast<size_t>(x) * h + (h - 1 - y); break;               // clockwise
            case 2: at = static_cast<size_t>(h - 1 - y) * w + (w - 1 - x); break;
            default: at = static_cast<size_t>(w - 1 - x) * h + y; break;                // anticlockwise
            }
            dst[at] = row[x];
        }
    }
}

// swscale wants the plain formats and the range said separately.
AVPixelFormat plainFormat(AVPixelFormat f, bool& fullRange)
{
    switch (f) {
    case AV_PIX_FMT_YUVJ420P: fullRange = true; return AV_PIX_FMT_YUV420P;
    case AV_PIX_FMT_YUVJ422P: fullRange = true; return AV_PIX_FMT_YUV422P;
    case AV_PIX_FMT_YUVJ444P: fullRange = true; return AV_PIX_FMT_YUV444P;
    case AV_PIX_FMT_YUVJ440P: fullRange = true; return AV_PIX_FMT_YUV440P;
    case AV_PIX_FMT_YUVJ411P: fullRange = true; return AV_PIX_FMT_YUV411P;
    default: return f;
    }
}

int colorMatrix(const AVFrame* frame)
{
    switch (frame->colorspace) {
    case AVCOL_SPC_BT709: return SWS_CS_ITU709;
    case AVCOL_SPC_FCC: return SWS_CS_FCC;
    case AVCOL_SPC_SMPTE240M: return SWS_CS_SMPTE240M;
    case AVCOL_SPC_BT2020_NCL:
    case AVCOL_SPC_BT2020_CL: return SWS_CS_BT2020;
    case AVCOL_SPC_UNSPECIFIED: return frame->height >= 720 ? SWS_CS_ITU709 : SWS_CS_ITU601; // as HD and SD players assume
    default: return SWS_CS_ITU601;
    }
}

} // namespace

DisplayGeometry DisplayGeometry::of(const AVStream* stream)
{
    DisplayGeometry g;
    const AVCodecParameters* par = stream->codecpar;
    g.codedWidth = par->width;
    g.codedHeight = par->height;
    AVRational sar = stream->sample_aspect_ratio.num > 0 ? stream->sample_aspect_ratio : par->sample_aspect_ratio;
    g.scaledWidth = par->width;
    g.scaledHeight = par->height;
    if (sar.num > 0 && sar.den > 0 && av_cmp_q(sar, AVRational{1, 1}) != 0) {
        double w = std::round(par->width * av_q2d(sar));
        // A nonsense ratio must not make a huge or empty picture.
        if (w >= 1 && w <= 16384) {
            g.scaledWidth = static_cast<int>(w);
        }
    }
    const auto* matrix = reinterpret_cast<const int32_t*>(
        av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, nullptr));
    if (matrix) {
        double degrees = -av_display_rotation_get(matrix); // clockwise
        if (!std::isnan(degrees)) {
            long turns = std::lround(degrees / 90.0);
            g.quarterTurns = static_cast<int>(((turns % 4) + 4) % 4);
        }
    }
    return g;
}

PictureConverter::PictureConverter(DisplayGeometry geometry)
    : geometry_(geometry)
{
}

namespace {
constexpr size_t kPooledBuffers = 4;
}

std::vector<uint8_t> PictureConverter::takeBuffer(size_t bytes)
{
    std::vector<uint8_t> buffer;
    {
        std::lock_guard lock(pool_->mutex);
        auto& free = pool_->free;
        auto fits = std::find_if(free.begin(), free.end(), [&](const auto& b) { return b.size() == bytes; });
        if (fits != free.end()) {
            buffer = std::move(*fits);
            free.erase(fits);
        }
    }
    if (buffer.size() != bytes) {
        buffer.resize(bytes);
    }
    return buffer;
}

PicturePtr PictureConverter::convert(const AVFrame* frame, int64_t number)
{
    int sw = geometry_.scaledWidth;
    int sh = geometry_.scaledHeight;
    // A stream whose size changes midway keeps its first aspect for the new coded size.
    if (frame->width != geometry_.codedWidth || frame->height != geometry_.codedHeight) {
        sw = geometry_.codedWidth > 0 ? static_cast<int>(std::lround(double(frame->width) * geometry_.scaledWidth / geometry_.codedWidth)) : frame->width;
        sh = frame->height;
    }
    if (sw <= 0 || sh <= 0 || frame->width <= 0 || frame->height <= 0
        || int64_t{sw} * sh > kMaxDisplayPixels) {
        return nullptr;
    }
    // Released pictures hand their pixels back to the pool.
    std::weak_ptr<BufferPool> pool = pool_;
    std::shared_ptr<Picture> picture(new Picture, [pool](Picture* p) {
        if (auto alive = pool.lock()) {
            std::lock_guard lock(alive->mutex);
            if (alive->free.size() < kPooledBuffers) {
                alive->free.push_back(std::move(p->pixels));
            }
        }
        delete p;
    });
    picture->frame = number;
    bool turned = geometry_.quarterTurns % 2 != 0;
    picture->width = turned ? sh : sw;
    picture->height = turned ? sw : sh;
    picture->stride = picture->width * 4;
    picture->pixels = takeBuffer(static_cast<size_t>(picture->stride) * picture->height);

    std::lock_guard lock(mutex_);
    uint8_t* target = picture->pixels.data();
    if (geometry_.quarterTurns != 0) {
        unrotated_.resize(static_cast<size_t>(sw) * sh * 4);
        target = unrotated_.data();
    }
    {
        bool fullRange = frame->color_range == AVCOL_RANGE_JPEG;
        AVPixelFormat format = plainFormat(static_cast<AVPixelFormat>(frame->format), fullRange);
        sws_ = sws_getCachedContext(sws_, frame->width, frame->height, format, sw, sh, AV_PIX_FMT_RGB32,
                                    SWS_BICUBIC, nullptr, nullptr, nullptr);
        if (swsOwner_.get() != sws_) {
            (void)swsOwner_.release(); // sws_getCachedContext freed the old one
            swsOwner_.reset(sws_);
        }
        if (!sws_) {
            return nullptr;
        }
        // Setting the colour details rebuilds swscale's tables: only when they change.
        int matrix = colorMatrix(frame);
        if (sws_ != colorFor_ || matrix != colorMatrix_ || fullRange != fullRange_) {
            sws_setColorspaceDetails(sws_, sws_getCoefficients(matrix), fullRange ? 1 : 0,
                                     sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16, 1 << 16);
            colorFor_ = sws_;
            colorMatrix_ = matrix;
            fullRange_ = fullRange;
        }
        uint8_t* planes[4] = {target, nullptr, nullptr, nullptr};
        int strides[4] = {sw * 4, 0, 0, 0};
        if (sws_scale(sws_, frame->data, frame->linesize, 0, frame->height, planes, strides) <= 0) {
            return nullptr;
        }
    }
    if (geometry_.quarterTurns != 0) {
        rotate(reinterpret_cast<const uint32_t*>(unrotated_.data()), sw, sh, geometry_.quarterTurns,
               reinterpret_cast<uint32_t*>(picture->pixels.data()));
    }
    return picture;
}

} // namespace velmora::media
