#pragma once

#include "clipmaker.h"
#include "playback/activemovie.h"

#include <QImage>

#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace control_test {

using velmora::testclips::ClipSpec;

// MJPEG in AVI, 320 × 240 at 25 fps: quick to make and to decode.
ClipSpec clipOf(int frames, bool audio = false);
std::string clipPath(const ClipSpec& recipe);

// Runs the event loop until `done` holds or `limitMs` has passed; returns whether it held.
bool waitUntil(const std::function<bool()>& done, int limitMs = 20000);
// Runs the event loop for `ms` milliseconds.
void pump(int ms);
// Resizes a shown top-level window and waits until it has that size. Under a window manager a
// reply to an earlier request can arrive after the new one and undo it, so the request is repeated.
bool resizeShown(QWidget& window, QSize size);
double secondsSince(std::chrono::steady_clock::time_point start);

// The picture area of the control as it would be on screen (the panel cut off).
QImage pictureOnScreen(TActiveMovie& am);
// The frame number read from the pixels of the picture area; -1 when there is none.
int64_t frameOnScreen(TActiveMovie& am);
int panelHeight(TActiveMovie& am);

// A media control shown on the X server as a window of its own, recording its state events.
class ShownControl {
public:
    ShownControl();
    ~ShownControl();

    // What loading sets: the usual panel parts and AutoStart, then the file; waits until ready.
    void load(const std::string& path, bool autoStart = false);
    // Runs `call` and records that any state event arriving meanwhile came from inside it.
    void call(const std::function<void()>& call);
    // Waits until `n` events have arrived.
    bool waitForEvents(size_t n, int limitMs = 20000);
    bool waitForState(int state, int limitMs = 20000);

    TActiveMovie am;
    std::vector<std::pair<int, int>> events;
    bool eventInsideCall = false;

private:
    bool inCall_ = false;
};

} // namespace control_test
