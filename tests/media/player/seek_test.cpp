#include "harness.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace velmora::media::test {
namespace {

// One group of 150 pictures at 640 × 480: every seek or step into it costs real decoding.
testclips::ClipSpec oneLongGroup()
{
    testclips::ClipSpec recipe;
    recipe.format = "mp4-h264";
    recipe.width = 640;
    recipe.height = 480;
    recipe.frames = 150;
    recipe.keyInterval = 150;
    return recipe;
}

TEST(Seek, WhilePausedThePictureFollowsEachSeek)
{
    Harness h;
    ASSERT_TRUE(h.openAndWait(testclips::fixtureClip(quickClip(50))));
    h.player.pause();
    struct Case {
        int64_t asked;
        int64_t expected;
    };
    // Forward, backward, both ends, neighbours, and out of range (clamped).
    const Case cases[] = {{10, 10}, {3, 3}, {49, 49}, {0, 0}, {25, 25}, {26, 26}, {24, 24}, {-5, 0}, {1000, 49}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asked);
        h.player.seekToFrame(c.asked);
        const PlayerSnapshot s = h.player.snapshot();
        EXPECT_EQ(s.position, c.expected);
        EXPECT_DOUBLE_EQ(s.positionSeconds, h.player.frameStart(c.expected));
        EXPECT_EQ(s.state, PlayState::Paused);
        ASSERT_TRUE(h.waitForPicture(c.expected));
    }
    // A frame in the cache is on screen as soon as the call returns; no wait for the worker. The
    // reader keeps the last few pictures it showed: 24 and 0 are among them, an early one is not.
    h.player.seekToFrame(24);
    EXPECT_EQ(h.pictureNumber(), 24);
    h.player.stop();
    EXPECT_EQ(h.pictureNumber(), 0);
    EXPECT_TRUE(h.takeChanges() == (std::vector<std::pair<int, int>>{{-1, 0}, {0, 1}, {1, 0}}));
    h.player.pause();

    h.player.seekToTime(1.0); // 25 fps: frame 25 starts at 1.0 s
    EXPECT_EQ(h.player.snapshot().position, 25);
    ASSERT_TRUE(h.waitForPicture(25));
    EXPECT_TRUE(h.takeChanges() == (std::vector<std::pair<int, int>>{{0, 1}}));
}

// A step is one command: it pauses where the clip runs or rests stopped, moves from the frame the
// clip stands at, and stays inside the clip whatever its size.
TEST(Step, MovesFromTheCurrentFrameAndPauses)
{
    Harness h;
    ASSERT_TRUE(h.openAndWait(testclips::fixtureClip(quickClip(50))));
    h.player.seekToFrame(10);
    struct Case {
        int64_t frames;
        int64_t expected;
    };
    const Case cases[] = {{1, 11}, {5, 16}, {-1, 15}, {-20, 0}, {-1, 0}, {33, 33}, {1000, 49}, {1, 49},
                          {INT64_MIN, 0}, {INT64_MAX, 49}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frames);
        h.player.stepFrames(c.frames);
        EXPECT_EQ(h.player.snapshot().position, c.expected);
        EXPECT_EQ(h.player.snapshot().state, PlayState::Paused);
        ASSERT_TRUE(h.waitForPicture(c.expected));
    }
    h.takeChanges();

    // From stopped (frame 0): paused at frame 3.
    h.player.stop();
    h.player.stepFrames(3);
    EXPECT_EQ(h.player.snapshot().position, 3);
    ASSERT_TRUE(h.waitForPicture(3));
    EXPECT_TRUE(h.takeChanges() == (std::vector<std::pair<int, int>>{{1, 0}, {0, 1}}));

    // While running: paused at the frame it had reached, one further on.
    h.player.run();
    ASSERT_TRUE(h.waitFor([](const PlayerSnapshot& s) { return s.state == PlayState::Running && s.position >= 8; }));
    h.player.stepFrames(1);
    const PlayerSnapshot stepped = h.player.snapshot();
    EXPECT_EQ(stepped.state, PlayState::Paused);
    EXPECT_GE(stepped.position, 9);
    ASSERT_TRUE(h.waitForPicture(stepped.position));
    EXPECT_EQ(h.player.snapshot().position, stepped.position);
}

// A held key or rapid clicks: each step is asked from the position the last one set, without
// waiting for pictures. Every step lands, the newest wins, and nothing but a frame on the way
// is ever shown, in order.
TEST(Seek, BurstsOfStepsLandExactlyAndShowOnlyFramesOnTheWay)
{
    testclips::ClipSpec recipe = oneLongGroup();
    recipe.bFrames = 2;
    Harness h;
    ASSERT_TRUE(h.openAndWait(testclips::fixtureClip(recipe)));
    h.player.pause();
    h.player.seekToFrame(140);
    ASSERT_TRUE(h.waitForPicture(140));
    struct Burst {
        int direction;
        int steps;
    };
    int64_t expected = 140;
    for (const Burst& burst : {Burst{-1, 40}, Burst{1, 25}, Burst{-1, 3}}) {
        SCOPED_TRACE(burst.direction * burst.steps);
        const int64_t from = expected;
        expected += burst.direction * burst.steps;
        std::vector<int64_t> seen;
        for (int i = 0; i < burst.steps; ++i) {
            h.player.seekToFrame(h.player.snapshot().position + burst.direction);
            seen.push_back(h.pictureNumber());
        }
        EXPECT_EQ(h.player.snapshot().position, expected);
        ASSERT_TRUE(h.waitForPicture(expected));
        seen.push_back(h.pictureNumber());
        int64_t last = from;
        for (int64_t n : seen) {
            ASSERT_GE(n, std::min(from, expected));
            ASSERT_LE(n, std::max(from, expected));
            ASSERT_GE((n - last) * burst.direction, 0) << "went back from " << last << " to " << n;
            last = n;
        }
    }
}

TEST(Seek, RapidSeeksEndOnTheLastRequest)
{
    // Long groups of pictures make each seek cost real decoding, so requests pile up.
    Harness h;
    ASSERT_TRUE(h.openAndWait(testclips::fixtureClip(oneLongGroup())));
    for (int64_t n = 140; n >= 20; n -= 7)
        h.player.seekToFrame(n);
    h.player.seekToFrame(77);
    EXPECT_EQ(h.player.snapshot().position, 77);
    // Once the player has carried out everything asked, the last request is on screen: no stale
    // one landed after it.
    ASSERT_TRUE(h.player.waitUntilIdle(30s));
    EXPECT_EQ(h.pictureNumber(), 77);
    EXPECT_EQ(h.player.snapshot().position, 77);
    EXPECT_EQ(h.player.snapshot().state, PlayState::Stopped);
}

TEST(Seek, WhileRunningPlaybackGoesOnFromThere)
{
    Harness h;
    ASSERT_TRUE(h.openAndWait(testclips::fixtureClip(quickClip(250))));
    h.player.run();
    ASSERT_TRUE(h.waitFor([](const PlayerSnapshot& s) { return s.shownFrames >= 2; }));
    h.player.seekToFrame(150);
    const PlayerSnapshot s = h.player.snapshot();
    EXPECT_EQ(s.state, PlayState::Running);
    EXPECT_GE(s.position, 150);
    EXPECT_LE(s.position, 152);
    ASSERT_TRUE(h.waitFor([&](const PlayerSnapshot&) { return h.pictureNumber() > 152; }));
    EXPECT_EQ(h.player.snapshot().state, PlayState::Running);
    // And backwards.
    h.player.seekToFrame(10);
    EXPECT_LE(h.player.snapshot().position, 12);
    ASSERT_TRUE(h.waitFor([&](const PlayerSnapshot&) {
        const int64_t shown = h.pictureNumber();
        return shown > 10 && shown < 100;
    }));
}

// Decoding frame 120 of one long group takes several frames' time. The clock waits for it: the
// play goes on from there with every frame, and the counter never runs ahead of the picture.
TEST(Seek, WhileRunningTheClockWaitsForTheFirstPicture)
{
    Harness h;
    ASSERT_TRUE(h.openAndWait(testclips::fixtureClip(oneLongGroup())));
    h.player.run();
    ASSERT_TRUE(h.waitFor([](const PlayerSnapshot& s) { return s.shownFrames >= 2; }));
    const PlayerSnapshot before = h.player.snapshot();
    h.player.seekToFrame(120);
    int64_t shown = -1;
    ASSERT_TRUE(h.waitFor([&](const PlayerSnapshot& s) {
        const int64_t now = h.pictureNumber();
        if (now >= 120) {
            EXPECT_GE(now, shown) << "the picture went back";
            shown = now;
        }
        if (shown < 120) {
            EXPECT_EQ(s.position, 120) << "the counter ran ahead of a picture still being decoded";
        }
        return shown >= 122;
    }));
    const PlayerSnapshot after = h.player.snapshot();
    EXPECT_EQ(after.droppedFrames, before.droppedFrames);
    EXPECT_EQ(after.state, PlayState::Running);
}

} // namespace
} // namespace velmora::media::test
