#pragma once

#include <QObject>

#include <functional>
#include <utility>

class QEvent;

namespace velmora {

// An event filter made of a function, so that a subsystem can watch a widget of the main window
// without claiming the window's own eventFilter. The hook is a child of the watched object and
// goes with it. The function returns true to swallow the event.
class EventHook : public QObject {
public:
    using Handler = std::function<bool(QObject* watched, QEvent* event)>;

    EventHook(QObject* watched, Handler handler) : QObject(watched), handler_(std::move(handler))
    {
        watched->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override { return handler_(watched, event); }

private:
    Handler handler_;
};

} // namespace velmora
