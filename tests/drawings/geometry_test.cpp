// What the drawings measure, on points of known geometry, and how long each is shown.
#include "drawings/drawing_set.h"
#include "drawings/measurements.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

using namespace velmora::drawings;

QPointF polar(QPointF from, double degrees, double length)
{
    const double r = degrees * std::numbers::pi / 180.0;
    // Anticlockwise on the screen: y runs down.
    return from + QPointF(std::cos(r) * length, -std::sin(r) * length);
}

TEST(Measures, AnglesOfKnownArms)
{
    struct Case {
        double first, second; // the arms' directions, degrees anticlockwise from the right
        double inner, turn;
    };
    const Case cases[] = {
        {0, 90, 90, 90},      {0, -90, 90, -90},   {30, 150, 120, 120}, {170, -170, 20, 20},
        {0, 180, 180, 180},   {45, 45, 0, 0},      {10, 47.3, 37.3, 37.3}, {-60, 200, 100, -100},
    };
    const QPointF vertex(400, 300);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.first << "° to " << c.second << "°");
        const QPointF a = polar(vertex, c.first, 120), b = polar(vertex, c.second, 80);
        EXPECT_NEAR(innerAngle(a, vertex, b), c.inner, 1e-9);
        EXPECT_NEAR(std::abs(signedAngle(a, vertex, b)), std::abs(c.turn), 1e-9);
        if (std::abs(c.turn) < 180) {
            EXPECT_NEAR(signedAngle(a, vertex, b), c.turn, 1e-9);
        }
    }
    // The inclination to the horizontal, whichever way the line is drawn; to the vertical the rest.
    Drawing line;
    line.kind = Kind::Inclination;
    for (double degrees : {0.0, 12.5, 45.0, 80.0, 90.0, 100.0, 190.0}) {
        const QPointF a(100, 100), b = polar(a, degrees, 50);
        const double expected = std::min(std::fmod(degrees, 180.0), 180.0 - std::fmod(degrees, 180.0));
        EXPECT_NEAR(inclination(a, b), expected, 1e-9) << degrees;
        EXPECT_NEAR(inclination(b, a), expected, 1e-9) << degrees;
        line.points = {a, b};
        line.toVertical = true;
        EXPECT_NEAR(*angleOf(line, line.points), 90.0 - expected, 1e-9);
    }
}

TEST(Measures, LengthsInPixelsThenInTheCalibratedUnit)
{
    Drawing line;
    line.kind = Kind::Line;
    line.points = {{10, 10}, {310, 410}};
    EXPECT_DOUBLE_EQ(*lengthOf(line, line.points), 500.0);
    Calibration none;
    EXPECT_EQ(measureText(line, 0, none), "500.0 px");
    // 250 pixels over 1.25 m: 500 pixels are 2.5 m.
    const Calibration metres{{0, 0}, {0, 250}, 1.25, "m"};
    EXPECT_EQ(measureText(line, 0, metres), "2.500 m");
    const Calibration centimetres{{0, 0}, {150, 200}, 50.0, "cm"};
    EXPECT_EQ(measureText(line, 0, centimetres), "100.0 cm");
    Drawing circle;
    circle.kind = Kind::Circle;
    circle.points = {{50, 50}, {80, 90}};
    EXPECT_EQ(measureText(circle, 0, none), "r 50.0 px");
    Drawing angle;
    angle.kind = Kind::Angle;
    angle.points = {polar({0, 0}, 0, 10), {0, 0}, polar({0, 0}, 123.45, 10)};
    EXPECT_EQ(measureText(angle, 0, none), "123.5°");
    // A calibration with no length or over no line is none.
    EXPECT_FALSE((Calibration{{0, 0}, {0, 0}, 1.0, "m"}.valid()));
    EXPECT_FALSE((Calibration{{0, 0}, {9, 0}, 0.0, "m"}.valid()));
    EXPECT_FALSE((Calibration{{0, 0}, {9, 0}, 2.0, "furlong"}.valid()));
}

TEST(Lifetimes, ShownOnTheirFramesFadingOverSomeAndAlwaysOnTheClip)
{
    DrawingSet set;
    Drawing d;
    d.kind = Kind::Point;
    d.points = {{5, 5}};
    d.frame = 10;
    const uint64_t own = set.add(d);
    d.lifetime = {Lifetime::Span::Frames, 5};
    const uint64_t some = set.add(d);
    d.lifetime = {Lifetime::Span::Clip, 1};
    d.frame = 40;
    const uint64_t whole = set.add(d);
    auto shown = [&](int64_t n) {
        std::vector<uint64_t> ids;
        for (const Drawing* s : set.shownOn(n)) ids.push_back(s->id);
        return ids;
    };
    EXPECT_EQ(shown(9), (std::vector<uint64_t>{whole}));
    EXPECT_EQ(shown(10), (std::vector<uint64_t>{own, some, whole}));
    EXPECT_EQ(shown(11), (std::vector<uint64_t>{some, whole}));
    EXPECT_EQ(shown(14), (std::vector<uint64_t>{some, whole}));
    EXPECT_EQ(shown(15), (std::vector<uint64_t>{whole}));
    EXPECT_EQ(shown(0), (std::vector<uint64_t>{whole}));
    // Fading: full on its own frame, fainter on each after.
    const Drawing& fading = *set.find(some);
    EXPECT_DOUBLE_EQ(opacityOn(fading, 10), 1.0);
    EXPECT_GT(opacityOn(fading, 12), opacityOn(fading, 14));
    EXPECT_GT(opacityOn(fading, 14), 0.0);

    // A tracked point is shown from its first tracked frame to its last, between them on the line.
    Drawing tracked = *set.find(own);
    tracked.track = {{10, {{0, 0}, true}}, {14, {{40, 20}, false}}};
    EXPECT_EQ(opacityOn(tracked, 9), 0.0);
    EXPECT_EQ(opacityOn(tracked, 13), 1.0);
    EXPECT_EQ(pointsOn(tracked, 12).front(), QPointF(20, 10));
    EXPECT_EQ(opacityOn(tracked, 15), 0.0);
}

TEST(Undo, EveryChangeOneStepBackAndForth)
{
    DrawingSet set;
    int changes = 0;
    QObject::connect(&set, &DrawingSet::changed, [&] { ++changes; });
    Drawing d;
    d.kind = Kind::Line;
    d.points = {{0, 0}, {10, 0}};
    const uint64_t id = set.add(d);
    Drawing moved = *set.find(id);
    moved.points[1] = {20, 0};
    set.replace(moved);
    set.setCalibration({{0, 0}, {20, 0}, 1.0, "m"});
    set.remove(id);
    EXPECT_EQ(changes, 4);
    EXPECT_TRUE(set.drawings().empty());
    set.undo();
    EXPECT_EQ(set.find(id)->points[1], QPointF(20, 0));
    set.undo();
    EXPECT_FALSE(set.calibration().valid());
    set.undo();
    EXPECT_EQ(set.find(id)->points[1], QPointF(10, 0));
    set.redo();
    set.redo();
    EXPECT_TRUE(set.calibration().valid());
    EXPECT_EQ(set.find(id)->points[1], QPointF(20, 0));
    // A new change forgets what could be redone.
    set.add(d);
    EXPECT_FALSE(set.canRedo());
    set.undo();
    set.undo();
    set.undo();
    set.undo();
    EXPECT_TRUE(set.drawings().empty());
    EXPECT_FALSE(set.canUndo());
    set.undo(); // nothing left: nothing happens
    EXPECT_TRUE(set.drawings().empty());
}

TEST(Csv, ColumnsAndValuesOfEachMeasure)
{
    DrawingSet set;
    Drawing angle;
    angle.kind = Kind::Angle;
    angle.frame = 3;
    angle.points = {polar({200, 100}, 0, 50), {200, 100}, polar({200, 100}, 60, 50)};
    set.add(angle);
    Drawing point;
    point.kind = Kind::Point;
    point.frame = 0;
    point.points = {{0, 0}};
    // Moving 10 pixels a frame to the right at 25 frames a second, then standing.
    for (int n = 0; n <= 4; ++n) point.track[n] = {{10.0 * n, 50}, n == 0};
    set.add(point);
    Drawing label;
    label.kind = Kind::Text;
    label.frame = 2;
    label.text = "knee, \"left\"";
    label.points = {{1, 2}, {3, 4}};
    set.add(label);
    set.setCalibration({{0, 0}, {100, 0}, 50.0, "cm"}); // half a centimetre a pixel

    const TimeLine time{[](int64_t n) { return n / 25.0; }, 0.25}; // filmed at 100, played at 25
    const QList<QByteArray> rows = measurementsCsv(set.contents(), time).split('\n');
    ASSERT_EQ(rows.size(), 1 + 1 + 5 + 1 + 1); // header, angle, five places, label, the last newline
    EXPECT_EQ(rows[0], "drawing,kind,frame,time_s,real_time_s,x,y,length,angle_deg,speed,acceleration,unit,text");
    EXPECT_EQ(rows[1], "1,angle,3,0.120000,0.030000,100.0000,50.0000,,60.00,,,cm,");
    // 10 px a frame = 5 cm per 1/100 s = 500 cm/s; no change of speed inside the run.
    EXPECT_EQ(rows[2], "2,point,0,0.000000,0.000000,0.0000,25.0000,,,500.0000,0.0000,cm,");
    EXPECT_EQ(rows[4], "2,point,2,0.080000,0.020000,10.0000,25.0000,,,500.0000,0.0000,cm,");
    EXPECT_EQ(rows[7], "3,text,2,0.080000,0.020000,0.5000,1.0000,,,,,cm,\"knee, \"\"left\"\"\"");
    EXPECT_TRUE(rows[8].isEmpty());
}

} // namespace
