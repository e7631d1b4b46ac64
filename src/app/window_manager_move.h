#pragma once

#include <QPoint>

class QWindow;

// The window manager's move of a top-level window, asked for the way EWMH says
// (_NET_WM_MOVERESIZE). Qt's QWindow::startSystemMove() anchors the move at the pointer's last
// place; a move that starts only once the pointer has gone the drag distance must be anchored
// where the button went down, or the window lags behind the pointer by that distance.
// User-interface thread; X11 only (elsewhere both do nothing and the start reports false).
namespace windowmanagermove {

// Asks the window manager to move `window` with the left button from `pressGlobal` on, and lets
// it take the pointer. False when no window manager offers it.
bool start(QWindow* window, QPoint pressGlobal);
// Asks the window manager to drop a move of `window` (one that has none in progress ignores it).
void cancel(QWindow* window);

} // namespace windowmanagermove
