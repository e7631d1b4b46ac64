// Drawing and measuring through the real windows, with the pointer and keys sent through the X
// server: an angle by three clicks, a line on a magnified mirrored picture, each measured within
// half a degree and a pixel; a drawing shown on its frame only while stepping; a text label that
// takes every key; undo and redo; a point tracked along the clip maker's moving square within a
// pixel on every frame, its mark on the screen where the square is; the file beside the clip,
// read again with the clip; the CSV of the measurements.
#include "keys_support.h"

#include "drawings/drawing_set.h"
#include "drawings/drawing_tools.h"
#include "playback/drawingtools.h"
#include "view/picture_view.h"

#include <QCursor>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QTemporaryDir>

#include <cmath>
#include <numbers>

namespace panel_test {
namespace {

using velmora::drawings::Drawing;
using velmora::drawings::Kind;
using Tool = velmora::drawings::DrawingTools::Tool;

class DrawingTest : public PanelTest {
protected:
    void SetUp() override
    {
        PanelTest::SetUp();
        clip = clipOf("mp4-h264", 40);
        clip.width = 640;
        clip.height = 360;
        clip.keyInterval = 10;
        clip.movingSquare = true;
        const QString made = clipPath(clip);
        ASSERT_FALSE(made.isEmpty());
        // A folder of its own: the drawings' file goes beside the clip.
        ASSERT_TRUE(folder.isValid());
        path = folder.filePath("jump clip.mp4");
        ASSERT_TRUE(QFile::copy(made, path));
        loadPlaying(path);
        am().setDisplayMode(1);
        goTo(0);
        activate(fVideo, nullptr);
        ASSERT_TRUE(videoWindowSettled());
    }

    velmora::view::PictureView& view() { return am().view(); }
    velmora::drawings::DrawingSet& set() { return am().drawings(); }

    void goTo(int64_t n)
    {
        am().goToFrame(n);
        ASSERT_TRUE(waitUntil([&] { return am().stillSettled() && am().shownFrame() == n; }, 10000));
    }

    QPoint globalOf(QPointF picturePoint)
    {
        return view().mapToGlobal(view().mapping().toWidget(picturePoint).toPoint());
    }

    // Puts the pointer there through the X server (xdotool's --sync waits for a motion, which a
    // pointer already there never makes).
    void movePointer(QPoint at)
    {
        if (QCursor::pos() == at) return;
        xdotool({"mousemove", "--sync", QString::number(at.x()), QString::number(at.y())});
    }

    // A click of the left button at a picture point, through the X server, handled once it returns.
    void clickAt(QPointF picturePoint)
    {
        const QPoint at = globalOf(picturePoint);
        movePointer(at);
        xdotool({"click", "1"});
        ASSERT_TRUE(settle());
    }

    void dragBetween(QPointF from, QPointF to)
    {
        const QPoint a = globalOf(from), b = globalOf(to);
        movePointer(a);
        xdotool({"mousedown", "1"});
        for (int i = 1; i <= 4; ++i) movePointer(a + (b - a) * i / 4);
        xdotool({"mouseup", "1"});
        ASSERT_TRUE(settle());
    }

    // Whether the screen shows the drawings' yellow within a few pixels of a picture point.
    bool inkOnScreenAt(QPointF picturePoint)
    {
        if (!settle()) return false;
        const QImage screen = testsupport::onScreen(&view()).convertToFormat(QImage::Format_RGB32);
        const QPoint w = view().mapping().toWidget(picturePoint).toPoint();
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx) {
                const QPoint p = w + QPoint(dx, dy);
                if (!screen.rect().contains(p)) continue;
                const QColor c = screen.pixelColor(p);
                // The yellow, full or half faded over the clip's muted colours.
                if (c.red() > 150 && c.red() - c.blue() > 90 && c.green() - c.blue() > 70) return true;
            }
        return false;
    }

    const Drawing* last() { return set().drawings().empty() ? nullptr : &set().drawings().back(); }

    QPointF polar(QPointF from, double degrees, double length)
    {
        const double r = degrees * std::numbers::pi / 180.0;
        return from + QPointF(std::cos(r) * length, -std::sin(r) * length);
    }

    ClipSpec clip;
    QTemporaryDir folder;
    QString path;
    KeyReleaseSpy spy;
};

TEST_F(DrawingTest, AnglesAndLengthsMeasuredOnTheFrameTheyBelongTo)
{
    // An angle of 60°: three clicks, the vertex second.
    const QPointF vertex(320, 130), first = polar(vertex, 180, 110), second = polar(vertex, 120, 110);
    pressKeys(spy, "a");
    ASSERT_EQ(am().drawingTools().tool(), Tool::Angle);
    clickAt(first);
    clickAt(vertex);
    EXPECT_TRUE(set().drawings().empty()) << "an angle is finished by its third click";
    clickAt(second);
    ASSERT_TRUE(waitUntil([&] { return set().drawings().size() == 1; }, 5000));
    const Drawing angle = *last();
    EXPECT_EQ(angle.kind, Kind::Angle);
    EXPECT_EQ(angle.frame, 0);
    EXPECT_NEAR(velmora::drawings::innerAngle(angle.points[0], angle.points[1], angle.points[2]), 60.0, 0.5);
    EXPECT_LE(velmora::drawings::distance(angle.points[1], vertex), 1.0);
    const QPointF armMiddle = (vertex + first) / 2;
    EXPECT_TRUE(inkOnScreenAt(armMiddle)) << "the angle is not on the screen";

    // On its own frame only: gone with the next step, back with the step back.
    pressKeys(spy, "Escape");
    EXPECT_EQ(am().drawingTools().tool(), Tool::Pointer);
    EXPECT_EQ(am().drawingTools().selected(), 0u) << "left, the tool shows its drawing plainly";
    pressKeys(spy, "Right");
    ASSERT_TRUE(waitUntil([&] { return am().stillSettled() && am().shownFrame() == 1; }, 10000));
    EXPECT_FALSE(inkOnScreenAt(armMiddle)) << "frame 1 shows frame 0's angle";
    pressKeys(spy, "Left");
    ASSERT_TRUE(waitUntil([&] { return am().stillSettled() && am().shownFrame() == 0; }, 10000));
    EXPECT_TRUE(inkOnScreenAt(armMiddle));

    // A line on a magnified, mirrored picture: the points are the picture's, not the screen's.
    view().magnify(2.0);
    view().setMirrored(true);
    const QPointF a(290, 150), b(370, 210); // 100 pixels apart
    pressKeys(spy, "d");
    dragBetween(a, b);
    ASSERT_TRUE(waitUntil([&] { return set().drawings().size() == 2; }, 5000));
    const Drawing line = *last();
    EXPECT_EQ(line.kind, Kind::Line);
    EXPECT_LE(velmora::drawings::distance(line.points[0], a), 1.0);
    EXPECT_LE(velmora::drawings::distance(line.points[1], b), 1.0);
    EXPECT_NEAR(*velmora::drawings::lengthOf(line, line.points), 100.0, 1.0);
    EXPECT_TRUE(inkOnScreenAt((a + b) / 2));

    // Calibrated: 100 pixels are 2 m, so the line reads about 2 m.
    velmora::frames::Choosers choosers;
    choosers.calibrationLength = [](QWidget*, double) { return QStringLiteral("2 m"); };
    am().setChoosers(choosers);
    am().calibrate(a, b);
    EXPECT_EQ(velmora::drawings::measureText(*last(), 0, set().calibration()).right(2), " m");
    view().showWhole();
    view().setMirrored(false);

    // Undo takes the calibration back, then the line; redo brings them again.
    pressKeys(spy, "ctrl+z ctrl+z");
    EXPECT_FALSE(set().calibration().valid());
    EXPECT_EQ(set().drawings().size(), 1u);
    pressKeys(spy, "ctrl+y ctrl+shift+z");
    EXPECT_TRUE(set().calibration().valid());
    EXPECT_EQ(set().drawings().size(), 2u);

    // Kept beside the clip as it changed, and loaded with it again.
    EXPECT_EQ(am().drawingsFile(), path + ".velmora.json");
    QFile file(am().drawingsFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonArray kept = QJsonDocument::fromJson(file.readAll()).object().value("drawings").toArray();
    ASSERT_EQ(kept.size(), 2);
    EXPECT_EQ(kept[0].toObject().value("kind").toString(), "angle");
    EXPECT_EQ(kept[0].toObject().value("frame").toInt(), 0);
    loadFromEventLoop(path);
    ASSERT_TRUE(waitUntil([&] { return am().CurrentState() >= 0 && set().drawings().size() == 2; }, 20000));
    EXPECT_TRUE(set().calibration().valid());
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

TEST_F(DrawingTest, ATextLabelTakesEveryKeyUntilReturn)
{
    pressKeys(spy, "t");
    clickAt({120, 300});
    ASSERT_TRUE(am().drawingTools().typing());
    // h, a and x would choose tools, k pause, space play: all of them are the label's now.
    pressKeys(spy, "h i p space k n e e space x a");
    EXPECT_TRUE(set().drawings().empty());
    EXPECT_EQ(am().drawingTools().tool(), Tool::Text);
    EXPECT_EQ(am().CurrentState(), 1) << "the space bar reached the transport";
    pressKeys(spy, "BackSpace Return");
    EXPECT_FALSE(am().drawingTools().typing());
    ASSERT_EQ(set().drawings().size(), 1u);
    EXPECT_EQ(last()->text, "hip knee x");
    EXPECT_EQ(last()->kind, Kind::Text);
    // Clicked with the text tool, a label takes the keys again.
    clickAt(last()->points[1] + QPointF(8, 8));
    ASSERT_TRUE(am().drawingTools().typing());
    pressKeys(spy, "BackSpace BackSpace Return");
    EXPECT_EQ(last()->text, "hip knee");
    EXPECT_EQ(set().drawings().size(), 1u);
    // The keys are the study keys again.
    pressKeys(spy, "Escape a");
    EXPECT_EQ(am().drawingTools().tool(), Tool::Angle);
    // Escape drops a label being typed.
    pressKeys(spy, "t");
    clickAt({400, 300});
    pressKeys(spy, "n o Escape");
    EXPECT_EQ(set().drawings().size(), 1u);
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

TEST_F(DrawingTest, APointTrackedAlongTheClipWithinAPixelOfTheSquare)
{
    // The square's top left corner: a point placed there on frame 0.
    auto corner = [&](int64_t n) {
        const auto place = velmora::testclips::squareAt(clip, n);
        return QPointF(place.x, place.y);
    };
    pressKeys(spy, "x");
    clickAt(corner(0));
    ASSERT_EQ(set().drawings().size(), 1u);
    // Placed by hand to the nearest screen pixel: put exactly on the corner for the comparison.
    Drawing point = *last();
    point.points = {corner(0)};
    set().replace(point);
    am().drawingTools().select(point.id);

    // Through the tool window's button, every frame, to the end of the clip.
    fVideo->showDrawingTools();
    TfDrawingTools& tools = fVideo->drawingTools();
    ASSERT_TRUE(testsupport::waitForWindowManager(&tools));
    EXPECT_FALSE(fVideo->geometry().intersects(tools.geometry())) << "the tools lie over the picture";
    auto* track = tools.findChild<QPushButton*>("btnTrack");
    ASSERT_TRUE(track);
    movePointer(track->mapToGlobal(track->rect().center()));
    xdotool({"click", "1"});
    ASSERT_TRUE(waitUntil([&] { return last()->track.size() == size_t(clip.frames); }, 60000))
        << "tracked " << last()->track.size() << " frames; " << errors.join('\n').toStdString();
    for (const auto& [n, place] : last()->track)
        EXPECT_LE(velmora::drawings::distance(place.at, corner(n)), 1.0) << "frame " << n;

    // Its mark follows the square on the screen; the label beside it says how fast it moves.
    activate(fVideo, nullptr);
    goTo(25);
    EXPECT_TRUE(inkOnScreenAt(corner(25) + QPointF(4, 4)));
    EXPECT_FALSE(inkOnScreenAt(corner(0) + QPointF(4, 4)));
    EXPECT_TRUE(tools.lbMeasure->text().contains("point")) << tools.lbMeasure->text().toStdString();

    // The measurements: a row a tracked frame, its speed the square's (steady, in pixels a second).
    const QString csvPath = folder.filePath("measures.csv");
    velmora::frames::Choosers choosers;
    choosers.measurementsFile = [&](QWidget*, const QString&) { return csvPath; };
    am().setChoosers(choosers);
    am().exportMeasurements();
    QFile csv(csvPath);
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    const QList<QByteArray> rows = csv.readAll().trimmed().split('\n');
    ASSERT_EQ(rows.size(), 1 + clip.frames);
    const QList<QByteArray> middle = rows[20].split(',');
    ASSERT_EQ(middle.size(), 13);
    EXPECT_EQ(middle[2].toInt(), 19);
    EXPECT_NEAR(middle[3].toDouble(), 19 / 25.0, 1e-6);
    const double step = corner(20).x() - corner(19).x();
    EXPECT_NEAR(middle[9].toDouble(), step * 25.0, 25.0 * 1.5);
    EXPECT_EQ(middle[11], "px");
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

} // namespace
} // namespace panel_test

namespace panel_test {
namespace {

TEST_F(DrawingTest, ADamagedFileBesideTheClipIsReportedAndKept)
{
    const QString file = path + ".velmora.json";
    const QByteArray damaged = "{\"format\": \"velmora-drawings\", \"version\": 1, \"drawings\": [{\"kind\"";
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(damaged);
    }
    loadFromEventLoop(path);
    ASSERT_TRUE(waitUntil([&] { return !errors.isEmpty(); }, 20000)) << "nothing reported";
    EXPECT_TRUE(errors.join('\n').contains("jump clip.mp4.velmora.json")) << errors.join('\n').toStdString();
    EXPECT_TRUE(set().drawings().empty());
    // The first drawing keeps what was there beside the new file.
    activate(fVideo, nullptr);
    pressKeys(spy, "x");
    clickAt({100, 250});
    ASSERT_EQ(set().drawings().size(), 1u);
    QFile aside(file + ".unreadable");
    ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
    EXPECT_EQ(aside.readAll(), damaged);
    QFile kept(file);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_TRUE(kept.readAll().contains("\"point\""));
}

} // namespace
} // namespace panel_test

namespace panel_test {
namespace {

TEST_F(DrawingTest, ASelectedDrawingIsMovedEditedAndShownForSomeFrames)
{
    pressKeys(spy, "d");
    dragBetween({100, 250}, {200, 250});
    ASSERT_EQ(set().drawings().size(), 1u);
    pressKeys(spy, "Escape");
    // One of its points dragged: that point moves; the line dragged elsewhere: all of it.
    dragBetween({200, 250}, {200, 300});
    EXPECT_LE(velmora::drawings::distance(last()->points[1], {200, 300}), 1.0);
    EXPECT_LE(velmora::drawings::distance(last()->points[0], {100, 250}), 1.0);
    EXPECT_EQ(am().drawingTools().selected(), last()->id);
    const Drawing before = *last();
    dragBetween({150, 275}, {170, 255});
    EXPECT_NEAR(last()->points[0].x() - before.points[0].x(), 20.0, 1.0);
    EXPECT_NEAR(last()->points[1].y() - before.points[1].y(), -20.0, 1.0);
    pressKeys(spy, "ctrl+z");
    EXPECT_EQ(last()->points, before.points) << "a drag is one step to undo";

    // Shown for five frames, fading: on the next ones, not on the fifth after its own.
    am().drawingTools().setLifetime({velmora::drawings::Lifetime::Span::Frames, 5});
    EXPECT_EQ(last()->lifetime.frames, 5);
    const QPointF middle = (before.points[0] + before.points[1]) / 2;
    for (int64_t n : {1, 2, 5}) {
        am().goToFrame(n);
        ASSERT_TRUE(waitUntil([&] { return am().stillSettled() && am().shownFrame() == n; }, 10000));
        EXPECT_EQ(inkOnScreenAt(middle), n < 5) << "frame " << n;
    }
    // Deleted with the key, back with undo.
    pressKeys(spy, "Home");
    ASSERT_TRUE(waitUntil([&] { return am().stillSettled() && am().shownFrame() == 0; }, 10000));
    clickAt(middle);
    ASSERT_NE(am().drawingTools().selected(), 0u);
    pressKeys(spy, "Delete");
    EXPECT_TRUE(set().drawings().empty());
    EXPECT_FALSE(inkOnScreenAt(middle));
    pressKeys(spy, "ctrl+z");
    EXPECT_EQ(set().drawings().size(), 1u);
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

} // namespace
} // namespace panel_test

namespace panel_test {
namespace {

TEST_F(DrawingTest, SavedFramesCarryTheDrawingsWhenAsked)
{
    pressKeys(spy, "c");
    dragBetween({300, 250}, {340, 250}); // a circle of 40 pixels about (300, 250)
    ASSERT_EQ(set().drawings().size(), 1u);
    pressKeys(spy, "Escape");
    view().setMirrored(true); // saved as seen: mirrored, the drawing with it
    const QString saved = folder.filePath("frame.png");
    velmora::frames::Choosers choosers;
    choosers.pictureFile = [&](QWidget*, const QString&) { return saved; };
    am().setChoosers(choosers);
    auto yellowAt = [&](QPoint p) {
        const QImage picture(saved);
        const QColor c = picture.pixelColor(p);
        return c.red() > 200 && c.green() > 160 && c.blue() < 90;
    };
    // Seen in the mirror the circle lies about x = 640 - 300: its rim crosses the middle row at
    // 300 and 380 there, where the circle as drawn crosses it at 260 and 340.
    const QPoint rim(380, 250);
    am().saveFrameAs();
    EXPECT_FALSE(yellowAt(rim)) << "drawings on a saved picture unasked";

    // Ticked in the tool window, as a user ticks it.
    fVideo->showDrawingTools();
    TfDrawingTools& tools = fVideo->drawingTools();
    ASSERT_TRUE(testsupport::waitForWindowManager(&tools));
    movePointer(tools.cbIncludeDrawings->mapToGlobal(QPoint(6, tools.cbIncludeDrawings->height() / 2)));
    xdotool({"click", "1"});
    ASSERT_TRUE(waitUntil([&] { return am().includeDrawings(); }, 5000));
    am().saveFrameAs();
    EXPECT_TRUE(yellowAt(rim));
    EXPECT_FALSE(yellowAt(QPoint(260, 250))) << "the drawing was not mirrored with the picture";
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

} // namespace
} // namespace panel_test
