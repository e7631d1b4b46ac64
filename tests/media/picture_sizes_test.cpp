// Pictures of every size: swscale's vector code writes whole blocks of pixels, past a row's last
// pixel and past the last row, so a picture buffer laid out tightly is corrupted at sizes that do
// not divide evenly. Run under glibc's heap checking (see CMakeLists.txt); guard bytes after
// every row and after every buffer catch a write that stays inside the heap block.
#include "reader_support.h"

#include "media/media_error.h"
#include "media/picture_converter.h"

extern "C" {
#include <libavutil/pixdesc.h>
}

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sstream>

namespace velmora::media::test {
namespace {

constexpr int kGuardBytes = 64;

struct Size {
    int width, height;
};

// From the smallest pictures codecs write to odd, prime and the reported sizes.
const Size kSizes[] = {{2, 2}, {3, 3}, {5, 7}, {17, 13}, {33, 18}, {97, 61}, {127, 131}, {200, 200},
                       {298, 298}, {300, 300}, {330, 200}, {333, 187}, {641, 479}};

// What decoders hand out: 4:2:0, 4:2:2 and 4:4:4, full range (MJPEG) and ten bits (H.264 High 10).
const AVPixelFormat kFormats[] = {AV_PIX_FMT_YUV420P, AV_PIX_FMT_YUVJ420P, AV_PIX_FMT_YUV422P,
                                  AV_PIX_FMT_YUV444P, AV_PIX_FMT_YUV420P10LE};

// Pixel aspect and rotation, as the display matrix and the container state them.
struct Shape {
    const char* name;
    int sarNum, sarDen, quarterTurns;
};
const Shape kShapes[] = {{"square", 1, 1, 0}, {"wide 16:11", 16, 11, 0}, {"narrow 8:9 turned 90", 8, 9, 1},
                         {"turned 180", 1, 1, 2}, {"wide 4:3 turned 270", 4, 3, 3}};

// The size the picture is converted to: as displayed, doubled, and fitted into a window.
enum class Target { Natural, Double, Fitted };
constexpr Size kWindow = {333, 187};

DisplayGeometry geometryFor(Size coded, const Shape& shape, Target target)
{
    DisplayGeometry g;
    g.codedWidth = coded.width;
    g.codedHeight = coded.height;
    g.quarterTurns = shape.quarterTurns;
    double w = std::max(1.0, std::round(double(coded.width) * shape.sarNum / shape.sarDen));
    double h = coded.height;
    if (target == Target::Double) {
        w *= 2;
        h *= 2;
    } else if (target == Target::Fitted) {
        // The window holds the turned picture.
        const bool turned = shape.quarterTurns % 2 != 0;
        const double shownW = turned ? h : w, shownH = turned ? w : h;
        const double scale = std::min(kWindow.width / shownW, kWindow.height / shownH);
        w = std::max(1.0, std::round(w * scale));
        h = std::max(1.0, std::round(h * scale));
    }
    g.scaledWidth = static_cast<int>(w);
    g.scaledHeight = static_cast<int>(h);
    return g;
}

// A decoder-like frame (FFmpeg's own buffer) of one colour: Y 140, Cb 100, Cr 160 at 8 bits.
ff::FramePtr solidFrame(Size size, AVPixelFormat format)
{
    auto frame = ff::makeFrame();
    frame->format = format;
    frame->width = size.width;
    frame->height = size.height;
    frame->colorspace = AVCOL_SPC_BT470BG;
    frame->color_range = format == AV_PIX_FMT_YUVJ420P ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG;
    if (av_frame_get_buffer(frame.get(), 0) < 0) {
        throw std::bad_alloc();
    }
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(format);
    const bool wide = d->comp[0].depth > 8;
    const int values[3] = {140, 100, 160};
    for (int plane = 0; plane < 3; ++plane) {
        const int w = plane ? AV_CEIL_RSHIFT(size.width, d->log2_chroma_w) : size.width;
        const int h = plane ? AV_CEIL_RSHIFT(size.height, d->log2_chroma_h) : size.height;
        for (int y = 0; y < h; ++y) {
            uint8_t* row = frame->data[plane] + static_cast<ptrdiff_t>(y) * frame->linesize[plane];
            for (int x = 0; x < w; ++x) {
                if (wide) {
                    const uint16_t v = static_cast<uint16_t>(values[plane] << 2);
                    std::memcpy(row + 2 * x, &v, 2);
                } else {
                    row[x] = static_cast<uint8_t>(values[plane]);
                }
            }
        }
    }
    return frame;
}

// The colour of solidFrame() in 0xRRGGBB after BT.601 conversion.
void expectedColour(bool fullRange, int rgb[3])
{
    const double y = fullRange ? 140.0 : (140.0 - 16) * 255 / 219;
    const double k = fullRange ? 1.0 : 255.0 / 224;
    const double cb = (100.0 - 128) * k, cr = (160.0 - 128) * k;
    rgb[0] = static_cast<int>(std::lround(y + 1.402 * cr));
    rgb[1] = static_cast<int>(std::lround(y - 0.344136 * cb - 0.714136 * cr));
    rgb[2] = static_cast<int>(std::lround(y + 1.772 * cb));
}

// Every visible pixel has the frame's colour; the first one that does not is described.
std::string wrongPixel(const Picture& p, bool fullRange)
{
    int want[3];
    expectedColour(fullRange, want);
    for (int y = 0; y < p.height; ++y) {
        const uint8_t* row = p.pixels.data() + static_cast<size_t>(y) * p.stride;
        for (int x = 0; x < p.width; ++x) {
            uint32_t v;
            std::memcpy(&v, row + 4 * x, 4);
            const int got[3] = {int(v >> 16 & 0xff), int(v >> 8 & 0xff), int(v & 0xff)};
            for (int c = 0; c < 3; ++c) {
                if (std::abs(got[c] - want[c]) > 4) {
                    std::ostringstream s;
                    s << "pixel " << x << "," << y << " is " << got[0] << "," << got[1] << "," << got[2]
                      << " (red, green, blue), not near " << want[0] << "," << want[1] << "," << want[2];
                    return s.str();
                }
            }
        }
    }
    return {};
}

TEST(PictureSizes, EverySizeFormatShapeAndScaleConvertsInsideItsBuffer)
{
    ff::routeLog(); // swscale's notes about its filters are not for the test's log
    int conversions = 0;
    for (const Size size : kSizes) {
        for (const AVPixelFormat format : kFormats) {
            const auto frame = solidFrame(size, format);
            for (const Shape& shape : kShapes) {
                for (const Target target : {Target::Natural, Target::Double, Target::Fitted}) {
                    const DisplayGeometry g = geometryFor(size, shape, target);
                    const std::string what = std::string(av_get_pix_fmt_name(format)) + " " + std::to_string(size.width) + "x"
                                            + std::to_string(size.height) + " " + shape.name + " to "
                                            + std::to_string(g.width()) + "x" + std::to_string(g.height());
                    PictureConverter converter(g, kGuardBytes);
                    // Twice: the second picture reuses the first one's pooled buffer.
                    for (int64_t round = 0; round < 2; ++round) {
                        const PicturePtr p = converter.convert(frame.get(), round);
                        ++conversions;
                        ASSERT_TRUE(p) << what;
                        ASSERT_EQ(converter.damagedGuards(), 0u) << what << ": a write past a row or the buffer";
                        ASSERT_EQ(p->width, g.width()) << what;
                        ASSERT_EQ(p->height, g.height()) << what;
                        const PictureLayout layout = PictureLayout::of(p->width, p->height, kGuardBytes);
                        ASSERT_EQ(p->stride, layout.stride) << what;
                        ASSERT_EQ(p->stride % PictureLayout::kRowAlignment, 0) << what;
                        ASSERT_EQ(reinterpret_cast<uintptr_t>(p->pixels.data()) % PictureLayout::kRowAlignment, 0u) << what;
                        ASSERT_TRUE(layout.guardsIntact(p->pixels.data(), p->height)) << what;
                        const std::string wrong = wrongPixel(*p, format == AV_PIX_FMT_YUVJ420P);
                        ASSERT_TRUE(wrong.empty()) << what << ": " << wrong;
                    }
                }
            }
        }
    }
    EXPECT_EQ(conversions, 2 * std::size(kSizes) * std::size(kFormats) * std::size(kShapes) * 3);
}

// Real clips of the reported sizes, through the whole reader (decoder buffers, conversion, cache,
// decode-ahead), with the engine's own layout: no guards, glibc's checks only.
struct ClipCase {
    testclips::ClipSpec recipe;
    int displayWidth, displayHeight;
};

std::vector<ClipCase> clipCases()
{
    std::vector<ClipCase> all;
    auto add = [&](const std::string& format, int w, int h, int chroma, int dw, int dh, auto&& tweak) {
        testclips::ClipSpec s;
        s.format = format;
        s.width = w;
        s.height = h;
        s.chroma = chroma;
        s.frames = 6;
        s.keyInterval = 3;
        tweak(s);
        all.push_back({s, dw, dh});
    };
    auto plain = [](testclips::ClipSpec&) {};
    for (const char* format : {"mp4-h264", "avi-mpeg4", "avi-mjpeg", "webm-vp8"}) {
        // x264 and libvpx take only even sizes at 4:2:0.
        const bool even = format == std::string("mp4-h264") || format == std::string("webm-vp8");
        for (const Size s : {Size{300, 300}, Size{298, 298}, Size{330, 200}, Size{200, 200},
                             even ? Size{18, 14} : Size{17, 13}}) {
            add(format, s.width, s.height, 420, s.width, s.height, plain);
        }
    }
    // 4:2:2 halves the width only: x264 wants it even there.
    add("mp4-h264", 302, 167, 422, 302, 167, plain);
    add("mp4-h264", 301, 167, 444, 301, 167, plain);
    add("avi-mjpeg", 301, 167, 422, 301, 167, plain);
    add("avi-mjpeg", 301, 167, 444, 301, 167, plain);
    add("mp4-h264", 298, 170, 420, 426, 170, [](testclips::ClipSpec& s) { s.sarNum = 10; s.sarDen = 7; });
    add("mp4-h264", 330, 200, 420, 200, 330, [](testclips::ClipSpec& s) { s.rotation = 90; });
    add("mov-mpeg4", 298, 200, 420, 200, 298, [](testclips::ClipSpec& s) { s.rotation = 270; });
    // Cropping windows: the planes start off their alignment, by odd amounts in 4:4:4 and 4:2:2.
    const auto crop = [](int left, int top, int right, int bottom) {
        return [=](testclips::ClipSpec& s) {
            s.cropLeft = left;
            s.cropTop = top;
            s.cropRight = right;
            s.cropBottom = bottom;
        };
    };
    // The smallest pictures: the digits drawn on them reach past their edges.
    add("avi-mjpeg", 2, 2, 420, 2, 2, plain);
    add("avi-mjpeg", 3, 3, 444, 3, 3, plain);
    add("mp4-h264", 298, 298, 420, 298, 298, crop(10, 6, 4, 2));
    add("mp4-h264", 301, 167, 444, 301, 167, crop(5, 3, 1, 1));
    add("mp4-h264", 330, 200, 422, 330, 200, crop(6, 1, 2, 3));
    std::vector<ClipCase> out;
    const auto formats = testclips::supportedFormats();
    for (const auto& c : all) {
        if (std::find(formats.begin(), formats.end(), c.recipe.format) != formats.end()) {
            out.push_back(c);
        }
    }
    return out;
}

TEST(PictureSizes, ClipsOfAwkwardSizesPlayThroughTheReader)
{
    for (const ClipCase& c : clipCases()) {
        const std::string what = c.recipe.key();
        auto reader = ClipReader::open(testclips::fixtureClip(c.recipe));
        ASSERT_EQ(reader->info().frameCount, c.recipe.frames) << what;
        ASSERT_EQ(reader->info().width, c.displayWidth) << what;
        ASSERT_EQ(reader->info().height, c.displayHeight) << what;
        // Forward, which runs the decode-ahead, then backward from the end.
        std::vector<int64_t> order;
        for (int64_t n = 0; n < c.recipe.frames; ++n) {
            order.push_back(n);
        }
        for (int64_t n = c.recipe.frames - 1; n >= 0; --n) {
            order.push_back(n);
        }
        for (const int64_t n : order) {
            const PicturePtr p = reader->picture(n);
            ASSERT_TRUE(p) << what << " frame " << n;
            ASSERT_EQ(p->frame, n) << what;
            ASSERT_EQ(p->stride, PictureLayout::of(p->width, p->height).stride) << what;
            // The pattern needs about 150 pixels across to be read.
            if (std::min(p->width, p->height) >= 160) {
                ASSERT_EQ(numberOn(p), n) << what;
            }
        }
    }
}

// The largest pictures of real footage (UHD, DCI 4K, 8K): they open, step both ways and show
// the right frame within the memory set aside for frames, or, where that cannot hold a single
// picture, are refused with the file's name and the reason.
TEST(PictureSizes, LargestSizesPlayWithinTheBudgetOrAreRefusedByName)
{
    for (const Size size : {Size{3840, 2160}, Size{4096, 2160}, Size{7680, 4320}}) {
        testclips::ClipSpec recipe;
        recipe.format = "avi-mjpeg";
        recipe.width = size.width;
        recipe.height = size.height;
        recipe.frames = 3;
        const std::string path = testclips::fixtureClip(recipe);
        const std::string what = recipe.key();
        const size_t pictureBytes = PictureLayout::of(size.width, size.height).bytes;

        ClipReader::Options tight;
        tight.cacheBudgetBytes = pictureBytes / 2;
        try {
            ClipReader::open(path, tight);
            ADD_FAILURE() << what << " opened with room for half a picture";
        } catch (const MediaError& e) {
            const std::string text = e.what();
            EXPECT_NE(text.find(recipe.key()), std::string::npos) << text;
            EXPECT_NE(text.find("too large"), std::string::npos) << text;
        }

        auto reader = ClipReader::open(path);
        ASSERT_EQ(reader->info().width, size.width) << what;
        ASSERT_EQ(reader->info().height, size.height) << what;
        for (const int64_t n : {0, 1, 2, 1, 0, 2}) {
            const PicturePtr p = reader->picture(n);
            ASSERT_TRUE(p) << what << " frame " << n;
            EXPECT_EQ(numberOn(p), n) << what;
        }
        const auto stats = reader->cacheStats();
        EXPECT_LE(stats.usedBytes, stats.budgetBytes) << what;
    }
}

} // namespace
} // namespace velmora::media::test
