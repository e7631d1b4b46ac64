/*
 * Grabs the control, cuts its panel off the bottom and reads the frame number from the rest.
 */
#include "control_view.h"

#include "window_support.h"
#include "control/activemovie.h"
#include "control/control_bar.h"

namespace testsupport {

int panelHeight(TActiveMovie& am)
{
    const auto* panel = am.findChild<TControlBar*>();
    // Capped at the control's own height; 0 without a panel keeps the whole grab.
    return panel ? std::min(panel->panelHeight(), am.height()) : 0;
}

QImage pictureOnScreen(TActiveMovie& am)
{
    const QImage whole = am.grab().toImage().convertToFormat(QImage::Format_RGB32);
    return whole.copy(0, 0, whole.width(), whole.height() - panelHeight(am));
}

int64_t frameOnScreen(TActiveMovie& am)
{
    return numberOn(pictureOnScreen(am));
}

} // namespace testsupport
