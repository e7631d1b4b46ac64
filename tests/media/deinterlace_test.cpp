// Deinterlacing: an interlaced clip combs where something moves unless deinterlaced; deinterlaced
// (automatically from the stream's field order, or always), every frame keeps its number and the
// count stays, whichever way the frames are reached; a progressive clip is left exactly as
// decoded in the automatic mode.
#include "reader_support.h"

#include "combing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace velmora::media::test {
namespace {

using testclips::ClipSpec;

double combing(const Picture& picture)
{
    return testsupport::combing(picture.pixels.data(), picture.width, picture.height, picture.stride);
}

ClipSpec interlacedClip(const std::string& format, int width, int height)
{
    ClipSpec spec;
    spec.format = format;
    spec.width = width;
    spec.height = height;
    spec.frames = 30;
    spec.keyInterval = 10;
    spec.bFrames = 2;
    spec.interlaced = true;
    return spec;
}

struct Reading {
    int64_t count = 0;
    bool interlaced = false;
    std::vector<int64_t> numbers; // what each frame's pixels say, in the order asked
    double worstCombing = 0;      // of all frames asked
    double leastCombing = 1e9;
};

// The frames in an order that takes every path: forwards, a jump back, steps back, the end.
const std::vector<int64_t> kOrder = {0, 1, 2, 3, 12, 11, 10, 9, 25, 29, 28, 5, 19, 20, 21};

Reading readAll(const std::string& path, Deinterlace mode)
{
    ClipReader::Options options;
    options.deinterlace = mode;
    const auto reader = ClipReader::open(path, options);
    Reading r;
    r.count = reader->info().frameCount;
    r.interlaced = reader->info().interlaced;
    for (const int64_t n : kOrder) {
        const PicturePtr picture = reader->picture(n);
        r.numbers.push_back(numberOn(picture));
        if (!picture) continue;
        const double c = combing(*picture);
        r.worstCombing = std::max(r.worstCombing, c);
        r.leastCombing = std::min(r.leastCombing, c);
    }
    return r;
}

TEST(Deinterlace, RemovesCombingAndKeepsEveryFrameAndItsNumber)
{
    const std::vector<ClipSpec> clips =
        availableClips({interlacedClip("mkv-h264", 640, 480), interlacedClip("mpg-mpeg2", 720, 576)});
    ASSERT_FALSE(clips.empty());
    for (const ClipSpec& spec : clips) {
        SCOPED_TRACE(spec.key());
        const std::string path = testclips::fixtureClip(spec);
        const Reading off = readAll(path, Deinterlace::Off);
        const Reading automatic = readAll(path, Deinterlace::Automatic);
        const Reading on = readAll(path, Deinterlace::On);
        EXPECT_TRUE(off.interlaced) << "the stream's field order says so";
        for (const Reading* r : {&off, &automatic, &on}) {
            EXPECT_EQ(r->count, 30);
            EXPECT_EQ(r->numbers, kOrder);
        }
        // Undeinterlaced, every frame combs; deinterlaced, none does, by a wide margin.
        EXPECT_GT(off.leastCombing, 4 * automatic.worstCombing)
            << off.leastCombing << " combed against " << automatic.worstCombing;
        EXPECT_GT(off.leastCombing, 4 * on.worstCombing) << off.leastCombing << " combed against " << on.worstCombing;
    }
}

TEST(Deinterlace, AutomaticLeavesAProgressiveClipExactlyAsDecoded)
{
    ClipSpec spec;
    spec.format = "mp4-h264";
    spec.frames = 30;
    spec.keyInterval = 10;
    spec.bFrames = 2;
    const auto clips = availableClips({spec});
    ASSERT_FALSE(clips.empty());
    const std::string path = testclips::fixtureClip(clips.front());
    ClipReader::Options automatic;
    automatic.deinterlace = Deinterlace::Automatic;
    const auto plain = ClipReader::open(path);
    const auto checked = ClipReader::open(path, automatic);
    EXPECT_FALSE(checked->info().interlaced);
    for (const int64_t n : kOrder) {
        SCOPED_TRACE(n);
        const PicturePtr a = plain->picture(n), b = checked->picture(n);
        ASSERT_TRUE(a && b);
        ASSERT_EQ(a->height, b->height);
        for (int y = 0; y < a->height; ++y)
            ASSERT_EQ(0, std::memcmp(a->pixels.data() + size_t(y) * a->stride, b->pixels.data() + size_t(y) * b->stride,
                                     size_t(a->width) * 4))
                << "row " << y;
    }
    // Forced on, it is filtered, and still every frame with its number.
    EXPECT_EQ(readAll(path, Deinterlace::On).numbers, kOrder);
}

} // namespace
} // namespace velmora::media::test
