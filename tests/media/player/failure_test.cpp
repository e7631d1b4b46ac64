#include "harness.h"

#include <gtest/gtest.h>

#include <algorithm>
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
    const TempFolder temp_;
    const fs::path folder_ = temp_.path();
};

TEST_F(Failure, AClipThatCannotBeOpenedEndsNotReadyNamingTheFile)
{
    const fs::path missing = folder_ / "no such clip.avi";
    const fs::path damaged = folder_ / "damaged clip.avi";
    {
        std::ofstream out(damaged, std::ios::binary);
        std::mt19937 noise(7);
        for (int i = 0; i < 64 * 1024; ++i)
            out.put(static_cast<char>(noise()));
    }
    const fs::path empty = folder_ / "empty clip.avi";
    std::ofstream{empty};
    const fs::path folder = folder_ / "folder.avi";
    fs::create_directories(folder);

    for (const fs::path& path : {missing, damaged, empty, folder}) {
        SCOPED_TRACE(path.string());
        Harness h;
        ASSERT_TRUE(h.openAndWait(path.string()));
        const PlayerSnapshot s = h.player.snapshot();
        EXPECT_EQ(s.state, PlayState::NotReady);
        EXPECT_NE(s.error.find(path.filename().string()), std::string::npos) << s.error;
        EXPECT_EQ(h.player.picture(), nullptr);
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
    ASSERT_TRUE(h.openAndWait(testclips::fixtureClip(quickClip(100))));
    ASSERT_TRUE(h.waitFor([](const PlayerSnapshot& s) { return s.shownFrames > 0; }));
    const fs::path missing = folder_ / "gone.avi";
    ASSERT_TRUE(h.openAndWait(missing.string()));
    const PlayerSnapshot s = h.player.snapshot();
    EXPECT_EQ(s.state, PlayState::NotReady);
    EXPECT_NE(s.error.find("gone.avi"), std::string::npos) << s.error;
    EXPECT_EQ(s.info.frameCount, 0);
    EXPECT_EQ(h.player.picture(), nullptr);
    EXPECT_EQ(h.takeChanges(), (Changes{{-1, 2}, {2, -1}}));
}

TEST(Replace, ANewOpenWhilePlayingReplacesTheClip)
{
    testclips::ClipSpec small = quickClip(30);
    small.width = 160;
    small.height = 120;
    const std::string second = testclips::fixtureClip(small);
    Harness h;
    h.player.setAutoStart(true);
    ASSERT_TRUE(h.openAndWait(testclips::fixtureClip(quickClip(250, true))));
    ASSERT_TRUE(h.waitFor([](const PlayerSnapshot& s) { return s.shownFrames >= 3; }));

    h.player.open(second);
    EXPECT_EQ(h.player.snapshot().state, PlayState::NotReady);
    EXPECT_EQ(h.player.picture(), nullptr) << "the old clip's picture is gone at once";
    ASSERT_TRUE(h.waitFor([](const PlayerSnapshot& s) { return s.state != PlayState::NotReady; }));
    const PlayerSnapshot s = h.player.snapshot();
    EXPECT_EQ(s.info.width, 160);
    EXPECT_EQ(s.info.frameCount, 30);
    EXPECT_LE(s.shownFrames, 30u) << "counts start again";
    EXPECT_EQ(h.takeChanges(), (Changes{{-1, 2}, {2, -1}, {-1, 2}}));
    // Only the new clip's pictures from now on: each of the next ten it shows, or all it shows
    // until it stops at its end.
    for (uint64_t seen = s.shownFrames; seen < s.shownFrames + 10; ++seen) {
        ASSERT_TRUE(h.waitFor([&](const PlayerSnapshot& now) {
            return now.shownFrames > seen || now.state != PlayState::Running;
        }));
        const PicturePtr shown = h.player.picture();
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->width, 160);
    }
}

TEST(Replace, ANewOpenWhileOpeningWins)
{
    testclips::ClipSpec small = quickClip(30);
    small.width = 160;
    small.height = 120;
    const std::string first = testclips::fixtureClip(quickClip(250));
    const std::string second = testclips::fixtureClip(small);
    Harness h;
    h.player.open(first);
    h.player.open(second);
    ASSERT_TRUE(h.waitFor([](const PlayerSnapshot& s) { return s.state != PlayState::NotReady; }));
    EXPECT_EQ(h.player.snapshot().info.path, second);
    // Nothing of the first open comes after it.
    ASSERT_TRUE(h.player.waitUntilIdle(30s));
    EXPECT_EQ(h.takeChanges(), (Changes{{-1, 0}}));
    EXPECT_EQ(h.pictureNumber(), 0);
    EXPECT_EQ(h.player.picture()->width, 160);
}

TEST(Lifetime, CloseAndDestroyWhileRunningOrOpening)
{
    const std::string path = testclips::fixtureClip(quickClip(250, true));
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
        ASSERT_TRUE(h.waitFor([](const PlayerSnapshot& now) { return now.shownFrames >= 2; }));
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

// How far the process has read into `path`: the furthest file position of its descriptors open on
// it, from /proc; -1 while none is open.
int64_t readPosition(const fs::path& path)
{
    std::error_code error;
    int64_t furthest = -1;
    for (const auto& fd : fs::directory_iterator("/proc/self/fd", error)) {
        std::error_code e;
        if (fs::read_symlink(fd.path(), e) != path) {
            continue;
        }
        std::ifstream info("/proc/self/fdinfo/" + fd.path().filename().string());
        std::string key;
        int64_t position = -1;
        while (info >> key) {
            if (key == "pos:" && info >> position) {
                furthest = std::max(furthest, position);
                break;
            }
        }
    }
    return furthest;
}

// A clip followed by a terabyte of nothing (a sparse file): the MPEG demuxer looks for its next
// header through all of it within a single read call, as it would on a damaged or stalled file.
// A newer open, a close and the player's end must not wait for that read to come back.
TEST_F(Failure, AnOpenLostInOneLongReadGivesWayToTheNextOpenAndToTheEnd)
{
    testclips::ClipSpec recipe = quickClip(6);
    recipe.format = "mpg-mpeg2";
    const std::string clip = testclips::fixtureClip(recipe);
    const fs::path endless = fs::absolute(folder_ / "endless.mpg");
    fs::copy_file(clip, endless);
    const auto clipBytes = static_cast<int64_t>(fs::file_size(endless));
    fs::resize_file(endless, uintmax_t{1} << 40);
    const std::string next = testclips::fixtureClip(quickClip(10));

    // Waits until the player's thread reads well past the clip, inside the nothing.
    auto lostInTheRead = [&](Harness& h) {
        h.player.open(endless.string());
        int64_t position = -1;
        while ((position = readPosition(endless)) < clipBytes + (1 << 20)) {
            if (!h.player.snapshot().opening) {
                return false; // gave up by itself: nothing to show here
            }
            std::this_thread::sleep_for(2ms);
        }
        return true;
    };

    for (const char* then : {"open another clip", "close", "end the player"}) {
        SCOPED_TRACE(then);
        auto h = std::make_unique<Harness>();
        ASSERT_TRUE(lostInTheRead(*h));
        if (then == std::string("open another clip")) {
            ASSERT_TRUE(h->openAndWait(next));
            const PlayerSnapshot s = h->player.snapshot();
            EXPECT_EQ(s.state, PlayState::Stopped) << s.error;
            EXPECT_EQ(s.info.path, next);
            EXPECT_EQ(s.info.frameCount, 10);
            ASSERT_TRUE(h->waitForPicture(0));
        } else if (then == std::string("close")) {
            h->player.close();
            // The closed player opens again at once: its thread is free.
            ASSERT_TRUE(h->openAndWait(next));
            EXPECT_EQ(h->player.snapshot().state, PlayState::Stopped);
        }
        h.reset(); // joins the player's thread
        EXPECT_EQ(readPosition(endless), -1) << "the file is still open";
    }
}

// The same once the clip is open: the file grows by a terabyte of nothing behind the readers'
// backs, and the sound's reader (playing to the end) or the decode-ahead's (preparing the frames
// up to the last, which the MPEG-2 decoder gives out only after the next packet) reads on into it.
TEST_F(Failure, AReaderLostInOneLongReadGivesWayToTheNextOpenAndToTheEnd)
{
    testclips::ClipSpec recipe = quickClip(25, /*audio=*/true);
    recipe.format = "mpg-mpeg2";
    const std::string clip = testclips::fixtureClip(recipe);
    const std::string next = testclips::fixtureClip(quickClip(10));

    struct Case {
        const char* lostBy;
        const char* then;
    };
    const Case cases[] = {
        {"playing the end", "open another clip"}, {"playing the end", "close"}, {"playing the end", "end the player"},
        {"resting near the end", "open another clip"}, {"resting near the end", "close"},
        {"resting near the end", "end the player"},
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.lostBy) + ", then " + c.then);
        const fs::path endless = fs::absolute(folder_ / ("grown" + std::to_string(round++) + ".mpg"));
        fs::copy_file(clip, endless);
        const auto clipBytes = static_cast<int64_t>(fs::file_size(endless));
        auto h = std::make_unique<Harness>();
        ASSERT_TRUE(h->openAndWait(endless.string()));
        ASSERT_EQ(h->player.snapshot().state, PlayState::Stopped) << h->player.snapshot().error;
        fs::resize_file(endless, uintmax_t{1} << 40);
        if (c.lostBy == std::string("playing the end")) {
            h->player.seekToFrame(20);
            h->player.run();
        } else {
            h->player.seekToFrame(20); // the frames ahead of it are prepared up to the last
        }
        // Some reader of the player's is well inside the nothing.
        while (readPosition(endless) < clipBytes + (1 << 20)) {
            std::this_thread::sleep_for(2ms);
        }
        if (c.then == std::string("open another clip")) {
            ASSERT_TRUE(h->openAndWait(next));
            const PlayerSnapshot s = h->player.snapshot();
            EXPECT_EQ(s.state, PlayState::Stopped) << s.error;
            EXPECT_EQ(s.info.path, next);
            ASSERT_TRUE(h->waitForPicture(0));
        } else if (c.then == std::string("close")) {
            h->player.close();
            ASSERT_TRUE(h->openAndWait(next)); // the player's thread is free again
            EXPECT_EQ(h->player.snapshot().state, PlayState::Stopped);
        }
        h.reset(); // joins the player's threads and the readers'
        EXPECT_EQ(readPosition(endless), -1) << "the file is still open";
        fs::remove(endless);
    }
}

} // namespace
} // namespace velmora::media::test
