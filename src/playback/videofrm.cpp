#include "playback/videofrm.h"

#include "common/placement.h"
#include "app/main.h"
#include "common/errorreport.h"
#include "compare/session.h"
#include "control/activemovie.h"
#include "control/states.h"
#include "playback/drawingtools.h"

#include <QAction>
#include <QMenu>

#include <QCloseEvent>
#include <QGuiApplication>
#include <QMoveEvent>
#include <QScreen>
#include <QShowEvent>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int kClientWidth = 353;
constexpr int kClientHeight = 226;
// The designed outer size is 361 × 260; until a window manager has framed the window, that frame
// (4 pixels at the sides and bottom, 30 for the caption) stands in for the real one.
constexpr int kDesignFrameWidth = 361 - kClientWidth;
constexpr int kDesignFrameHeight = 260 - kClientHeight;

} // namespace

TfVideo::TfVideo(velmora::ErrorReport& errors, QWidget* parent) : QWidget(parent, Qt::Window), errors_(errors)
{
    setObjectName("fVideo");
    setWindowTitle(QString());
    // What the control's own buttons and menu raise is shown in the program's error box.
    am = new TActiveMovie(this, [this](const std::exception& e) { errors_.report(e); });
    am->setObjectName("am");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(am);
    // The zoom handler sets exact client sizes; the control's own wishes must not undo them.
    layout->setSizeConstraint(QLayout::SetNoConstraint);
    am->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    resize(kClientWidth, kClientHeight);
    connect(am, &TActiveMovie::OnStateChange, this, velmora::guard(errors_, [this](int oldState, int newState) {
                amStateChange(am, oldState, newState);
            }));
    QAction* tools = am->pictureMenu()->addAction(tr("Drawing tools…"));
    tools->setObjectName(QStringLiteral("drawingTools"));
    connect(tools, &QAction::triggered, this, velmora::guard(errors_, [this] { showDrawingTools(); }));
}

TfVideo::~TfVideo()
{
    // The comparison gives the control its own clip back before the control goes.
    comparison.reset();
}

void TfVideo::amStateChange(QObject*, int oldState, int newState)
{
    if (!fMain) return; // the control can run without the main window (tests, benchmarks)
    using namespace velmora::control;
    // Other changes (to or from "not ready", between stopped and paused) leave the toggle as it is.
    if (oldState == kRunning && isHalted(newState))
        fMain->showRunning(false);
    if (newState == kRunning)
        fMain->showRunning(true);
}

void TfVideo::FormClose(QObject*)
{
    am->Stop();
}

void TfVideo::closeEvent(QCloseEvent* event)
{
    velmora::guarded(errors_, [this] { FormClose(this); });
    // Accepted as it comes: the window hides and lives on (it is not deleted on close).
    QWidget::closeEvent(event);
}

namespace {

QRect workArea(const QWidget* window)
{
    const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

} // namespace

QSize TfVideo::frameAllowance() const
{
    const QSize frame = frameGeometry().size() - size();
    return frame.isEmpty() ? QSize(kDesignFrameWidth, kDesignFrameHeight) : frame;
}

QSize TfVideo::largestClientSize() const
{
    const QRect work = workArea(this);
    if (work.isEmpty()) return QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    return (work.size() - frameAllowance()).expandedTo(QSize(1, 1));
}

void TfVideo::showIfHidden()
{
    if (isVisible()) return;
    show();
    raise();
    activateWindow();
}

QPoint TfVideo::insideWorkArea(QPoint at, QSize outer) const
{
    const QRect work = workArea(this);
    if (work.isEmpty()) return at;
    return QPoint(std::max(work.left(), std::min(at.x(), work.right() + 1 - outer.width())),
                  std::max(work.top(), std::min(at.y(), work.bottom() + 1 - outer.height())));
}

void TfVideo::keepOnScreen()
{
    const QPoint at = pos(); // the frame's top left, as move() takes it
    const QPoint inside = insideWorkArea(at, size() + frameAllowance());
    if (inside != at) move(inside);
}

void TfVideo::keepOnScreenZoomed()
{
    const QPoint at = pos();
    keepOnScreen();
    if (pos() == at) return;
    // Zoomed again from where an earlier zoom moved it: the first place is the one to go back to.
    const QPoint from = zoomMove_ && zoomMove_->to == at ? zoomMove_->from : at;
    zoomMove_ = ZoomMove{from, pos()};
}

void TfVideo::returnFromZoom()
{
    if (zoomMove_ && zoomMove_->to == pos()) move(zoomMove_->from);
    zoomMove_.reset();
    keepOnScreen();
}

void TfVideo::holdSize()
{
    const QSize client = size();
    placement::holdOuterRect(this, [this, client] {
        const QMargins frame = placement::frameMargins(this);
        const QSize outer = client.grownBy(frame);
        return QRect(insideWorkArea(geometry().topLeft() - QPoint(frame.left(), frame.top()), outer), outer);
    });
}

QPoint TfVideo::centredOnWorkArea(QSize outer) const
{
    const QRect desk = workArea(this);
    return QPoint(desk.left() + (desk.width() - outer.width()) / 2, desk.top() + (desk.height() - outer.height()) / 2);
}

void TfVideo::showEvent(QShowEvent* event)
{
    if (!placed_ && !event->spontaneous()) {
        placed_ = true;
        if (!workArea(this).isEmpty()) {
            firstClient_ = size();
            move(centredOnWorkArea(size() + frameAllowance()));
            awaitingFrame_ = true;
        }
    }
    QWidget::showEvent(event);
}

void TfVideo::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    // A load resizes the window while the window manager is still taking it over; openbox then
    // now and again places it anew, the client area at the screen's corner (about one first load
    // in six). Once framed, the window goes where its first show centred it (with the frame now
    // known), the size it has since taken kept, inside the work area.
    if (!event->spontaneous()) {
        asked_ = pos(); // a move of our own: the window manager's answer should agree
        return;
    }
    if (awaitingFrame_ && frameGeometry() != geometry()) {
        awaitingFrame_ = false;
        // openbox answers a move with the frame's corner or the client's at the place asked,
        // depending on when it reads the gravity hint; anywhere else is a place of its own.
        if (pos() != asked_ && geometry().topLeft() != asked_) move(centredOnWorkArea(firstClient_ + frameAllowance()));
        keepOnScreen();
    }
}

TfDrawingTools& TfVideo::drawingTools()
{
    if (!drawingTools_) drawingTools_ = new TfDrawingTools(*am, errors_, this);
    return *drawingTools_;
}

void TfVideo::showDrawingTools()
{
    TfDrawingTools& window = drawingTools();
    if (!window.isVisible()) {
        // Beside the video window, never over its picture: on the right where there is room,
        // else on the left, else where the work area ends.
        window.adjustSize();
        const QRect frame = frameGeometry();
        const QRect work = workArea(this);
        const QSize outer = window.size() + frameAllowance();
        int x = frame.right() + 8;
        if (!work.isEmpty() && x + outer.width() > work.right() + 1)
            x = frame.left() - 8 - outer.width() >= work.left() ? frame.left() - 8 - outer.width() : work.right() + 1 - outer.width();
        window.move(x, work.isEmpty() ? frame.top() : std::clamp(frame.top(), work.top(), std::max(work.top(), work.bottom() + 1 - outer.height())));
    }
    window.show();
    window.raise();
}
