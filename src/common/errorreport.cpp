#include "common/errorreport.h"

#include "media/media_error.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <cstdio>
#include <functional>
#include <utility>

namespace velmora {

// Holds the boxes raised while the owner window is off the screen and shows them, in order, once
// the owner's native window has been exposed (mapped, or restored from the task bar) and painted.
class BoxGate : public QObject {
public:
    explicit BoxGate(std::function<void(const QString&)> show) : show_(std::move(show)) {}

    ~BoxGate() override
    {
        // Nothing of the program is on the screen any more: say it where the user can still read it.
        for (const QString& text : std::as_const(pending_)) std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    }

    void setOwner(QWidget* window)
    {
        if (owner_) owner_->removeEventFilter(this);
        watchNative(nullptr);
        owner_ = window;
        if (!window) return;
        window->installEventFilter(this);
        watchNative(window->windowHandle());
    }

    QWidget* owner() const { return owner_; }

    void report(const QString& text)
    {
        if (!ownerOnScreen()) {
            pending_.append(text);
            return;
        }
        show_(text);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (owner_ && watched == owner_) {
            // The native window is made (or made anew, when the frame changes) around a show.
            if (event->type() == QEvent::Show || event->type() == QEvent::WinIdChange) watchNative(owner_->windowHandle());
        } else if (watched == native_ && event->type() == QEvent::Expose && !pending_.isEmpty()) {
            // Queued: the owner paints in answer to this very expose, and the box comes after that.
            QTimer::singleShot(0, this, [this] { showPending(); });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool ownerOnScreen() const
    {
        if (!owner_) return true;
        return owner_->isVisible() && !owner_->isMinimized() && owner_->windowHandle() &&
               owner_->windowHandle()->isExposed();
    }

    void watchNative(QWindow* window)
    {
        if (native_ == window) return;
        if (native_) native_->removeEventFilter(this);
        native_ = window;
        if (native_) native_->installEventFilter(this);
    }

    void showPending()
    {
        while (!pending_.isEmpty() && ownerOnScreen()) show_(pending_.takeFirst());
    }

    std::function<void(const QString&)> show_;
    QPointer<QWidget> owner_;
    QPointer<QWindow> native_;
    QStringList pending_;
};

ErrorReport::ErrorReport() : gate_(std::make_unique<BoxGate>([this](const QString& text) { showBox(text); })) {}

ErrorReport::~ErrorReport() = default;

void ErrorReport::report(const QString& message, uint64_t occurrence)
{
    if (occurrence != 0 && !shownOccurrences_.insert(occurrence).second) return;
    const QString text = errorBoxText(message);
    if (!qApp) {
        // No application object (it could not be made): standard error is all there is.
        std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
        return;
    }
    deliver(text);
}

void ErrorReport::deliver(const QString& text) { gate_->report(text); }

void ErrorReport::report(const std::exception& error)
{
    const auto* media = dynamic_cast<const media::MediaError*>(&error);
    report(QString::fromUtf8(error.what()), media ? media->occurrence() : 0);
}

void ErrorReport::reportUnknown() { report(QStringLiteral("Unknown error")); }

void ErrorReport::setOwner(QWidget* window) { gate_->setOwner(window); }

void ErrorReport::showBox(const QString& text)
{
    // No parent widget: the owner may be destroyed while the box runs its own loop. Transient for
    // the owner's window, so that the window manager keeps the box over the owner.
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Velmora"), text, QMessageBox::Ok);
    if (QWidget* owner = gate_->owner(); owner && owner->windowHandle()) {
        box.winId();
        box.windowHandle()->setTransientParent(owner->windowHandle());
    }
    box.exec();
}

} // namespace velmora

QString errorBoxText(const QString& message)
{
    // An empty text has no last character, so nothing sorts after "." and it stays empty. Text is
    // compared by UTF-16 code unit: every letter and digit, and any character outside ASCII, sorts
    // after "."; closing punctuation such as "!", ")" and "," sorts before it and is kept as written.
    if (!message.isEmpty() && message.back() > QChar(u'.'))
        return message + u'.';
    return message;
}
