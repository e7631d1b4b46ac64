// The video window: its design, placement, closing, and the play/pause toggle it drives.
#include "support.h"
#include "recorded_errors.h"

#include "main_form.h"
#include "media/player.h"
#include "playback/videofrm.h"

#include <QGuiApplication>
#include <QScreen>

#include <gtest/gtest.h>

using namespace control_test;

TEST(VideoWindow, DesignAndPlacement)
{
    testsupport::RecordedErrors errors;
    TfVideo v(errors);
    EXPECT_TRUE(v.isHidden());
    EXPECT_TRUE(v.isWindow());
    EXPECT_TRUE(v.windowTitle().isEmpty());
    EXPECT_EQ(v.size(), QSize(353, 226));
    ASSERT_TRUE(v.am);
    EXPECT_EQ(v.am->objectName(), "am");
    EXPECT_EQ(v.am->parentWidget(), &v);
    EXPECT_FALSE(v.testAttribute(Qt::WA_DeleteOnClose));

    v.show();
    ASSERT_TRUE(waitUntil([&] { return v.isVisible(); }));
    ASSERT_TRUE(testsupport::waitForWindowManager(&v));
    EXPECT_EQ(v.am->geometry(), v.rect()); // the control is the whole client area
    const QRect desk = v.screen()->availableGeometry();
    const QPoint offCentre = v.frameGeometry().center() - desk.center();
    // The window manager's frame is not known before the first show, so the centring may be off
    // by up to the height of its title bar.
    EXPECT_LE(std::abs(offCentre.x()), 20);
    EXPECT_LE(std::abs(offCentre.y()), 40);

    // Put somewhere, closed and shown again (as each load does), it comes back where it was put.
    // (Moved while shown: a move of a hidden window means the inner or the outer corner depending
    // on the frame Qt last saw, which is Qt's affair, not this window's.)
    // Whether openbox takes the move for the frame's corner or the client's depends on when it
    // reads Qt's gravity hint against the move request; either is where it was put.
    v.move(40, 50);
    ASSERT_TRUE(testsupport::waitForWindowManager(&v));
    const QPoint placed = v.pos();
    EXPECT_TRUE(placed == QPoint(40, 50) || v.geometry().topLeft() == QPoint(40, 50))
        << placed.x() << "," << placed.y();
    v.hide();
    ASSERT_TRUE(testsupport::waitForWindowManager(&v));
    v.show();
    ASSERT_TRUE(testsupport::waitForWindowManager(&v));
    EXPECT_EQ(v.pos(), placed);

    // Resized by the zoom arithmetic: the picture area is the client height less 83.
    v.resize(320, 240 + 83);
    ASSERT_TRUE(testsupport::waitForWindowManager(&v));
    EXPECT_EQ(v.am->size(), QSize(320, 323));
    EXPECT_EQ(pictureOnScreen(*v.am).size(), QSize(320, 240));
}

TEST(VideoWindow, CloseStopsTheClipAndHidesTheWindow)
{
    testsupport::RecordedErrors errors;
    TfVideo v(errors);
    std::vector<std::pair<int, int>> events;
    QObject::connect(v.am, &TActiveMovie::OnStateChange, [&](int o, int n) { events.emplace_back(o, n); });
    v.show();
    v.am->setAutoStart(true);
    v.am->setFileName(QString::fromStdString(fixtureClip(quickClip(100))));
    ASSERT_TRUE(waitUntil([&] { return v.am->CurrentState() == 2 && v.am->player().snapshot().position >= 5; }));
    EXPECT_TRUE(v.close());
    EXPECT_TRUE(v.isHidden());
    EXPECT_EQ(v.am->CurrentState(), 0);
    EXPECT_EQ(v.am->CurrentPosition(), 0.0);
    ASSERT_TRUE(waitUntil([&] { return !events.empty() && events.back() == std::pair(2, 0); }));
    // The clip stays loaded: showing the window again shows its first frame.
    v.show();
    EXPECT_EQ(v.am->CurrentState(), 0);
    EXPECT_TRUE(waitUntil([&] { return frameOnScreen(*v.am) == 0; }));
}

TEST(VideoWindow, StateChangesToggleThePlayPauseButtons)
{
    testsupport::RecordedErrors errors;
    TfMain main(errors);
    TfVideo v(errors);
    ASSERT_EQ(fMain, &main);
    auto playShown = [&] { return !form(main)->sbPlay->isHidden() && form(main)->sbPause->isHidden(); };
    auto pauseShown = [&] { return form(main)->sbPlay->isHidden() && !form(main)->sbPause->isHidden(); };
    enum Expect { Play, Pause, Unchanged };
    struct Case {
        int oldState, newState;
        Expect expect;
    };
    const Case cases[] = {
        {2, 0, Play}, {2, 1, Play}, {-1, 2, Pause}, {0, 2, Pause}, {1, 2, Pause}, {2, 2, Pause},
        {2, -1, Unchanged}, {-1, 0, Unchanged}, {0, 1, Unchanged}, {1, 0, Unchanged}, {0, -1, Unchanged},
    };
    for (const auto& c : cases) {
        for (bool startWithPlay : {true, false}) {
            SCOPED_TRACE(testing::Message() << c.oldState << " -> " << c.newState << " from " << startWithPlay);
            form(main)->sbPlay->setVisible(startWithPlay);
            form(main)->sbPause->setVisible(!startWithPlay);
            v.amStateChange(v.am, c.oldState, c.newState);
            const bool expectPlay = c.expect == Play || (c.expect == Unchanged && startWithPlay);
            EXPECT_EQ(playShown(), expectPlay);
            EXPECT_EQ(pauseShown(), !expectPlay);
        }
    }

    // Through the control's own events: a clip that starts by itself shows Pause; its end, Play.
    form(main)->sbPlay->setVisible(true);
    form(main)->sbPause->setVisible(false);
    v.am->setAutoStart(true);
    v.am->setFileName(QString::fromStdString(fixtureClip(quickClip(20))));
    EXPECT_TRUE(waitUntil(pauseShown));
    EXPECT_TRUE(waitUntil(playShown, 10000));
    EXPECT_EQ(v.am->CurrentState(), 0);
}
