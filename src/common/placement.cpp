#include "common/placement.h"

#include <QGuiApplication>
#include <QPointer>
#include <QTimer>
#include <QVariant>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

namespace placement {

namespace {

// X11 keeps window sizes in 16 bits; nothing larger can be a real window.
constexpr long long maxExtent = 32767;
// How much of the caption strip must lie on a screen for the user to grab it.
constexpr int captionStripHeight = 22;
constexpr int minGrabWidth = 40;

long long distanceSquared(const QRect& rect, const QRect& area)
{
    const QPoint c = rect.center();
    const long long dx = c.x() < area.left() ? area.left() - c.x() : c.x() > area.right() ? c.x() - area.right() : 0;
    const long long dy = c.y() < area.top() ? area.top() - c.y() : c.y() > area.bottom() ? c.y() - area.bottom() : 0;
    return dx * dx + dy * dy;
}

bool captionReachable(const QRect& rect, const QRect& area)
{
    if (rect.top() < area.top() || rect.top() > area.bottom()) return false;
    const int stripHeight = std::min(rect.height(), captionStripHeight);
    if (rect.top() + stripHeight - 1 > area.bottom()) return false;
    const int overlap = std::min(rect.right(), area.right()) - std::max(rect.left(), area.left()) + 1;
    return overlap >= std::min(rect.width(), minGrabWidth);
}

} // namespace

QByteArray screenSizeSuffix()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return "(0x0)";
    const QSize size = screen->size() * screen->devicePixelRatio();
    return '(' + QByteArray::number(size.width()) + 'x' + QByteArray::number(size.height()) + ')';
}

int pixelsPerInch()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return 96;
    return static_cast<int>(std::lround(screen->logicalDotsPerInchY() * screen->devicePixelRatio()));
}

QPoint workAreaOrigin()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry().topLeft() : QPoint();
}

std::array<int, 4> toLTRB(const QRect& rect)
{
    return {rect.left(), rect.top(), rect.left() + rect.width(), rect.top() + rect.height()};
}

QRect fromLTRB(const std::array<int, 4>& ltrb)
{
    const auto clampCoordinate = [](long long v) { return static_cast<int>(std::clamp(v, -maxExtent, maxExtent)); };
    const long long width = std::clamp(static_cast<long long>(ltrb[2]) - ltrb[0], 1LL, maxExtent);
    const long long height = std::clamp(static_cast<long long>(ltrb[3]) - ltrb[1], 1LL, maxExtent);
    return QRect(clampCoordinate(ltrb[0]), clampCoordinate(ltrb[1]), static_cast<int>(width), static_cast<int>(height));
}

QRect keepReachable(const QRect& rect, const QList<QRect>& areas)
{
    if (areas.isEmpty()) return rect;
    const QRect* target = nullptr;
    for (const QRect& area : areas) {
        if (captionReachable(rect, area)) {
            target = &area;
            break;
        }
    }
    const bool reachable = target != nullptr;
    if (!target) {
        target = &areas.front();
        for (const QRect& area : areas)
            if (distanceSquared(rect, area) < distanceSquared(rect, *target)) target = &area;
    }
    const QRect& area = *target;
    const int width = std::min(rect.width(), area.width());
    const int height = std::min(rect.height(), area.height());
    if (reachable && width == rect.width() && height == rect.height()) return rect;
    const int left = std::clamp(rect.left(), area.left(), area.left() + area.width() - width);
    const int top = std::clamp(rect.top(), area.top(), area.top() + area.height() - height);
    return QRect(left, top, width, height);
}

QList<QRect> screenAreas()
{
    QList<QRect> areas;
    for (const QScreen* screen : QGuiApplication::screens()) areas.append(screen->availableGeometry());
    return areas;
}

QMargins frameMargins(const QWidget* window)
{
    // Until the window is on the screen Qt works its frame out from stale sizes: there is none
    // yet. The widget keeps the frame it once learnt even when the window manager redraws it
    // (frameless and framed again), so ask the native window, which learns it anew.
    const QWindow* native = window->windowHandle();
    if (!native || !window->testAttribute(Qt::WA_Mapped) || window->windowFlags().testFlag(Qt::FramelessWindowHint))
        return {};
    return native->frameMargins();
}

QRect outerRect(const QWidget* window) { return window->geometry().marginsAdded(frameMargins(window)); }

void setOuterRect(QWidget* window, const QRect& rect)
{
    if (window->windowFlags().testFlag(Qt::FramelessWindowHint)) {
        window->setGeometry(rect);
        return;
    }
    const QMargins frame = frameMargins(window);
    if (!frame.isNull()) {
        // The client area inside the frame the window manager draws now; the widget's own idea of
        // its frame may date from before the frame last changed.
        window->setGeometry(rect.marginsRemoved(frame));
        return;
    }
    window->resize(rect.size());
    // move() places the outer window, frame included, once the window manager has framed it.
    window->move(rect.topLeft());
}

namespace {

// The generation of the newest hold on a window; a check of an older hold ends itself. A hold
// the user released is kept as its generation negated until its next check ends it.
constexpr char holdProperty[] = "velmoraHoldingOuterRect";

struct Hold {
    std::function<QRect()> rect;
    int generation;
    std::function<void()> ended;
};

void endHold(QWidget* window, const Hold& hold, bool inNormalState)
{
    if (std::abs(window->property(holdProperty).toInt()) != hold.generation) return;
    window->setProperty(holdProperty, QVariant());
    if (inNormalState && hold.ended) hold.ended();
}

void checkOuterRect(QPointer<QWidget> window, std::shared_ptr<const Hold> hold, int waitsLeft, int matchesNeeded)
{
    QTimer::singleShot(40, window, [window, hold, waitsLeft, matchesNeeded] {
        if (!window) return;
        const int held = window->property(holdProperty).toInt();
        if (held == -hold->generation) return endHold(window, *hold, window->windowState() == Qt::WindowNoState);
        if (held != hold->generation) return;
        if (!window->isVisible() || window->windowState() != Qt::WindowNoState) return endHold(window, *hold, false);
        const bool framed = !window->windowFlags().testFlag(Qt::FramelessWindowHint);
        const bool known = window->testAttribute(Qt::WA_Mapped) && (!framed || !frameMargins(window).isNull());
        if (!known) {
            if (waitsLeft > 0) return checkOuterRect(window, hold, waitsLeft - 1, matchesNeeded);
            return endHold(window, *hold, true);
        }
        const QRect rect = hold->rect();
        if (outerRect(window) == rect) {
            // Found in place five times in a row: the server and the window manager are done.
            if (matchesNeeded > 1) return checkOuterRect(window, hold, waitsLeft, matchesNeeded - 1);
            return endHold(window, *hold, true);
        }
        setOuterRect(window, rect);
        if (waitsLeft > 0) return checkOuterRect(window, hold, waitsLeft - 1, 5);
        endHold(window, *hold, true);
    });
}

} // namespace

void holdOuterRect(QWidget* window, const QRect& rect, std::function<void()> ended)
{
    holdOuterRect(window, [rect] { return rect; }, std::move(ended));
}

void holdOuterRect(QWidget* window, std::function<QRect()> rect, std::function<void()> ended)
{
    const int generation = std::abs(window->property(holdProperty).toInt()) + 1;
    window->setProperty(holdProperty, generation);
    checkOuterRect(window, std::make_shared<const Hold>(Hold{std::move(rect), generation, std::move(ended)}), 50, 5);
}

bool holdingOuterRect(const QWidget* window) { return window->property(holdProperty).toInt() > 0; }

void releaseOuterRect(QWidget* window)
{
    const int held = window->property(holdProperty).toInt();
    if (held > 0) window->setProperty(holdProperty, -held);
}

} // namespace placement
