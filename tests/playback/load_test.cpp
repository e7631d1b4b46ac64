#include "support.h"

#include "long_clip.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest/QTest>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <ostream>

namespace panel_test {
namespace {

struct LoadCase {
    ClipSpec clip;
    int32_t clipFrameRate;
    const char* totalTime;
};

void PrintTo(const LoadCase& c, std::ostream* os) { *os << c.clip.key(); }

class LoadClipTest : public PanelTest, public ::testing::WithParamInterface<LoadCase> {};

// What a load shows, and what it leaves at the control, across containers and rates.
TEST_P(LoadClipTest, PanelAndVideoWindowFollowTheClip)
{
    const LoadCase& c = GetParam();
    const QString path = clipPath(c.clip);
    ASSERT_FALSE(path.isEmpty());
    loadPlaying(path);

    EXPECT_EQ(form(main)->Edit1->text(), path);
    EXPECT_EQ(fVideo->windowTitle(), path.mid(path.lastIndexOf('/') + 1));
    EXPECT_TRUE(fVideo->isVisible());
    EXPECT_EQ(form(main)->lTotalTime->text(), QString::fromLatin1(c.totalTime));
    EXPECT_EQ(main->FClipFrameRate, c.clipFrameRate);
    EXPECT_EQ(form(main)->cbFrames->currentText(), QString::number(c.clipFrameRate));
    EXPECT_EQ(form(main)->tbFrameRate->value(), std::clamp(c.clipFrameRate, 1, 60));
    EXPECT_EQ(form(main)->fFrames->text(), QString::number(std::clamp(c.clipFrameRate, 1, 60)));
    ASSERT_TRUE(videoWindowSettled());
    EXPECT_EQ(fVideo->size(), QSize(c.clip.width, c.clip.height + 83));
    EXPECT_EQ(am().DisplayMode(), 1);
    for (QWidget* button : {static_cast<QWidget*>(form(main)->sbStop), static_cast<QWidget*>(form(main)->sbPause),
                            static_cast<QWidget*>(form(main)->sbPlay), static_cast<QWidget*>(form(main)->sbPrevFrame),
                            static_cast<QWidget*>(form(main)->sbNextFrame)})
        EXPECT_TRUE(button->isEnabled()) << button->objectName().toStdString();
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

ClipSpec sized(ClipSpec clip, int width, int height)
{
    clip.width = width;
    clip.height = height;
    return clip;
}

INSTANTIATE_TEST_SUITE_P(Containers, LoadClipTest, ::testing::Values(
    LoadCase{clipOf("avi-mjpeg", 50), 25, "00:00:02:00"},
    LoadCase{clipOf("mpg-mpeg2", 75), 25, "00:00:03:00"},
    LoadCase{clipOf("wmv-wmv2", 60), 25, "00:00:02:10"},
    LoadCase{sized(clipOf("mp4-h264", 60, 30000, 1001), 352, 288), 30, "00:00:02:10"},
    LoadCase{clipOf("avi-mjpeg", 240, 120), 120, "00:00:09:15"},
    LoadCase{clipOf("mkv-h264", 30, 15), 15, "00:00:01:05"}),
    [](const auto& test) {
        std::string name = test.param.clip.format + "_" + std::to_string(test.param.clipFrameRate) + "fps";
        std::replace(name.begin(), name.end(), '-', '_');
        return name;
    });

TEST_F(PanelTest, ZoomDoublesThePictureAndNudgesAnUnchangedHeight)
{
    loadPlaying(clipPath(clipOf("avi-mjpeg", 50)));
    // The client area's place, read once the window manager has framed the window: pos() names
    // the frame's corner only from then on.
    ASSERT_TRUE(videoWindowSettled());
    ASSERT_EQ(fVideo->size(), QSize(320, 323));
    const QPoint place = fVideo->geometry().topLeft();

    click(form(main)->cbClick);
    EXPECT_EQ(fVideo->size(), QSize(640, 563));
    EXPECT_EQ(am().MovieWindowSize(), 1);
    main->cbClickClick(nullptr);
    EXPECT_EQ(fVideo->size(), QSize(640, 564));
    main->cbClickClick(nullptr);
    EXPECT_EQ(fVideo->size(), QSize(640, 563));

    click(form(main)->cbClick);
    EXPECT_EQ(fVideo->size(), QSize(320, 323));
    EXPECT_EQ(am().MovieWindowSize(), 0);
    ASSERT_TRUE(testsupport::waitForWindowManager(fVideo));
    EXPECT_EQ(fVideo->geometry().topLeft(), place);

    // A load keeps the zoom the box asks for.
    click(form(main)->cbClick);
    loadPlaying(clipPath(sized(clipOf("avi-mjpeg", 50), 176, 144)));
    ASSERT_TRUE(videoWindowSettled());
    EXPECT_EQ(fVideo->size(), QSize(352, 2 * 144 + 83));
}

// Clips larger than the screen's work area, at 1x and zoomed: the window fits the work area and
// the whole picture is in it with its proportions kept; a clip that fits keeps the exact size.
TEST_F(PanelTest, ClipsLargerThanTheScreenFitItsWorkArea)
{
    const QRect work = fVideo->screen()->availableGeometry();
    struct Case {
        int width, height;
        bool zoomed;
    };
    // Larger at 1x, in each direction; fitting at 1x but not zoomed.
    const Case cases[] = {{(work.width() + 200) & ~1, 240, false},
                          {320, (work.height() + 100) & ~1, false},
                          {(work.width() + 200) & ~1, (work.height() + 100) & ~1, true},
                          {(work.width() * 2 / 3) & ~1, (work.height() / 2) & ~1, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + (c.zoomed ? " zoomed" : ""));
        if (form(main)->cbClick->isChecked() != c.zoomed) click(form(main)->cbClick);
        ClipSpec clip = clipOf("avi-mjpeg", 5);
        clip.width = c.width;
        clip.height = c.height;
        loadPlaying(clipPath(clip));
        // The window manager's frame decides what fits: wait until it has framed the window.
        ASSERT_TRUE(videoWindowSettled());
        main->cbClickClick(nullptr);
        ASSERT_TRUE(videoWindowSettled());
        const QRect outer = fVideo->frameGeometry();
        EXPECT_TRUE(work.contains(outer)) << "window " << outer.x() << "," << outer.y() << " " << outer.width()
                                          << "x" << outer.height();
        const int pictureW = fVideo->width(), pictureH = fVideo->height() - 83;
        // Proportions kept to a pixel's rounding.
        EXPECT_LE(std::abs(int64_t{pictureW} * c.height - int64_t{pictureH} * c.width), std::max(c.width, c.height))
            << pictureW << "x" << pictureH;
        EXPECT_LT(pictureW, (c.zoomed ? 2 : 1) * c.width);
        ASSERT_TRUE(waitUntil([&] { return frameOnScreen(am()) >= 0; }));
    }
    // A clip that fits keeps the size the zoom box asks for.
    if (form(main)->cbClick->isChecked()) click(form(main)->cbClick);
    loadPlaying(clipPath(clipOf("avi-mjpeg", 5)));
    ASSERT_TRUE(videoWindowSettled());
    EXPECT_EQ(fVideo->size(), QSize(320, 240 + 83));
}

// On a busy machine openbox now and again answers an earlier request late: the map, with the
// size the window had before the load. The size the load (or the zoom box) gave comes back.
TEST_F(PanelTest, ALateAnswerWithAnEarlierSizeDoesNotStand)
{
    loadPlaying(clipPath(clipOf("avi-mjpeg", 50)));
    ASSERT_TRUE(videoWindowSettled());
    ASSERT_EQ(fVideo->size(), QSize(320, 323));
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    ASSERT_NE(x11, nullptr);
    xcb_connection_t* c = x11->connection();
    const auto id = static_cast<xcb_window_t>(fVideo->winId());

    main->cbClickClick(nullptr);
    // The late answer, before the program has looked at its window again: the size is asked of
    // openbox as the program's own request would be, and awaited at the server without running
    // the program's loop.
    const uint32_t earlier[] = {353, 226};
    xcb_configure_window(c, id, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, earlier);
    xcb_flush(c);
    bool answered = false;
    QElapsedTimer waited;
    waited.start();
    while (!answered && waited.elapsed() < 10000) {
        xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, id), nullptr);
        answered = geometry && geometry->width == earlier[0] && geometry->height == earlier[1];
        std::free(geometry);
    }
    ASSERT_TRUE(answered) << "openbox did not resize the window";

    ASSERT_TRUE(videoWindowSettled());
    EXPECT_EQ(fVideo->size(), QSize(320, 323));
}

TEST_F(PanelTest, MissingFileEndsTheLoadAtTheFileNameAndKeepsTheRest)
{
    loadPlaying(clipPath(clipOf("avi-mjpeg", 50)));
    const QString missing = QStringLiteral("/nonexistent/folder/missing clip.avi");
    loadFromEventLoop(missing);

    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].contains("missing clip.avi")) << errors[0].toStdString();
    EXPECT_EQ(form(main)->Edit1->text(), missing);
    EXPECT_EQ(fVideo->windowTitle(), QStringLiteral("missing clip.avi"));
    EXPECT_EQ(form(main)->lTotalTime->text(), QStringLiteral("00:00:02:00"));
    EXPECT_EQ(main->FClipFrameRate, 25);
    EXPECT_EQ(form(main)->cbFrames->currentText(), QStringLiteral("25"));
}

TEST_F(PanelTest, DamagedFileEndsTheLoadInTheWaitWithTheControlsReason)
{
    QTemporaryDir dir;
    const QString damaged = dir.filePath("damaged.avi");
    QFile file(damaged);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(4096, 'x'));
    file.close();

    loadFromEventLoop(damaged);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].contains("damaged.avi")) << errors[0].toStdString();
    EXPECT_EQ(form(main)->lTotalTime->text(), QStringLiteral("--:--:--:--"));
    EXPECT_EQ(main->FClipFrameRate, 0);
    EXPECT_FALSE(form(main)->sbPlay->isEnabled());
    EXPECT_FALSE(form(main)->sbNextFrame->isEnabled());
}

// A load started while another waits runs to its end first; the waiting one then reads the
// control again, so both end with the clip opened last.
TEST_F(PanelTest, LoadDuringTheWaitOfAnotherEndsWithTheLastClip)
{
    const QString first = clipPath(clipOf("avi-mjpeg", 50));
    const QString second = clipPath(clipOf("mpg-mpeg2", 75));
    bool innerDone = false;
    QTimer::singleShot(0, main, [&] {
        main->LoadClip(second);
        innerDone = true;
    });
    main->LoadClip(first);

    EXPECT_TRUE(innerDone);
    EXPECT_EQ(form(main)->Edit1->text(), second);
    EXPECT_EQ(am().FileName(), second);
    EXPECT_EQ(fVideo->windowTitle(), second.mid(second.lastIndexOf('/') + 1));
    EXPECT_EQ(form(main)->lTotalTime->text(), QStringLiteral("00:00:03:00"));
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

TEST_F(PanelTest, QuitDuringTheWaitTakesEffectOnceTheLoadHasEnded)
{
    const QString path = clipPath(clipOf("mpg-mpeg2", 75));
    bool loadEnded = false;
    QTimer::singleShot(0, main, [&] {
        QTimer::singleShot(0, main, [this] { form(main)->sbClose->click(); }); // closing it quits
        main->LoadClip(path);
        loadEnded = true;
    });
    QCoreApplication::exec();
    EXPECT_TRUE(loadEnded);
    EXPECT_EQ(form(main)->lTotalTime->text(), QStringLiteral("00:00:03:00"));
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

// A clip whose frames take long to count (every packet read): its first picture is on the screen
// during the load's wait, while nothing of the clip is told as known; a second load or a quit
// while it shows behaves as during any wait.
int64_t frameOnTheScreen(TActiveMovie& control)
{
    const QRect area(control.mapToGlobal(QPoint(0, 0)),
                     QSize(control.width(), control.height() - testsupport::panelHeight(control)));
    return testsupport::numberOn(testsupport::screenImage(area));
}

// What the load's wait shows when the control takes its first picture, still opening.
struct DuringTheWait {
    bool came = false;
    int state = 99;
    bool onScreen = false;
    QString totalTime;
    bool playEnabled = true;
    int32_t clipFrameRate = -1;
};

// Looks once, when the control first shows a picture of the clip while it opens, then runs `then`.
void watchTheWait(TfMain* main, TActiveMovie& control, QObject& scope, DuringTheWait& seen,
                  std::function<void()> then = {})
{
    QObject::connect(&control, &TActiveMovie::pictureShown, &scope, [&, main, then](qint64) {
        if (seen.came) return;
        seen.came = true;
        seen.state = control.CurrentState();
        seen.totalTime = form(main)->lTotalTime->text();
        seen.playEnabled = form(main)->sbPlay->isEnabled();
        seen.clipFrameRate = main->FClipFrameRate;
        seen.onScreen = waitUntil([&] { return frameOnTheScreen(control) == 0; });
        if (then) then();
    });
}

void expectNothingKnown(const DuringTheWait& seen)
{
    EXPECT_TRUE(seen.came);
    EXPECT_EQ(seen.state, -1);
    EXPECT_TRUE(seen.onScreen);
    EXPECT_EQ(seen.totalTime, QStringLiteral("--:--:--:--"));
    EXPECT_FALSE(seen.playEnabled);
    EXPECT_EQ(seen.clipFrameRate, 0);
}

TEST_F(PanelTest, FirstPictureShowsWhileTheFramesAreCounted)
{
    const QString path = QString::fromStdString(testsupport::longScannedClip());
    QObject scope;
    DuringTheWait seen;
    watchTheWait(main, am(), scope, seen);
    loadFromEventLoop(path);
    expectNothingKnown(seen);

    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    EXPECT_EQ(form(main)->lTotalTime->text(), QStringLiteral("00:16:00:00"));
    EXPECT_EQ(main->FClipFrameRate, 25);
    EXPECT_TRUE(form(main)->sbPlay->isEnabled());
    // The end is the true last frame.
    am().Pause();
    am().goToSelectionEnd();
    EXPECT_TRUE(waitUntil([&] { return frameOnTheScreen(am()) == testsupport::kLongScannedPieceFrames - 1; }));
    EXPECT_EQ(am().CurrentPosition(), static_cast<double>(testsupport::kLongScannedFrames - 1));
}

TEST_F(PanelTest, LoadWhileTheFirstPictureShowsEndsWithTheLastClip)
{
    const QString path = QString::fromStdString(testsupport::longScannedClip());
    const ClipSpec short_ = clipOf("avi-mjpeg", 50);
    const QString second = clipPath(short_);
    QObject scope;
    DuringTheWait seen;
    bool innerDone = false;
    watchTheWait(main, am(), scope, seen, [&] {
        main->LoadClip(second);
        innerDone = true;
    });
    loadFromEventLoop(path);
    expectNothingKnown(seen);
    EXPECT_TRUE(innerDone);
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    EXPECT_EQ(am().FileName(), second);
    EXPECT_EQ(form(main)->Edit1->text(), second);
    EXPECT_EQ(form(main)->lTotalTime->text(), QStringLiteral("00:00:02:00"));
    EXPECT_EQ(am().ImageSourceWidth(), short_.width);
}

TEST_F(PanelTest, QuitWhileTheFirstPictureShowsTakesEffectOnceTheLoadHasEnded)
{
    const QString path = QString::fromStdString(testsupport::longScannedClip());
    QObject scope;
    DuringTheWait seen;
    watchTheWait(main, am(), scope, seen, [this] { form(main)->sbClose->click(); });
    bool loadEnded = false;
    QTimer::singleShot(0, main, [&] {
        main->LoadClip(path);
        loadEnded = true;
    });
    QCoreApplication::exec();
    expectNothingKnown(seen);
    EXPECT_TRUE(loadEnded);
    EXPECT_EQ(form(main)->lTotalTime->text(), QStringLiteral("00:16:00:00"));
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

TEST_F(PanelTest, WindowsDestroyedDuringTheWaitEndTheLoadQuietly)
{
    const QString path = clipPath(clipOf("avi-mjpeg", 50));
    QTimer::singleShot(0, [this] {
        delete fVideo;
        fVideo = nullptr;
        delete main;
        fMain = nullptr;
    });
    QPointer<TfMain> loading = main;
    loading->LoadClip(path);
    EXPECT_TRUE(loading.isNull());
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

} // namespace
} // namespace panel_test

namespace panel_test {
namespace {

// One frame still lasts one frame: its rate comes out of its length, not a division by zero.
TEST_F(PanelTest, SingleFrameClipLoads)
{
    for (const char* format : {"avi-mjpeg", "mp4-h264", "mpg-mpeg2"}) {
        loadFromEventLoop(clipPath(clipOf(format, 1)));
        EXPECT_TRUE(errors.isEmpty()) << format << ": " << errors.join('\n').toStdString();
        errors.clear();
        EXPECT_EQ(form(main)->lTotalTime->text(), QStringLiteral("00:00:00:01")) << format;
        EXPECT_EQ(main->FClipFrameRate, 25) << format;
    }
}

} // namespace
} // namespace panel_test
