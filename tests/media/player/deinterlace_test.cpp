// Deinterlacing switched on the player: the clip open now takes it in place (the same frame on
// screen, the same position and state, no state change), while paused and while playing, and
// the clips opened after it keep it.
#include "harness.h"

#include "combing.h"

#include <gtest/gtest.h>

namespace velmora::media::test {
namespace {

// Half-frame fields move the clip maker's bar: a comb of some 35 levels undeinterlaced.
constexpr double kCombed = 20.0;

testclips::ClipSpec interlacedClip(int frames)
{
    testclips::ClipSpec spec;
    spec.format = "mkv-h264";
    spec.width = 640;
    spec.height = 480;
    spec.frames = frames;
    spec.keyInterval = 10;
    spec.interlaced = true;
    return spec;
}

double combingShown(const Player& player)
{
    const PicturePtr picture = player.picture();
    return picture ? testsupport::combing(picture->pixels.data(), picture->width, picture->height, picture->stride)
                   : -1.0;
}

TEST(Deinterlace, TakesEffectInPlaceWhilePausedAndWhilePlaying)
{
    Harness h;
    ASSERT_TRUE(h.openAndWait(testclips::fixtureClip(interlacedClip(60))));
    ASSERT_TRUE(h.player.snapshot().info.interlaced);
    h.player.pause();
    h.player.seekToFrame(12);
    ASSERT_TRUE(h.waitForPicture(12));
    EXPECT_GT(combingShown(h.player), kCombed) << "off by default: the frame exactly as decoded";
    h.takeChanges();

    struct Step {
        Deinterlace mode;
        bool combed;
    };
    for (const Step& step : {Step{Deinterlace::Automatic, false}, Step{Deinterlace::Off, true}, Step{Deinterlace::On, false}}) {
        SCOPED_TRACE(static_cast<int>(step.mode));
        h.player.setDeinterlace(step.mode);
        EXPECT_TRUE(h.waitFor([&](const PlayerSnapshot&) {
            return (combingShown(h.player) > kCombed) == step.combed && h.pictureNumber() == 12;
        })) << combingShown(h.player);
        const PlayerSnapshot snap = h.player.snapshot();
        EXPECT_EQ(snap.position, 12);
        EXPECT_EQ(snap.state, PlayState::Paused);
        EXPECT_EQ(snap.info.frameCount, 60);
        EXPECT_EQ(snap.deinterlace, step.mode);
        // Stepping on goes through the new pictures.
        h.player.stepFrames(1);
        ASSERT_TRUE(h.waitForPicture(13));
        EXPECT_EQ(combingShown(h.player) > kCombed, step.combed);
        h.player.stepFrames(-1);
        ASSERT_TRUE(h.waitForPicture(12));
    }
    EXPECT_TRUE(h.takeChanges().empty()) << "no state changes";

    // Playing in a loop: it plays on, and the pictures change kind.
    h.player.setPlayCount(0);
    h.player.setDeinterlace(Deinterlace::Off);
    h.player.run();
    ASSERT_TRUE(h.waitFor([&](const PlayerSnapshot& s) { return s.state == PlayState::Running; }));
    ASSERT_TRUE(h.waitFor([&](const PlayerSnapshot&) { return combingShown(h.player) > kCombed; }));
    h.takeChanges();
    h.player.setDeinterlace(Deinterlace::Automatic);
    const uint64_t shownBefore = h.player.snapshot().shownFrames;
    EXPECT_TRUE(h.waitFor([&](const PlayerSnapshot& s) {
        return s.shownFrames > shownBefore + 10 && combingShown(h.player) >= 0 && combingShown(h.player) < kCombed;
    }));
    EXPECT_EQ(h.player.snapshot().state, PlayState::Running);
    EXPECT_TRUE(h.takeChanges().empty()) << "it played on";
    h.player.pause();

    // The next clip opens with it.
    ASSERT_TRUE(h.openAndWait(testclips::fixtureClip(interlacedClip(30))));
    h.player.seekToFrame(7);
    ASSERT_TRUE(h.waitForPicture(7));
    EXPECT_LT(combingShown(h.player), kCombed);
}

} // namespace
} // namespace velmora::media::test
