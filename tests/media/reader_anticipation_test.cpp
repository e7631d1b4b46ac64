// Preparing the user's next steps in the background: what it leaves in the cache is exactly the
// frames it claims to hold, it gives way to the user's own requests, and it keeps to the budget.
#include "reader_support.h"

#include "media/decode_ahead.h"
#include "media/demux_source.h"
#include "media/frame_cache.h"
#include "media/frame_index.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace velmora::media::test {
namespace {

using testclips::ClipSpec;

// Two groups of pictures: 0 … 99 and 100 … 149.
ClipSpec twoGroups(const std::string& format, int bFrames)
{
    ClipSpec s;
    s.format = format;
    s.frames = 150;
    s.keyInterval = 100;
    s.bFrames = bFrames;
    return s;
}

std::vector<ClipSpec> table()
{
    return availableClips({twoGroups("mp4-h264", 2), twoGroups("mpg-mpeg2", 2), twoGroups("wmv-wmv2", 0),
                           twoGroups("webm-vp9", 0)});
}

// How long the background may take; the limit only keeps a broken build from hanging.
constexpr std::chrono::seconds kPatience{60};

TEST(ReaderAnticipation, RestingPreparesTheGroupBehindAndTheFramesAheadExactly)
{
    for (const ClipSpec& clip : table()) {
        SCOPED_TRACE(clip.key());
        auto reader = ClipReader::open(testclips::fixtureClip(clip));
        ASSERT_EQ(numberOn(reader->picture(80)), 80); // a jump: decoded on demand
        reader->anticipate(80, 0);
        ASSERT_TRUE(reader->waitUntilPrepared(kPatience));
        for (int64_t n = 0; n <= 86; ++n) {
            ASSERT_EQ(numberOn(reader->cachedPicture(n)), n);
        }
        // The next steps either way need no decoding.
        const uint64_t misses = reader->cacheStats().misses;
        for (int64_t n : {79, 78, 79, 80, 81, 82, 81}) {
            ASSERT_EQ(numberOn(reader->picture(n)), n);
        }
        EXPECT_EQ(reader->cacheStats().misses, misses);
    }
}

TEST(ReaderAnticipation, MovingBackPreparesTheGroupBefore)
{
    for (const ClipSpec& clip : table()) {
        SCOPED_TRACE(clip.key());
        auto reader = ClipReader::open(testclips::fixtureClip(clip));
        ASSERT_EQ(numberOn(reader->picture(104)), 104);
        reader->anticipate(104, -1);
        ASSERT_TRUE(reader->waitUntilPrepared(kPatience));
        for (int64_t n : {103, 100, 99, 98, 50, 1, 0}) {
            ASSERT_EQ(numberOn(reader->cachedPicture(n)), n);
        }
    }
}

TEST(ReaderAnticipation, ARequestTakesPrecedenceAndComesOutExact)
{
    // While the group behind 95 is being prepared, the user jumps and steps elsewhere.
    for (const ClipSpec& clip : table()) {
        SCOPED_TRACE(clip.key());
        auto reader = ClipReader::open(testclips::fixtureClip(clip));
        reader->picture(95);
        reader->anticipate(95, -1);
        for (int64_t n : {140, 139, 20, 21, 94, 60, 149, 0}) {
            ASSERT_EQ(numberOn(reader->picture(n)), n);
            reader->anticipate(n, n % 2 ? 1 : -1);
        }
    }
}

TEST(ReaderAnticipation, BudgetHoldsWhileTheBackgroundFillsTheCache)
{
    ClipReader::Options options;
    options.cacheBudgetBytes = 12 * 320 * 240 * 4; // a dozen pictures: far less than a group
    auto reader = ClipReader::open(testclips::fixtureClip(twoGroups("mp4-h264", 2)), options);
    ASSERT_EQ(numberOn(reader->picture(120)), 120);
    reader->anticipate(120, -1);
    // Looked at all the while the background fills the cache, and once it is done.
    const auto limit = std::chrono::steady_clock::now() + kPatience;
    for (;;) {
        const auto stats = reader->cacheStats();
        ASSERT_LE(stats.usedBytes, stats.budgetBytes);
        if (!stats.preparing) {
            break;
        }
        ASSERT_LT(std::chrono::steady_clock::now(), limit) << "the background did not end";
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // What is kept is still exact, near the user first.
    for (int64_t n : {119, 118, 121}) {
        ASSERT_EQ(numberOn(reader->picture(n)), n);
    }
}

// One group of larger pictures: a job over all of it takes a while.
ClipSpec oneLongGroup()
{
    ClipSpec clip = twoGroups("mp4-h264", 2);
    clip.keyInterval = 150;
    clip.width = 640;
    clip.height = 480;
    return clip;
}

TEST(DecodeAhead, CancelStopsTheRunningJobAndWaitersGiveUp)
{
    const std::string path = testclips::fixtureClip(oneLongGroup());
    DemuxSource source(path);
    auto index = std::make_shared<const FrameIndex>(FrameIndex::build(source, {}));
    FrameCache cache(size_t{256} << 20);
    DecodeAhead ahead(path, index, cache, DisplayGeometry::of(source.video()), 2);

    // Cancelled at once: the job delivers at most the frame it may have been handing over.
    ahead.post({{0, 149, 0, -1}});
    ahead.cancel();
    EXPECT_FALSE(ahead.covers(149));
    EXPECT_FALSE(ahead.waitFor(149)); // promised by nobody now: no wait
    // Jobs run one at a time: once the next is done, the cancelled one has stopped for good.
    ahead.post({{140, 140, 0, -1}});
    ASSERT_TRUE(ahead.waitFor(140));
    EXPECT_LE(cache.frames(), size_t{3});
    // A job replaced by a new plan stops the same way, and the plan's own jobs still run.
    ahead.post({{0, 149, 0, -1}});
    ahead.post({{10, 12, 0, -1}, {145, 146, 0, -1}});
    ASSERT_TRUE(ahead.waitFor(146));
    EXPECT_EQ(cache.countIn(10, 12), 3);
    EXPECT_LT(cache.countIn(13, 139), 10);
}

// A waiter whose request is superseded wakes at once, also while the helper brings no frames.
TEST(DecodeAhead, AWaiterWakesWhenItsRequestIsSuperseded)
{
    const std::string path = testclips::fixtureClip(oneLongGroup());
    DemuxSource source(path);
    auto index = std::make_shared<const FrameIndex>(FrameIndex::build(source, {}));
    FrameCache cache(size_t{256} << 20);
    // The helper asks its owner's cancellation before it reads: the first time once armed, the
    // request is superseded there, and the helper is held until the waiter has given up. Had
    // the waiter woken only for frames, it would still wait for frame 149, which the held
    // helper cannot bring.
    CancelToken superseded;
    std::atomic<bool> armed{false};
    std::mutex lock;
    std::condition_variable answered;
    bool gaveUp = false;
    auto cancelled = [&] {
        if (armed.exchange(false)) {
            superseded.cancel();
            std::unique_lock held(lock);
            answered.wait_for(held, std::chrono::seconds(20), [&] { return gaveUp; });
        }
        return false;
    };
    DecodeAhead ahead(path, index, cache, DisplayGeometry::of(source.video()), 2, nullptr, cancelled);
    ahead.post({{0, 0, 0, -1}});
    ASSERT_TRUE(ahead.waitFor(0)); // the helper has its file open and stands at frame 0
    // Frame 149 lies far beyond the 64 KB the helper's reader holds from the start of the file.
    armed = true;
    ahead.post({{149, 149, 0, -1}});
    const bool got = ahead.waitFor(149, &superseded);
    {
        std::lock_guard held(lock);
        gaveUp = true;
    }
    answered.notify_all();
    EXPECT_FALSE(got);
    EXPECT_FALSE(armed) << "the helper did not read";
    // The job goes on: the superseded one was the waiter's request, not the helper's work.
    EXPECT_TRUE(ahead.waitFor(149));
}

} // namespace
} // namespace velmora::media::test
