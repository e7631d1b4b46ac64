#pragma once

#include "clipmaker.h"
#include "control_view.h"
#include "engine_support.h"
#include "window_support.h"
#include "control/activemovie.h"

#include <QImage>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace control_test {

using velmora::testclips::ClipSpec;
using velmora::testclips::fixtureClip;
using testsupport::quickClip;
using testsupport::secondsSince;

using testsupport::waitUntil;
// Resizes a shown top-level window and waits until it has that size. Under a window manager a
// reply to an earlier request can arrive after the new one and undo it, so the request is repeated.
bool resizeShown(QWidget& window, QSize size);

using testsupport::frameOnScreen;
using testsupport::panelHeight;
using testsupport::pictureOnScreen;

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
