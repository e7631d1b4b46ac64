/*
 * Gives newly created X11 windows the screen's default colormap where their visual matches the
 * root's. An event filter on the application sees events of all its windows, and acts once a
 * native surface exists, since the server can only then be asked about the window.
 */
#include "app/screen_colormap.h"

#include <QGuiApplication>
#include <QPlatformSurfaceEvent>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace {

// xcb hands over replies allocated with malloc, so they need free, not delete.
struct FreeReply {
    void operator()(void* reply) const { std::free(reply); }
};

// The screen whose root is the window's, from the connection's setup.
const xcb_screen_t* screenOf(xcb_connection_t* connection, xcb_window_t root)
{
    for (xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection)); it.rem; xcb_screen_next(&it))
        if (it.data->root == root) return it.data;
    return nullptr;
}

void useDefaultColormap(xcb_connection_t* connection, xcb_window_t window)
{
    // Blocks until the server answers; with no error pointer passed, a failure shows only as a
    // null reply.
    const std::unique_ptr<xcb_get_window_attributes_reply_t, FreeReply> attributes(
        xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, window), nullptr));
    const std::unique_ptr<xcb_get_geometry_reply_t, FreeReply> geometry(
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr));
    if (!attributes || !geometry) return; // gone already
    const xcb_screen_t* screen = screenOf(connection, geometry->root);
    // Only where the default colormap fits: a window of another visual (a translucent one) keeps
    // the colormap made for it.
    if (!screen || attributes->visual != screen->root_visual || attributes->colormap == screen->default_colormap) return;
    const uint32_t colormap = screen->default_colormap;
    // Unchecked request: nothing waits here for its outcome.
    xcb_change_window_attributes(connection, window, XCB_CW_COLORMAP, &colormap);
}

} // namespace

ScreenColormap::ScreenColormap(QObject* application) : QObject(application)
{
    application->installEventFilter(this);
}

bool ScreenColormap::eventFilter(QObject* watched, QEvent* event)
{
    // The casts rely on these checks, and surfaceEventType must be read before winId, which is
    // wanted only for a created surface.
    if (event->type() == QEvent::PlatformSurface && watched->isWindowType()
        && static_cast<QPlatformSurfaceEvent*>(event)->surfaceEventType() == QPlatformSurfaceEvent::SurfaceCreated) {
        // Null on other platforms such as Wayland, where the filter changes nothing.
        auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
        if (x11 && x11->connection()) useDefaultColormap(x11->connection(), static_cast<QWindow*>(watched)->winId());
    }
    return QObject::eventFilter(watched, event);
}
