#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace velmora::media {

// One video frame converted for display, at its display size (sample aspect ratio and rotation
// already applied). Pixels are 32-bit 0xffRRGGBB words in native byte order, the layout of
// QImage::Format_RGB32, so a widget paints them without further conversion.
// Immutable once published; shared between the cache, the player and the widget.
struct Picture {
    int64_t frame = -1; // frame number, 0 … count − 1, in presentation order
    int width = 0;
    int height = 0;
    int stride = 0; // bytes between rows
    std::vector<uint8_t> pixels;

    size_t byteSize() const { return pixels.size(); }
};

using PicturePtr = std::shared_ptr<const Picture>;

} // namespace velmora::media
