#include "common/errorreport.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <cstdio>
#include <utility>

namespace {

std::function<void(const QString&)>& errorSink()
{
    static std::function<void(const QString&)> sink;
    return sink;
}

// Holds the boxes raised while the owner window is off the screen and shows them, in order, once
// the owner's native window has been exposed (mapped, or restored from the task bar) and painted.
// Lives on the user-interface thread as a child of the application object.
class BoxGate : public QObject {
public:
    explicit BoxGate(QObject* application) : QObject(application) {}

    ~BoxGate() override
    {
        // Nothing of the program is on the screen any more: say it where the user can still read it.
        for (const QString& text : std::as_const(pending_)) std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    }

    static BoxGate* instance()
    {
        static QPointer<BoxGate> gate;
        if (!gate && qApp) gate = new BoxGate(qApp);
        return gate;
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

    void report(const QString& text)
    {
        if (!ownerOnScreen()) {
            pending_.append(text);
            return;
        }
        show(text);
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
        while (!pending_.isEmpty() && ownerOnScreen()) show(pending_.takeFirst());
    }

    void show(const QString& text)
    {
        // No parent widget: the owner may be destroyed while the box runs its own loop. Transient
        // for the owner's window, so that the window manager keeps the box over the owner.
        QMessageBox box(QMessageBox::Critical, QStringLiteral("Velmora"), text, QMessageBox::Ok);
        if (owner_ && owner_->windowHandle()) {
            box.winId();
            box.windowHandle()->setTransientParent(owner_->windowHandle());
        }
        box.exec();
    }

    QPointer<QWidget> owner_;
    QPointer<QWindow> native_;
    QStringList pending_;
};

} // namespace

QString errorBoxText(const QString& message)
{
    // An empty text has no last character, so nothing sorts after "." and it stays empty. Text is
    // compared by UTF-16 code unit: every letter and digit, and any character outside ASCII, sorts
    // after "."; closing punctuation such as "!", ")" and "," sorts before it and is kept as written.
    if (!message.isEmpty() && message.back() > QChar(u'.'))
        return message + u'.';
    return message;
}

void reportError(const QString& message)
{
    const QString text = errorBoxText(message);
    if (const auto& sink = errorSink()) {
        sink(text);
        return;
    }
    if (BoxGate* gate = BoxGate::instance()) {
        gate->report(text);
        return;
    }
    // No application object (it could not be made): standard error is all there is.
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
}

void setErrorBoxOwner(QWidget* window)
{
    if (BoxGate* gate = BoxGate::instance()) gate->setOwner(window);
}

void setErrorSinkForTests(std::function<void(const QString& boxText)> sink)
{
    errorSink() = std::move(sink);
}
