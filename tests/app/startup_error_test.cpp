// An error at start-up, or while the panel is minimized, is reported once the panel is on the
// screen: the box is mapped after the panel, painted, and sits over it.
#include "screen_watch.h"
#include "support.h"

#include "common/errorreport.h"
#include "app/main.h"
#include "playback/videofrm.h"

#include <QElapsedTimer>
#include <QFile>
#include <QMessageBox>
#include <QProcess>
#include <QRandomGenerator>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>
#include <poll.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace {

// Enough distinct colours for text on a face: an unpainted window is one colour (black).
bool looksPainted(const QImage& image)
{
    std::set<QRgb> colours;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2) colours.insert(image.pixel(x, y) & 0xffffff);
    return colours.size() >= 3;
}

struct BadFile {
    const char* what;
    const char* name;
    QByteArray bytes;
};

QByteArray randomBytes(int size)
{
    QByteArray bytes(size, '\0');
    QRandomGenerator generator(11);
    for (char& b : bytes) b = char(generator.bounded(256));
    return bytes;
}

// The real program, started with a file it cannot open. A name starting with dashes after "--"
// is still a file: the box proves it was opened.
TEST(StartedProgram, ReportsABadFileOverThePanelOnceThePanelIsOnTheScreen)
{
    const BadFile files[] = {
        {"an empty file named like an option", "--empty.avi", {}},
        {"64 KiB of random bytes", "random.avi", randomBytes(64 * 1024)},
    };
    for (const BadFile& file : files) {
        SCOPED_TRACE(file.what);
        QTemporaryDir folder;
        QFile out(folder.filePath(QLatin1String(file.name)));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(file.bytes);
        out.close();

        apptest::ScreenWatch screen;
        QProcess program;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), folder.path());
        program.setProcessEnvironment(environment);
        program.setWorkingDirectory(folder.path());
        program.start(QStringLiteral(VELMORA_PROGRAM), {QStringLiteral("--"), QLatin1String(file.name)});
        ASSERT_TRUE(program.waitForStarted(10000));
        const auto running = [&] { return program.state() == QProcess::Running; };

        std::optional<apptest::ScreenWatch::Mapped> panel, box;
        while (!box) {
            const auto mapped = screen.nextMap(30000, running);
            ASSERT_TRUE(mapped) << "no error box; the program " << (running() ? "runs" : "ended") << ": "
                                << program.readAllStandardError().toStdString();
            if (mapped->dialog) box = mapped;
            else if (mapped->name == QLatin1String("Velmora")) panel = mapped;
        }
        EXPECT_TRUE(panel) << "the error box was mapped before the control panel";
        ASSERT_TRUE(running());
        EXPECT_EQ(box->name, QLatin1String("Velmora"));
        if (panel) {
            EXPECT_GT(screen.stackingIndex(box->top), screen.stackingIndex(panel->top)) << "the box lies under the panel";
        }
        // Painted: the text and the button are on the screen, not a black rectangle.
        QImage shown;
        EXPECT_TRUE(testsupport::waitUntil([&] { return looksPainted(shown = screen.image(box->client)); }, 10000))
            << "the box stays unpainted";
        shown.save(QStringLiteral(VELMORA_APP_TEST_OUTPUT "/startup-error-box.png"));

        // Return closes the box and the program goes on.
        testsupport::runTool(QStringLiteral("xdotool"), {QStringLiteral("windowfocus"), QStringLiteral("--sync"),
                                                         QString::number(box->client)});
        testsupport::runTool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")});
        EXPECT_TRUE(screen.waitUnmapped(box->top, 10000)) << "Return did not close the box";
        EXPECT_TRUE(running());
        program.terminate();
        EXPECT_TRUE(program.waitForFinished(10000));
    }
}

// Shows every error box that the report opens, notes whether the panel was on the screen then,
// takes what the screen shows of the box once painted, and closes it.
class BoxCatcher : public QObject {
public:
    explicit BoxCatcher(const QWidget* panel) : panel_(panel) { qApp->installEventFilter(this); }
    ~BoxCatcher() override { qApp->removeEventFilter(this); }

    int shown = 0;
    bool panelOnScreenAtEveryBox = true;
    QStringList texts;
    QImage lastShot;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* box = qobject_cast<QMessageBox*>(watched);
        if (box && event->type() == QEvent::Show) {
            ++shown;
            texts << box->text();
            panelOnScreenAtEveryBox = panelOnScreenAtEveryBox && panel_->isVisible() && !panel_->isMinimized() &&
                                      panel_->windowHandle() && panel_->windowHandle()->isExposed();
        }
        if (watched->isWindowType() && event->type() == QEvent::Expose) {
            auto* window = static_cast<QWindow*>(watched);
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                auto* exposedBox = qobject_cast<QMessageBox*>(widget);
                if (!exposedBox || exposedBox->windowHandle() != window || !window->isExposed()) continue;
                // Once the box has painted in answer to this expose, read the screen and close it.
                QTimer::singleShot(0, exposedBox, [this, exposedBox] {
                    lastShot = exposedBox->screen()->grabWindow(exposedBox->winId()).toImage();
                    exposedBox->done(QMessageBox::Ok);
                });
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    const QWidget* panel_;
};

// A file dropped while the panel is minimized fails to open: the box waits until the panel is
// restored, then shows, painted, over it.
TEST(ErrorBoxWaits, ForTheMinimizedPanel)
{
    ASSERT_TRUE(testsupport::windowManagerRuns());
    QTemporaryDir folder;
    const QString empty = folder.filePath(QStringLiteral("empty.avi"));
    QFile(empty).open(QIODevice::WriteOnly);

    velmora::ErrorReport errors; // the real box
    auto main = std::make_unique<TfMain>(errors);
    auto video = std::make_unique<TfVideo>(errors);
    fVideo = video.get();
    ASSERT_TRUE(testsupport::showAndWait(main.get()));
    BoxCatcher boxes(main.get());

    main->showMinimized();
    ASSERT_TRUE(testsupport::waitUntil([&] { return testsupport::wmState(main.get()) == QLatin1String("Iconic"); }));
    bool dropped = false;
    // As the drop handler runs it: inside the guard of the window's drop event.
    QMetaObject::invokeMethod(
        main.get(),
        velmora::guard(errors, [&] {
            struct Done {
                bool& flag;
                ~Done() { flag = true; }
            } done{dropped};
            main->WMDropFiles({empty});
        }),
        Qt::QueuedConnection);
    ASSERT_TRUE(testsupport::waitUntil([&] { return dropped; }));
    ASSERT_TRUE(testsupport::waitForWindowManager(main.get()));
    EXPECT_EQ(boxes.shown, 0) << "a box opened while the panel was minimized";

    testsupport::runTool(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QString::number(main->winId())});
    ASSERT_TRUE(testsupport::waitUntil([&] { return !boxes.lastShot.isNull(); }));
    EXPECT_EQ(boxes.shown, 1);
    EXPECT_TRUE(boxes.panelOnScreenAtEveryBox);
    EXPECT_TRUE(boxes.texts.value(0).contains(QLatin1String("empty.avi"))) << boxes.texts.value(0).toStdString();
    EXPECT_TRUE(looksPainted(boxes.lastShot));

    fVideo = nullptr;
    video.reset();
    main.reset();
}

} // namespace
