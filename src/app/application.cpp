#include "app/application.h"
#include "app/glyphs.h"
#include "app/screen_colormap.h"
#include "common/errorreport.h"

#include <QIcon>
#include <QProxyStyle>
#include <QStyleFactory>

#include <cstdio>
#include <exception>

namespace {

// Fusion, with the check box of the classic Windows look: a 13-pixel box and 4 pixels to its text,
// so that "Zoom" fits the 45-pixel box drawn for it.
class VelmoraStyle : public QProxyStyle {
public:
    VelmoraStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override
    {
        switch (metric) {
        case PM_IndicatorWidth:
        case PM_IndicatorHeight:
            return 13;
        case PM_CheckBoxLabelSpacing:
            return 4;
        default:
            return QProxyStyle::pixelMetric(metric, option, widget);
        }
    }
};

} // namespace

VelmoraApplication::VelmoraApplication(int& argc, char** argv, velmora::ErrorReport* lastNet)
    : QApplication(argc, argv), lastNet_(lastNet)
{
    setApplicationName(QStringLiteral("Velmora"));
    setApplicationVersion(QStringLiteral(VELMORA_VERSION));
    // Ties the windows to velmora.desktop (its icon and name in the task bar).
    setDesktopFileName(QStringLiteral("velmora"));
    setWindowIcon(velmora::glyphs::applicationIcon());
    // The windows are laid out to the pixel at 96 dpi; one style everywhere keeps check boxes,
    // buttons and the track bar at the sizes the layout was drawn for.
    setStyle(new VelmoraStyle);
    new ScreenColormap(this);
}

bool VelmoraApplication::notify(QObject* receiver, QEvent* event)
{
    // The last net: a handler that raised past its guard stops at the step that failed, the box
    // reports it, and the loop goes on with the next event, which counts as not handled.
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        if (lastNet_)
            lastNet_->report(e);
        else
            std::fprintf(stderr, "%s\n", e.what());
    } catch (...) {
        if (lastNet_)
            lastNet_->reportUnknown();
        else
            std::fputs("Unknown error\n", stderr);
    }
    return false;
}
