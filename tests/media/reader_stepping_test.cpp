#include "reader_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace velmora::media::test {
namespace {

using testclips::ClipSpec;

// Key frames fall at 0, 25, 50 and 75, so reaching frame 99 from its key frame means passing 24
// others.
ClipSpec longGroups(const std::string& format)
{
    ClipSpec s;
    s.format = format;
    s.frames = 100;
    s.keyInterval = 25;
    return s;
}

// Rests until the background has prepared what it planned, as a user resting between steps
// would; on a slow machine (or under a sanitizer) that takes longer, and the counts stay the same.
void pause(ClipReader& reader)
{
    ASSERT_TRUE(reader.waitUntilPrepared(std::chrono::seconds(60)));
}

TEST(ReaderRequests, SupersededRequestGivesUpAndTheNextIsExact)
{
    // One group of 150 pictures, 190 KB: decoding frame 149 reads the file past its first 64 KB.
    ClipSpec clip = longGroups("mp4-h264");
    clip.frames = 150;
    clip.keyInterval = 150;
    clip.width = 640;
    clip.height = 480;
    // The reader asks its owner's cancellation before every read of the file: the first read of
    // this thread's request for frame 149 supersedes that request, in the middle of its decoding.
    const auto self = std::this_thread::get_id();
    CancelToken stale;
    bool armed = false;
    int reads = 0;
    ClipReader::Options options;
    options.cancelled = [&] {
        if (std::this_thread::get_id() == self && armed && ++reads == 1) {
            stale.cancel();
        }
        return false;
    };
    auto reader = ClipReader::open(testclips::fixtureClip(clip), options);
    CancelToken already;
    already.cancel();
    EXPECT_EQ(reader->picture(60, &already), nullptr);
    armed = true;
    EXPECT_EQ(reader->picture(149, &stale), nullptr);
    armed = false;
    EXPECT_GE(reads, 1);
    // The stale requests leave nothing behind that the next one could be mistaken for.
    for (int64_t n : {61, 89, 90, 12, 149}) {
        auto picture = reader->picture(n);
        ASSERT_TRUE(picture);
        EXPECT_EQ(picture->frame, n);
        EXPECT_EQ(numberOn(picture), n);
    }
}

TEST(ReaderCache, StepsBackThroughLongGroupsCostOneDecodeOnly)
{
    for (const char* format : {"mp4-h264", "mpg-mpeg2", "wmv-wmv2"}) {
        SCOPED_TRACE(format);
        auto reader = ClipReader::open(testclips::fixtureClip(longGroups(format)));
        const int64_t last = reader->info().frameCount - 1;
        ASSERT_EQ(last, 99);
        reader->hintDirection(-1);
        for (int64_t n = last; n >= 0; --n) {
            auto picture = reader->picture(n);
            ASSERT_TRUE(picture);
            ASSERT_EQ(numberOn(picture), n);
            pause(*reader);
        }
        // Only the very first step decoded on demand; the decode-ahead prepared every group
        // before the user reached it.
        EXPECT_EQ(reader->cacheStats().misses, 1u);
    }
}

TEST(ReaderCache, PlayingBackwardsDecodesALongGroupInPartsWithinItsShare)
{
    // One group of 100 frames and a budget that holds about a third of them decoded: backward
    // play decodes the group in parts, each from the key frame, the last part first.
    const size_t pictureBytes = 320 * 240 * 4;
    ClipReader::Options options;
    options.cacheBudgetBytes = 48 * pictureBytes;
    for (const char* format : {"mp4-h264", "mpg-mpeg2"}) {
        SCOPED_TRACE(format);
        ClipSpec recipe = longGroups(format);
        recipe.keyInterval = 100;
        auto reader = ClipReader::open(testclips::fixtureClip(recipe), options);
        reader->setPlaying(-1);
        reader->setLoop(0, 99);
        // Round the loop's seam: 99 … 0, then 99 … 90 again.
        for (int64_t k = 0; k < 110; ++k) {
            const int64_t n = (199 - k) % 100;
            auto picture = reader->picture(n);
            ASSERT_TRUE(picture);
            ASSERT_EQ(picture->frame, n);
            ASSERT_EQ(numberOn(picture), n);
            // Not the whole group: the part on screen, the one before it, a few frames shown.
            ASSERT_LE(reader->cacheStats().usedBytes, options.cacheBudgetBytes / 2) << "at frame " << n;
        }
        // Only the first frame was decoded on demand; the background had every part before the
        // play reached it, the end of the clip before the seam too.
        EXPECT_EQ(reader->cacheStats().misses, 1u);
        // Come to rest on frame 90, stepping back through what was just shown costs nothing.
        reader->setPlaying(0);
        for (int64_t n = 91; n <= 98; ++n) {
            ASSERT_EQ(numberOn(reader->picture(n)), n);
        }
        EXPECT_EQ(reader->cacheStats().misses, 1u);
    }
}

TEST(ReaderCache, ForwardStepsAreDecodedAhead)
{
    auto reader = ClipReader::open(testclips::fixtureClip(longGroups("mp4-h264")));
    for (int64_t n = 30; n < 70; ++n) {
        ASSERT_EQ(numberOn(reader->picture(n)), n);
        pause(*reader);
    }
    EXPECT_LE(reader->cacheStats().misses, 2u);
}

TEST(ReaderCache, BudgetIsNeverExceeded)
{
    const size_t frameBytes = 320 * 240 * 4;
    ClipReader::Options options;
    options.cacheBudgetBytes = 6 * frameBytes;
    for (const char* format : {"avi-mjpeg", "mp4-h264", "mpg-mpeg2"}) {
        SCOPED_TRACE(format);
        auto reader = ClipReader::open(testclips::fixtureClip(longGroups(format)), options);
        auto check = [&](int64_t n) {
            auto picture = reader->picture(n);
            ASSERT_TRUE(picture);
            EXPECT_EQ(numberOn(picture), n);
            auto stats = reader->cacheStats();
            EXPECT_EQ(stats.budgetBytes, options.cacheBudgetBytes);
            EXPECT_LE(stats.usedBytes, stats.budgetBytes);
            EXPECT_GT(stats.frames, 0u);
        };
        for (int64_t n = 99; n >= 40; --n) {
            check(n);
        }
        for (int64_t n : {3, 77, 50, 49, 26, 25, 24, 0}) {
            check(n);
        }
        for (int64_t n = 0; n < 100; n += 3) {
            check(n);
        }
    }
}

TEST(ReaderCache, DefaultBudgetIsBoundedAndCachedPicturesNeverDecode)
{
    auto reader = ClipReader::open(testclips::fixtureClip(longGroups("avi-mjpeg")));
    auto stats = reader->cacheStats();
    EXPECT_GE(stats.budgetBytes, size_t{64} << 20);
    EXPECT_LE(stats.budgetBytes, size_t{1} << 30);
    EXPECT_EQ(reader->cachedPicture(50), nullptr);
    ASSERT_EQ(numberOn(reader->picture(50)), 50);
    EXPECT_EQ(numberOn(reader->cachedPicture(50)), 50);
}

} // namespace
} // namespace velmora::media::test
