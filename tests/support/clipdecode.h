// Test helpers: decode a clip's pictures independently of the engine, and place a picture the
// way a widget grab would show it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace velmora::testsupport {

// A picture of 32-bit 0xffRRGGBB pixels (QImage::Format_RGB32 layout), rows `stride` bytes apart.
struct Rgb32Image {
    int width = 0;
    int height = 0;
    int stride = 0;
    std::vector<uint8_t> bytes;

    Rgb32Image() = default;
    Rgb32Image(int w, int h, uint32_t fill);
    const uint8_t* data() const { return bytes.data(); }
    uint32_t pixel(int x, int y) const;
};

struct DecodedFrame {
    int64_t position = 0;  // 0, 1, 2 … in presentation order
    bool stamped = false;  // the decoder knew its presentation time
    double seconds = 0;    // presentation time relative to the first frame, when stamped
    bool key = false;      // the decoder marked it a key frame
    char pictureType = '?'; // 'I', 'P', 'B' …
    Rgb32Image image;
};

struct ClipFacts {
    int64_t frames = 0;
    int width = 0;
    int height = 0;
    int sarNum = 0, sarDen = 1;
    bool hasAudio = false;
    std::string videoCodec;
    double rotation = 0; // clockwise degrees from the display matrix, 0 without one
};

// Decodes every video frame of `path` with libavformat/libavcodec, in presentation order, handing
// each one converted to RGB32 to `visit`. Throws std::runtime_error naming the file on failure.
ClipFacts decodeClip(const std::string& path, const std::function<void(const DecodedFrame&)>& visit);

// Root mean square difference of the colour channels between `image` and as many pixels of the
// same 0xffRRGGBB layout at `pixels` (rows `stride` bytes apart): 0 for the same picture, a few
// levels for a lossy copy, tens for one a pixel off.
double rmsDifference(const Rgb32Image& image, const uint8_t* pixels, int stride);

// `source` resized to w × h, with nearest-neighbour or bilinear sampling.
Rgb32Image scaled(const Rgb32Image& source, int w, int h, bool smooth);

// `source` turned clockwise by 0, 90, 180 or 270 degrees.
Rgb32Image rotated(const Rgb32Image& source, int clockwise);

// `source` placed at (x, y) on a canvas of w × h filled with `background`, as a widget grab shows it.
Rgb32Image letterboxed(const Rgb32Image& source, int w, int h, int x, int y, uint32_t background);

} // namespace velmora::testsupport
