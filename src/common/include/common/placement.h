#pragma once

#include <QList>
#include <QRect>
#include <QSize>

#include <array>
#include <functional>

class QWidget;

// Where a top-level window stands: the main window's placement store and the video window both
// use it. What the placement file holds about a window, in the meaning the file has always had:
// positions in work-area coordinates (origin at the top left of the primary screen's available
// area), rectangles of the outer window (frame included) as left, top, right, bottom.
namespace placement {

// Show states and flags as the file stores them.
enum ShowCmd { showNormal = 1, showMinimized = 2, showMaximized = 3 };
constexpr int restoreToMaximized = 2;

// Neither a minimized nor a maximized position is ever set on this platform: the window manager
// places both. The file says so with the values that mean "not set".
constexpr std::array<int, 4> minMaxNotSet{-1, -1, -1, -1};

// "(WxH)" of the primary screen's size in device pixels, appended to the screen-size keys.
QByteArray screenSizeSuffix();
// The primary screen's logical pixels per inch before any scaling Qt applies.
int pixelsPerInch();
// Origin of the work-area coordinates, in screen coordinates.
QPoint workAreaOrigin();

// The outer rectangle as left, top, right, bottom, and back. Sizes that the integers cannot hold
// are capped, so absurd stored numbers never overflow.
std::array<int, 4> toLTRB(const QRect& rect);
QRect fromLTRB(const std::array<int, 4>& ltrb);

// A rectangle whose caption strip the user cannot reach on any of areas is moved onto the
// nearest one; its size is kept where it fits and capped to that area where it does not.
QRect keepReachable(const QRect& rect, const QList<QRect>& areas);
// The available areas of all screens.
QList<QRect> screenAreas();

// The window's outer rectangle and the frame around its client area as the window manager draws
// it (none while frameless, or before the window manager has told).
QRect outerRect(const QWidget* window);
QMargins frameMargins(const QWidget* window);
// Places the window so that its outer rectangle is rect, as far as its size limits allow.
void setOuterRect(QWidget* window, const QRect& rect);
// Until the window has been on the screen for a moment, puts it back to rect whenever it is
// elsewhere. Qt on X11 works out a window's frame from the sizes the server reports, and while the
// window is being mapped those may be stale, which sends a place set before mapping astray. Stops
// at once when the window leaves its normal state or goes away.
// `ended` runs when the hold has run to its end with the window in its normal state (not when
// the window left that state, went away, or a newer hold took over).
void holdOuterRect(QWidget* window, const QRect& rect, std::function<void()> ended = {});
// The same for a rectangle worked out anew at each look, once the window's frame is known: a
// window that must keep its client size knows its outer size only then.
void holdOuterRect(QWidget* window, std::function<QRect()> rect, std::function<void()> ended = {});
// Whether a hold of the window's outer rectangle is still going on.
bool holdingOuterRect(const QWidget* window);
// The user has taken the window to move or size it: a hold going on ends as though it had run
// its course, so that it does not pull the window back from under the pointer.
void releaseOuterRect(QWidget* window);

// Set on a window while the caption bar shows it again after changing its frame: that show is no
// new show of the window, and the placement store must not restore anything for it.
constexpr char reshowingProperty[] = "velmoraCaptionReshowing";

} // namespace placement
