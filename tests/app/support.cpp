#include "support.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTest>
#include <QWindow>

namespace apptest {

namespace {
QStringList& boxes()
{
    static QStringList texts;
    return texts;
}
} // namespace

void recordErrorBox(const QString& text) { boxes().append(text); }

QStringList takeErrorBoxes() { return std::exchange(boxes(), {}); }

bool waitUntil(const std::function<bool()>& done, int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > ms) return false;
        QTest::qWait(10);
    }
    return true;
}

void showAndWait(QWidget* window)
{
    window->show();
    waitUntil([window] { return window->windowHandle() && window->windowHandle()->isExposed(); });
    QTest::qWait(50);
}

QString runTool(const QString& program, const QStringList& arguments, int* exitCode)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(20000);
    if (exitCode) *exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return QString::fromLocal8Bit(process.readAllStandardOutput());
}

bool windowManagerRuns()
{
    return runTool(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")})
        .contains(QLatin1String("window id"));
}

QString wmState(const QWidget* window)
{
    const QString out = runTool(QStringLiteral("xprop"),
                                {QStringLiteral("-id"), QString::number(window->winId()), QStringLiteral("WM_STATE")});
    if (out.contains(QLatin1String("Iconic"))) return QStringLiteral("Iconic");
    if (out.contains(QLatin1String("Normal"))) return QStringLiteral("Normal");
    return {};
}

} // namespace apptest
