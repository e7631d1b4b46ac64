// The onion skin's picture: the frame shown with its neighbours' ghosts where they differ.
//
// Most of a still camera's picture does not move: every ghost agrees with the frame shown there.
// The compositor therefore looks at four pixels of every ghost at once for any difference above
// the codec's noise (a few vector operations), and works pixel by pixel only where one is found.
#include "view/ghosts.h"

#include <algorithm>
#include <cstring>
#include <system_error>
#include <thread>
#include <vector>

namespace velmora::view {

namespace {

// Earlier frames' ghosts go halfway to red, later ones' halfway to green.
constexpr uint32_t kPastTint = 0xffff0000u;
constexpr uint32_t kFutureTint = 0xff00ff00u;
// Pictures smaller than this are composed on the calling thread alone.
constexpr int64_t kPixelsPerThread = 256 * 1024;
constexpr unsigned kMostThreads = 4;

using Bytes16 = uint8_t __attribute__((vector_size(16)));

struct Ghost {
    const uint8_t* pixels;
    int stride;
    int strength; // of 256
    bool tinted;
    uint32_t tint;
};

uint32_t tinted(uint32_t pixel, uint32_t tint)
{
    uint32_t out = 0xff000000u;
    for (int shift = 0; shift <= 16; shift += 8) {
        const uint32_t a = (pixel >> shift) & 0xff, b = (tint >> shift) & 0xff;
        out |= ((a + b + 1) >> 1) << shift;
    }
    return out;
}

// Whether any of the four pixels at `a` and `b` differs in a colour channel by more than the
// motion mask's threshold: where none does, every mask of the four is 0.
bool anyMoves(const uint8_t* a, const uint8_t* b)
{
    Bytes16 x, y;
    std::memcpy(&x, a, sizeof x);
    std::memcpy(&y, b, sizeof y);
    const Bytes16 difference = x > y ? x - y : y - x;
    constexpr uint8_t t = 16; // motionMask's threshold
    const Bytes16 threshold = {t, t, t, t, t, t, t, t, t, t, t, t, t, t, t, t};
    Bytes16 over = static_cast<Bytes16>(difference > threshold);
    // The alpha bytes (the fourth of each pixel in memory order) say nothing.
    const Bytes16 colours = {0xff, 0xff, 0xff, 0, 0xff, 0xff, 0xff, 0, 0xff, 0xff, 0xff, 0, 0xff, 0xff, 0xff, 0};
    over &= colours;
    uint64_t halves[2];
    std::memcpy(halves, &over, sizeof halves);
    return (halves[0] | halves[1]) != 0;
}

// One pixel, where some ghost may differ: the rule of composeGhosts.
uint32_t composePixel(uint32_t shown, const std::vector<Ghost>& ghosts, int x, int y, bool differencesOnly)
{
    uint32_t sum = 0, strongest = 0, strongestMask = 0;
    uint32_t acc[3] = {0, 0, 0};
    for (const Ghost& g : ghosts) {
        uint32_t pixel;
        std::memcpy(&pixel, g.pixels + static_cast<ptrdiff_t>(y) * g.stride + static_cast<ptrdiff_t>(x) * 4, 4);
        const uint32_t mask = static_cast<uint32_t>(motionMask(pixel, shown));
        if (mask == 0) continue;
        strongestMask = std::max(strongestMask, mask);
        const uint32_t weight = static_cast<uint32_t>(g.strength) * mask >> 8;
        if (weight == 0) continue;
        const uint32_t colour = g.tinted ? tinted(pixel, g.tint) : pixel;
        for (int c = 0; c < 3; ++c) acc[c] += weight * ((colour >> (8 * c)) & 0xff);
        sum += weight;
        strongest = std::max(strongest, weight);
    }
    uint32_t out = shown;
    if (sum > 0) {
        out = 0xff000000u;
        for (int c = 0; c < 3; ++c) {
            const uint32_t ghost = (acc[c] + sum / 2) / sum;
            const uint32_t own = (shown >> (8 * c)) & 0xff;
            out |= ((own * (256 - strongest) + ghost * strongest + 128) >> 8) << (8 * c);
        }
    }
    if (differencesOnly) {
        uint32_t dark = 0xff000000u;
        for (int c = 0; c < 3; ++c) dark |= ((((out >> (8 * c)) & 0xff) * strongestMask + 128) >> 8) << (8 * c);
        out = dark;
    }
    return out;
}

// Rows firstRow … endRow − 1 into `out`, rows `outStride` bytes apart.
void composeRows(const media::Picture& shown, const std::vector<Ghost>& ghosts, bool differencesOnly, uint8_t* out,
                 ptrdiff_t outStride, int firstRow, int endRow)
{
    const int width = shown.width;
    for (int y = firstRow; y < endRow; ++y) {
        const uint8_t* own = shown.pixels.data() + static_cast<ptrdiff_t>(y) * shown.stride;
        auto* row = reinterpret_cast<uint32_t*>(out + y * outStride);
        int x = 0;
        for (; x + 4 <= width; x += 4) {
            bool moves = false;
            for (const Ghost& g : ghosts) {
                if (anyMoves(own + x * 4, g.pixels + static_cast<ptrdiff_t>(y) * g.stride + x * 4)) {
                    moves = true;
                    break;
                }
            }
            if (!moves) {
                if (differencesOnly)
                    std::fill(row + x, row + x + 4, 0xff000000u);
                else
                    std::memcpy(row + x, own + x * 4, 16);
                continue;
            }
            for (int i = x; i < x + 4; ++i) {
                uint32_t pixel;
                std::memcpy(&pixel, own + i * 4, 4);
                row[i] = composePixel(pixel, ghosts, i, y, differencesOnly);
            }
        }
        for (; x < width; ++x) {
            uint32_t pixel;
            std::memcpy(&pixel, own + x * 4, 4);
            row[x] = composePixel(pixel, ghosts, x, y, differencesOnly);
        }
    }
}

} // namespace

GhostSettings GhostSettings::clamped() const
{
    GhostSettings s = *this;
    s.before = std::clamp(s.before, 0, kMostASide);
    s.after = std::clamp(s.after, 0, kMostASide);
    s.every = std::clamp(s.every, 1, kMostEvery);
    s.opacity = std::clamp(s.opacity, 0, 100);
    return s;
}

media::NeighbourWish GhostSettings::wish() const
{
    if (!on) return {};
    const GhostSettings s = clamped();
    return {s.before, s.after, s.every, s.whilePlaying};
}

int ghostStrength(int opacityPercent, int distance, int count)
{
    if (distance < 1 || distance > count) return 0;
    const int percent = std::clamp(opacityPercent, 0, 100);
    // 256 × percent / 100 × (count − distance + 1) / count, rounded.
    const int64_t numerator = int64_t{256} * percent * (count - distance + 1);
    const int64_t denominator = int64_t{100} * count;
    return static_cast<int>((numerator + denominator / 2) / denominator);
}

QImage composeGhosts(const media::Picture& shown, const media::NeighbourPictures& neighbours,
                     const GhostSettings& asked, QImage reuse)
{
    const GhostSettings settings = asked.clamped();
    QImage out = std::move(reuse);
    if (out.size() != QSize(shown.width, shown.height) || out.format() != QImage::Format_RGB32)
        out = QImage(shown.width, shown.height, QImage::Format_RGB32);
    if (out.isNull()) return out;

    std::vector<Ghost> ghosts;
    const int64_t every = std::max(1, settings.every);
    for (const media::PicturePtr& p : neighbours.pictures) {
        if (!p || p->width != shown.width || p->height != shown.height || p->frame == shown.frame) continue;
        const int64_t offset = p->frame - shown.frame;
        if (offset % every != 0) continue;
        const bool past = offset < 0;
        const int distance = static_cast<int>((past ? -offset : offset) / every);
        const int strength = ghostStrength(settings.opacity, distance, past ? settings.before : settings.after);
        if (strength <= 0 && !settings.differencesOnly) continue;
        ghosts.push_back({p->pixels.data(), p->stride, strength, settings.tint, past ? kPastTint : kFutureTint});
    }

    const int64_t pixels = int64_t{shown.width} * shown.height;
    const unsigned threads = std::clamp<unsigned>(static_cast<unsigned>(pixels / kPixelsPerThread), 1,
                                                  std::min(kMostThreads, std::max(1u, std::thread::hardware_concurrency())));
    const int rowsEach = (shown.height + static_cast<int>(threads) - 1) / static_cast<int>(threads);
    // Detached here, once: the helpers write into its rows, never through QImage.
    uint8_t* base = out.bits();
    const ptrdiff_t outStride = out.bytesPerLine();
    auto compose = [&](int first, int end) { composeRows(shown, ghosts, settings.differencesOnly, base, outStride, first, end); };
    std::vector<std::thread> helpers;
    for (unsigned t = 1; t < threads; ++t) {
        const int first = static_cast<int>(t) * rowsEach;
        const int end = std::min(shown.height, first + rowsEach);
        if (first >= end) continue;
        try {
            helpers.emplace_back(compose, first, end);
        } catch (const std::system_error&) {
            compose(first, end); // no thread to be had: this one does the rows
        }
    }
    compose(0, std::min(shown.height, rowsEach));
    for (std::thread& h : helpers) h.join();
    return out;
}

} // namespace velmora::view
