#pragma once

#include "media/ffmpeg_util.h"
#include "media/picture.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace velmora::media {

// The display geometry of a video stream: coded size, pixel aspect applied to the width, then
// a rotation by quarter turns clockwise from the display matrix.
struct DisplayGeometry {
    int codedWidth = 0;
    int codedHeight = 0;
    int scaledWidth = 0;  // before rotation
    int scaledHeight = 0;
    int quarterTurns = 0; // clockwise, 0 … 3
    int width() const { return quarterTurns % 2 ? scaledHeight : scaledWidth; }
    int height() const { return quarterTurns % 2 ? scaledWidth : scaledHeight; }

    static DisplayGeometry of(const AVStream* stream);
};

// How a picture's pixels lie in memory. swscale's vector code converts whole blocks of pixels:
// it writes past a row's last pixel (up to 15 pixels of 32 bits with FFmpeg 5.1) and so past the
// last row. Rows are therefore padded to a multiple of 64 bytes and padding follows the last row,
// as in the frame buffers FFmpeg allocates itself.
struct PictureLayout {
    static constexpr int kRowAlignment = 64;
    static constexpr int kTailPadding = 64;
    static constexpr uint8_t kGuardByte = 0xa5;

    int rowBytes = 0;   // width × 4 rounded up to kRowAlignment: what a writer may fill
    int guardBytes = 0; // after every row's rowBytes and after the tail padding; 0 but in tests
    int stride = 0;     // rowBytes + guardBytes
    size_t bytes = 0;   // rows, tail padding and the last guard

    static PictureLayout of(int width, int height, int guardBytes = 0);
    void markGuards(uint8_t* pixels, int height) const;
    bool guardsIntact(const uint8_t* pixels, int height) const;
};

// Pixel buffers of released pictures, kept for the next ones: memory the process has never
// touched costs a page fault per 4 KiB (several milliseconds for a 1080p picture on a virtual
// machine, more than converting it), memory that held a picture before costs nothing. Holds at
// most `capacityBytes`, which the reader sets aside from its memory budget. Shared by
// the converters of one clip (the reader's and its decode-ahead's), so that a picture released
// by either feeds the next conversion of both. Thread-safe.
class PictureBufferPool {
public:
    explicit PictureBufferPool(size_t capacityBytes) : capacity_(capacityBytes) {}

    // A buffer of exactly `bytes`: a kept one when there is one, else fresh memory.
    PixelBuffer take(size_t bytes);
    // Keeps the buffer when there is room, else frees it.
    void giveBack(PixelBuffer buffer);
    size_t heldBytes() const;

private:
    const size_t capacity_;
    mutable std::mutex mutex_;
    // --- protected by mutex_
    std::vector<PixelBuffer> free_;
    size_t held_ = 0;
};

// Converts decoded frames to display pictures (0xffRRGGBB words). Thread-safe: the reader and
// its decode-ahead convert through one converter, one frame at a time.
class PictureConverter {
public:
    // `guardBytes` (tests only) puts bytes of a known value after every row and after each
    // buffer that swscale or the rotation writes; they are checked after every conversion.
    // Pictures take their pixels from `pool` and give them back when released; without one the
    // converter keeps a few buffers of its own.
    explicit PictureConverter(DisplayGeometry geometry, int guardBytes = 0,
                              std::shared_ptr<PictureBufferPool> pool = nullptr);

    // Null when the frame cannot be converted (unknown pixel format, absurd size). The frame's
    // cropping window (crop_left … crop_bottom) is cut out exactly.
    PicturePtr convert(const AVFrame* frame, int64_t number);
    // Conversions that wrote into a guard, when guards are on.
    uint64_t damagedGuards() const { return damagedGuards_; }

private:
    PixelBuffer takeBuffer(const PictureLayout& layout, int height);

    DisplayGeometry geometry_;
    const int guardBytes_;
    std::atomic<uint64_t> damagedGuards_{0};
    std::shared_ptr<PictureBufferPool> pool_;
    std::mutex mutex_;
    PixelBuffer unrotated_; // --- protected by mutex_
    // --- protected by mutex_
    // Made afresh when the frame's or the picture's size or format changes. Not
    // sws_getCachedContext: it may free a context and hand back a new one at the same address,
    // which then passes for the old one and keeps no colour details.
    ff::SwsPtr sws_;
    std::array<int, 5> swsFor_{}; // source width, height, format; picture width, height
    bool colorSet_ = false;       // the colour details below are set on sws_
    int colorMatrix_ = -1;
    bool fullRange_ = false;
};

} // namespace velmora::media
