// Windows of the program lying wholly within another of its windows, as screen readers that honour
// each window's colormap (xwd) show them: as drawn, never as a black rectangle. Each case puts one
// window of ours over another: the panel over the picture, the error box over the panel, the Go to
// frame dialog and the picture's menu over the video window.
#include "screen_watch.h"
#include "support.h"
#include "xwd_screen.h"
#include "main_form.h"

#include "clipmaker.h"
#include "common/errorreport.h"
#include "app/main.h"
#include "control/activemovie.h"
#include "playback/videofrm.h"

#include <QDialog>
#include <QFile>
#include <QMenu>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// Share of the window's pixels that xwd's screen shows as the window drew them. The window must
// lie on top where it is read.
double shareShownAsDrawn(const QWidget* window)
{
    apptest::ScreenWatch screen;
    const QImage drawn = screen.image(xcb_window_t(window->winId()));
    const QImage shown = apptest::xwdScreen().copy(QRect(screen.rootPosition(xcb_window_t(window->winId())), drawn.size()));
    if (drawn.isNull() || shown.size() != drawn.size()) return 0.0;
    qint64 same = 0;
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x) same += (drawn.pixel(x, y) & 0xffffff) == (shown.pixel(x, y) & 0xffffff);
    return double(same) / (qint64(drawn.width()) * drawn.height());
}

// Once `window` is on the screen and has painted in answer to its exposure, what xwd shows of it.
::testing::AssertionResult shownAsDrawn(const QWidget* window)
{
    if (!testsupport::waitUntil([&] { return window->windowHandle() && window->windowHandle()->isExposed(); }))
        return ::testing::AssertionFailure() << "never exposed";
    // Pop-ups are the X server's alone: no window manager answers for them.
    const bool managed = window->windowType() != Qt::Popup && window->windowType() != Qt::ToolTip;
    if ((managed && !testsupport::waitForWindowManager(window)) || !testsupport::settle())
        return ::testing::AssertionFailure() << "no answer from the X server";
    const double share = shareShownAsDrawn(window);
    if (share < 0.99) return ::testing::AssertionFailure() << "only " << share * 100 << " % of it shows as drawn";
    return ::testing::AssertionSuccess();
}

bool within(const QWidget* inner, const QWidget* outer)
{
    return outer->frameGeometry().contains(inner->frameGeometry());
}

// Puts a window of ours in the middle of another, where it lies wholly within it.
void centreOver(QWidget* window, const QWidget* under)
{
    const QRect outer = under->frameGeometry();
    const QSize size = window->frameGeometry().size();
    window->move(outer.center() - QPoint(size.width() / 2, size.height() / 2));
}

// Runs `check` on the first dialog of kind T shown from now on, while it runs its own loop, then
// closes it.
template <class T>
class OnFirstDialog : public QObject {
public:
    explicit OnFirstDialog(std::function<void(T&)> check) : check_(std::move(check)) { qApp->installEventFilter(this); }
    ~OnFirstDialog() override { qApp->removeEventFilter(this); }
    bool seen = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* dialog = qobject_cast<T*>(watched);
        if (dialog && !seen && event->type() == QEvent::Show) {
            seen = true;
            QTimer::singleShot(0, dialog, [this, dialog] {
                check_(*dialog);
                dialog->done(QDialog::Rejected);
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void(T&)> check_;
};

class OnScreen : public ::testing::Test {
protected:
    // The panel on the screen and a clip of 1280 × 720 in the video window, paused.
    void loadLargeClip()
    {
        velmora::testclips::ClipSpec clip;
        clip.format = "mp4-h264";
        clip.width = 1280;
        clip.height = 720;
        clip.frames = 25;
        ASSERT_TRUE(testsupport::showAndWait(main.get()));
        main->LoadClip(QString::fromStdString(velmora::testclips::fixtureClip(clip)));
        video->am->Pause();
        ASSERT_TRUE(testsupport::waitUntil([&] { return video->am->shownFrame() >= 0; }));
        ASSERT_TRUE(testsupport::waitForWindowManager(video.get()));
    }

    // Opens a dialog of kind T by `open`, puts it in the middle of `under` and judges it there.
    template <class T>
    void expectDialogShownOver(const QWidget* under, const std::function<void()>& open)
    {
        bool contained = false;
        ::testing::AssertionResult shown = ::testing::AssertionFailure() << "no dialog";
        OnFirstDialog<T> dialog([&](T& d) {
            ASSERT_TRUE(testsupport::waitUntil([&] { return d.windowHandle() && d.windowHandle()->isExposed(); }));
            centreOver(&d, under);
            ASSERT_TRUE(testsupport::waitForWindowManager(&d));
            contained = within(&d, under);
            shown = shownAsDrawn(&d);
        });
        open();
        ASSERT_TRUE(testsupport::waitUntil([&] { return dialog.seen; }));
        ASSERT_TRUE(testsupport::settle());
        EXPECT_TRUE(contained);
        EXPECT_TRUE(shown);
    }

    testsupport::RecordedErrors errors;
    testsupport::ProgramWindows windows{errors};
    std::unique_ptr<TfMain>& main = windows.main;
    std::unique_ptr<TfVideo>& video = windows.video;
};

TEST_F(OnScreen, ThePanelOverThePicture)
{
    loadLargeClip();
    centreOver(main.get(), video.get());
    main->raise();
    main->activateWindow();
    ASSERT_TRUE(testsupport::waitForWindowManager(main.get()));
    ASSERT_TRUE(within(main.get(), video.get()));
    EXPECT_TRUE(shownAsDrawn(main.get()));
}

TEST_F(OnScreen, TheStartUpErrorBoxOverThePanel)
{
    QTemporaryDir folder;
    const QString empty = folder.filePath(QStringLiteral("x.avi"));
    ASSERT_TRUE(QFile(empty).open(QIODevice::WriteOnly));
    // The real box, over a panel that reports through it.
    velmora::ErrorReport realBox;
    main = std::make_unique<TfMain>(realBox);
    expectDialogShownOver<QMessageBox>(main.get(), [&] {
        main->commandLineFiles = {empty};
        main->show();
    });
    main.reset(); // before the report it uses
}

TEST_F(OnScreen, TheGoToFrameDialogOverTheVideoWindow)
{
    loadLargeClip();
    expectDialogShownOver<QDialog>(video.get(), [&] { video->am->goToFrameDialog(video.get()); });
}

TEST_F(OnScreen, ThePictureMenuOverThePicture)
{
    loadLargeClip();
    QMenu* menu = video->am->pictureMenu();
    menu->popup(video->mapToGlobal(video->rect().center()));
    ASSERT_TRUE(within(menu, video.get()));
    EXPECT_TRUE(shownAsDrawn(menu));
    menu->close();
}

} // namespace
