/*
 * Helpers for window tests that run the form inside the test process. They redirect the
 * configuration folder and the error reports for the life of an object, read the ini file back as
 * text, and drive the pointer through xdotool. Waiting goes through QTest::qWait, which keeps the
 * event loop turning, so the windows under test go on handling events meanwhile.
 */
#include "support.h"

#include "app/errorreport.h"
#include "app/formstorage.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

namespace captiontest {

bool haveWindowManager() { return qEnvironmentVariable("CAPTION_TEST_WM") == QLatin1String("1"); }

// The old value is taken in the initializer, before the body overwrites the variable.
ConfigFolder::ConfigFolder() : previous_(qgetenv("XDG_CONFIG_HOME"))
{
    qputenv("XDG_CONFIG_HOME", dir_.path().toUtf8());
}

ConfigFolder::~ConfigFolder() { qputenv("XDG_CONFIG_HOME", previous_); }

QString ConfigFolder::iniPath() const { return QDir(dir_.path()).filePath(TFormStorage::iniFileName()); }

ErrorBoxes::ErrorBoxes()
{
    setErrorSinkForTests([this](const QString& text) { texts.append(text); });
}

// The sink holds this object's address, so it must be replaced before the object goes.
ErrorBoxes::~ErrorBoxes() { setErrorSinkForTests({}); }

// A failed ASSERT leaves only this helper; the calling test runs on.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// A file that can't be opened reads the same as an empty one.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList sectionLines(const QString& path, const QString& section)
{
    QStringList lines;
    bool inside = false;
    for (QByteArray line : readFile(path).split('\n')) {
        if (line.endsWith('\r')) line.chop(1);
        const QString text = QString::fromLatin1(line);
        if (text.startsWith(u'[')) {
            // The name must match exactly, case included. A section that occurs twice yields the
            // lines of both places.
            inside = text == u'[' + section + u']';
            continue;
        }
        if (inside && !text.isEmpty()) lines.append(text);
    }
    return lines;
}

QString keyValue(const QString& path, const QString& key)
{
    // Matching the "=" too keeps key "Left" from finding "LeftEdge=3". The first match wins; a
    // missing key and an empty value both come back empty.
    for (const QString& line : sectionLines(path))
        if (line.startsWith(key + u'=')) return line.mid(key.size() + 1);
    return {};
}

void settle(int ms) { QTest::qWait(ms); }

bool waitFor(const std::function<bool()>& condition, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        // The condition is tested before the clock, so it is tried at least once, and once more
        // after the last wait.
        if (timer.elapsed() > timeoutMs) return false;
        QTest::qWait(20);
    }
    return true;
}

std::unique_ptr<TfMain> openMainWindow()
{
    auto window = std::make_unique<TfMain>();
    window->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    if (haveWindowManager() && !window->isMinimized()) {
        // Framed or not, the window manager has taken the window once it reports a frame or the
        // window is frameless; give it a moment either way.
        waitFor([&] { return window->windowFlags().testFlag(Qt::FramelessWindowHint) || outer(window.get()) != window->geometry(); }, 1000);
    }
    settle(200);
    return window;
}

QRect outer(const QWidget* window)
{
    // The native window knows its current frame; the widget keeps the one it once learnt.
    if (window->windowFlags().testFlag(Qt::FramelessWindowHint) || !window->windowHandle()) return window->geometry();
    // With margins of 1 left, right and below and 20 on top, a 300 × 200 window at (100, 100)
    // gives 302 × 221 at (99, 80).
    return window->geometry().marginsAdded(window->windowHandle()->frameMargins());
}

void xdo(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    ASSERT_TRUE(process.waitForStarted()) << "xdotool is needed for the pointer tests";
    while (process.state() != QProcess::NotRunning) QTest::qWait(5);
    ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
}

// The pointer must be at the start before the button goes down, or the press would land elsewhere.
// The pauses let the window handle each step before the next.
void dragWithPointer(QPoint from, QPoint delta)
{
    xdo({"mousemove", QString::number(from.x()), QString::number(from.y())});
    settle(100);
    xdo({"mousedown", "1"});
    settle(150);
    constexpr int steps = 5;
    for (int i = 1; i <= steps; ++i) {
        // Multiplying before dividing lets the last step land exactly on the target: a delta of 7
        // gives offsets 1, 3, 4, 6, 7.
        const QPoint at = from + delta * i / steps;
        xdo({"mousemove", QString::number(at.x()), QString::number(at.y())});
        settle(40);
    }
    xdo({"mouseup", "1"});
    settle(250);
}

QPoint globalCentre(const QWidget* widget) { return widget->mapToGlobal(widget->rect().center()); }

} // namespace captiontest
