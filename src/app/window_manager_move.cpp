/*
 * Asks the X11 window manager to start or drop a pointer-driven move of a window, by sending a
 * client message to the root window. Both entry points fetch Qt's own xcb connection and look up
 * the request atom; start also checks that the window manager lists the request. Nothing is kept
 * between calls, so the caller has to remember whether a move was asked for.
 */
#include "app/window_manager_move.h"

#include <QGuiApplication>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace windowmanagermove {

namespace {

constexpr uint32_t kMove = 8;    // _NET_WM_MOVERESIZE_MOVE
constexpr uint32_t kCancel = 11; // _NET_WM_MOVERESIZE_CANCEL

// Replies from xcb are allocated with malloc and belong to the caller, so they need free, not
// delete.
struct FreeReply {
    void operator()(void* reply) const { std::free(reply); }
};

xcb_connection_t* connection()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

// Waits for the server's answer. The 0 lets the server create a name it does not know, so
// XCB_ATOM_NONE here means that the reply failed.
xcb_atom_t atom(xcb_connection_t* c, const char* name)
{
    const std::unique_ptr<xcb_intern_atom_reply_t, FreeReply> reply(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

xcb_window_t rootOf(xcb_connection_t* c) { return xcb_setup_roots_iterator(xcb_get_setup(c)).data->root; }

// Whether the running window manager lists the request among those it supports.
bool offered(xcb_connection_t* c, xcb_atom_t request)
{
    // The limit counts 32-bit units, so at most 4096 atoms are read. An absent property gives an
    // empty value, and the loop then finds nothing.
    const std::unique_ptr<xcb_get_property_reply_t, FreeReply> supported(xcb_get_property_reply(
        c, xcb_get_property(c, 0, rootOf(c), atom(c, "_NET_SUPPORTED"), XCB_ATOM_ATOM, 0, 4096), nullptr));
    if (!supported) return false;
    const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(supported.get()));
    const int count = xcb_get_property_value_length(supported.get()) / int(sizeof(xcb_atom_t));
    for (int i = 0; i < count; ++i)
        if (atoms[i] == request) return true;
    return false;
}

void send(xcb_connection_t* c, xcb_atom_t request, QWindow* window, QPoint at, uint32_t action)
{
    xcb_client_message_event_t message;
    std::memset(&message, 0, sizeof message);
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = static_cast<xcb_window_t>(window->winId());
    message.type = request;
    message.data.data32[0] = static_cast<uint32_t>(at.x());
    message.data.data32[1] = static_cast<uint32_t>(at.y());
    message.data.data32[2] = action;
    message.data.data32[3] = XCB_BUTTON_INDEX_1;
    message.data.data32[4] = 1; // from an application
    xcb_send_event(c, 0, rootOf(c), XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&message));
    // The event may otherwise sit in xcb's output buffer while the user is already dragging.
    xcb_flush(c);
}

} // namespace

bool start(QWindow* window, QPoint pressGlobal)
{
    xcb_connection_t* c = connection();
    if (!c || !window) return false;
    const xcb_atom_t request = atom(c, "_NET_WM_MOVERESIZE");
    // Checked before the pointer is let go, so after a false the caller still has the grab for a
    // move of its own.
    if (request == XCB_ATOM_NONE || !offered(c, request)) return false;
    // The server holds the pointer for us since the press; the window manager can take it only
    // once we let it go.
    xcb_ungrab_pointer(c, XCB_CURRENT_TIME);
    // Qt's coordinates are scaled to pixels: a press at (100, 50) with ratio 2 is sent as (200,
    // 100).
    send(c, request, window, pressGlobal * window->devicePixelRatio(), kMove);
    // True means only that the request was sent, not that the move began.
    return true;
}

void cancel(QWindow* window)
{
    xcb_connection_t* c = connection();
    if (!c || !window) return;
    const xcb_atom_t request = atom(c, "_NET_WM_MOVERESIZE");
    if (request != XCB_ATOM_NONE) send(c, request, window, {}, kCancel);
}

} // namespace windowmanagermove
