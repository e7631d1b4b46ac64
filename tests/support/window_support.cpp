#include "window_support.h"

#include "clipmaker.h"
#include "media/initialise.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QThread>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace testsupport {

namespace {

xcb_connection_t* connection()
{
    auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t atom(xcb_connection_t* c, const char* name)
{
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t result = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return result;
}

// Whatever the server sent before its answer to this request has reached Qt's event queue.
void roundTrip(xcb_connection_t* c) { std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); }

// Notes a property change of one window, as Qt's own connection delivers it.
class PropertyWatch : public QAbstractNativeEventFilter {
public:
    PropertyWatch(xcb_window_t window, xcb_atom_t property) : window_(window), property_(property)
    {
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    ~PropertyWatch() override { QCoreApplication::instance()->removeNativeEventFilter(this); }
    bool seen = false;

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override
    {
        if (type != "xcb_generic_event_t") return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY) return false;
        const auto* notify = static_cast<const xcb_property_notify_event_t*>(message);
        if (notify->window == window_ && notify->atom == property_) seen = true;
        return false;
    }

private:
    xcb_window_t window_;
    xcb_atom_t property_;
};

void settleQueuedEvents()
{
    // Qt hands what it read from X to its windows in the next passes of the loop.
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

} // namespace

bool waitUntil(const std::function<bool()>& done, int limitMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > limitMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(2);
    }
    return true;
}

bool settle(int limitMs)
{
    if (xcb_connection_t* c = connection()) roundTrip(c);
    bool arrived = false;
    // Posted events are delivered in the order they were posted, timers' and the X reader's too.
    QMetaObject::invokeMethod(QCoreApplication::instance(), [&arrived] { arrived = true; }, Qt::QueuedConnection);
    const bool done = waitUntil([&arrived] { return arrived; }, limitMs);
    settleQueuedEvents();
    return done;
}

bool windowManagerRuns()
{
    xcb_connection_t* c = connection();
    if (!c) return false;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, screen->root, atom(c, "_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW, 0, 1), nullptr);
    const bool runs = reply && xcb_get_property_value_length(reply) == 4;
    std::free(reply);
    return runs;
}

bool waitForWindowManager(const QWidget* window, int limitMs)
{
    xcb_connection_t* c = connection();
    if (!c || !window->windowHandle()) return false;
    const xcb_window_t id = static_cast<xcb_window_t>(window->winId());
    // First what the server has sent so far (pointer events from a test's tool among them) goes
    // through the program, so that the requests the program makes in answer go out before ours.
    roundTrip(c);
    settleQueuedEvents();
    // An unmapped window is nobody's but ours; without a window manager the server answers alone.
    if (!window->isVisible() || !windowManagerRuns()) {
        roundTrip(c);
        settleQueuedEvents();
        return true;
    }
    const xcb_atom_t name = atom(c, "_NET_WM_NAME");
    PropertyWatch answer(id, atom(c, "_NET_WM_VISIBLE_NAME"));
    xcb_get_property_reply_t* title =
        xcb_get_property_reply(c, xcb_get_property(c, 0, id, name, XCB_GET_PROPERTY_TYPE_ANY, 0, 4096), nullptr);
    if (!title) return false;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, name, title->type ? title->type : atom(c, "UTF8_STRING"),
                        8, static_cast<uint32_t>(xcb_get_property_value_length(title)),
                        xcb_get_property_value(title));
    std::free(title);
    xcb_flush(c);
    const bool answered = waitUntil([&] { return answer.seen; }, limitMs);
    settleQueuedEvents();
    return answered;
}

bool showAndWait(QWidget* window)
{
    window->show();
    if (!waitUntil([window] { return window->windowHandle() && window->windowHandle()->isExposed(); })) return false;
    return waitForWindowManager(window);
}

QImage screenImage(const QRect& globalRect)
{
    QImage result(globalRect.size(), QImage::Format_RGB32);
    result.fill(Qt::black);
    QScreen* screen = QGuiApplication::primaryScreen();
    const QRect visible = globalRect & screen->virtualGeometry();
    if (visible.isEmpty()) return result;
    // Window 0 is the root: Qt reads its pixels with GetImage, the way xwd -root does.
    const QImage part = screen->grabWindow(0, visible.x(), visible.y(), visible.width(), visible.height())
                            .toImage()
                            .convertToFormat(QImage::Format_RGB32);
    QPainter(&result).drawImage(visible.topLeft() - globalRect.topLeft(), part);
    return result;
}

QImage onScreen(const QWidget* widget) { return screenImage(QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size())); }

double shareOnScreen(QWidget* widget)
{
    settle();
    const QImage drawn = widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QImage shown = onScreen(widget);
    if (drawn.size() != shown.size() || drawn.isNull()) return 0.0;
    qint64 same = 0;
    for (int y = 0; y < drawn.height(); ++y) {
        const auto* a = reinterpret_cast<const QRgb*>(drawn.constScanLine(y));
        const auto* b = reinterpret_cast<const QRgb*>(shown.constScanLine(y));
        for (int x = 0; x < drawn.width(); ++x) same += (a[x] & 0xffffff) == (b[x] & 0xffffff);
    }
    return double(same) / (qint64(drawn.width()) * drawn.height());
}

int64_t numberOn(const QImage& image)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    return velmora::testclips::readFrameNumber(rgb.constBits(), rgb.width(), rgb.height(),
                                               static_cast<int>(rgb.bytesPerLine()));
}

QString runTool(const QString& program, const QStringList& arguments, int* exitCode)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(20000);
    if (exitCode) *exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return QString::fromLocal8Bit(process.readAllStandardOutput());
}

QString wmState(const QWidget* window)
{
    xcb_connection_t* c = connection();
    if (!c) return {};
    const xcb_atom_t state = atom(c, "WM_STATE");
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, static_cast<xcb_window_t>(window->winId()), state, state, 0, 2), nullptr);
    QString result;
    if (reply && xcb_get_property_value_length(reply) >= 4) {
        // ICCCM: 1 normal, 3 iconic.
        const uint32_t value = *static_cast<const uint32_t*>(xcb_get_property_value(reply));
        if (value == 1) result = QStringLiteral("Normal");
        if (value == 3) result = QStringLiteral("Iconic");
    }
    std::free(reply);
    return result;
}

int runWindowTests(int argc, char** argv, const ApplicationFactory& makeApplication)
{
    velmora::media::initialise(); // as the program does, before any thread
    // No sound card here: SDL's dummy driver plays to nowhere at the real pace.
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    setenv("QT_QPA_PLATFORM", "xcb", 0);
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
    // The placement store writes into the user's configuration folder: never the real one.
    QTemporaryDir config;
    setenv("XDG_CONFIG_HOME", config.path().toLocal8Bit().constData(), 1);
    // What the program remembers of clips (their capture rates) likewise.
    QTemporaryDir data;
    setenv("XDG_DATA_HOME", data.path().toLocal8Bit().constData(), 1);
    const std::unique_ptr<QApplication> application = makeApplication(argc, argv);
    return RUN_ALL_TESTS();
}

} // namespace testsupport
