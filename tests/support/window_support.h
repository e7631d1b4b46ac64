#pragma once

// What every window test needs: event pumping, waiting on a condition or on the window manager, a
// test main with an application object, and the X display it runs on.

#include <QApplication>
#include <QImage>
#include <QRect>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>

class QWidget;

namespace testsupport {

// Runs the event loop until `done` holds or `limitMs` has passed; returns whether it held.
bool waitUntil(const std::function<bool()>& done, int limitMs = 20000);
// Lets everything already under way reach the program: the X server's answer to a round trip
// (so every event it sent before is in), then every event posted before a marker posted last,
// the marker included. A test that shows that something does NOT happen checks after this:
// whatever the cause had set going would have come before the marker.
bool settle(int limitMs = 10000);

// Whether a window manager runs on this display.
bool windowManagerRuns();
// Waits until the window manager has handled every request made about this window so far (the
// map, a move, a resize, a change of frame) and its answers (frame extents, configure notify) have
// reached the window. It changes the window's title property to the same text; openbox answers
// that by writing the visible title, after what it was sent before. Without a window manager the
// X server's own answer to a round trip suffices. Returns false when no answer came in `limitMs`.
bool waitForWindowManager(const QWidget* window, int limitMs = 10000);
// Shows a top-level window, waits until it is exposed and the window manager is done with it.
bool showAndWait(QWidget* window);

// The ICCCM state of a top-level window as the window manager set it: "Normal", "Iconic", or
// empty when the window is withdrawn.
QString wmState(const QWidget* window);

// What the screen shows in a rectangle of global coordinates: the root window's pixels, as a person
// sees them, whichever windows lie there (a window's own pixels, read by its id, can differ from
// what reaches the screen). Parts outside the screen come back black. Qt's requests go out on the
// same connection first, so everything the program has drawn so far is in.
QImage screenImage(const QRect& globalRect);
// What the screen shows where a widget lies: for a top-level window its client area without the
// window manager's frame.
QImage onScreen(const QWidget* widget);
// The share (0 … 1) of the widget's pixels that the screen shows as the widget draws itself: 1
// where nothing lies over it, less by what covers it. Paint events already posted come first.
double shareOnScreen(QWidget* widget);

// The frame number an image shows (of the screen, of a widget as drawn), read from its pixels;
// −1 where it shows none.
int64_t numberOn(const QImage& image);

// Runs a program to its end; returns its standard output.
QString runTool(const QString& program, const QStringList& arguments, int* exitCode = nullptr);

// The test main of a window test program: X and sound settings for the tests, a configuration
// folder of the run's own (the placement store writes there), then the application made by
// `makeApplication`, unless the run only lists the tests (which needs no display).
using ApplicationFactory = std::function<std::unique_ptr<QApplication>(int& argc, char** argv)>;
int runWindowTests(int argc, char** argv, const ApplicationFactory& makeApplication);

} // namespace testsupport
