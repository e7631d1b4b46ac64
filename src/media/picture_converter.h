#pragma once

#include "media/ffmpeg_util.h"
#include "media/picture.h"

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

// Converts decoded frames to display pictures (0xffRRGGBB words). Thread-safe: the reader and
// its decode-ahead convert through one converter, one frame at a time.
class PictureConverter {
public:
    explicit PictureConverter(DisplayGeometry geometry);

    // Null when the frame cannot be converted (unknown pixel format, absurd size).
    PicturePtr convert(const AVFrame* frame, int64_t number);

    const DisplayGeometry& geometry() const { return geometry_; }

private:
    // Pixel buffers of released pictures, kept for the next ones: fresh memory of this size
    // costs a page fault per 4 KiB, several milliseconds for a 1080p picture.
    struct BufferPool {
        std::mutex mutex;
        std::vector<std::vector<uint8_t>> free; // --- protected by mutex
    };
    std::vector<uint8_t> takeBuffer(size_t bytes);

    DisplayGeometry geometry_;
    std::shared_ptr<BufferPool> pool_ = std::make_shared<BufferPool>();
    std::vector<uint8_t> unrotated_; // --- protected by mutex_
    std::mutex mutex_;
    // --- protected by mutex_
    SwsContext* sws_ = nullptr; // owned through swsOwner_ (sws_getCachedContext replaces it)
    ff::SwsPtr swsOwner_;
    const SwsContext* colorFor_ = nullptr; // the context the colour details below were set on
    int colorMatrix_ = -1;
    bool fullRange_ = false;
};

} // namespace velmora::media
