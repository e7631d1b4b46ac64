// The control's own panel: its height, its parts, the display, the tracker and the buttons.
#include "support.h"

#include <QLabel>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <QToolButton>

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace control_test;

namespace {

// A name that matches no child gives false, just like a hidden part. A name in a hidden list
// therefore proves something only if it also stands in some visible list, as each does in the last
// case below, where a misspelling would fail. isVisible also needs the parents to be visible, so
// the control itself must be on screen.
bool shown(TActiveMovie& am, const char* name)
{
    auto* w = am.findChild<QWidget*>(name);
    return w && w->isVisible();
}

QToolButton* button(TActiveMovie& am, const char* name) { return am.findChild<QToolButton*>(name); }

} // namespace

TEST(ControlPanel, PartsAndHeights)
{
    ShownControl s;
    TActiveMovie& am = s.am;
    struct Case {
        bool display, controls, position, selection, tracker;
        int height; // -1: any, as long as the parts fit
        std::vector<const char*> visible;
        std::vector<const char*> hidden;
    };
    // The position and selection rows count only while the controls are on: the third case
    // switches both on with the controls off, and toStart and markIn must still be hidden.
    const Case cases[] = {
        // What loading sets: the zoom arithmetic counts on exactly 83 pixels.
        {true, true, false, false, true, 83, {"tracker", "play", "pause", "stop", "display"},
         {"toStart", "toEnd", "markIn", "markOut"}},
        {false, false, false, false, false, 0, {}, {"tracker", "play", "display"}},
        {true, false, true, true, true, -1, {"display"}, {"tracker", "play", "toStart", "markIn"}},
        {false, true, true, false, false, -1, {"play", "toStart", "toEnd"}, {"tracker", "display", "markIn"}},
        {true, true, true, true, true, 83, {"tracker", "play", "toStart", "toEnd", "markIn", "markOut", "display"}, {}},
    };
    // One control runs through all the cases, so each case sets all five switches and takes
    // nothing over from the one before.
    for (const auto& c : cases) {
        // Message writes a bool as a word, so the first case is traced as truetruefalsefalsetrue.
        SCOPED_TRACE(testing::Message() << c.display << c.controls << c.position << c.selection << c.tracker);
        am.setShowDisplay(c.display);
        am.setShowControls(c.controls);
        am.setShowPositionControls(c.position);
        am.setShowSelectionControls(c.selection);
        am.setShowTracker(c.tracker);
        am.resize(400, 400);
        if (c.height >= 0) {
            EXPECT_EQ(panelHeight(am), c.height);
        }
        // The picture gets what the panel leaves of the 400 pixels: 317 beside a panel of 83, all
        // 400 when the panel is gone. This also covers the cases that name no height of their own.
        EXPECT_EQ(pictureOnScreen(am).height(), 400 - panelHeight(am));
        for (auto* name : c.visible) EXPECT_TRUE(shown(am, name)) << name;
        for (auto* name : c.hidden) EXPECT_FALSE(shown(am, name)) << name;
        // The hint builds on the picture's natural height, not on the 400 pixels just set. No clip
        // is loaded here, so with the full panel it is 143 + 83 = 226.
        EXPECT_EQ(am.sizeHint().height(), am.ImageSourceHeight() + panelHeight(am));
    }
}

TEST(ControlPanel, DisplayTellsOfPicturesMissingFromASeries)
{
    // shot_01, shot_02, shot_05: two pictures missing, told beside the position while loaded.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // The number is padded to two digits, which is why the display later names the series with two
    // # signs. Numbers 3 and 4 are left out to make the gap.
    for (int n : {1, 2, 5}) {
        velmora::testclips::writePicture(quickClip(10), n,
                                folder.filePath(QString("shot_%1.png").arg(n, 2, 10, QChar('0'))).toStdString());
    }
    ShownControl s;
    TActiveMovie& am = s.am;
    // Opening a picture from the middle of the series must still take in the whole series, from
    // shot_01 on.
    s.load(folder.filePath("shot_02.png").toStdString());
    auto* display = am.findChild<QLabel*>("display");
    ASSERT_TRUE(display);
    am.setDisplayMode(1);
    // Gaps count towards the length: numbers 1 to 5 make five frames, though only three files
    // exist.
    EXPECT_EQ(am.Duration(), 5.0);
    EXPECT_TRUE(waitUntil([&] { return display->text().contains("2 pictures missing from shot_##.png"); }))
        << display->text().toStdString();
    // A clip without gaps tells nothing.
    s.load(fixtureClip(quickClip(10)));
    // The absence of "missing" alone would also hold for an empty text, so the new clip's length
    // of 10 must be there too.
    EXPECT_TRUE(waitUntil([&] { return !display->text().contains("missing") && display->text().contains("10"); }))
        << display->text().toStdString();
}

TEST(ControlPanel, DisplayShowsPositionAndLengthInTheModesUnit)
{
    ShownControl s;
    TActiveMovie& am = s.am;
    s.load(fixtureClip(quickClip(50)));
    auto* display = am.findChild<QLabel*>("display");
    ASSERT_TRUE(display);
    am.setDisplayMode(1);
    am.setCurrentPosition(12);
    EXPECT_TRUE(waitUntil([&] { return display->text().contains("12") && display->text().contains("50"); }))
        << display->text().toStdString();
    // Changing the unit keeps the position: at 25 frames a second, frame 12 is 12 / 25 = 0.48 s
    // and 50 frames are 2.00 s.
    am.setDisplayMode(0);
    EXPECT_TRUE(waitUntil([&] { return display->text() == "0:00.48 / 0:02.00"; }))
        << display->text().toStdString();
    // Updated as the clip plays.
    am.Run();
    EXPECT_TRUE(waitUntil([&] { return display->text().startsWith("0:01."); }, 5000));
}

TEST(ControlPanel, TrackerFollowsAndDragsThePictureFrameExactly)
{
    ShownControl s;
    TActiveMovie& am = s.am;
    s.load(fixtureClip(quickClip(100)));
    am.setDisplayMode(1);
    auto* tracker = am.findChild<QSlider*>("tracker");
    ASSERT_TRUE(tracker);
    // Slider values are frame numbers counted from 0, so 100 frames end at 99.
    EXPECT_EQ(tracker->maximum(), 99);
    am.setCurrentPosition(30);
    EXPECT_TRUE(waitUntil([&] { return tracker->value() == 30; }));

    // Grab the thumb where it stands and drag it: the picture follows every stop of the thumb.
    am.setCurrentPosition(0);
    am.Run();
    // Loading reports one change of state, from -1 to 0, and Run a second, from 0 to 2. Waiting
    // for both makes sure the clip is running when the thumb is grabbed, which the check after the
    // release depends on.
    ASSERT_TRUE(waitUntil([&] { return s.events.size() >= 2; }));
    // Running may have moved the thumb on already, so it is brought back to the left end, where
    // all the offsets below have room to the right.
    am.setCurrentPosition(0);
    ASSERT_TRUE(waitUntil([&] { return tracker->value() == 0; }));
    // QSlider keeps its own initStyleOption protected, so the option is filled in by hand. The
    // style works out the handle's place from the range and position given here, so they must
    // match the tracker's.
    QStyleOptionSlider option;
    option.initFrom(tracker);
    option.orientation = Qt::Horizontal;
    option.minimum = tracker->minimum();
    option.maximum = tracker->maximum();
    option.sliderPosition = option.sliderValue = tracker->value();
    option.pageStep = tracker->pageStep();
    option.singleStep = tracker->singleStep();
    const QPoint thumb = tracker->style()
                             ->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, tracker)
                             .center();
    QTest::mousePress(tracker, Qt::LeftButton, {}, thumb);
    // Shows that the press hit the handle and not the groove, without which the moves below would
    // drag nothing.
    EXPECT_TRUE(tracker->isSliderDown());
    EXPECT_EQ(am.CurrentState(), 1); // dragging holds the clip still
    int stops = 0;
    // Offsets count from the point of the press, not from the last stop, so going from 90 to 60
    // drags backwards.
    for (int dx : {40, 90, 60, 200}) {
        QMouseEvent move(QEvent::MouseMove, thumb + QPoint(dx, 0), tracker->mapToGlobal(thumb + QPoint(dx, 0)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(tracker, &move);
        // The frame is asked of the slider, since how many frames a pixel makes depends on its
        // width and style. It must be above 0, or a thumb that never moved would match the picture
        // already shown.
        const int64_t wanted = tracker->sliderPosition();
        EXPECT_GT(wanted, 0);
        EXPECT_EQ(am.CurrentPosition(), static_cast<double>(wanted));
        EXPECT_TRUE(waitUntil([&] { return frameOnScreen(am) == wanted; })) << wanted;
        ++stops;
    }
    EXPECT_EQ(stops, 4);
    QTest::mouseRelease(tracker, Qt::LeftButton, {}, thumb + QPoint(200, 0));
    EXPECT_EQ(am.CurrentState(), 2); // let go: playing on from there
}

TEST(ControlPanel, ButtonsDoWhatTheySay)
{
    ShownControl s;
    TActiveMovie& am = s.am;
    s.load(fixtureClip(quickClip(100)));
    am.setDisplayMode(1);
    // Both rows are off by default, and the buttons for going to the ends and for marking belong
    // to them.
    am.setShowPositionControls(true);
    am.setShowSelectionControls(true);

    QTest::mouseClick(button(am, "play"), Qt::LeftButton);
    EXPECT_EQ(am.CurrentState(), 2);
    QTest::mouseClick(button(am, "pause"), Qt::LeftButton);
    EXPECT_EQ(am.CurrentState(), 1);
    QTest::mouseClick(button(am, "toEnd"), Qt::LeftButton);
    EXPECT_EQ(am.CurrentPosition(), 99.0);
    QTest::mouseClick(button(am, "toStart"), Qt::LeftButton);
    EXPECT_EQ(am.CurrentPosition(), 0.0);
    QTest::mouseClick(button(am, "play"), Qt::LeftButton);
    // Only a clip that has left frame 0 can show that stop brings it back there.
    ASSERT_TRUE(waitUntil([&] { return am.CurrentPosition() >= 3; })); // under way
    QTest::mouseClick(button(am, "stop"), Qt::LeftButton);
    EXPECT_EQ(am.CurrentState(), 0);
    EXPECT_EQ(am.CurrentPosition(), 0.0);
    EXPECT_TRUE(waitUntil([&] { return frameOnScreen(am) == 0; }));

    // A marked selection: to start and to end go to its ends.
    am.setCurrentPosition(20);
    QTest::mouseClick(button(am, "markIn"), Qt::LeftButton);
    am.setCurrentPosition(70);
    QTest::mouseClick(button(am, "markOut"), Qt::LeftButton);
    // Starting between the marks, each button has to move the position to pass.
    am.setCurrentPosition(50);
    QTest::mouseClick(button(am, "toStart"), Qt::LeftButton);
    EXPECT_EQ(am.CurrentPosition(), 20.0);
    QTest::mouseClick(button(am, "toEnd"), Qt::LeftButton);
    EXPECT_EQ(am.CurrentPosition(), 70.0);
    EXPECT_TRUE(waitUntil([&] { return frameOnScreen(am) == 70; }));
    // Without a selection, the end is the clip's last frame again, 99 instead of 70.
    QTest::mouseClick(button(am, "clearSelection"), Qt::LeftButton);
    QTest::mouseClick(button(am, "toEnd"), Qt::LeftButton);
    EXPECT_EQ(am.CurrentPosition(), 99.0);
}
