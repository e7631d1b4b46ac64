// Where the video window stands and how large it is, as a user sees it: over the control panel or
// under it, where the zoom box takes it and back, and the smallest window that leaves the media
// control's panel usable.
#include "support.h"

#include "common/placement.h"
#include "view/picture_view.h"

#include <QGuiApplication>
#include <QListWidget>
#include <QScreen>
#include <QToolButton>
#include <QtTest/QTest>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace panel_test {
namespace {

QRect workArea() { return QGuiApplication::primaryScreen()->availableGeometry(); }

ClipSpec sized(int width, int height, int frames = 5)
{
    ClipSpec clip = clipOf("avi-mjpeg", frames);
    clip.width = width;
    clip.height = height;
    return clip;
}

std::string describe(const QRect& r)
{
    return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x"
           + std::to_string(r.height());
}

// The first load shows the video window centred on the work area (then sized for the clip, its
// place kept). On a busy display openbox now and again places a window that is resized while it
// takes it over anew, at the screen's corner; the window goes back where it was centred. Several
// first loads, each with windows of its own, since the race is lost only now and again.
TEST(FirstLoad, CentresTheVideoWindowAndKeepsItThere)
{
    const QString path = clipPath(sized(320, 240, 3));
    const QRect work = workArea();
    for (int attempt = 0; attempt < 8; ++attempt) {
        SCOPED_TRACE(attempt);
        testsupport::RecordedErrors errors;
        testsupport::ProgramWindows windows(errors);
        ASSERT_TRUE(testsupport::showAndWait(windows.main.get()));
        velmora::guarded(errors, [&] { windows.main->LoadClip(path); });
        ASSERT_TRUE(errors.texts.isEmpty()) << errors.texts.join(u'|').toStdString();
        ASSERT_TRUE(testsupport::waitUntil([&] { return !placement::holdingOuterRect(windows.video.get()); }));
        ASSERT_TRUE(testsupport::waitForWindowManager(windows.video.get()));
        // Centred for its first size (353 × 226 and the frame), give or take the frame's height.
        const QRect frame = windows.video->frameGeometry();
        const QSize firstOuter = QSize(353, 226) + (frame.size() - windows.video->size());
        const QPoint centred(work.left() + (work.width() - firstOuter.width()) / 2,
                             work.top() + (work.height() - firstOuter.height()) / 2);
        EXPECT_LE(std::abs(frame.left() - centred.x()), 8) << describe(frame);
        EXPECT_LE(std::abs(frame.top() - centred.y()), 24) << describe(frame);
    }
}

// The program's first load, of the first file of its command line: a small clip is ready before
// the window manager has mapped the video window, which then comes to the front. Where it covers
// the panel's controls, the panel still ends above it: the window of a 640 × 240 clip, centred
// on the screen at its first showing, reaches under the panel at its designed place.
TEST(FirstLoad, LeavesThePanelAboveAVideoWindowThatCoversIt)
{
    const QString path = clipPath(sized(640, 240, 3));
    for (int attempt = 0; attempt < 4; ++attempt) {
        SCOPED_TRACE(attempt);
        testsupport::RecordedErrors errors;
        testsupport::ProgramWindows windows(errors);
        windows.main->attachVideoWindow(*windows.video);
        windows.main->commandLineFiles = {path};
        windows.main->show();
        ASSERT_TRUE(testsupport::waitUntil([&] { return form(windows.main.get())->sbStop->isEnabled(); }));
        ASSERT_TRUE(errors.texts.isEmpty()) << errors.texts.join(u'|').toStdString();
        ASSERT_TRUE(testsupport::waitUntil([&] { return !placement::holdingOuterRect(windows.video.get()); }));
        ASSERT_TRUE(testsupport::waitForWindowManager(windows.video.get()));
        ASSERT_TRUE(testsupport::waitForWindowManager(windows.main.get()));
        ASSERT_TRUE(windows.video->frameGeometry().intersects(windows.main->geometry()))
            << "video " << describe(windows.video->frameGeometry()) << ", panel " << describe(windows.main->geometry());
        EXPECT_GT(testsupport::shareOnScreen(windows.main.get()), 0.99);
    }
}

// A load brings the video window to the front; where it then covers the panel's controls, the
// panel lies above it, by stacking alone: the video window comes forward again when asked.
TEST_F(PanelTest, APanelCoveredByTheVideoWindowIsRaisedAboveIt)
{
    const QRect work = workArea();
    const QString small = clipPath(clipOf("avi-mjpeg", 5));
    const QString wide = clipPath(sized(1280, 720));
    const QString huge = clipPath(sized((work.width() + 200) & ~1, (work.height() + 100) & ~1));
    struct Case {
        const char* name;
        std::function<void()> load;
    };
    const Case cases[] = {
        // Fitted to the work area, the window covers the whole screen.
        {"a clip larger than the screen", [&] { loadPlaying(huge); }},
        // The list's double-click: the panel was just clicked, and the load brings the video
        // window over it.
        {"a double-click in the list", [&] {
             form(main)->lbPlayList->clear();
             form(main)->lbPlayList->addItems({small, wide});
             form(main)->lbPlayList->setCurrentRow(1);
             QListWidget* list = form(main)->lbPlayList;
             QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(1)).center());
             ASSERT_TRUE(waitUntil([&] { return am().FileName() == wide && am().CurrentState() >= 0; }));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.load();
        ASSERT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
        ASSERT_TRUE(videoWindowSettled());
        ASSERT_TRUE(testsupport::waitForWindowManager(main));
        ASSERT_TRUE(fVideo->frameGeometry().intersects(main->geometry()))
            << "video " << describe(fVideo->frameGeometry()) << ", panel " << describe(main->geometry());
        EXPECT_GT(testsupport::shareOnScreen(main), 0.99);
        EXPECT_FALSE(main->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        // Stacking only: the video window, raised, lies over the panel again.
        fVideo->raise();
        ASSERT_TRUE(testsupport::waitForWindowManager(fVideo));
        EXPECT_LT(testsupport::shareOnScreen(main), 0.9);
        main->raise();
        ASSERT_TRUE(testsupport::waitForWindowManager(main));
    }
}

// The zoom box doubles the window where it stands; where the doubled window does not fit there,
// it moves to stay on the screen, and unticking the box takes it back, unless the user has moved
// it meanwhile.
TEST_F(PanelTest, ZoomKeepsThePlaceOrGivesItBack)
{
    const QRect work = workArea();
    const auto corner = [] { return fVideo->frameGeometry().topLeft(); };
    const auto tick = [&](bool zoomed) {
        if (form(main)->cbClick->isChecked() != zoomed) click(form(main)->cbClick);
        ASSERT_TRUE(videoWindowSettled());
    };

    // Doubled, it still fits where it stands.
    loadPlaying(clipPath(sized(200, 150)));
    ASSERT_TRUE(videoWindowSettled());
    const QPoint small = corner();
    tick(true);
    EXPECT_EQ(corner(), small);
    tick(false);
    EXPECT_EQ(corner(), small);

    // Doubled, it reaches off the screen from its place: it moves, and comes back.
    loadPlaying(clipPath(sized((work.width() * 2 / 5) & ~1, (work.height() * 3 / 10) & ~1)));
    ASSERT_TRUE(videoWindowSettled());
    const QPoint place = corner();
    tick(true);
    EXPECT_NE(corner(), place);
    EXPECT_TRUE(work.contains(fVideo->frameGeometry())) << describe(fVideo->frameGeometry());
    tick(false);
    EXPECT_EQ(corner(), place);

    // Moved by the user while zoomed: that place stands.
    tick(true);
    const QPoint moved = corner() + QPoint(-20, -10);
    fVideo->move(moved);
    ASSERT_TRUE(videoWindowSettled());
    ASSERT_EQ(corner(), moved);
    tick(false);
    EXPECT_EQ(corner(), moved);
}

// A picture narrower than the media control's panel needs gets a window as wide as the panel
// needs, at least 16 pixels of picture high, the picture at its own size (twice with zoom)
// centred on black; a wider one keeps its own width.
TEST_F(PanelTest, PicturesNarrowerThanThePanelGetAWindowItCanBeUsedIn)
{
    struct Case {
        int width, height;
        bool zoomed;
    };
    const Case cases[] = {{2, 2, false}, {2, 2, true}, {40, 30, false}, {40, 30, true}, {60, 8, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + (c.zoomed ? " zoomed" : ""));
        if (form(main)->cbClick->isChecked() != c.zoomed) click(form(main)->cbClick);
        loadFromEventLoop(clipPath(sized(c.width, c.height)));
        ASSERT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
        am().Pause();
        ASSERT_TRUE(videoWindowSettled());
        const int factor = c.zoomed ? 2 : 1;
        const int needed = am().panelNeededWidth();
        ASSERT_GT(needed, factor * c.width);
        // Zoomed, a height the window has already is nudged by a pixel, so that the control lays
        // itself out again.
        const int height = std::max(factor * c.height, 16) + 83;
        EXPECT_EQ(fVideo->width(), needed);
        EXPECT_TRUE(fVideo->height() == height || (c.zoomed && fVideo->height() == height + 1)) << fVideo->height();

        // Every button of the panel whole inside the window.
        for (const QToolButton* button : am().findChildren<QToolButton*>()) {
            if (!button->isVisible()) continue;
            const QRect inWindow(button->mapTo(fVideo, QPoint(0, 0)), button->size());
            EXPECT_TRUE(fVideo->rect().contains(inWindow)) << button->objectName().toStdString();
        }

        // On the screen: black round the picture, the picture at its scale in the middle.
        ASSERT_TRUE(waitUntil([&] { return am().shownFrame() >= 0; }));
        const int areaHeight = fVideo->height() - 83;
        const QRectF target = am().view().mapping().target();
        EXPECT_EQ(target.size(), QSizeF(factor * c.width, factor * c.height));
        EXPECT_NEAR(target.center().x(), needed / 2.0, 0.01);
        EXPECT_NEAR(target.center().y(), areaHeight / 2.0, 0.01);
        const QRect shown = target.toAlignedRect();
        ASSERT_TRUE(settle());
        const QImage screen = testsupport::screenImage(QRect(fVideo->mapToGlobal(QPoint(0, 0)), QSize(needed, areaHeight)));
        int strayPixels = 0, pictureLit = 0;
        for (int y = 0; y < screen.height(); ++y)
            for (int x = 0; x < screen.width(); ++x) {
                const bool black = (screen.pixel(x, y) & 0xffffff) == 0;
                if (shown.adjusted(-1, -1, 1, 1).contains(x, y)) pictureLit += !black;
                else strayPixels += !black;
            }
        EXPECT_EQ(strayPixels, 0);
        EXPECT_GT(pictureLit, 0);
    }

    // As wide as the panel needs and more: the picture's own width, exactly.
    if (form(main)->cbClick->isChecked()) click(form(main)->cbClick);
    const int needed = am().panelNeededWidth();
    loadPlaying(clipPath(sized((needed + 2) & ~1, 40)));
    ASSERT_TRUE(videoWindowSettled());
    EXPECT_EQ(fVideo->size(), QSize((needed + 2) & ~1, 40 + 83));
}

} // namespace
} // namespace panel_test
