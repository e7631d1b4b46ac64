#pragma once

#include <QPoint>
#include <QRect>

#include <cstdint>
#include <vector>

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
    // The same for a picture shown in a mirror (the band read right to left).
    int64_t mirroredFrameIn(const QRect& strip);
    // The frame numbers shown inside each of `strips`, read from one picture of the screen (one
    // moment for all of them); -1 for a strip that shows none.
    std::vector<int64_t> framesIn(const std::vector<QRect>& strips);
    // One row of the screen, as 0x00RRGGBB words; empty when it cannot be read.
    std::vector<uint32_t> row(QPoint from, int width);

    void movePointer(QPoint at);
    // Button 1 pressed and released where the pointer is.
    void click();
    // Button 1 pressed, or let go, where the pointer is (a drag in between).
    void press();
    void release();
    // A key pressed and released, by keysym name ("comma", "period", "Left").
    void key(const char* keysym);
    // Keyboard input goes to the window under the pointer again (a program may have taken it).
    void focusUnderPointer();

private:
    int64_t bandIn(const QRect& strip, bool mirrored);

    Display* display_ = nullptr;
};

} // namespace window_bench
