// Picture buffers recycle: a released picture's pixels feed the next conversion, whichever of a
// clip's converters made it, and the pool never holds more than it was given room for.
#include "media/picture_converter.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
}

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace velmora::media::test {
namespace {

ff::FramePtr blackFrame(int width, int height)
{
    ff::FramePtr frame(av_frame_alloc());
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = width;
    frame->height = height;
    EXPECT_EQ(av_frame_get_buffer(frame.get(), 0), 0);
    ptrdiff_t linesizes[4];
    for (int i = 0; i < 4; ++i) {
        linesizes[i] = frame->linesize[i];
    }
    av_image_fill_black(frame->data, linesizes, AV_PIX_FMT_YUV420P, AVCOL_RANGE_MPEG, width, height);
    return frame;
}

DisplayGeometry plain(int width, int height)
{
    DisplayGeometry g;
    g.codedWidth = g.scaledWidth = width;
    g.codedHeight = g.scaledHeight = height;
    return g;
}

TEST(PictureBufferPool, KeepsWhatFitsAndHandsBackOnlyExactSizes)
{
    struct Case {
        const char* name;
        size_t capacity;
        std::vector<size_t> givenBack;
        size_t held;  // afterwards
        size_t taken; // a buffer of this size is then asked for
        bool reused;  // and it is one of those given back
    };
    const Case cases[] = {
        {"no room", 0, {4096}, 0, 4096, false},
        {"room for one of two", 6000, {4096, 4096}, 4096, 4096, true},
        {"room for both", 8192, {4096, 4096}, 8192, 4096, true},
        {"another size is not handed out", 8192, {4096}, 4096, 4160, false},
        {"mixed sizes up to the room", 10000, {4096, 8192, 1024}, 5120, 1024, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PictureBufferPool pool(c.capacity);
        std::vector<const uint8_t*> given;
        for (size_t bytes : c.givenBack) {
            PixelBuffer b(bytes);
            given.push_back(b.data());
            pool.giveBack(std::move(b));
        }
        EXPECT_EQ(pool.heldBytes(), c.held);
        PixelBuffer taken = pool.take(c.taken);
        EXPECT_EQ(taken.size(), c.taken);
        // A buffer the pool dropped is freed, and the heap may hand out its address again: what
        // tells reuse is the pool's holding.
        EXPECT_EQ(pool.heldBytes(), c.held - (c.reused ? c.taken : 0));
        if (c.reused) {
            EXPECT_NE(std::find(given.begin(), given.end(), taken.data()), given.end());
        }
    }
}

TEST(PictureBufferPool, ConvertersOfOneClipShareReleasedPictures)
{
    const DisplayGeometry g = plain(96, 64);
    auto pool = std::make_shared<PictureBufferPool>(PictureLayout::of(96, 64).bytes * 2);
    PictureConverter helper(g, 0, pool);
    PictureConverter reader(g, 0, pool);
    auto frame = blackFrame(96, 64);

    PicturePtr first = helper.convert(frame.get(), 0);
    ASSERT_TRUE(first);
    const uint8_t* pixels = first->pixels.data();
    first.reset(); // released: its pixels go to the pool
    EXPECT_EQ(pool->heldBytes(), PictureLayout::of(96, 64).bytes);

    PicturePtr second = reader.convert(frame.get(), 1);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->pixels.data(), pixels);
    EXPECT_EQ(pool->heldBytes(), 0u);
    EXPECT_EQ(second->pixels.data()[0 + 1], 0); // black, converted into the recycled memory
}

} // namespace
} // namespace velmora::media::test
