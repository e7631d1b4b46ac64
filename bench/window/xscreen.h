#pragma once

#include <QPoint>
#include <QRect>

#include <cstdint>

typedef struct _XDisplay Display;

namespace window_bench {

// The X server as a user meets it: synthetic input through the XTest extension (the server
// treats it as real mouse and keyboard input) and what is on the screen, read back.
class XScreen {
public:
    XScreen(); // throws std::runtime_error without a display or XTest
    ~XScreen();
    XScreen(const XScreen&) = delete;
    XScreen& operator=(const XScreen&) = delete;

    // The frame number shown inside `strip` (screen coordinates), read from the clip maker's
    // band; -1 when the strip does not show one.
    int64_t frameIn(const QRect& strip);

    void movePointer(QPoint at);
    // Button 1 pressed and released where the pointer is.
    void click();
    // A key pressed and released, by keysym name ("comma", "period", "Left").
    void key(const char* keysym);
    // Keyboard input goes to the window under the pointer again (a program may have taken it).
    void focusUnderPointer();

private:
    Display* display_ = nullptr;
};

} // namespace window_bench
