// Opening a clip whose every packet must be read before its frames are known: its first picture
// shows at once, while the player still reports itself not ready and tells nothing of the clip
// as known; a second open, a close or the player's end meanwhile leave nothing of it behind.
#include "harness.h"
#include "long_clip.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace velmora::media::test {
namespace {

using Changes = std::vector<std::pair<int, int>>;

using testsupport::kLongScannedFrames;
using testsupport::kLongScannedPieceFrames;

// Waits for the first picture of an open under way; null when the clip was ready before one
// came. A picture taken while the snapshot taken after it still says opening was published
// before the clip was ready.
PicturePtr waitForPreview(Harness& h, PlayerSnapshot& during)
{
    PicturePtr preview;
    h.waitFor([&](const PlayerSnapshot&) {
        PicturePtr shown = h.player.picture();
        during = h.player.snapshot();
        if (shown && during.opening) {
            preview = std::move(shown);
            return true;
        }
        return !during.opening;
    });
    return preview;
}

// Each case with a cache folder of its own: no index kept by an earlier case.
class Opening : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* before = std::getenv("XDG_CACHE_HOME");
        saved_ = before ? before : "";
        setenv("XDG_CACHE_HOME", folder_.path().c_str(), 1);
    }
    void TearDown() override
    {
        saved_.empty() ? unsetenv("XDG_CACHE_HOME") : setenv("XDG_CACHE_HOME", saved_.c_str(), 1);
    }

private:
    std::string saved_;
    const TempFolder folder_;
};

TEST_F(Opening, TheFirstPictureShowsWhileTheFramesAreCounted)
{
    Harness h;
    const std::string path = testsupport::longScannedClip();
    h.player.open(path);
    PlayerSnapshot during;
    const PicturePtr preview = waitForPreview(h, during);
    ASSERT_TRUE(preview) << "the clip was ready before any picture showed";
    EXPECT_EQ(numberOn(preview), 0);
    EXPECT_EQ(preview->width, 160);
    EXPECT_EQ(preview->height, 120);
    // Nothing of the clip is told as known before its frames are.
    EXPECT_EQ(during.state, PlayState::NotReady);
    EXPECT_EQ(during.info.frameCount, 0);
    EXPECT_EQ(during.info.lengthSeconds, 0.0);
    EXPECT_EQ(during.stillFor, -1);
    EXPECT_LT(during.openProgress, 1.0);
    EXPECT_EQ(h.player.frameAtTime(100.0), 0);
    h.player.seekToFrame(500); // nowhere to go yet
    EXPECT_TRUE(h.takeChanges().empty());

    ASSERT_TRUE(h.waitFor([](const PlayerSnapshot& s) { return !s.opening; }));
    const PlayerSnapshot ready = h.player.snapshot();
    EXPECT_EQ(ready.state, PlayState::Stopped);
    EXPECT_EQ(ready.info.frameCount, kLongScannedFrames);
    EXPECT_EQ(ready.position, 0);
    EXPECT_EQ(h.pictureNumber(), 0);
    EXPECT_EQ(h.takeChanges(), (Changes{{-1, 0}}));
    // The end is the true last frame.
    h.player.seekToFrame(ready.info.frameCount - 1);
    EXPECT_TRUE(h.waitForPicture(kLongScannedPieceFrames - 1));
    EXPECT_EQ(h.player.snapshot().position, ready.info.frameCount - 1);
}

TEST_F(Opening, ASecondOpenACloseOrTheEndWhileTheFirstPictureShows)
{
    const std::string path = testsupport::longScannedClip();
    testclips::ClipSpec other = quickClip(30);
    const std::string otherPath = testclips::fixtureClip(other);
    for (const char* then : {"open another", "close", "end"}) {
        SCOPED_TRACE(then);
        auto h = std::make_unique<Harness>();
        h->player.open(path);
        PlayerSnapshot during;
        ASSERT_TRUE(waitForPreview(*h, during));
        const std::string what = then;
        if (what == "open another") {
            ASSERT_TRUE(h->openAndWait(otherPath));
            const PlayerSnapshot s = h->player.snapshot();
            EXPECT_EQ(s.state, PlayState::Stopped);
            EXPECT_EQ(s.info.frameCount, other.frames);
            EXPECT_EQ(s.info.width, other.width);
            ASSERT_TRUE(h->player.picture());
            EXPECT_EQ(h->player.picture()->width, other.width);
            EXPECT_EQ(h->pictureNumber(), 0);
            EXPECT_EQ(h->takeChanges(), (Changes{{-1, 0}}));
        } else if (what == "close") {
            h->player.close();
            const PlayerSnapshot s = h->player.snapshot();
            EXPECT_EQ(s.state, PlayState::NotReady);
            EXPECT_FALSE(s.opening);
            EXPECT_EQ(h->player.picture(), nullptr);
            EXPECT_TRUE(h->takeChanges().empty());
        }
        // Ends at once, whatever it was doing: the counting is cancelled.
        h.reset();
    }
}

} // namespace
} // namespace velmora::media::test
