#include "app/vexoformcaption.h"

#include "common/placement.h"
#include "app/window_manager_move.h"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace {

bool isHookedMouseEvent(QEvent::Type type)
{
    return type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease || type == QEvent::MouseButtonDblClick
        || type == QEvent::MouseMove;
}

// Expects at least one edge: an empty set would fall through to the vertical cursor.
Qt::CursorShape cursorFor(Qt::Edges edges)
{
    const bool left = edges & Qt::LeftEdge, right = edges & Qt::RightEdge;
    const bool top = edges & Qt::TopEdge, bottom = edges & Qt::BottomEdge;
    if ((left && top) || (right && bottom)) return Qt::SizeFDiagCursor;
    if ((right && top) || (left && bottom)) return Qt::SizeBDiagCursor;
    if (left || right) return Qt::SizeHorCursor;
    return Qt::SizeVerCursor;
}

// The geometry a resize from edges by delta gives, within the window's size limits; the edges
// opposite the dragged ones stay where they are.
QRect resized(const QRect& start, Qt::Edges edges, QPoint delta, QSize minimum, QSize maximum)
{
    // std::clamp needs its lower bound not above its upper one, so a maximum below the minimum is
    // raised to it.
    const int minW = std::max(minimum.width(), 1), maxW = std::max(maximum.width(), minW);
    const int minH = std::max(minimum.height(), 1), maxH = std::max(maximum.height(), minH);
    QRect rect = start;
    // QRect::right() is left + width - 1, hence the + 1. With left 100, width 300 and a minimum
    // width of 200, dragging by +150 asks for left 250 but is held at 200, and the right edge
    // stays at 399.
    if (edges & Qt::LeftEdge)
        rect.setLeft(std::clamp(start.left() + delta.x(), start.right() + 1 - maxW, start.right() + 1 - minW));
    else if (edges & Qt::RightEdge)
        rect.setWidth(std::clamp(start.width() + delta.x(), minW, maxW));
    if (edges & Qt::TopEdge)
        rect.setTop(std::clamp(start.top() + delta.y(), start.bottom() + 1 - maxH, start.bottom() + 1 - minH));
    else if (edges & Qt::BottomEdge)
        rect.setHeight(std::clamp(start.height() + delta.y(), minH, maxH));
    return rect;
}

} // namespace

bool TVexoFormCaption::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == formWindow_ && formWindow_) return formWindowEvent(event);
    // No return in this branch: the form can itself be the hooked control, and its mouse events
    // must still reach the test below.
    if (watched == FOwnerForm && FOwnerForm) {
        const QEvent::Type type = event->type();
        if (type == QEvent::Show || type == QEvent::WinIdChange || type == QEvent::PlatformSurface)
            installWindowFilter();
    }
    if (watched == hooked_ && hooked_ && isHookedMouseEvent(event->type()))
        return HookedMouseEvent(static_cast<QMouseEvent*>(event));
    return QObject::eventFilter(watched, event);
}

bool TVexoFormCaption::HookedMouseEvent(QMouseEvent* event)
{
    QWidget* form = FOwnerForm;
    if (!form) return false; // no window to move: the control keeps its own mouse handling
    const QPoint global = event->globalPosition().toPoint();
    const bool released = event->type() == QEvent::MouseButtonRelease && event->button() == Qt::LeftButton;
    const bool leftHeld = event->buttons().testFlag(Qt::LeftButton);
    if (manual_ == Manual::Move) {
        form->move(startGeometry_.topLeft() + (global - pressGlobal_));
        if (released) manual_ = Manual::None;
        return true;
    }
    // While the window manager moves the window it holds the pointer, and we see none of its
    // events: one that reaches us with the button up means the move is over, or never took hold
    // because the button came up before the window manager took the pointer, and would then
    // follow the pointer until the next click.
    if (systemMove_ && !leftHeld) endSystemMove();
    if (event->type() == QEvent::MouseButtonPress) systemMove_ = false; // a press of ours: no move holds the pointer
    if (released) armed_ = false;
    if (armed_ && event->type() == QEvent::MouseMove && leftHeld
        && (global - pressGlobal_).manhattanLength() >= QApplication::startDragDistance()) {
        armed_ = false;
        startMove(global);
        return true;
    }
    // A child control that let the event go on to its parent keeps it: only what lands on the
    // hooked control itself (labels let the mouse through) acts as on a caption.
    if (hooked_->childAt(event->position().toPoint())) return false;
    if (event->type() == QEvent::MouseButtonPress && event->button() == Qt::LeftButton && !form->isMaximized()) {
        armed_ = true;
        pressGlobal_ = global;
        startGeometry_ = QRect(form->pos(), form->size());
    }
    // Every other button, release, double-click and move on the caption is taken and does
    // nothing: the window has no maximize box and no caption menu here.
    return true;
}

void TVexoFormCaption::startMove(QPoint global)
{
    QWidget* form = FOwnerForm;
    placement::releaseOuterRect(form);
    // The window has kept still for the drag distance; anchored at the press, either move makes
    // it catch up with the pointer at once.
    if (windowmanagermove::start(form->windowHandle(), pressGlobal_)) {
        systemMove_ = true;
        return;
    }
    manual_ = Manual::Move;
    form->move(startGeometry_.topLeft() + (global - pressGlobal_));
}

void TVexoFormCaption::endSystemMove()
{
    systemMove_ = false;
    if (FOwnerForm) windowmanagermove::cancel(FOwnerForm->windowHandle());
}

bool TVexoFormCaption::captionHidden() const
{
    // The flag is tested too, because while loading the properties are stored before the window
    // changes.
    return FActive && FHideWindowCaption && FOwnerForm && FOwnerForm->windowFlags().testFlag(Qt::FramelessWindowHint);
}

void TVexoFormCaption::installWindowFilter()
{
    if (!FOwnerForm) return;
    QWindow* window = FOwnerForm->windowHandle();
    // Before the first show there is no native window; a later show or window id change calls this
    // again.
    if (!window || window == formWindow_) return;
    if (formWindow_) formWindow_->removeEventFilter(this);
    formWindow_ = window;
    window->installEventFilter(this);
}

Qt::Edges TVexoFormCaption::edgesAt(QPointF position) const
{
    if (!formWindow_ || !FOwnerForm || FOwnerForm->windowState() != Qt::WindowNoState) return {};
    // Floor, not truncation: -0.5 must become -1 and count as outside, not as pixel 0.
    const int x = qFloor(position.x()), y = qFloor(position.y());
    const int width = formWindow_->width(), height = formWindow_->height();
    if (x < 0 || y < 0 || x >= width || y >= height) return {};
    Qt::Edges edges;
    // In a window 400 wide, x from 0 to 3 is the left edge and 396 to 399 the right.
    if (x < resizeBorder) edges |= Qt::LeftEdge;
    else if (x >= width - resizeBorder) edges |= Qt::RightEdge;
    if (y < resizeBorder) edges |= Qt::TopEdge;
    else if (y >= height - resizeBorder) edges |= Qt::BottomEdge;
    // Near a corner the band widens along the edge, so the corners are easy to hit.
    const int corner = 4 * resizeBorder;
    // With a corner reach of 16, the point (2, 10) is on the left edge and gains the top edge as
    // well.
    if (edges & (Qt::LeftEdge | Qt::RightEdge)) {
        if (y < corner) edges |= Qt::TopEdge;
        else if (y >= height - corner) edges |= Qt::BottomEdge;
    }
    if (edges & (Qt::TopEdge | Qt::BottomEdge)) {
        if (x < corner) edges |= Qt::LeftEdge;
        else if (x >= width - corner) edges |= Qt::RightEdge;
    }
    return edges;
}

void TVexoFormCaption::setEdgeCursor(Qt::Edges edges)
{
    if (edges == cursorEdges_) return;
    cursorEdges_ = edges;
    if (!edges) {
        // Override cursors form a stack in Qt, so overrideCursor_ keeps this object to one entry,
        // restored exactly once.
        if (overrideCursor_) QGuiApplication::restoreOverrideCursor();
        overrideCursor_ = false;
    } else if (overrideCursor_) {
        QGuiApplication::changeOverrideCursor(QCursor(cursorFor(edges)));
    } else {
        QGuiApplication::setOverrideCursor(QCursor(cursorFor(edges)));
        overrideCursor_ = true;
    }
}

bool TVexoFormCaption::formWindowEvent(QEvent* event)
{
    QWidget* form = FOwnerForm;
    if (!form || !captionHidden()) {
        setEdgeCursor({});
        return false;
    }
    switch (event->type()) {
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (manual_ == Manual::Resize) {
            form->setGeometry(resized(startGeometry_, manualEdges_, mouse->globalPosition().toPoint() - pressGlobal_,
                                      form->minimumSize(), form->maximumSize()));
            return true;
        }
        // Only a hover with no button down changes the cursor, so a drag begun inside the window
        // does not alter it when crossing an edge.
        if (mouse->buttons() == Qt::NoButton) setEdgeCursor(edgesAt(mouse->position()));
        return false;
    }
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton || manual_ != Manual::None) return false;
        const Qt::Edges edges = edgesAt(mouse->position());
        if (!edges) return false;
        placement::releaseOuterRect(form);
        if (!formWindow_->startSystemResize(edges)) {
            manual_ = Manual::Resize;
            manualEdges_ = edges;
            pressGlobal_ = mouse->globalPosition().toPoint();
            startGeometry_ = form->geometry();
        }
        return true;
    }
    case QEvent::MouseButtonRelease:
        // Releases of other buttons are swallowed during our own resize, but only the left one
        // ends it.
        if (manual_ != Manual::Resize) return false;
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            manual_ = Manual::None;
            setEdgeCursor({});
        }
        return true;
    case QEvent::Leave:
        // The pointer may outrun the edge during our own resize, so the cursor is kept until the
        // release.
        if (manual_ == Manual::None) setEdgeCursor({});
        return false;
    default:
        return false;
    }
}

void TVexoFormCaption::endManualMoves()
{
    manual_ = Manual::None;
    armed_ = false;
    systemMove_ = false;
    setEdgeCursor({});
}
