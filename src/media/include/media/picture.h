#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

namespace velmora::media {

// Pixel memory that vector code may write in whole blocks: 64-byte aligned. Move-only.
class PixelBuffer {
public:
    static constexpr std::align_val_t kAlignment{64};

    PixelBuffer() = default;
    explicit PixelBuffer(size_t bytes) : bytes_(new (kAlignment) uint8_t[bytes]), size_(bytes) {}

    uint8_t* data() { return bytes_.get(); }
    const uint8_t* data() const { return bytes_.get(); }
    size_t size() const { return size_; }

private:
    struct Free {
        void operator()(uint8_t* p) const { ::operator delete[](p, kAlignment); }
    };
    std::unique_ptr<uint8_t[], Free> bytes_;
    size_t size_ = 0;
};

// One video frame converted for display, at its display size (sample aspect ratio and rotation
// already applied). Pixels are 32-bit 0xffRRGGBB words in native byte order, the layout of
// QImage::Format_RGB32, so a widget paints them without further conversion. Rows are `stride`
// bytes apart, more than width × 4 where the row is padded: readers must use the stride.
// Immutable once published; shared between the cache, the player and the widget.
struct Picture {
    int64_t frame = -1; // frame number, 0 … count − 1, in presentation order
    int width = 0;
    int height = 0;
    int stride = 0; // bytes between rows
    PixelBuffer pixels;

    size_t byteSize() const { return pixels.size(); }
};

using PicturePtr = std::shared_ptr<const Picture>;

// The largest picture the engine takes on, coded or displayed: 16384 pixels a side and
// 16384 × 16384 in all. Larger streams are refused when the file is opened.
inline constexpr int kMaxPictureSide = 16384;
inline constexpr int64_t kMaxPicturePixels = int64_t{kMaxPictureSide} * kMaxPictureSide;

} // namespace velmora::media
