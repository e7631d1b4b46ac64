// The tracker on the clip maker's moving square, as the engine decodes it (its top left corner, the
// one place on it with something to follow in both directions): within a pixel of the truth on
// every frame looked at, every frame and every few; lost where there is nothing to
// follow; a place corrected by hand followed on from there.
#include "drawings/drawing.h"
#include "drawings/tracker.h"

#include "clipmaker.h"
#include "media/clip_reader.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace velmora::drawings;
using velmora::testclips::ClipSpec;

ClipSpec squareClip()
{
    ClipSpec recipe;
    recipe.format = "mp4-h264";
    recipe.width = 640;
    recipe.height = 360;
    recipe.frames = 60;
    recipe.keyInterval = 15;
    recipe.movingSquare = true;
    return recipe;
}

// The square's top left corner on frame `n`, in picture pixels (pixel x spans x … x + 1).
QPointF corner(const ClipSpec& recipe, int64_t n)
{
    const auto place = velmora::testclips::squareAt(recipe, n);
    return {double(place.x), double(place.y)};
}

Drawing pointOn(const ClipSpec& recipe, int64_t frame)
{
    const QPointF truth = corner(recipe, frame);
    Drawing point;
    point.kind = Kind::Point;
    point.frame = frame;
    point.points = {truth};
    return point;
}

TEST(Tracker, FollowsTheMovingSquareWithinAPixelOnEveryFrame)
{
    const ClipSpec recipe = squareClip();
    const auto reader = velmora::media::ClipReader::open(velmora::testclips::fixtureClip(recipe));
    for (int every : {1, 3}) {
        SCOPED_TRACE(testing::Message() << "every " << every << " frames");
        Drawing point = pointOn(recipe, 0);
        int looked = 0;
        const TrackOutcome outcome = trackPoint(*reader, point, {0, recipe.frames - 1, every, {}}, [&](int64_t) {
            ++looked;
            return true;
        });
        EXPECT_EQ(outcome.lostAt, -1);
        EXPECT_FALSE(outcome.cancelled);
        EXPECT_EQ(looked, (recipe.frames - 1) / every);
        ASSERT_EQ(point.track.size(), size_t(1 + (recipe.frames - 1) / every));
        for (const auto& [n, place] : point.track) {
            const QPointF truth = corner(recipe, n);
            EXPECT_LE(std::hypot(place.at.x() - truth.x(), place.at.y() - truth.y()), 1.0)
                << "frame " << n << " at " << place.at.x() << ", " << place.at.y() << " not " << truth.x() << ", " << truth.y();
            EXPECT_EQ(n % every, 0);
            EXPECT_EQ(place.byHand, n == 0);
        }
    }
}

TEST(Tracker, CorrectedByHandItGoesOnFromThere)
{
    const ClipSpec recipe = squareClip();
    const auto reader = velmora::media::ClipReader::open(velmora::testclips::fixtureClip(recipe));
    Drawing point = pointOn(recipe, 0);
    // Tracked part way, and set right by hand further on (with a tracker's slip in between).
    ASSERT_EQ(trackPoint(*reader, point, {0, 20, 1, {}}).lostAt, -1);
    point.track[30] = {corner(recipe, 30), true};
    point.track[25] = {{5, 5}, false};
    // From frame 20 on again: the tracker's old find goes, the hand's place stands.
    const TrackOutcome outcome = trackPoint(*reader, point, {20, 40, 1, {}});
    EXPECT_EQ(outcome.lostAt, -1);
    EXPECT_TRUE(point.track.at(30).byHand);
    for (int64_t n = 0; n <= 40; ++n) {
        ASSERT_TRUE(point.track.count(n)) << n;
        const QPointF truth = corner(recipe, n);
        EXPECT_LE(std::hypot(point.track[n].at.x() - truth.x(), point.track[n].at.y() - truth.y()), 1.0) << "frame " << n;
    }
    // Cancelled at once: nothing beyond the start is looked at.
    Drawing again = pointOn(recipe, 10);
    EXPECT_TRUE(trackPoint(*reader, again, {10, 50, 1, {}}, [](int64_t) { return false; }).cancelled);
    EXPECT_EQ(again.track.size(), 1u);
}

TEST(Tracker, LostWhereThereIsNothingToFollow)
{
    // A flat grey picture, the square drawn nowhere near: no texture, no match.
    Grey flat{64, 64, std::vector<uint8_t>(64 * 64, 128)};
    EXPECT_FALSE(findPoint(flat, {32, 32}, flat).found);
    // Too near the edge for its patch.
    Grey noise{64, 64, std::vector<uint8_t>(64 * 64)};
    uint32_t seed = 12345;
    for (uint8_t& v : noise.pixels) v = uint8_t((seed = seed * 1664525u + 1013904223u) >> 24);
    EXPECT_FALSE(findPoint(noise, {3, 30}, noise).found);
    EXPECT_TRUE(findPoint(noise, {30, 30}, noise).found);
    EXPECT_NEAR(findPoint(noise, {30.25, 30}, noise).at.x(), 30.25, 0.01);
    // What is shown in the place of the patch is something else: lost.
    Grey other = noise;
    for (uint8_t& v : other.pixels) v = uint8_t((seed = seed * 1664525u + 1013904223u) >> 24);
    EXPECT_FALSE(findPoint(noise, {30, 30}, other).found);
}

} // namespace
