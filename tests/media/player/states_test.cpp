/*
 * Drives a player through a harness and checks three things against each other: the state and
 * position in its snapshots, the list of state changes, and the number read from the picture on
 * screen. A change is a pair of old and new state, where -1 is not ready, 0 stopped, 1 paused and
 * 2 running. Taking the list also empties it, so each check sees only what happened since the one
 * before. Opening and playing go on in the background, so the tests wait for a condition before
 * they look at its results.
 */
#include "harness.h"

#include <gtest/gtest.h>

namespace velmora::media::test {
namespace {

using Changes = std::vector<std::pair<int, int>>;

bool isState(const PlayerSnapshot& s, PlayState state)
{
    return s.state == state;
}

TEST(States, OpenRunPauseStopWithAndWithoutAutoStart)
{
    const std::string path = testclips::fixtureClip(quickClip(100));
    // Each round has its own harness, so the list of changes starts empty both times.
    for (const bool autoStart : {false, true}) {
        SCOPED_TRACE(autoStart ? "auto-start" : "no auto-start");
        Harness h;
        h.player.setAutoStart(autoStart);
        h.player.open(path);
        // Taken straight after open() returns: the clip is not ready yet, and the opening flag
        // tells this apart from a player without a clip.
        const PlayerSnapshot opening = h.player.snapshot();
        EXPECT_EQ(opening.state, PlayState::NotReady);
        EXPECT_TRUE(opening.opening);

        ASSERT_TRUE(h.waitFor([](const PlayerSnapshot& s) { return s.state != PlayState::NotReady; }));
        const PlayerSnapshot ready = h.player.snapshot();
        EXPECT_FALSE(ready.opening);
        EXPECT_EQ(ready.info.frameCount, 100);
        EXPECT_EQ(ready.info.width, 320);
        EXPECT_GT(h.notifications(), 0);
        if (autoStart) {
            // Auto-start goes from -1 to 2 in one change, with no stop at 0 in between.
            EXPECT_EQ(h.takeChanges(), (Changes{{-1, 2}}));
        } else {
            EXPECT_EQ(h.takeChanges(), (Changes{{-1, 0}}));
            EXPECT_EQ(h.pictureNumber(), 0); // the first picture is there when the clip is ready
            h.player.run();
            EXPECT_EQ(h.player.snapshot().state, PlayState::Running);
            EXPECT_EQ(h.takeChanges(), (Changes{{0, 2}}));
        }
        // The list checked after the pause holds {2, 1} alone, which also proves that this call
        // recorded nothing.
        h.player.run(); // running already: nothing happens
        ASSERT_TRUE(h.waitFor([](const PlayerSnapshot& s) { return s.position >= 5 && s.shownFrames >= 3; }));

        h.player.pause();
        const PlayerSnapshot paused = h.player.snapshot();
        EXPECT_EQ(paused.state, PlayState::Paused);
        EXPECT_EQ(h.takeChanges(), (Changes{{2, 1}}));
        // The position stands still at once, but the picture may still be on its way, so it is
        // compared only after the player is idle.
        ASSERT_TRUE(h.player.waitUntilIdle(30s));
        EXPECT_EQ(h.player.snapshot().position, paused.position);
        EXPECT_EQ(h.pictureNumber(), paused.position);

        h.player.stop();
        EXPECT_EQ(h.player.snapshot().position, 0);
        EXPECT_EQ(h.takeChanges(), (Changes{{1, 0}}));
        ASSERT_TRUE(h.waitForPicture(0));

        // Stop from running goes straight to 0 as well.
        h.player.run();
        ASSERT_TRUE(h.waitFor([](const PlayerSnapshot& s) { return s.position >= 3; }));
        h.player.stop();
        // Two entries, because the change made by run() was not taken before.
        EXPECT_EQ(h.takeChanges(), (Changes{{0, 2}, {2, 0}}));
        EXPECT_EQ(h.player.snapshot().position, 0);
        ASSERT_TRUE(h.waitForPicture(0));
    }
}

TEST(States, PlayedOnceItStopsOnTheLastFrameAndRunStartsAgain)
{
    Harness h;
    ASSERT_TRUE(h.openAndWait(testclips::fixtureClip(quickClip(20))));
    // Drops the {-1, 0} from opening, so that the next list begins with run().
    h.takeChanges();
    h.player.run();
    ASSERT_TRUE(h.waitFor([](const PlayerSnapshot& s) { return isState(s, PlayState::Stopped); }, 20s));
    EXPECT_EQ(h.takeChanges(), (Changes{{0, 2}, {2, 0}}));
    const PlayerSnapshot end = h.player.snapshot();
    // Reaching the end keeps the position on the last frame, 19 of 0 … 19, whereas stop() goes
    // back to 0.
    EXPECT_EQ(end.position, 19);
    EXPECT_DOUBLE_EQ(end.positionSeconds, h.player.frameStart(19));
    EXPECT_EQ(h.pictureNumber(), 19);
    // Frame 0 was on screen already; every later frame was either shown or dropped.
    EXPECT_EQ(end.shownFrames + end.droppedFrames, 19u);

    h.player.run();
    const PlayerSnapshot again = h.player.snapshot();
    EXPECT_EQ(again.state, PlayState::Running);
    // Below 5 rather than exactly 0, as the clock may move on between the two calls.
    EXPECT_LT(again.position, 5);
    ASSERT_TRUE(h.waitFor([](const PlayerSnapshot& s) { return isState(s, PlayState::Stopped); }, 20s));
    EXPECT_EQ(h.takeChanges(), (Changes{{0, 2}, {2, 0}}));
    EXPECT_EQ(h.pictureNumber(), 19);
}

TEST(States, LoopPassesTheSeamWithoutAStateChange)
{
    Harness h;
    ASSERT_TRUE(h.openAndWait(testclips::fixtureClip(quickClip(20))));
    h.takeChanges();
    h.player.setPlayCount(0);
    h.player.run();
    // Watch the clip play through the seam twice: the position comes back to the start.
    int wraps = 0;
    int64_t previous = 0;
    int64_t highest = 0;
    ASSERT_TRUE(h.waitFor(
        [&](const PlayerSnapshot& s) {
            // A smaller position than last time means the seam was passed: 17, 18, 1 counts one
            // wrap.
            if (s.position < previous)
                ++wraps;
            previous = s.position;
            highest = std::max(highest, s.position);
            // Leaving the running state ends the wait too, so a wrong stop fails on the count
            // below instead of using up the time limit.
            return wraps >= 2 || s.state != PlayState::Running;
        },
        20s));
    EXPECT_EQ(wraps, 2);
    EXPECT_GE(highest, 15);
    EXPECT_EQ(h.takeChanges(), (Changes{{0, 2}}));

    // Back to playing once: it stops at the end of the pass under way.
    h.player.setPlayCount(1);
    ASSERT_TRUE(h.waitFor([](const PlayerSnapshot& s) { return isState(s, PlayState::Stopped); }, 20s));
    EXPECT_EQ(h.takeChanges(), (Changes{{2, 0}}));
    EXPECT_EQ(h.pictureNumber(), 19);
}

TEST(States, CommandsWithoutAClipDoNothing)
{
    Harness h;
    h.player.run();
    h.player.pause();
    h.player.stop();
    h.player.seekToFrame(10);
    h.player.setRate(2.0);
    const PlayerSnapshot s = h.player.snapshot();
    EXPECT_EQ(s.state, PlayState::NotReady);
    EXPECT_FALSE(s.opening);
    EXPECT_EQ(s.position, 0);
    EXPECT_EQ(h.player.picture(), nullptr);
    EXPECT_TRUE(h.takeChanges().empty());
    EXPECT_EQ(h.player.frameAtTime(1.0), 0);
}

TEST(States, RunWhileOpeningStartsOnceReady)
{
    Harness h;
    h.player.open(testclips::fixtureClip(quickClip(100)));
    // The request is kept until the clip is ready, and the list then shows the same single change
    // as auto-start.
    h.player.run();
    ASSERT_TRUE(h.waitFor([](const PlayerSnapshot& s) { return s.state != PlayState::NotReady; }));
    EXPECT_EQ(h.takeChanges(), (Changes{{-1, 2}}));
}

} // namespace
} // namespace velmora::media::test
