#pragma once

// What a window test reads of the media control: the picture as it is on the screen, without the
// control's own panel, and the frame number the picture carries.

#include <QImage>

#include <cstdint>

class TActiveMovie;

namespace testsupport {

// The height of the control's own panel below the picture, as the control lays it out.
int panelHeight(TActiveMovie& am);
// The picture area of the control as drawn (the panel cut off).
QImage pictureOnScreen(TActiveMovie& am);
// The frame number read from the pixels of the picture area; -1 when there is none.
int64_t frameOnScreen(TActiveMovie& am);

} // namespace testsupport
