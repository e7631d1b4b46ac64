#include "app/errorreport.h"

#include <QMessageBox>

#include <exception>
#include <utility>

namespace {

std::function<void(const QString&)>& errorSink()
{
    static std::function<void(const QString&)> sink;
    return sink;
}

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
    // The box has no parent: the main window may be hidden or minimized when the error arises.
    QMessageBox::critical(nullptr, QStringLiteral("Velmora"), text, QMessageBox::Ok);
}

void setErrorSinkForTests(std::function<void(const QString& boxText)> sink)
{
    errorSink() = std::move(sink);
}

bool VelmoraApplication::notify(QObject* receiver, QEvent* event)
{
    // Every handler runs inside an event delivered here, so this is the one place where an error
    // that a handler raised ends: the handler stops at the step that failed, what it did before
    // stays done, the box reports the error, and the loop goes on with the next event. The event
    // counts as not handled.
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        reportError(QString::fromUtf8(e.what()));
    } catch (...) {
        reportError(QStringLiteral("Unknown error"));
    }
    return false;
}
