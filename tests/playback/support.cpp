/*
 * Builds the program's windows for a test, takes them down again, and gives the tests their clips,
 * loads and clicks. Loads are queued to the event loop and waited for, and what they raise lands
 * in the recorder that the tests read as their error list.
 */
#include "support.h"

#include "common/placement.h"
#include "common/errorreport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QThread>
#include <QtTest/QTest>

#include <algorithm>

namespace panel_test {

ClipSpec clipOf(const std::string& format, int frames, int rateNum, int rateDen)
{
    ClipSpec clip;
    clip.format = format;
    clip.frames = frames;
    clip.rateNum = rateNum;
    clip.rateDen = rateDen;
    return clip;
}

// A format the clip maker cannot write records a failure but does not end the test: the caller
// goes on with an empty path.
QString clipPath(const ClipSpec& clip)
{
    const auto formats = velmora::testclips::supportedFormats();
    if (std::find(formats.begin(), formats.end(), clip.format) == formats.end()) {
        ADD_FAILURE() << "the clip maker cannot write " << clip.format;
        return {};
    }
    return QString::fromStdString(velmora::testclips::fixtureClip(clip));
}

void PanelTest::SetUp()
{
    main = new TfMain(report);
    fVideo = new TfVideo(report);
    main->attachVideoWindow(*fVideo);
    main->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main));
}

void PanelTest::TearDown()
{
    // The video window goes before the main window it was attached to. The member main is a
    // QPointer and becomes null by itself.
    delete fVideo;
    fVideo = nullptr;
    delete main;
    fMain = nullptr;
}

void PanelTest::loadFromEventLoop(const QString& path)
{
    bool done = false;
    // As a handler's connection runs it: inside the guard that reports what it raises.
    QMetaObject::invokeMethod(
        main, velmora::guard(report, [this, path, &done] {
            // The destructor sets the flag even when LoadClip throws, so the wait below ends at
            // once instead of running its full 60 seconds.
            struct Done { bool& flag; ~Done() { flag = true; } } mark{done};
            main->LoadClip(path);
        }),
        Qt::QueuedConnection);
    ASSERT_TRUE(waitUntil([&] { return done; }, 60000)) << path.toStdString();
}

void PanelTest::loadPlaying(const QString& path)
{
    // A short clip can reach its end between two looks at the current state (its changes are
    // delivered together on a busy machine): record the change to running itself.
    QObject scope;
    bool started = false;
    QObject::connect(&am(), &TActiveMovie::OnStateChange, &scope, [&](int, int newState) {
        if (newState == 2) started = true;
    });
    loadFromEventLoop(path);
    ASSERT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    // A clip that has already ended passes as well: it was seen running, and with the state no
    // longer 2 the Pause button has to be hidden.
    ASSERT_TRUE(waitUntil([&] { return started && form(main)->sbPause->isVisible() == (am().CurrentState() == 2); }));
}

// The window manager is asked only once the program has let go of the size it was holding.
bool PanelTest::videoWindowSettled()
{
    return waitUntil([this] { return !placement::holdingOuterRect(fVideo); })
           && testsupport::waitForWindowManager(fVideo);
}

void PanelTest::click(QWidget* button) { QTest::mouseClick(button, Qt::LeftButton); }

} // namespace panel_test
