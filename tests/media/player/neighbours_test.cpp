// The pictures of the frames around the one shown (ghosts): exactly the frames wished for, read
// back from their pixels, gathered without moving the position, in every kind of clip.
#include "harness.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace velmora::media::test {
namespace {

std::vector<int64_t> framesOf(const NeighbourPictures& n)
{
    std::vector<int64_t> frames;
    for (const PicturePtr& p : n.pictures)
        frames.push_back(p->frame);
    return frames;
}

bool settledAround(const Player& player, int64_t frame)
{
    const NeighbourPictures n = player.neighbours();
    return n.around == frame && n.complete();
}

// Numbered pictures of the clip maker, one file a frame, in a folder of the test's own.
class SeriesFolder {
public:
    explicit SeriesFolder(int frames)
    {
        testclips::ClipSpec recipe;
        recipe.frames = frames;
        for (int i = 0; i < frames; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "shot_%04d.png", i);
            testclips::writePicture(recipe, i, folder_.file(name));
        }
    }
    std::string first() const { return folder_.file("shot_0000.png"); }

private:
    const TempFolder folder_;
};

struct NeighbourCase {
    const char* what;
    int64_t at;
    NeighbourWish wish;
    std::vector<int64_t> expected;
};

// Around frames inside the clip, at its ends, every k-th frame, one side only.
const NeighbourCase kCases[] = {
    {"two and two", 40, {2, 2, 1}, {38, 39, 41, 42}},
    {"every fifth", 40, {3, 2, 5}, {25, 30, 35, 45, 50}},
    {"at the start", 1, {3, 1, 1}, {0, 2}},
    {"at the end", 78, {1, 4, 2}, {76}},
    {"future only", 10, {0, 3, 4}, {14, 18, 22}},
    {"far apart", 5, {0, 2, 30}, {35, 65}},
};

void checkCases(Harness& h)
{
    for (const NeighbourCase& c : kCases) {
        SCOPED_TRACE(c.what);
        h.player.seekToFrame(c.at);
        h.player.setNeighbours(c.wish);
        const bool settled = h.waitFor([&](const PlayerSnapshot&) { return settledAround(h.player, c.at); }, 5s);
        const NeighbourPictures n = h.player.neighbours();
        ASSERT_TRUE(settled) << n.around << " " << n.wanted << " " << ::testing::PrintToString(framesOf(n));
        EXPECT_EQ(framesOf(n), c.expected);
        EXPECT_EQ(n.wanted, static_cast<int>(c.expected.size()));
        // Each ghost is exactly its frame, and gathering them moved nothing.
        for (const PicturePtr& p : n.pictures)
            EXPECT_EQ(numberOn(p), p->frame);
        EXPECT_EQ(h.player.snapshot().position, c.at);
        EXPECT_EQ(h.pictureNumber(), c.at);
    }
}

struct ClipCase {
    const char* what;
    testclips::ClipSpec recipe;
};

std::vector<ClipCase> clipCases()
{
    testclips::ClipSpec intra = quickClip(80);
    testclips::ClipSpec longGroups;
    longGroups.format = "mp4-h264";
    longGroups.frames = 80;
    longGroups.keyInterval = 40;
    longGroups.bFrames = 2;
    testclips::ClipSpec mpeg2;
    mpeg2.format = "mpg-mpeg2";
    mpeg2.frames = 80;
    mpeg2.keyInterval = 15;
    return {{"every frame a key frame", intra}, {"long groups with B-frames", longGroups}, {"MPEG-2 program stream", mpeg2}};
}

TEST(Neighbours, AreExactlyTheFramesWishedForAndLeaveThePositionAlone)
{
    for (const ClipCase& clip : clipCases()) {
        SCOPED_TRACE(clip.what);
        Harness h;
        ASSERT_TRUE(h.openAndWait(testclips::fixtureClip(clip.recipe)));
        h.player.pause();
        checkCases(h);
    }
}

TEST(Neighbours, OfAPictureSeriesAreDecodedToo)
{
    SeriesFolder series(80);
    Harness h;
    ASSERT_TRUE(h.openAndWait(series.first()));
    h.player.pause();
    checkCases(h);
}

// A step keeps what it can of the neighbours before: all but the new one are there with the
// still, and the rest follow.
TEST(Neighbours, FollowEachStep)
{
    Harness h;
    ASSERT_TRUE(h.openAndWait(testclips::fixtureClip(quickClip(60))));
    h.player.pause();
    h.player.seekToFrame(20);
    h.player.setNeighbours({3, 3, 1});
    ASSERT_TRUE(h.waitFor([&](const PlayerSnapshot&) { return settledAround(h.player, 20); }));
    for (int64_t at = 21; at <= 30; ++at) {
        h.player.stepFrames(1);
        ASSERT_TRUE(h.waitFor([&](const PlayerSnapshot&) { return settledAround(h.player, at); }));
        EXPECT_EQ(framesOf(h.player.neighbours()), (std::vector<int64_t>{at - 3, at - 2, at - 1, at + 1, at + 2, at + 3}));
    }
    for (int64_t at = 29; at >= 25; --at) {
        h.player.stepFrames(-1);
        ASSERT_TRUE(h.waitFor([&](const PlayerSnapshot&) { return settledAround(h.player, at); }));
        EXPECT_EQ(framesOf(h.player.neighbours()), (std::vector<int64_t>{at - 3, at - 2, at - 1, at + 1, at + 2, at + 3}));
    }
}

// While playing there are none, unless wished for while playing: then the frames just played
// stand behind the one shown. Pausing brings them back; no wish, none at all.
TEST(Neighbours, WhilePlayingOnlyWhenWishedFor)
{
    Harness h;
    ASSERT_TRUE(h.openAndWait(testclips::fixtureClip(quickClip(250))));
    h.player.setNeighbours({2, 0, 1});
    h.player.play(1);
    ASSERT_TRUE(h.waitFor([](const PlayerSnapshot& s) { return s.state == PlayState::Running && s.shownFrames >= 5; }));
    EXPECT_EQ(h.player.neighbours().around, -1);

    h.player.setNeighbours({2, 0, 1, true});
    ASSERT_TRUE(h.waitFor([&](const PlayerSnapshot&) { return !h.player.neighbours().pictures.empty(); }));
    const NeighbourPictures playing = h.player.neighbours();
    for (const PicturePtr& p : playing.pictures) {
        EXPECT_LT(p->frame, playing.around);
        EXPECT_GE(p->frame, playing.around - 2);
        EXPECT_EQ(numberOn(p), p->frame);
    }

    h.player.setNeighbours({2, 0, 1, false});
    h.player.pause();
    const int64_t at = h.player.snapshot().position;
    ASSERT_TRUE(h.waitFor([&](const PlayerSnapshot&) { return settledAround(h.player, at); }));
    EXPECT_EQ(framesOf(h.player.neighbours()), (std::vector<int64_t>{at - 2, at - 1}));

    h.player.setNeighbours({});
    EXPECT_EQ(h.player.neighbours().around, -1);
    EXPECT_TRUE(h.player.neighbours().pictures.empty());
}

} // namespace
} // namespace velmora::media::test
