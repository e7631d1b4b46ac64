#pragma once

#include <QString>

#include <cstdint>

class QWidget;

namespace velmora::frames {

// What the user typed into Go to frame, understood: a frame or the reason it is refused.
struct FrameEntry {
    int64_t frame = -1;
    QString error; // empty when `frame` holds
};

// A frame number as the display shows it (0 … frameCount − 1), or a time code hh:mm:ss:ff that
// counts `wholeRate` frames to the second (so frame = seconds × rate + ff).
FrameEntry parseFrameEntry(const QString& text, int64_t frameCount, int wholeRate);

// The time code of `frame` at `wholeRate` frames per second, as parseFrameEntry reads it.
QString timeCodeAt(int64_t frame, int wholeRate);

// The Go to frame dialog, modal, starting with `current`; a refused entry keeps it open with the
// reason shown. Returns the frame chosen, or -1 when cancelled.
int64_t askFrame(QWidget* parent, int64_t current, int64_t frameCount, int wholeRate);

} // namespace velmora::frames
