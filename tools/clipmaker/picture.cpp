// What each frame shows: the pattern band, the number in digits, and some scenery.
#include "internal.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <numbers>
#include <string>

namespace velmora::testclips {
namespace detail {

// Paints the frames of the test clips and computes the sound that goes with them. renderFrame()
// makes a fresh canvas for each call, lets one of three scenes paint it from back to front, lays
// the pattern band and the interlace bar over it where the recipe calls for them, and copies the
// rows to the caller. The scenes are built from rectangles, discs and lines that are clipped to
// the canvas, so scenery may run over the edges. A frame follows from the recipe and its index,
// with no state kept here between calls, so frames can be rendered in any order.
void Canvas::fillRect(int x, int y, int w, int h, uint32_t colour)
{
    // The rectangle is cut to the canvas: x = -5 with w = 20 paints columns 0 to 14. A negative w
    // or h puts the end before the start and paints nothing.
    const int x0 = std::max(0, x), y0 = std::max(0, y);
    const int x1 = std::min(width, x + w), y1 = std::min(height, y + h);
    // The row loop copes with an empty height by itself, but std::fill must not get an end that
    // lies before its start.
    if (x1 <= x0) return; // wholly beside the canvas (digits wider than a tiny picture)
    for (int row = y0; row < y1; ++row)
        std::fill(px.begin() + std::ptrdiff_t(row) * width + x0, px.begin() + std::ptrdiff_t(row) * width + x1, colour);
}

void Canvas::fillCircle(double cx, double cy, double r, uint32_t colour, double opacity)
{
    // Opacity becomes a weight in 256ths, so 0.5 gives 128 and 1.0 gives 256, which skips the
    // blending below.
    const int weight = std::clamp(int(std::lround(opacity * 256)), 0, 256);
    auto mix = [weight](uint32_t under, uint32_t over) {
        uint32_t out = 0xff000000u;
        for (int shift : {0, 8, 16}) {
            const uint32_t a = (under >> shift) & 0xff, b = (over >> shift) & 0xff;
            // The two weights add up to 256, so a channel stays within 255 and cannot spill into
            // its neighbour: 0 under 255 at weight 128 gives 32640 >> 8 = 127.
            out |= ((a * uint32_t(256 - weight) + b * uint32_t(weight)) >> 8) << shift;
        }
        return out;
    };
    const int y0 = std::max(0, int(std::floor(cy - r))), y1 = std::min(height - 1, int(std::ceil(cy + r)));
    for (int y = y0; y <= y1; ++y) {
        const double dy = y + 0.5 - cy;
        // Rows are tested at their centre; one outside the disc is skipped before the square root
        // would get a negative number.
        if (dy * dy > r * r)
            continue;
        const double dx = std::sqrt(r * r - dy * dy);
        const int x0 = std::max(0, int(std::lround(cx - dx))), x1 = std::min(width, int(std::lround(cx + dx)));
        for (int x = x0; x < x1; ++x) {
            uint32_t& p = px[size_t(y) * size_t(width) + size_t(x)];
            p = weight == 256 ? colour : mix(p, colour);
        }
    }
}

void Canvas::line(double x0, double y0, double x1, double y1, double thickness, uint32_t colour)
{
    const double length = std::hypot(x1 - x0, y1 - y0);
    // Discs are set half a pixel apart, so a line of length 10 takes 20 steps and 21 discs. At
    // least one step keeps the division below valid for a line of no length.
    const int steps = std::max(1, int(length * 2));
    for (int i = 0; i <= steps; ++i) {
        const double t = double(i) / steps;
        fillCircle(x0 + (x1 - x0) * t, y0 + (y1 - y0) * t, thickness / 2, colour);
    }
}

namespace {

// 5 × 7 digit glyphs, one row per entry, the top bit of 5 on the left.
constexpr uint8_t kGlyphs[10][7] = {
    {0x0e, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0e}, {0x04, 0x0c, 0x04, 0x04, 0x04, 0x04, 0x0e},
    {0x0e, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1f}, {0x1f, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0e},
    {0x02, 0x06, 0x0a, 0x12, 0x1f, 0x02, 0x02}, {0x1f, 0x10, 0x1e, 0x01, 0x01, 0x11, 0x0e},
    {0x06, 0x08, 0x10, 0x1e, 0x11, 0x11, 0x0e}, {0x1f, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08},
    {0x0e, 0x11, 0x11, 0x0e, 0x11, 0x11, 0x0e}, {0x0e, 0x11, 0x11, 0x0f, 0x01, 0x02, 0x0c},
};

uint32_t rgb(double r, double g, double b)
{
    // Channels run from 0 to 1 and are clamped after scaling: 0.75 gives 191, and 1.2 would give
    // 255.
    auto c = [](double v) { return uint32_t(std::clamp(int(std::lround(v * 255)), 0, 255)); };
    return 0xff000000u | c(r) << 16 | c(g) << 8 | c(b);
}

uint32_t hue(double h, double saturation, double value)
{
    // The hue wraps at 1, so 1.0 is the same red as 0.0. It must not be negative, since the sector
    // number would then fall through to the default case. A hue of 0.5 becomes 3.0, sector 3 with
    // f = 0, where green and blue are equal.
    h = std::fmod(h, 1.0) * 6;
    const double f = h - std::floor(h);
    const double p = value * (1 - saturation), q = value * (1 - saturation * f), t = value * (1 - saturation * (1 - f));
    switch (int(h) % 6) {
    case 0: return rgb(value, t, p);
    case 1: return rgb(q, value, p);
    case 2: return rgb(p, value, t);
    case 3: return rgb(p, q, value);
    case 4: return rgb(t, p, value);
    default: return rgb(value, p, q);
    }
}

// Plain test clips: a slowly changing dark colour, a marker sweeping along the bottom, and the
// number in the middle.
void drawPlainFrame(Canvas& canvas, int64_t index, int frames)
{
    // The hue comes round again every 97 frames.
    canvas.fillRect(0, 0, canvas.width, canvas.height, hue(double(index) / 97.0, 0.6, 0.35));
    const int band = patternBottom(canvas.height) + std::max(1, canvas.height / 60);
    const int markerSize = std::max(4, canvas.height / 16);
    const int travel = canvas.width - markerSize;
    // The marker starts at the left edge and touches the right one in the last frame. With a width
    // of 320 and a height of 180 it is 11 wide and travels 309, so frame 5 of 26 puts it at 309 *
    // 5 / 25 = 61. A single frame has no travel to divide.
    const int x = frames > 1 ? int(travel * index / (frames - 1)) : 0;
    canvas.fillRect(x, canvas.height - markerSize - markerSize / 2, markerSize, markerSize, 0xffffcc00u);
    const int margin = canvas.height / 20;
    // The number gets the room between the band and the marker, which takes one and a half marker
    // sizes at the bottom.
    drawDigits(canvas, index, margin, band + margin, canvas.width - 2 * margin,
               canvas.height - band - 2 * margin - 2 * markerSize);
}

// The moving bar of an interlaced clip: each row shows it where its field was filmed, the odd
// rows (the bottom field) half a frame after the even ones.
void drawFieldBar(Canvas& canvas, int64_t index)
{
    const int barWidth = std::max(2, canvas.width / 16);
    const int top = patternBottom(canvas.height) + std::max(1, canvas.height / 60);
    const int bottom = canvas.height - canvas.height / 8;
    // Two bar widths a frame, so that the fields lie a bar's width apart.
    const int travel = std::max(1, canvas.width - barWidth);
    for (int y = top; y < bottom; ++y) {
        const double t = double(index) + (y % 2 ? 0.5 : 0.0);
        // At a width of 320 the bar is 20 wide: in frame 3 the even rows show it at 120 and the
        // odd rows at 3.5 * 40 = 140. The remainder brings it back to the left before it would
        // leave the picture.
        const int x = int(std::lround(t * 2 * barWidth)) % travel;
        canvas.fillRect(x, y, barWidth, 1, 0xffffffffu);
    }
}

// Zero at every multiple of 0.9 s and 1 halfway between. toneSample() uses the same 0.9 s for its
// chirps, so the two numbers must change together.
double bounceHeight(double seconds) { return std::abs(std::sin(std::numbers::pi * seconds / 0.9)); }

// The demo: a ball bouncing across a sunset with a fading trail, a figure walking along the ground.
void drawDemoFrame(Canvas& canvas, double seconds, int64_t index)
{
    const int w = canvas.width, h = canvas.height;
    const int ground = h * 82 / 100;
    for (int y = 0; y < ground; ++y) {
        const double t = double(y) / ground;
        canvas.fillRect(0, y, w, 1, rgb(0.10 + 0.85 * t, 0.12 + 0.45 * t, 0.35 + 0.15 * t));
    }
    for (int y = ground; y < h; ++y) {
        const double t = double(y - ground) / (h - ground);
        canvas.fillRect(0, y, w, 1, rgb(0.18 - 0.1 * t, 0.38 - 0.15 * t, 0.12));
    }
    canvas.fillCircle(w * 0.82, ground - h * 0.02, h * 0.12, rgb(1.0, 0.75, 0.3));

    const double top = h * 0.08;
    const double radius = h * 0.05;
    auto ballAt = [&](double s) {
        // Back and forth across the width, bouncing on the ground.
        const double sweep = std::fmod(s / 7.0, 2.0);
        // Folds the 14 s cycle into a way there and a way back: 3.5 s and 10.5 s both give 0.5,
        // the middle of the picture.
        const double across = sweep < 1 ? sweep : 2 - sweep;
        const double x = radius + across * (w - 2 * radius);
        // The ball's centre moves between one radius above the ground and one radius below `top`.
        const double y = ground - radius - bounceHeight(s) * (ground - radius - top - radius);
        return std::pair{x, y};
    };
    // The oldest trail disc is painted first, so that newer, larger and stronger ones lie over it.
    // For k = 12 the opacity is about 0.05, for k = 1 about 0.55.
    for (int k = 12; k >= 1; --k) {
        // In the first half second this time can be negative; the disc then lies a little further
        // left and is clipped at the edge.
        const auto [x, y] = ballAt(seconds - k * 0.04);
        const double fade = 1.0 - k / 13.0;
        canvas.fillCircle(x, y, radius * (0.4 + 0.5 * fade), rgb(1.0, 0.35, 0.25), 0.6 * fade);
    }
    const auto [bx, by] = ballAt(seconds);
    canvas.fillCircle(bx, by, radius, rgb(1.0, 0.25, 0.2));
    canvas.fillCircle(bx - radius * 0.35, by - radius * 0.35, radius * 0.3, rgb(1.0, 0.8, 0.75));

    // The walker: hips move across, legs and arms swing in opposite phase.
    const double scale = h * 0.22;
    // The walker starts at the left edge, walks on to 1.1 widths and reappears at -0.1 widths, so
    // the jump happens outside the picture. One round takes 10.8 s.
    const double hipX = std::fmod(w * 0.1 + seconds * w / 9.0, w * 1.2) - w * 0.1;
    const double phase = seconds * 2 * std::numbers::pi * 1.1;
    const double hipY = ground - scale * 0.5 - std::abs(std::sin(phase)) * scale * 0.03;
    const double neckY = hipY - scale * 0.45;
    const uint32_t ink = rgb(0.05, 0.05, 0.08);
    const double thick = std::max(2.0, h * 0.012);
    for (int side : {-1, 1}) {
        const double swing = side * std::sin(phase) * 0.45;
        // Limb angles are measured from straight down, hence sine for x and cosine for y.
        const double kneeX = hipX + std::sin(swing) * scale * 0.26, kneeY = hipY + std::cos(swing) * scale * 0.26;
        // The shin lags behind the thigh by 0 to 0.35 radians, most while the leg swings forward:
        // at phase 0 that is side 1, and side -1 is straight.
        const double bend = swing - 0.35 * (1 + side * std::cos(phase)) * 0.5;
        canvas.line(hipX, hipY, kneeX, kneeY, thick, ink);
        canvas.line(kneeX, kneeY, kneeX + std::sin(bend) * scale * 0.26, kneeY + std::cos(bend) * scale * 0.26, thick, ink);
        const double arm = -swing * 0.8;
        canvas.line(hipX, neckY + scale * 0.05, hipX + std::sin(arm) * scale * 0.35, neckY + scale * 0.05 + std::cos(arm) * scale * 0.35, thick, ink);
    }
    canvas.line(hipX, hipY, hipX, neckY, thick, ink);
    canvas.fillCircle(hipX, neckY - scale * 0.11, scale * 0.11, ink);

    const int digitsHeight = h / 8;
    drawDigits(canvas, index, w / 40, h - digitsHeight - h / 40, w / 3, digitsHeight);
}

// The square crossing a still background.
void drawSquareFrame(Canvas& canvas, const ClipSpec& recipe, int64_t index)
{
    for (int y = 0; y < canvas.height; ++y)
        for (int x = 0; x < canvas.width; ++x)
            canvas.px[size_t(y) * size_t(canvas.width) + size_t(x)] = squareBackground(recipe, x, y);
    // Until the square enters, the frame is the bare background. It then appears at the place
    // squareAt() gives for this index, not at the start of its path.
    if (index < recipe.squareEnters)
        return;
    const SquarePlace s = squareAt(recipe, index);
    canvas.fillRect(s.x, s.y, s.side, s.side, 0xfff0f0f0u);
}

} // namespace

void drawDigits(Canvas& canvas, int64_t number, int x, int y, int w, int h)
{
    const std::string text = std::to_string(number);
    const int n = int(text.size());
    // Glyph cells in units of one dot, with a one-dot dark outline round the whole text.
    const double dot = std::max(1.0, std::min(double(w) / (6 * n + 1), double(h) / 9));
    const double textW = dot * (6 * n + 1), textH = dot * 9;
    const double left = x + (w - textW) / 2, top = y + (h - textH) / 2;
    auto cell = [&](double cx, double cy, double size, uint32_t colour) {
        const int x0 = int(std::lround(cx)), y0 = int(std::lround(cy));
        // Both edges are rounded and the size is their difference, so neighbouring cells meet
        // without gaps when a dot is not a whole number of pixels.
        canvas.fillRect(x0, y0, int(std::lround(cx + size)) - x0, int(std::lround(cy + size)) - y0, colour);
    };
    // All outlines are painted before the first white dot; in a single pass a later outline would
    // cover dots already drawn.
    for (int pass = 0; pass < 2; ++pass) {
        for (int i = 0; i < n; ++i) {
            // There are glyphs for the ten digits but none for a minus sign, so the number must
            // not be negative.
            const uint8_t* glyph = kGlyphs[text[size_t(i)] - '0'];
            for (int row = 0; row < 7; ++row)
                for (int col = 0; col < 5; ++col) {
                    if (!(glyph[row] & (0x10 >> col)))
                        continue;
                    const double cx = left + dot * (1 + 6 * i + col), cy = top + dot * (1 + row);
                    if (pass == 0)
                        cell(cx - dot * 0.5, cy - dot * 0.5, dot * 2, 0xff000000u);
                    else
                        cell(cx, cy, dot, 0xffffffffu);
                }
        }
    }
}

// The result stays within -0.5 to 0.5, which lets the writer scale it to integer samples without
// overflow.
double toneSample(const ClipSpec& recipe, int64_t index, int sampleRate)
{
    const double t = double(index) / sampleRate;
    if (!recipe.demo)
        return 0.3 * std::sin(2 * std::numbers::pi * 440.0 * t);
    // A short chirp each time the ball lands.
    const double sinceLanding = std::fmod(t, 0.9);
    if (sinceLanding > 0.12)
        return 0.0;
    // By the cut-off at 0.12 s the envelope has fallen to about 0.03, so the chirp ends without an
    // audible step.
    const double envelope = std::exp(-sinceLanding * 30);
    return 0.5 * envelope * std::sin(2 * std::numbers::pi * (660.0 - 1200.0 * sinceLanding) * t);
}

} // namespace detail

// The stride counts bytes, although `pixels` points to 32-bit values, and must be at least four
// times the width.
void renderFrame(const ClipSpec& recipe, int64_t index, uint32_t* pixels, int stride)
{
    detail::Canvas canvas(recipe.width, recipe.height);
    // The demo is what a new user sees first: it carries no band for machines to read, unless a
    // benchmark asks for one.
    if (recipe.demo) {
        detail::drawDemoFrame(canvas, frameStartSeconds(recipe, index), index);
        if (recipe.demoBand)
            detail::drawPattern(canvas, index);
    } else if (recipe.movingSquare) {
        detail::drawSquareFrame(canvas, recipe, index);
        if (!recipe.unmarked)
            detail::drawPattern(canvas, index);
    } else {
        detail::drawPlainFrame(canvas, index, recipe.frames);
        detail::drawPattern(canvas, index);
    }
    // The bar starts below the pattern band, so drawing it last leaves the band readable.
    if (recipe.interlaced)
        detail::drawFieldBar(canvas, index);
    // Rows are copied one by one because the target's stride may be wider than the picture; bytes
    // beyond the width are left alone, and the writer keeps its cropping margins there.
    for (int y = 0; y < recipe.height; ++y)
        std::memcpy(reinterpret_cast<uint8_t*>(pixels) + size_t(y) * size_t(stride),
                    canvas.px.data() + size_t(y) * size_t(recipe.width), size_t(recipe.width) * 4);
}

SquarePlace squareAt(const ClipSpec& recipe, int64_t index)
{
    SquarePlace s;
    s.side = std::max(2, recipe.height / 6);
    const int margin = recipe.width / 40;
    const int travel = std::max(0, recipe.width - s.side - 2 * margin);
    // Zero or less means that the square moves through the whole clip; a longer move than the clip
    // is cut to it.
    const int64_t moves = recipe.squareMoves > 0 ? std::min(recipe.squareMoves, recipe.frames) : recipe.frames;
    // After its last move the square rests at the end of its path.
    const int64_t step = std::clamp<int64_t>(index, 0, std::max<int64_t>(moves - 1, 0));
    // For 640 x 360 the side is 60, the margin 16 and the travel 548. With 11 moves, index 5 gives
    // 16 + 274 = 290 and index 10 gives 564, which leaves 16 pixels at the right.
    s.x = margin + (moves > 1 ? int(travel * step / (moves - 1)) : 0);
    s.y = recipe.height * 3 / 5 - s.side / 2;
    return s;
}

uint32_t squareBackground(const ClipSpec& recipe, int x, int y)
{
    // Broad stripes of muted colours, darker towards the bottom: each pixel keeps its colour in
    // every frame, and none comes near the square's light grey.
    const int stripe = std::max(1, recipe.width / 8);
    const double shade = 0.55 - 0.25 * y / std::max(1, recipe.height);
    // The integer division gives a whole stripe one hue: at a width of 640, x = 170 lies in stripe
    // 2 and gets 0.25. A width that is not a multiple of 8 can leave a ninth stripe, which wraps
    // to the first one's hue.
    return detail::hue(double(x / stripe) / 8.0, 0.5, shade);
}

} // namespace velmora::testclips
