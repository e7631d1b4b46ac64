/*
 * Turns decoded frames into display pictures. The geometry read from the stream fixes the scaled
 * size and the turn; each conversion then crops the frame, takes a pixel buffer from the pool,
 * scales and converts with swscale, and turns the result if the geometry asks for it. The swscale
 * context, its colour settings and the buffer for unturned pixels are kept between calls, so that
 * part runs under the converter's mutex. A buffer is offered back to the pool when the last holder
 * of its picture lets go.
 */
#include "media/picture_converter.h"

extern "C" {
#include <libavutil/display.h>
}

#include <algorithm>
#include <cmath>
#include <cstring>

namespace velmora::media {

namespace {

// Walks the source and works out each pixel's target: in a clockwise turn of a 3 × 2 picture,
// pixel (0, 0) goes to column 2 - 1 - 0 = 1 of row 0, the top right corner. A turn of 0 would fall
// into the anticlockwise case, so the caller must leave it out.
void rotate(const uint8_t* src, int srcStride, int w, int h, int quarterTurns, uint8_t* dst, int dstStride)
{
    // dst has the rotated size: w × h for a half turn, h × w for a quarter turn.
    for (int y = 0; y < h; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(src + static_cast<size_t>(y) * srcStride);
        for (int x = 0; x < w; ++x) {
            int tx, ty;
            switch (quarterTurns) {
            case 1: tx = h - 1 - y; ty = x; break;              // clockwise
            case 2: tx = w - 1 - x; ty = h - 1 - y; break;
            default: tx = y; ty = w - 1 - x; break;             // anticlockwise
            }
            std::memcpy(dst + static_cast<size_t>(ty) * dstStride + static_cast<size_t>(tx) * 4, &row[x], 4);
        }
    }
}

// swscale wants the plain formats and the range said separately.
AVPixelFormat plainFormat(AVPixelFormat f, bool& fullRange)
{
    // fullRange is only ever raised here, so a full range already known from the frame survives a
    // plain format.
    switch (f) {
    case AV_PIX_FMT_YUVJ420P: fullRange = true; return AV_PIX_FMT_YUV420P;
    case AV_PIX_FMT_YUVJ422P: fullRange = true; return AV_PIX_FMT_YUV422P;
    case AV_PIX_FMT_YUVJ444P: fullRange = true; return AV_PIX_FMT_YUV444P;
    case AV_PIX_FMT_YUVJ440P: fullRange = true; return AV_PIX_FMT_YUV440P;
    case AV_PIX_FMT_YUVJ411P: fullRange = true; return AV_PIX_FMT_YUV411P;
    default: return f;
    }
}

// Some decoders copy colour fields from the stream unchecked (MPEG-2 puts any byte into
// `colorspace`), so such a field may hold no value of its enumeration: it is read as the integer
// it really is.
template <class Enum>
int rawValue(const Enum& field)
{
    // The copy below reads the bytes of a whole int, so an enumeration of another size must not
    // compile.
    static_assert(sizeof(Enum) == sizeof(int));
    int value = 0;
    std::memcpy(&value, &field, sizeof value);
    return value;
}

int colorMatrix(const AVFrame* frame)
{
    switch (rawValue(frame->colorspace)) {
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
        // Only the width is stretched, never the height: 720 pixels at a ratio of 16:15 become
        // 768.
        double w = std::round(par->width * av_q2d(sar));
        // A nonsense ratio must not make a huge or empty picture.
        if (w >= 1 && w <= kMaxPictureSide) {
            g.scaledWidth = static_cast<int>(w);
        }
    }
    const auto* matrix = reinterpret_cast<const int32_t*>(
        av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, nullptr));
    if (matrix) {
        double degrees = -av_display_rotation_get(matrix); // clockwise
        if (!std::isnan(degrees)) {
            long turns = std::lround(degrees / 90.0);
            // The remainder of a negative number is negative or zero in C++; adding 4 brings it
            // into 0 … 3, so -1, a quarter anticlockwise, becomes 3.
            g.quarterTurns = static_cast<int>(((turns % 4) + 4) % 4);
        }
    }
    return g;
}

PictureLayout PictureLayout::of(int width, int height, int guardBytes)
{
    PictureLayout l;
    // 100 pixels take 400 bytes, and (400 + 63) / 64 = 7 whole blocks make 448.
    l.rowBytes = (width * 4 + kRowAlignment - 1) / kRowAlignment * kRowAlignment;
    l.guardBytes = guardBytes;
    l.stride = l.rowBytes + guardBytes;
    l.bytes = static_cast<size_t>(l.stride) * height + kTailPadding + guardBytes;
    return l;
}

void PictureLayout::markGuards(uint8_t* pixels, int height) const
{
    if (guardBytes == 0) {
        return;
    }
    for (int y = 0; y < height; ++y) {
        std::memset(pixels + static_cast<size_t>(y) * stride + rowBytes, kGuardByte, guardBytes);
    }
    // The last guard ends the buffer, behind the tail padding, since a write into that padding is
    // allowed.
    std::memset(pixels + bytes - guardBytes, kGuardByte, guardBytes);
}

bool PictureLayout::guardsIntact(const uint8_t* pixels, int height) const
{
    auto intact = [&](const uint8_t* guard) {
        return std::all_of(guard, guard + guardBytes, [](uint8_t b) { return b == kGuardByte; });
    };
    for (int y = 0; y < height; ++y) {
        if (!intact(pixels + static_cast<size_t>(y) * stride + rowBytes)) {
            return false;
        }
    }
    return intact(pixels + bytes - guardBytes);
}

PixelBuffer PictureBufferPool::take(size_t bytes)
{
    {
        std::lock_guard lock(mutex_);
        // The size must match exactly, so that held_ can fall by `bytes`. A kept buffer still
        // holds the pixels of its old picture.
        auto fits = std::find_if(free_.begin(), free_.end(), [&](const auto& b) { return b.size() == bytes; });
        if (fits != free_.end()) {
            PixelBuffer buffer = std::move(*fits);
            free_.erase(fits);
            held_ -= bytes;
            return buffer;
        }
    }
    // Allocated after the lock is released, so that a slow allocation does not hold up other
    // threads.
    return PixelBuffer(bytes);
}

void PictureBufferPool::giveBack(PixelBuffer buffer)
{
    std::lock_guard lock(mutex_);
    if (held_ + buffer.size() <= capacity_) {
        held_ += buffer.size();
        free_.push_back(std::move(buffer));
    }
}

size_t PictureBufferPool::heldBytes() const
{
    std::lock_guard lock(mutex_);
    return held_;
}

PictureConverter::PictureConverter(DisplayGeometry geometry, int guardBytes, std::shared_ptr<PictureBufferPool> pool)
    : geometry_(geometry)
    , guardBytes_(guardBytes)
    , pool_(pool ? std::move(pool) : std::make_shared<PictureBufferPool>(PictureLayout::of(geometry.width(), geometry.height()).bytes * 4))
{
}

PixelBuffer PictureConverter::takeBuffer(const PictureLayout& layout, int height)
{
    PixelBuffer buffer = pool_->take(layout.bytes);
    // Marked on every take, because a kept buffer may carry guard bytes overwritten in an earlier
    // use.
    layout.markGuards(buffer.data(), height);
    return buffer;
}

PicturePtr PictureConverter::convert(const AVFrame* decoded, int64_t number)
{
    // The decoder's cropping window, cut out by moving the planes' starts (a reference, no copy).
    // Unaligned starts cost swscale a little speed; it reads no further than the rows it was
    // given, which lie inside the decoder's padded buffers. A window that does not fit the
    // frame is ignored, as libavcodec would.
    ff::FramePtr window;
    const AVFrame* frame = decoded;
    if (decoded->crop_left || decoded->crop_top || decoded->crop_right || decoded->crop_bottom) {
        // window has to live until swscale has read the planes, as frame may point to it from here
        // on.
        window = ff::makeFrame();
        if (av_frame_ref(window.get(), decoded) < 0) {
            return nullptr;
        }
        if (av_frame_apply_cropping(window.get(), AV_FRAME_CROP_UNALIGNED) == 0) {
            frame = window.get();
        }
    }
    int sw = geometry_.scaledWidth;
    int sh = geometry_.scaledHeight;
    // A stream whose size changes midway keeps its first aspect for the new coded size.
    if (frame->width != geometry_.codedWidth || frame->height != geometry_.codedHeight) {
        // Where 720 coded pixels are shown as 768, a frame 360 wide becomes 360 × 768 / 720 = 384.
        sw = geometry_.codedWidth > 0 ? static_cast<int>(std::lround(double(frame->width) * geometry_.scaledWidth / geometry_.codedWidth)) : frame->width;
        sh = frame->height;
    }
    // The sides are multiplied in 64 bits, so that two large ones cannot overflow an int before
    // the comparison.
    if (sw <= 0 || sh <= 0 || frame->width <= 0 || frame->height <= 0
        || int64_t{sw} * sh > kMaxPicturePixels) {
        return nullptr;
    }
    // Released pictures hand their pixels back to the pool.
    std::weak_ptr<PictureBufferPool> pool = pool_;
    // The deleter holds only a weak reference, since a picture may outlive the converter and the
    // pool; its pixels are then freed with it.
    std::shared_ptr<Picture> picture(new Picture, [pool](Picture* p) {
        if (auto alive = pool.lock()) {
            alive->giveBack(std::move(p->pixels));
        }
        delete p;
    });
    picture->frame = number;
    bool turned = geometry_.quarterTurns % 2 != 0;
    picture->width = turned ? sh : sw;
    picture->height = turned ? sw : sh;
    const PictureLayout layout = PictureLayout::of(picture->width, picture->height, guardBytes_);
    picture->stride = layout.stride;
    picture->pixels = takeBuffer(layout, picture->height);

    // Held to the end of the call, because the rotation still reads unrotated_ after the scaling
    // is done.
    std::lock_guard lock(mutex_);
    uint8_t* target = picture->pixels.data();
    PictureLayout targetLayout = layout;
    if (geometry_.quarterTurns != 0) {
        // The scaling step does not turn the picture, so it writes the size before the turn into
        // unrotated_, and rotate() fills the picture from there.
        targetLayout = PictureLayout::of(sw, sh, guardBytes_);
        if (unrotated_.size() != targetLayout.bytes) {
            unrotated_ = PixelBuffer(targetLayout.bytes);
        }
        targetLayout.markGuards(unrotated_.data(), sh);
        target = unrotated_.data();
    }
    {
        bool fullRange = rawValue(frame->color_range) == AVCOL_RANGE_JPEG;
        AVPixelFormat format = plainFormat(static_cast<AVPixelFormat>(frame->format), fullRange);
        const std::array<int, 5> wanted{frame->width, frame->height, format, sw, sh};
        if (!sws_ || wanted != swsFor_) {
            sws_.reset(sws_getContext(frame->width, frame->height, format, sw, sh, AV_PIX_FMT_RGB32, SWS_BICUBIC,
                                      nullptr, nullptr, nullptr));
            swsFor_ = wanted;
            // A new context knows nothing of the earlier colour settings, so they must be set
            // again even where matrix and range are unchanged.
            colorSet_ = false;
        }
        if (!sws_) {
            return nullptr;
        }
        // Setting the colour details rebuilds swscale's tables: only when they change.
        int matrix = colorMatrix(frame);
        if (!colorSet_ || matrix != colorMatrix_ || fullRange != fullRange_) {
            // The source range is the one found above and the output range is full; brightness is
            // not shifted, and 1 << 16 is a factor of one for contrast and saturation.
            sws_setColorspaceDetails(sws_.get(), sws_getCoefficients(matrix), fullRange ? 1 : 0,
                                     sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16, 1 << 16);
            colorSet_ = true;
            colorMatrix_ = matrix;
            fullRange_ = fullRange;
        }
        uint8_t* planes[4] = {target, nullptr, nullptr, nullptr};
        int strides[4] = {targetLayout.stride, 0, 0, 0};
        int rows = sws_scale(sws_.get(), frame->data, frame->linesize, 0, frame->height, planes, strides);
        // Checked before the row count, so that a write into a guard counts even where the
        // conversion failed. Damage only raises the counter; it does not reject the picture.
        if (guardBytes_ && !targetLayout.guardsIntact(target, sh)) {
            ++damagedGuards_;
        }
        if (rows <= 0) {
            return nullptr;
        }
    }
    if (geometry_.quarterTurns != 0) {
        // sw and sh are the size before the turn; the picture's own width and height are already
        // swapped for a quarter turn.
        rotate(unrotated_.data(), targetLayout.stride, sw, sh, geometry_.quarterTurns, picture->pixels.data(),
               layout.stride);
        if (guardBytes_ && !layout.guardsIntact(picture->pixels.data(), picture->height)) {
            ++damagedGuards_;
        }
    }
    return picture;
}

} // namespace velmora::media
