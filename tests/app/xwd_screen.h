#pragma once

#include <QImage>

namespace apptest {

// The whole screen as xwd takes it (`xwd -root`): through its reading of every window with that
// window's own colormap, as screen readers that honour colormaps do. Null when xwd fails.
QImage xwdScreen();

} // namespace apptest
