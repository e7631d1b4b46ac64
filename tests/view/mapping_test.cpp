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

TEST(ViewMapping, MirroringKeepsThePointAtTheMiddle)
{
    // A magnified corner stays in view when the mirror is switched on: the same picture point
    // stays in the middle, its neighbours swapped round it.
    for (const QPointF centre : {QPointF(300, 200), QPointF(1700, 900), QPointF(960, 540)}) {
        SCOPED_TRACE(testing::Message() << centre.x() << ", " << centre.y());
        const ViewMapping plain({1920, 1080}, {0, 0, 960, 540}, {4.0, centre, false});
        const ViewMapping mirror({1920, 1080}, {0, 0, 960, 540}, {4.0, centre, true});
        EXPECT_EQ(plain.toPicture({480, 270}), centre);
        EXPECT_EQ(mirror.toPicture({480, 270}), centre);
        EXPECT_EQ(mirror.visiblePicture(), plain.visiblePicture());
        EXPECT_DOUBLE_EQ(mirror.toPicture({490, 270}).x(), centre.x() - 2.5);
    }
}

// The view's commands: each leads to a state that the mapping then places.
TEST(ViewMapping, MagnifyingKeepsThePointUnderThePointer)
{
    struct Zoom {
        const char* what;
        ViewState from;
        double factor;
        QPointF pointer;
        double scale; // the state's scale after it; 0 = fitted
    };
    // 1920 × 1080 in 960 × 540: fitted is 0.5.
    const Zoom zooms[] = {
        {"fitted, twice about the middle", {}, 2.0, {480, 270}, 1.0},
        {"fitted, 1.25 at a corner", {}, 1.25, {100, 80}, 0.625},
        {"4x, twice at the right", {4.0, {1500, 600}, false}, 2.0, {900, 300}, 8.0},
        {"4x mirrored, twice left of the middle", {4.0, {800, 500}, true}, 2.0, {200, 400}, 8.0},
        {"1x, a notch back", {1.0, {960, 540}, true}, 0.8, {700, 100}, 0.8},
        {"stops at the strongest", {48.0, {960, 540}, false}, 2.0, {480, 270}, ViewMapping::kMaxScale},
    };
    const QSize picture(1920, 1080);
    const QRect area(0, 0, 960, 540);
    for (const Zoom& z : zooms) {
        SCOPED_TRACE(z.what);
        const ViewMapping before(picture, area, z.from);
        const ViewState after = before.magnified(z.factor, z.pointer);
        EXPECT_DOUBLE_EQ(after.scale, z.scale);
        EXPECT_EQ(after.mirrored, z.from.mirrored);
        const ViewMapping map(picture, area, after);
        EXPECT_EQ(map.state(), after) << "a command's state is already inside the picture";
        // Where the picture allows it, the point under the pointer stays under it.
        const QPointF under = before.toPicture(z.pointer);
        const QPointF now = map.toPicture(z.pointer);
        const QRectF allowed = QRectF(QPointF(0, 0), QSizeF(picture)).adjusted(
            area.width() / 2.0 / z.scale, area.height() / 2.0 / z.scale, -area.width() / 2.0 / z.scale,
            -area.height() / 2.0 / z.scale);
        if (allowed.contains(after.centre) && after.centre != allowed.topLeft()) {
            EXPECT_NEAR(now.x(), under.x(), 1e-9);
            EXPECT_NEAR(now.y(), under.y(), 1e-9);
        }
    }
}

TEST(ViewMapping, ComingDownShowsTheWholePictureAndNoLess)
{
    const QSize picture(1920, 1080);
    const QRect area(0, 0, 960, 540);
    // From 2x, halving twice passes the fitted 0.5: the whole picture, fitted.
    ViewState state{2.0, {300, 300}, true};
    state = ViewMapping(picture, area, state).magnified(0.5);
    EXPECT_DOUBLE_EQ(state.scale, 1.0);
    state = ViewMapping(picture, area, state).magnified(0.5);
    EXPECT_TRUE(state.fitted());
    EXPECT_TRUE(state.mirrored);
    // Fitted, it gets no smaller.
    EXPECT_TRUE(ViewMapping(picture, area, state).magnified(0.5).fitted());
    EXPECT_TRUE(ViewMapping(picture, area, state).magnified(0.8, {10, 10}).fitted());
    // A small picture at 1:1 is smaller than fitted; coming down leaves it as it is.
    const ViewState small{1.0, {160, 120}, false};
    EXPECT_EQ(ViewMapping({320, 240}, area, small).magnified(0.5), small);
    // 1:1 about the point in the middle.
    const ViewState actual = ViewMapping(picture, area, {4.0, {700, 400}, false}).atScale(1.0);
    EXPECT_EQ(actual, (ViewState{1.0, {700, 400}, false}));
}

TEST(ViewMapping, PanningMovesThePictureWithThePointerAndStopsAtItsEdges)
{
    const QSize picture(1920, 1080);
    const QRect area(0, 0, 960, 540);
    struct Pan {
        ViewState from;
        QPointF delta;
        QPointF centre;
    };
    const Pan pans[] = {
        {{4.0, {960, 540}, false}, {40, -20}, {950, 545}},
        {{4.0, {960, 540}, true}, {40, -20}, {970, 545}},
        {{4.0, {130, 540}, false}, {100, 0}, {120, 540}},      // stops at the left edge
        {{4.0, {1790, 540}, true}, {100, 0}, {1800, 540}},     // mirrored: the right edge is on the left
        {{0.0, {}, false}, {100, 100}, {960, 540}},            // fitted: nothing moves
    };
    for (const Pan& p : pans) {
        SCOPED_TRACE(testing::Message() << p.from.centre.x() << (p.from.mirrored ? " mirrored" : ""));
        const ViewMapping before(picture, area, p.from);
        const ViewState after = before.pannedBy(p.delta);
        EXPECT_EQ(after.centre, p.centre);
        if (!p.from.fitted() && after.centre.x() != 120 && after.centre.x() != 1800) {
            // The picture point under the pointer moved with it.
            const QPointF grabbed = before.toPicture({300, 300});
            const QPointF now = ViewMapping(picture, area, after).toPicture(QPointF(300, 300) + p.delta);
            EXPECT_NEAR(now.x(), grabbed.x(), 1e-9);
            EXPECT_NEAR(now.y(), grabbed.y(), 1e-9);
        }
    }
}

TEST(ViewMapping, OverviewInTheCornerWhileMagnified)
{
    const QSize picture(1920, 1080);
    const QRect area(0, 0, 1920, 1080);
    EXPECT_TRUE(ViewMapping(picture, area, {}).overview().isEmpty()) << "fitted";
    EXPECT_TRUE(ViewMapping(picture, area, {1.0, {960, 540}, false}).overview().isEmpty()) << "all in view";
    for (const bool mirrored : {false, true}) {
        SCOPED_TRACE(mirrored ? "mirrored" : "plain");
        const ViewMapping map(picture, area, {4.0, {240, 135}, mirrored});
        const QRectF box = map.overview();
        ASSERT_FALSE(box.isEmpty());
        // With its frame of a pixel, at most a sixth of the view each way, inside its lower right.
        EXPECT_LE(box.width() + 2, area.width() / 6.0);
        EXPECT_LE(box.height() + 2, area.height() / 6.0);
        EXPECT_TRUE(QRectF(area).contains(box.adjusted(-1, -1, 1, 1)));
        EXPECT_GT(box.right(), area.width() - 10);
        EXPECT_GT(box.bottom(), area.height() - 10);
        // The quarter in view, at the picture's upper left (on the right in the mirror).
        const QRectF frame = map.overviewFrame();
        EXPECT_NEAR(frame.width(), box.width() / 4, 1e-9);
        EXPECT_NEAR(frame.height(), box.height() / 4, 1e-9);
        EXPECT_NEAR(frame.top(), box.top(), 1e-9);
        EXPECT_NEAR(mirrored ? frame.right() : frame.left(), mirrored ? box.right() : box.left(), 1e-9);
    }
}

} // namespace
} // namespace velmora::view
