/*
 * Drives a shown media control for the tests and logs its state changes. The constructor's handler
 * appends each change to `events`, which load() and waitForEvents() poll through waitUntil. call()
 * raises a flag around an action, so that handler can tell a change delivered during it from a
 * later one.
 */
#include "support.h"

#include <algorithm>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

namespace control_test {

bool resizeShown(QWidget& window, QSize size)
{
    for (int attempt = 0; attempt < 20; ++attempt) {
        window.resize(size);
        testsupport::waitForWindowManager(&window);
        if (window.size() == size) return true;
    }
    return false;
}

ShownControl::ShownControl()
{
    QObject::connect(&am, &TActiveMovie::OnStateChange, [this](int oldState, int newState) {
        events.emplace_back(oldState, newState);
        if (inCall_) eventInsideCall = true;
    });
    // The picture gets the height less 83, here 320 by 240.
    am.resize(320, 240 + 83);
    am.show();
}

ShownControl::~ShownControl() { am.hide(); }

void ShownControl::load(const std::string& path, bool autoStart)
{
    // `events` keeps growing across loads, so a {-1, 0} left by an earlier clip must not count as
    // this one's.
    const size_t before = events.size();
    call([&] {
        am.setShowControls(true);
        am.setShowPositionControls(false);
        am.setShowTracker(true);
        am.setShowDisplay(true);
        am.setShowSelectionControls(false);
        am.setAutoStart(autoStart);
        am.setFileName(QString::fromStdString(path));
    });
    // Ready once the control has taken the engine's news: its panel shows the clip and its state
    // event (from not ready) has come.
    const auto readyEvent = [&] {
        return std::any_of(events.begin() + std::ptrdiff_t(before), events.end(),
                           [](const auto& e) { return e.first == -1 && e.second >= 0; });
    };
    // A failed ASSERT returns from load() only; the calling test runs on.
    ASSERT_TRUE(waitUntil([&] { return am.CurrentState() >= 0 && readyEvent(); })) << path;
}

void ShownControl::call(const std::function<void()>& call)
{
    inCall_ = true;
    try {
        call();
    } catch (...) {
        // Cleared on a throw too, or later events would count as inside the call.
        inCall_ = false;
        throw;
    }
    inCall_ = false;
}

bool ShownControl::waitForEvents(size_t n, int limitMs)
{
    return waitUntil([&] { return events.size() >= n; }, limitMs);
}

bool ShownControl::waitForState(int state, int limitMs)
{
    return waitUntil([&] { return am.CurrentState() == state; }, limitMs);
}

} // namespace control_test
