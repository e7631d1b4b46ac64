// Test helper: how much a picture combs where the clip maker's interlaced clips move.
#pragma once

#include <cstdint>
#include <algorithm>
#include <cstdlib>

namespace velmora::testsupport {

// The mean of |2·row − row above − row below| in lightness over the rows where an interlaced clip
// of the clip maker moves its bar (30 % to 80 % of the height), for a picture of 32-bit
// 0xffRRGGBB pixels. Fields filmed half a frame apart make every other row jump there (a comb,
// some 35 levels and more); one picture of one moment stays near the clip's own detail (a few).
inline double combing(const uint8_t* pixels, int width, int height, int stride)
{
    auto luma = [&](int x, int y) {
        const uint8_t* p = pixels + size_t(y) * size_t(stride) + size_t(x) * 4; // bytes B, G, R, A
        return (77 * p[2] + 150 * p[1] + 29 * p[0]) >> 8;
    };
    const int top = height * 30 / 100, bottom = height * 80 / 100;
    double sum = 0;
    int64_t count = 0;
    for (int y = std::max(top, 1); y < bottom && y + 1 < height; ++y)
        for (int x = 0; x < width; ++x) {
            sum += std::abs(2 * luma(x, y) - luma(x, y - 1) - luma(x, y + 1));
            ++count;
        }
    return count > 0 ? sum / double(count) : 0.0;
}

} // namespace velmora::testsupport
