#pragma once

// Watches a display's top-level windows from an X connection of its own, as a user sees them:
// for tests that start the real program.

#include <QElapsedTimer>
#include <QImage>
#include <QPoint>
#include <QString>

#include <poll.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <set>

namespace apptest {

// The display's top-level windows as a user sees them, through an X connection of its own:
// which are mapped, in what order, which lies over which, and what they show.
class ScreenWatch {
public:
    ScreenWatch() : c_(xcb_connect(nullptr, nullptr))
    {
        root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(c_, root_, XCB_CW_EVENT_MASK, &mask);
        wmState_ = atom("WM_STATE");
        type_ = atom("_NET_WM_WINDOW_TYPE");
        dialog_ = atom("_NET_WM_WINDOW_TYPE_DIALOG");
        xcb_flush(c_);
    }
    ~ScreenWatch() { xcb_disconnect(c_); }

    struct Mapped {
        xcb_window_t top;    // the child of the root: the frame under a window manager
        xcb_window_t client; // the program's own window
        QString name;
        bool dialog;
    };

    // The next top-level window mapped, or none within limitMs (or when `running` turns false).
    std::optional<Mapped> nextMap(int limitMs, const std::function<bool()>& running)
    {
        QElapsedTimer timer;
        timer.start();
        for (;;) {
            while (xcb_generic_event_t* event = xcb_poll_for_event(c_)) {
                std::optional<Mapped> mapped;
                if ((event->response_type & 0x7f) == XCB_MAP_NOTIFY) {
                    const auto* map = reinterpret_cast<xcb_map_notify_event_t*>(event);
                    if (!map->override_redirect) mapped = describe(map->window);
                } else if ((event->response_type & 0x7f) == XCB_UNMAP_NOTIFY) {
                    unmapped_.insert(reinterpret_cast<xcb_unmap_notify_event_t*>(event)->window);
                }
                std::free(event);
                if (mapped && mapped->client) return mapped;
            }
            if (timer.elapsed() > limitMs || !running()) return std::nullopt;
            pollfd fd{xcb_get_file_descriptor(c_), POLLIN, 0};
            ::poll(&fd, 1, 100); // woken by the next event; the limit is checked on each wake
        }
    }

    // Waits until the top-level window has been unmapped (the box closed).
    bool waitUnmapped(xcb_window_t top, int limitMs)
    {
        QElapsedTimer timer;
        timer.start();
        while (!unmapped_.count(top)) {
            if (timer.elapsed() > limitMs) return false;
            pollfd fd{xcb_get_file_descriptor(c_), POLLIN, 0};
            ::poll(&fd, 1, 100);
            while (xcb_generic_event_t* event = xcb_poll_for_event(c_)) {
                if ((event->response_type & 0x7f) == XCB_UNMAP_NOTIFY)
                    unmapped_.insert(reinterpret_cast<xcb_unmap_notify_event_t*>(event)->window);
                std::free(event);
            }
        }
        return true;
    }

    // Position in the stacking order, bottom first; -1 when not a child of the root.
    int stackingIndex(xcb_window_t top)
    {
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c_, xcb_query_tree(c_, root_), nullptr);
        int index = -1;
        if (tree) {
            const xcb_window_t* children = xcb_query_tree_children(tree);
            for (int i = 0; i < xcb_query_tree_children_length(tree); ++i)
                if (children[i] == top) index = i;
        }
        std::free(tree);
        return index;
    }

    // Where the window's top left corner lies on the screen.
    QPoint rootPosition(xcb_window_t window)
    {
        xcb_translate_coordinates_reply_t* at =
            xcb_translate_coordinates_reply(c_, xcb_translate_coordinates(c_, window, root_, 0, 0), nullptr);
        const QPoint result = at ? QPoint(at->dst_x, at->dst_y) : QPoint();
        std::free(at);
        return result;
    }

    // What the screen shows of the window (its own pixels where nothing covers it).
    QImage image(xcb_window_t window)
    {
        xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(c_, xcb_get_geometry(c_, window), nullptr);
        if (!geometry) return {};
        const int w = geometry->width, h = geometry->height;
        std::free(geometry);
        xcb_get_image_reply_t* reply = xcb_get_image_reply(
            c_, xcb_get_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0, w, h, ~0u), nullptr);
        if (!reply) return {};
        QImage result(w, h, QImage::Format_RGB32);
        if (xcb_get_image_data_length(reply) >= w * h * 4) std::memcpy(result.bits(), xcb_get_image_data(reply), size_t(w) * h * 4);
        std::free(reply);
        return result;
    }

private:
    xcb_atom_t atom(const char* name)
    {
        xcb_intern_atom_reply_t* reply =
            xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t result = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return result;
    }

    xcb_get_property_reply_t* property(xcb_window_t window, xcb_atom_t name, xcb_atom_t type, uint32_t length)
    {
        return xcb_get_property_reply(c_, xcb_get_property(c_, 0, window, name, type, 0, length), nullptr);
    }

    // The client window: the top-level window itself, or the one inside a frame that has WM_STATE.
    xcb_window_t clientOf(xcb_window_t window, int depth = 0)
    {
        xcb_get_property_reply_t* state = property(window, wmState_, XCB_GET_PROPERTY_TYPE_ANY, 1);
        const bool isClient = state && state->type != XCB_ATOM_NONE;
        std::free(state);
        if (isClient) return window;
        if (depth > 3) return 0;
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c_, xcb_query_tree(c_, window), nullptr);
        xcb_window_t found = 0;
        if (tree) {
            const xcb_window_t* children = xcb_query_tree_children(tree);
            for (int i = 0; i < xcb_query_tree_children_length(tree) && !found; ++i) found = clientOf(children[i], depth + 1);
        }
        std::free(tree);
        return found;
    }

    std::optional<Mapped> describe(xcb_window_t top)
    {
        Mapped m{top, clientOf(top), {}, false};
        // Without a window manager nobody sets WM_STATE: the top-level window is the client.
        if (!m.client) m.client = top;
        xcb_get_property_reply_t* name = property(m.client, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 256);
        if (name) m.name = QString::fromUtf8(static_cast<const char*>(xcb_get_property_value(name)), xcb_get_property_value_length(name));
        std::free(name);
        xcb_get_property_reply_t* type = property(m.client, type_, XCB_ATOM_ATOM, 8);
        if (type) {
            const auto* types = static_cast<const xcb_atom_t*>(xcb_get_property_value(type));
            for (int i = 0; i < xcb_get_property_value_length(type) / 4; ++i) m.dialog = m.dialog || types[i] == dialog_;
        }
        std::free(type);
        return m;
    }

    xcb_connection_t* c_;
    xcb_window_t root_ = 0;
    xcb_atom_t wmState_ = 0, type_ = 0, dialog_ = 0;
    std::set<xcb_window_t> unmapped_;
};

} // namespace apptest
