/*
 * Runs the player against clips that cannot be opened, against a second open that overtakes the
 * first, and against closing or destroying it mid-work. Each case drives a Harness, waits with a
 * predicate over the player's snapshot, then checks three views of the same state: the snapshot,
 * the current picture and the list of state changes. Those changes are pairs of old and new state
 * as numbers, where -1 is NotReady, 0 is where an open ends without auto start and 2 is where it
 * ends with it. The wait before a check matters because opening and playing go on after the call
 * returns.
 */
#include "harness.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

namespace velmora::media::test {
namespace {

namespace fs = std::filesystem;
using Changes = std::vector<std::pair<int, int>>;

class Failure : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps test processes running at the same time out of each other's folder.
        // Tests within one process reuse the name, which works because TearDown removes the folder
        // between them.
        folder_ = fs::temp_directory_path() / ("velmora-player-" + std::to_string(::getpid()));
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    fs::path folder_;
};

TEST_F(Failure, AClipThatCannotBeOpenedEndsNotReadyNamingTheFile)
{
    const fs::path missing = folder_ / "no such clip.avi";
    const fs::path damaged = folder_ / "damaged clip.avi";
    {
        std::ofstream out(damaged, std::ios::binary);
        // The fixed seed gives the same 65536 bytes on each run, so a failure can be repeated.
        std::mt19937 noise(7);
        for (int i = 0; i < 64 * 1024; ++i)
            out.put(static_cast<char>(noise()));
    }
    const fs::path empty = folder_ / "empty clip.avi";
    // The temporary stream creates the file and closes it at the end of the statement, leaving
    // zero bytes.
    std::ofstream{empty};
    const fs::path folder = folder_ / "folder.avi";
    fs::create_directories(folder);

    for (const fs::path& path : {missing, damaged, empty, folder}) {
        SCOPED_TRACE(path.string());
        Harness h;
        // True here means that the open has ended, not that it succeeded; the outcome is read from
        // the snapshot.
        ASSERT_TRUE(h.openAndWait(path.string()));
        const PlayerSnapshot s = h.player.snapshot();
        EXPECT_EQ(s.state, PlayState::NotReady);
        EXPECT_NE(s.error.find(path.filename().string()), std::string::npos) << s.error;
        EXPECT_EQ(h.player.picture(), nullptr);
        // The player was NotReady before and after, so there is no change to record, yet the next
        // check wants at least one notification so that a listener learns of the error.
        EXPECT_TRUE(h.takeChanges().empty());
        EXPECT_GT(h.notifications(), 0);
        h.player.run(); // nothing to run
        EXPECT_EQ(h.player.snapshot().state, PlayState::NotReady);
    }
}

TEST_F(Failure, AFailedOpenAfterAGoodOneLeavesNothingOfTheOldClip)
{
    Harness h;
    h.player.setAutoStart(true);
    ASSERT_TRUE(h.openAndWait(testclips::fixtureClip(clipOf(100))));
    ASSERT_TRUE(h.waitFor([](const PlayerSnapshot& s) { return s.shownFrames > 0; }));
    const fs::path missing = folder_ / "gone.avi";
    ASSERT_TRUE(h.openAndWait(missing.string()));
    const PlayerSnapshot s = h.player.snapshot();
    EXPECT_EQ(s.state, PlayState::NotReady);
    EXPECT_NE(s.error.find("gone.avi"), std::string::npos) << s.error;
    EXPECT_EQ(s.info.frameCount, 0);
    EXPECT_EQ(h.player.picture(), nullptr);
    // The failed open adds no third pair: the old clip's loss already brought the state to -1.
    EXPECT_EQ(h.takeChanges(), (Changes{{-1, 2}, {2, -1}}));
}

TEST(Replace, ANewOpenWhilePlayingReplacesTheClip)
{
    // The smaller size tells the two clips apart by any single picture.
    testclips::ClipSpec small = clipOf(30);
    small.width = 160;
    small.height = 120;
    const std::string second = testclips::fixtureClip(small);
    Harness h;
    h.player.setAutoStart(true);
    ASSERT_TRUE(h.openAndWait(testclips::fixtureClip(clipOf(250, true))));
    ASSERT_TRUE(h.waitFor([](const PlayerSnapshot& s) { return s.shownFrames >= 3; }));

    h.player.open(second);
    // Checked with no wait in between, so open() itself must drop the old clip before it returns.
    EXPECT_EQ(h.player.snapshot().state, PlayState::NotReady);
    EXPECT_EQ(h.player.picture(), nullptr) << "the old clip's picture is gone at once";
    ASSERT_TRUE(h.waitFor([](const PlayerSnapshot& s) { return s.state != PlayState::NotReady; }));
    const PlayerSnapshot s = h.player.snapshot();
    EXPECT_EQ(s.info.width, 160);
    EXPECT_EQ(s.info.frameCount, 30);
    EXPECT_LE(s.shownFrames, 30u) << "counts start again";
    EXPECT_EQ(h.takeChanges(), (Changes{{-1, 2}, {2, -1}, {-1, 2}}));
    // Only the new clip's pictures from now on.
    for (int i = 0; i < 10; ++i) {
        // Holding the pointer keeps the null check and the width check on the same picture, even
        // if playback moves on between them.
        const PicturePtr shown = h.player.picture();
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->width, 160);
        std::this_thread::sleep_for(20ms);
    }
}

TEST(Replace, ANewOpenWhileOpeningWins)
{
    testclips::ClipSpec small = clipOf(30);
    small.width = 160;
    small.height = 120;
    const std::string first = testclips::fixtureClip(clipOf(250));
    const std::string second = testclips::fixtureClip(small);
    Harness h;
    h.player.open(first);
    h.player.open(second);
    ASSERT_TRUE(h.waitFor([](const PlayerSnapshot& s) { return s.state != PlayState::NotReady; }));
    EXPECT_EQ(h.player.snapshot().info.path, second);
    // Gives the overtaken first open time to finish late; if it still took effect, a second pair
    // would show up below.
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(h.takeChanges(), (Changes{{-1, 0}}));
    ASSERT_TRUE(h.waitForPicture(0));
    EXPECT_EQ(h.player.picture()->width, 160);
}

// The closing brace of each block destroys the Harness, so where a block ends decides what the
// player is busy with at that moment.
TEST(Lifetime, CloseAndDestroyWhileRunningOrOpening)
{
    const std::string path = testclips::fixtureClip(clipOf(250, true));
    {
        Harness h;
        h.player.setAutoStart(true);
        ASSERT_TRUE(h.openAndWait(path));
        ASSERT_TRUE(h.waitFor([](const PlayerSnapshot& s) { return s.shownFrames >= 2; }));
        h.player.close();
        const PlayerSnapshot s = h.player.snapshot();
        EXPECT_EQ(s.state, PlayState::NotReady);
        EXPECT_FALSE(s.opening);
        EXPECT_EQ(h.player.picture(), nullptr);
        EXPECT_EQ(h.player.frameStart(10), 0.0);
        EXPECT_EQ(h.takeChanges(), (Changes{{-1, 2}, {2, -1}}));
        // The player is still usable after a close.
        ASSERT_TRUE(h.openAndWait(path));
        ASSERT_TRUE(h.waitFor([](const PlayerSnapshot& s) { return s.shownFrames >= 2; }));
    } // destroyed while running
    {
        Harness h;
        h.player.open(path);
    } // destroyed while opening
    {
        Harness h;
        ASSERT_TRUE(h.openAndWait(path));
        h.player.seekToFrame(200);
    } // destroyed while a seek decodes
}

} // namespace
} // namespace velmora::media::test
