#include "common/errorreport.h"
#include "app/main.h"
#include "compare/session.h"
#include "media/media_error.h"
#include "media/player.h"
#include "control/activemovie.h"
#include "control/states.h"
#include "playback/panel_numbers.h"
#include "playback/videofrm.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>
#include <QWindow>

namespace {

// A load gives up when the engine has made no progress opening the clip for this long. Indexing a
// long clip keeps reporting progress, so only a stuck open reaches it.
constexpr qint64 kOpenStallLimitMs = 30'000;
// Wakes the wait when neither the control nor the user posts anything, so the limit is noticed.
constexpr int kWaitWakeIntervalMs = 250;

// File names on Linux: what follows the last '/'.
QString fileNamePart(const QString& path) { return path.mid(path.lastIndexOf(u'/') + 1); }

// Shows the busy cursor for as long as a load waits (loads nested in the wait stack their own).
struct BusyCursor {
    BusyCursor() { QApplication::setOverrideCursor(Qt::BusyCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

// What a load waits for: the clip's state (below 0 while it opens; raising its open failure) and
// the share of it read so far. Read only while both windows exist.
struct Opening {
    std::function<int()> state;
    std::function<double()> progress;
};

// Lets the window's events run until the clip opening reports a state of 0 or more. The engine
// posts an event whenever its state or progress changes, so the wait sleeps in the event
// dispatcher instead of polling. Handlers run inside it, a nested load among them: that one
// completes first and this wait then reads the clip afresh. Returns false when either window
// was destroyed meanwhile (the program is going away; nothing is left to update).
bool waitUntilReady(const QPointer<TfMain>& main, const QPointer<TfVideo>& video, const QString& path,
                    const Opening& opening)
{
    BusyCursor busy;
    QTimer wake;
    wake.start(kWaitWakeIntervalMs);
    QElapsedTimer sinceProgress;
    sinceProgress.start();
    double lastProgress = -1.0;

    for (;;) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (!main || !video) return false;
        if (opening.state() >= 0) return true;

        // A clip that could not be opened raised its failure from the read above.
        const double progress = opening.progress();
        if (progress != lastProgress) {
            lastProgress = progress;
            sinceProgress.restart();
        }
        if (sinceProgress.elapsed() >= kOpenStallLimitMs)
            throw VelmoraError(QStringLiteral("Timed out opening \"%1\": the clip was still not ready after %2 "
                                              "seconds without progress")
                                   .arg(fileNamePart(path))
                                   .arg(kOpenStallLimitMs / 1000));

        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        if (!main || !video) return false;
    }
}

// The load brings the video window to the front, and a large picture's window may then cover
// the control panel, leaving nothing to click but the caption strip or not even that. Where it
// covers any of the panel's controls, the panel goes above it: stacking only, so that a click
// on either window brings that one forward again.
//
// Decided once both windows are on the screen. Before that, the video window's frame is not known
// (its frame geometry is no rectangle at all), and a window shown for the first time comes to the
// front again once mapped: Qt asks the window manager to activate it only then, which would put
// it back over a panel raised earlier. A first load of a clip that opens at once ends before both.
class PendingRaise : public QObject {
public:
    PendingRaise(QWidget& panel, QWidget& video) : QObject(&video), panel_(&panel), video_(video)
    {
        // One decision pending at a time: the last load's.
        delete video.findChild<QObject*>(kName, Qt::FindDirectChildrenOnly);
        setObjectName(kName);
        for (QWidget* window : {&panel, &video})
            if (window->windowHandle()) window->windowHandle()->installEventFilter(this);
        decideOnceShown();
    }

private:
    static constexpr const char* kName = "raiseWhereCovered";

    bool eventFilter(QObject*, QEvent* event) override
    {
        // Qt marks the window exposed before it delivers the event.
        if (event->type() == QEvent::Expose) decideOnceShown();
        return false;
    }

    static bool shown(const QWidget& window) { return window.windowHandle() && window.windowHandle()->isExposed(); }

    void decideOnceShown()
    {
        if (!panel_ || !shown(*panel_) || !shown(video_)) return;
        QWidget& panel = *panel_;
        const QRect controls(panel.mapToGlobal(QPoint(0, 0)), panel.size());
        if (video_.isVisible() && panel.isVisible() && !panel.isMinimized() && video_.frameGeometry().intersects(controls))
            panel.raise();
        deleteLater();
        panel_ = nullptr;
    }

    QPointer<QWidget> panel_;
    QWidget& video_;
};

// The decision lives with the video window until both windows are shown.
void raiseWhereCovered(QWidget& panel, QWidget& video) { new PendingRaise(panel, video); }

} // namespace

void TfMain::LoadClip(const QString& path)
{
    StopComparing(); // another clip is shown alone
    TActiveMovie* am = fVideo->am;
    Edit1->setText(path);
    am->setShowControls(false);
    fVideo->setWindowTitle(fileNamePart(path));
    am->setAutoStart(true);
    am->setFileName(path);
    am->setShowControls(true);
    am->setShowPositionControls(false);
    am->setShowTracker(true);
    am->setShowDisplay(true);
    am->setShowSelectionControls(false);
    am->setRate(1.0);
    fVideo->show();
    fVideo->raise();
    fVideo->activateWindow();

    const QPointer<TfVideo> video(fVideo);
    const Opening opening{[video] { return video->am->CurrentState(); },
                          [video] { return video->am->player().snapshot().openProgress; }};
    if (!waitUntilReady(QPointer<TfMain>(this), video, path, opening)) return;
    am = fVideo->am;

    am->setDisplayMode(velmora::control::kTimeMode);
    const double lengthSeconds = am->Duration();
    am->setDisplayMode(velmora::control::kFramesMode);
    if (am->DisplayMode() == velmora::control::kFramesMode) {
        const double frames = am->Duration();
        lTotalTime->setText(FramesToTimeCode(velmora::panel::truncToInt32(frames, "Frame count")));
        // The label is already set when this fails, as it is for every later failure of the load.
        if (lengthSeconds == 0.0)
            throw VelmoraError(QStringLiteral("Division by zero: \"%1\" has %2 frames but a length of 0 seconds")
                                   .arg(fileNamePart(am->FileName()))
                                   .arg(frames));
        FClipFrameRate = velmora::panel::roundToInt32(frames / lengthSeconds, "Frame rate");
    } else {
        lTotalTime->setText(FramesToTimeCode(velmora::panel::truncToInt32(am->Duration() * 25, "Frame count")));
        FClipFrameRate = 25;
    }

    showClipFrameRate();
    cbClickClick(nullptr);

    sbStop->setEnabled(true);
    sbPause->setEnabled(true);
    sbPlay->setEnabled(true);
    sbPrevFrame->setEnabled(true);
    sbNextFrame->setEnabled(true);
    raiseWhereCovered(*this, *fVideo);
}

void TfMain::showClipFrameRate()
{
    const QString rateText = QString::number(FClipFrameRate);
    cbFrames->setEditText(rateText);
    fFrames->setText(rateText);
    // The bar holds 1..60 and reports a change only when its position really moves.
    tbFrameRate->setValue(FClipFrameRate);
}

void TfMain::CompareWith(const QString& path)
{
    TActiveMovie* am = fVideo->am;
    if (am->CurrentState() < 0)
        throw VelmoraError(QStringLiteral("Load a clip first: \"%1\" is compared with the clip loaded").arg(fileNamePart(path)));
    StopComparing(); // the clip now chosen takes the place of the one compared
    const QString first = am->FileName();
    auto session = std::make_unique<velmora::compare::CompareSession>(
        *am, path, compareSetups_->find(first, path), [this](const std::exception& e) { errors_.report(e); });
    fVideo->showIfHidden();

    velmora::compare::CompareSession* opening = session.get();
    const QPointer<TfVideo> video(fVideo);
    if (!waitUntilReady(QPointer<TfMain>(this), video, path,
                        {[opening] { return opening->secondState(); }, [opening] { return opening->secondOpenProgress(); }}))
        return;
    // Something run during the wait (another load) may have replaced the first clip: then the
    // comparison asked for no longer stands.
    if (fVideo->am->FileName() != first || fVideo->am->CurrentState() < 0 || fVideo->comparison) return;

    session->start();
    fVideo->comparison = std::move(session);
    velmora::compare::CompareSession& comparison = *fVideo->comparison;
    connect(&comparison, &velmora::compare::CompareSession::layoutChanged, this, guard([this] { cbClickClick(nullptr); }));
    fVideo->setWindowTitle(comparison.title());
    // The rate bar counts frames of the faster clip, as the joint steps do.
    FClipFrameRate = comparison.fasterWholeRate();
    am->setRate(1.0);
    showClipFrameRate();
    cbClickClick(nullptr);
    raiseWhereCovered(*this, *fVideo);
}

void TfMain::StopComparing()
{
    if (!fVideo->comparison) return;
    compareSetups_->keep(fVideo->comparison->setup());
    fVideo->comparison.reset();
    TActiveMovie* am = fVideo->am;
    fVideo->setWindowTitle(fileNamePart(am->FileName()));
    // The clip's own rate again, as its load worked it out.
    const velmora::media::PlayerSnapshot own = am->player().snapshot();
    if (own.info.lengthSeconds > 0.0)
        FClipFrameRate = velmora::panel::roundToInt32(double(own.info.frameCount) / own.info.lengthSeconds, "Frame rate");
    am->setRate(1.0);
    showClipFrameRate();
    cbClickClick(nullptr);
}

void TfMain::cbClickClick(QObject*)
{
    TActiveMovie* am = fVideo->am;
    // The control's own panel (tracker, display, buttons) takes 83 pixels below the picture.
    constexpr int kPanelHeight = 83;
    const int factor = cbClick->isChecked() ? 2 : 1;
    am->setMovieWindowSize(factor - 1);
    QSize picture(factor * am->ImageSourceWidth(), factor * am->ImageSourceHeight());
    // A picture larger than the screen's work area is shown whole, fitted with its proportions
    // kept: a window reaching off the screen hides most of it and the control's panel.
    const QSize room = fVideo->largestClientSize() - QSize(0, kPanelHeight);
    const bool fitted = !picture.isEmpty() && (picture.width() > room.width() || picture.height() > room.height());
    if (fitted)
        picture = picture.scaled(room.expandedTo(QSize(1, 1)), Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
    // A picture narrower than the control's panel needs would leave the panel unusable (a
    // 2 × 2 picture made a window 2 pixels wide): the window is as wide as the panel needs, at
    // least kSmallestPictureHeight pixels of picture high, the picture at its own scale, centred
    // on black. Wider pictures keep their own width.
    constexpr int kSmallestPictureHeight = 16;
    const int needed = am->panelNeededWidth();
    const bool narrow = picture.width() < needed;
    am->setPictureAtWindowSize(narrow && !fitted);
    const QSize client = narrow ? QSize(needed, std::max(picture.height(), kSmallestPictureHeight) + kPanelHeight)
                                : QSize(picture.width(), picture.height() + kPanelHeight);
    if (factor == 2) {
        // Setting the height it already has would not make the control lay itself out again, so
        // it is nudged by a pixel instead (up to the work area's edge, not past it).
        if (fVideo->height() == client.height())
            fVideo->resize(fVideo->width(), fVideo->height() + (fitted ? -1 : 1));
        else
            fVideo->resize(fVideo->width(), client.height());
        if (fVideo->width() != client.width()) fVideo->resize(client.width(), fVideo->height());
        fVideo->keepOnScreenZoomed();
    } else {
        fVideo->resize(fVideo->width(), client.height());
        fVideo->resize(client.width(), fVideo->height());
        fVideo->returnFromZoom();
    }
    fVideo->holdSize();
}
