// Minimizing the program as a whole, and starting minimized, under a real window manager.
#include "support.h"

#include "main_form.h"
#include "help/help.h"
#include "playback/videofrm.h"
#include "clipmaker.h"

#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <memory>

namespace {

// What a task bar does to restore a window: ask the window manager to activate it.
void restoreFromTaskBar(const QWidget* window)
{
    testsupport::runTool(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QString::number(window->winId())});
}

class Minimize : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(testsupport::windowManagerRuns()) << "run through on_display.sh --wm"; }
    bool onScreen(const QWidget* window) const
    {
        return window->isVisible() && window->windowHandle() && window->windowHandle()->isExposed();
    }
    testsupport::RecordedErrors errors;
    testsupport::ProgramWindows windows{errors};
    std::unique_ptr<TfMain>& main = windows.main;
    std::unique_ptr<TfVideo>& video = windows.video;
};

TEST_F(Minimize, EveryWindowVanishesAndComesBack)
{
    ASSERT_TRUE(testsupport::showAndWait(main.get()));
    ASSERT_TRUE(testsupport::showAndWait(video.get()));
    auto* help = new TfHelp(main.get(), {});
    ASSERT_TRUE(testsupport::showAndWait(help));
    const QRect videoPlace = video->frameGeometry();

    QTest::mouseClick(form(main)->sbMinimize, Qt::LeftButton);
    ASSERT_TRUE(testsupport::waitUntil([&] { return testsupport::wmState(main.get()) == QLatin1String("Iconic"); }));
    EXPECT_TRUE(main->isMinimized());
    EXPECT_TRUE(testsupport::waitUntil([&] { return !onScreen(video.get()) && !onScreen(help); }));
    // The window manager has seen the video window go (asked through a window it still manages).
    ASSERT_TRUE(testsupport::waitForWindowManager(main.get()));
    EXPECT_NE(testsupport::wmState(video.get()), QLatin1String("Normal"));

    // Already minimized: nothing happens.
    main->sbMinimizeClick(form(main)->sbMinimize);
    ASSERT_TRUE(testsupport::waitForWindowManager(main.get()));
    EXPECT_TRUE(main->isMinimized());
    EXPECT_FALSE(video->isVisible());

    restoreFromTaskBar(main.get());
    ASSERT_TRUE(testsupport::waitUntil([&] { return testsupport::wmState(main.get()) == QLatin1String("Normal"); }));
    EXPECT_TRUE(testsupport::waitUntil([&] { return !main->isMinimized() && onScreen(video.get()) && onScreen(help); }));
    EXPECT_EQ(testsupport::wmState(video.get()), QLatin1String("Normal"));
    // The video window keeps its place.
    ASSERT_TRUE(testsupport::waitForWindowManager(video.get()));
    EXPECT_LE((video->frameGeometry().topLeft() - videoPlace.topLeft()).manhattanLength(), 2);

    // A window that was hidden before stays hidden through the next minimize and restore.
    video->hide();
    QTest::mouseClick(form(main)->sbMinimize, Qt::LeftButton);
    ASSERT_TRUE(testsupport::waitUntil([&] { return testsupport::wmState(main.get()) == QLatin1String("Iconic"); }));
    restoreFromTaskBar(main.get());
    ASSERT_TRUE(testsupport::waitUntil([&] { return !main->isMinimized(); }));
    ASSERT_TRUE(testsupport::waitForWindowManager(main.get()));
    EXPECT_FALSE(video->isVisible());
    EXPECT_TRUE(onScreen(help));
}

// Started minimized without activation: only the task-bar entry exists; the show event's work
// (placement restore, then the command-line files) waits for the first restore.
TEST_F(Minimize, StartedMinimizedShowsOnFirstRestore)
{
    velmora::testclips::ClipSpec recipe;
    recipe.frames = 10;
    const QString clip = QString::fromStdString(velmora::testclips::fixtureClip(recipe));
    main->commandLineFiles = {clip};
    main->setAttribute(Qt::WA_ShowWithoutActivating);
    main->showMinimized();
    ASSERT_TRUE(testsupport::waitUntil([&] { return testsupport::wmState(main.get()) == QLatin1String("Iconic"); }));
    ASSERT_TRUE(testsupport::waitForWindowManager(main.get()));
    EXPECT_EQ(form(main)->lbPlayList->count(), 0);
    EXPECT_FALSE(video->isVisible());
    EXPECT_FALSE(main->isActiveWindow());

    restoreFromTaskBar(main.get());
    ASSERT_TRUE(testsupport::waitUntil([&] { return !main->isMinimized() && onScreen(main.get()); }));
    ASSERT_TRUE(testsupport::waitUntil([&] { return form(main)->lbPlayList->count() == 1; }, 10000));
    EXPECT_EQ(form(main)->lbPlayList->item(0)->text(), clip);
    EXPECT_TRUE(testsupport::waitUntil([&] { return onScreen(video.get()); }, 10000));
    EXPECT_TRUE(errors.take().isEmpty());
}

} // namespace
