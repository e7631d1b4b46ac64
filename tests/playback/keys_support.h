// Real key presses for the window tests: sent through the X server (XTest, by xdotool) to the
// window that has the keyboard, and waited for until the program has handled them.
#pragma once

#include "support.h"

#include <QKeyEvent>
#include <QObject>

#include <functional>
#include <map>

class QAction;
class QDialog;

namespace panel_test {

// Counts the key releases the program receives, so a test can wait for the key it sent.
class KeyReleaseSpy : public QObject {
public:
    KeyReleaseSpy();
    ~KeyReleaseSpy() override;
    int releases(int qtKey) const;
    // Releases of every key but the modifiers: a shifted symbol may come back as its unshifted
    // key (xdotool lets go of Shift first), so a test waits for any such release.
    int keyReleases() const { return keyReleases_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::map<int, int> releases_;
    int keyReleases_ = 0;
};

// Runs xdotool with `arguments` and waits for it to end.
void xdotool(const QStringList& arguments);

// Makes `window` the active window and gives `focus` (if any) the keyboard.
void activate(QWidget* window, QWidget* focus);

// Presses and lets go of each key of `keys` (xdotool names, blank-separated, e.g. "shift+Right
// period") and returns once the program has received each release.
void pressKeys(KeyReleaseSpy& spy, const QString& keys);

// The Qt key an xdotool key name ends in ("shift+Right" → Qt::Key_Right).
int qtKeyOf(const QString& xdotoolName);

// Triggers `action` from the event loop, as a click on a menu entry runs it (its errors reach
// the error box), and returns once it has returned.
void triggerFromEventLoop(QAction* action, int limitMs = 60000);

// Runs `drive` inside the dialog named `objectName` that `open` brings up, from the dialog's own
// event loop as soon as it shows; returns when `open` has returned. Fails the test where no such
// dialog showed or it is still open after `drive`.
// Runs `start`, and clicks Cancel on the export's progress window (the user's click) once it has
// shown `steps` steps done; returns whether it did.
bool cancelExportAfter(int steps, const std::function<void()>& start);

void withDialog(const QString& objectName, const std::function<void()>& open,
                const std::function<void(QDialog*)>& drive);

// The frame number the control's own display names; -1 when it names none.
int64_t frameOnDisplay(TActiveMovie& am);

} // namespace panel_test
