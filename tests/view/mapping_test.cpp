// The mapping of a picture into a view: where the picture lands fitted and magnified, that it
// never leaves the view, and that widget and picture coordinates turn into each other exactly,
// mirrored or not.
#include "view/view_mapping.h"

#include <gtest/gtest.h>

namespace velmora::view {
namespace {

struct Case {
    const char* what;
    QSize picture;
    QRect area;
    ViewState state;
    QRectF target;   // where the whole picture lands
    QPointF centre;  // the centre actually shown
    bool whole;      // whole multiple of the picture
    bool sharp;      // pixels drawn as squares
};

const Case kCases[] = {
    {"fitted at twice its size", {320, 240}, {0, 0, 640, 480}, {}, {0, 0, 640, 480}, {160, 120}, true, true},
    {"fitted smaller, bars left and right", {320, 240}, {0, 0, 500, 300}, {}, {50, 0, 400, 300}, {160, 120}, false, false},
    {"fitted in an area that does not start at 0", {100, 50}, {10, 20, 100, 100}, {}, {10, 45, 100, 50}, {50, 25}, true, true},
    {"4x about the middle", {1920, 1080}, {0, 0, 960, 540}, {4.0, {960, 540}, false},
     {480 - 960 * 4, 270 - 540 * 4, 1920 * 4, 1080 * 4}, {960, 540}, true, true},
    {"4x at a corner: pulled back inside", {1920, 1080}, {0, 0, 960, 540}, {4.0, {0, 0}, false},
     {0, 0, 1920 * 4, 1080 * 4}, {120, 67.5}, true, true},
    {"4x past the far corner: pulled back inside", {1920, 1080}, {0, 0, 960, 540}, {4.0, {5000, 5000}, false},
     {960 - 1920 * 4, 540 - 1080 * 4, 1920 * 4, 1080 * 4}, {1800, 1012.5}, true, true},
    {"magnified but still smaller than the view: centred", {100, 100}, {0, 0, 500, 500}, {2.0, {0, 0}, false},
     {150, 150, 200, 200}, {50, 50}, true, true},
    {"1.5x is smoothed", {640, 480}, {0, 0, 320, 240}, {1.5, {320, 240}, false},
     {160 - 320 * 1.5, 120 - 240 * 1.5, 960, 720}, {320, 240}, false, false},
    {"2.5x is drawn in squares", {640, 480}, {0, 0, 320, 240}, {2.5, {320, 240}, true},
     {160 - 320 * 2.5, 120 - 240 * 2.5, 1600, 1200}, {320, 240}, false, true},
};

TEST(ViewMapping, PlacesThePicture)
{
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        const ViewMapping map(c.picture, c.area, c.state);
        ASSERT_FALSE(map.isNull());
        EXPECT_EQ(map.target(), c.target);
        EXPECT_EQ(map.state().centre, c.centre);
        EXPECT_EQ(map.wholeMultiple(), c.whole);
        EXPECT_EQ(map.sharpPixels(), c.sharp);
        // The picture never leaves the view: it covers the area along every axis where it is
        // larger, and lies inside it where it is smaller.
        const QRectF area(c.area);
        if (map.target().width() >= area.width()) {
            EXPECT_LE(map.target().left(), area.left());
            EXPECT_GE(map.target().right(), area.right());
        } else {
            EXPECT_TRUE(area.contains(map.target()));
        }
    }
}

TEST(ViewMapping, TurnsCoordinatesBothWaysMirroredOrNot)
{
    for (const Case& c : kCases) {
        for (const bool mirrored : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (mirrored ? ", mirrored" : ""));
            ViewState state = c.state;
            state.mirrored = mirrored;
            const ViewMapping map(c.picture, c.area, state);
            const QPointF corners[] = {{0, 0}, {double(c.picture.width()), 0}, {0, double(c.picture.height())},
                                       {c.picture.width() / 3.0, c.picture.height() * 0.7}};
            for (const QPointF& p : corners) {
                const QPointF back = map.toPicture(map.toWidget(p));
                EXPECT_NEAR(back.x(), p.x(), 1e-9);
                EXPECT_NEAR(back.y(), p.y(), 1e-9);
            }
            // The picture's left edge is on the target's left, or on its right in the mirror.
            const QPointF left = map.toWidget({0, 0});
            EXPECT_DOUBLE_EQ(left.x(), mirrored ? map.target().right() : map.target().left());
            EXPECT_DOUBLE_EQ(left.y(), map.target().top());
        }
    }
}

TEST(ViewMapping, VisiblePartOfAMagnifiedPicture)
{
    const ViewMapping map({1920, 1080}, {0, 0, 960, 540}, {4.0, {960, 540}, true});
    EXPECT_EQ(map.visiblePicture(), QRectF(840, 472.5, 240, 135));
    EXPECT_TRUE(ViewMapping({0, 0}, {0, 0, 10, 10}, {}).isNull());
    EXPECT_TRUE(ViewMapping({10, 10}, {0, 0, 0, 10}, {}).isNull());
}

} // namespace
} // namespace velmora::view
