/*
 * Gives the caption tests a private configuration folder, direct access to the INI file in it, and
 * main windows that have come to rest before a test measures them. A test makes its ConfigFolder
 * first, because the folder reaches the program through an environment variable, and then opens
 * windows. Waiting goes through the testsupport helpers, and pointer input through xdotool as a
 * separate process.
 */
#include "support.h"

#include "common/errorreport.h"
#include "app/formstorage.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTest>

#include "common/placement.h"

#include <gtest/gtest.h>

namespace captiontest {

bool haveWindowManager() { return testsupport::windowManagerRuns(); }

ConfigFolder::ConfigFolder() : previous_(qgetenv("XDG_CONFIG_HOME"))
{
    qputenv("XDG_CONFIG_HOME", dir_.path().toUtf8());
}

// Runs before dir_ is removed, so the variable stops pointing at the folder first. A variable that
// was unset comes back empty, which the XDG rules treat the same way.
ConfigFolder::~ConfigFolder() { qputenv("XDG_CONFIG_HOME", previous_); }

QString ConfigFolder::iniPath() const { return QDir(dir_.path()).filePath(TFormStorage::iniFileName()); }


// A failed ASSERT leaves just this function; the calling test goes on with the failure recorded.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// A file that can't be opened reads as empty, so callers can't tell a missing file from an empty
// one.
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
        // Latin-1 turns each byte into one character, so junk bytes survive the comparison.
        const QString text = QString::fromLatin1(line);
        if (text.startsWith(u'[')) {
            // The header must match exactly, and a line starting with a bracket ends the section
            // before it. Comment lines inside the section are returned too.
            inside = text == u'[' + section + u']';
            continue;
        }
        if (inside && !text.isEmpty()) lines.append(text);
    }
    return lines;
}

QString keyValue(const QString& path, const QString& key)
{
    // The equals sign is part of the match, so NormPos does not find NormPos(1280x1024). The first
    // match wins; a missing key and an empty value both give an empty string.
    for (const QString& line : sectionLines(path))
        if (line.startsWith(key + u'=')) return line.mid(key.size() + 1);
    return {};
}

bool waitFor(const std::function<bool()>& condition, int timeoutMs) { return testsupport::waitUntil(condition, timeoutMs); }

std::unique_ptr<TfMain> openMainWindow() { return shownAndPlaced(std::make_unique<testsupport::RecordedMainWindow>()); }

std::unique_ptr<TfMain> openMainWindow(velmora::ErrorReport& errors)
{
    // `errors` must outlive the window, which may still report while it is destroyed.
    return shownAndPlaced(std::make_unique<TfMain>(errors));
}

std::unique_ptr<TfMain> shownAndPlaced(std::unique_ptr<TfMain> window)
{
    EXPECT_TRUE(testsupport::showAndWait(window.get()));
    // The placement store puts the window back where it belongs until the window manager is done.
    EXPECT_TRUE(waitUntilPlaced(window.get()));
    return window;
}

bool waitUntilPlaced(QWidget* window)
{
    if (!testsupport::waitForWindowManager(window)) return false;
    // Once the hold ends, the window manager may still have requests to answer, hence the second
    // wait.
    return testsupport::waitUntil([window] { return !placement::holdingOuterRect(window); }) &&
           testsupport::waitForWindowManager(window);
}

QRect outer(const QWidget* window)
{
    // The native window knows its current frame; the widget keeps the one it once learnt.
    if (window->windowFlags().testFlag(Qt::FramelessWindowHint) || !window->windowHandle()) return window->geometry();
    return window->geometry().marginsAdded(window->windowHandle()->frameMargins());
}

void xdo(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    ASSERT_TRUE(process.waitForStarted()) << "xdotool is needed for the pointer tests";
    // Waiting this way keeps our own events running, so the window can react while xdotool works.
    ASSERT_TRUE(testsupport::waitUntil([&] { return process.state() == QProcess::NotRunning; }));
    ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
}

void pointerStep(QWidget* window, const QStringList& arguments)
{
    xdo(arguments);
    // The window has had the pointer's event, and the window manager whatever the window asked of
    // it in answer (a move or resize it drives), before the next step.
    ASSERT_TRUE(testsupport::waitForWindowManager(window));
}

void dragWithPointer(QWidget* window, QPoint from, QPoint delta)
{
    pointerStep(window, {"mousemove", QString::number(from.x()), QString::number(from.y())});
    pointerStep(window, {"mousedown", "1"});
    constexpr int steps = 5;
    for (int i = 1; i <= steps; ++i) {
        // Multiplying before dividing makes the last step land exactly on from + delta: a delta of
        // 12 gives 2, 5, 7, 10, 12.
        const QPoint at = from + delta * i / steps;
        pointerStep(window, {"mousemove", QString::number(at.x()), QString::number(at.y())});
    }
    pointerStep(window, {"mouseup", "1"});
    ASSERT_TRUE(waitUntilPlaced(window));
}

QPoint globalCentre(const QWidget* widget) { return widget->mapToGlobal(widget->rect().center()); }

} // namespace captiontest
