#pragma once

#include "main_form.h"
#include "window_support.h"

#include <QByteArray>
#include <QPoint>
#include <QRect>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>

namespace captiontest {

// Set by with_display.sh: openbox manages the display the tests run on.
bool haveWindowManager();

// A private configuration folder for one test: $XDG_CONFIG_HOME points into it meanwhile.
class ConfigFolder {
public:
    ConfigFolder();
    ~ConfigFolder();
    QString path() const { return dir_.path(); }
    QString iniPath() const;

private:
    QTemporaryDir dir_;
    QByteArray previous_;
};

// Error boxes shown meanwhile, by their text.
// The error boxes shown, recorded (made before the window that reports through it).
using ErrorBoxes = testsupport::RecordedErrors;

void writeFile(const QString& path, const QByteArray& bytes);
QByteArray readFile(const QString& path);
// The lines of one section of an INI file, without line ends ("" when there is no such section).
QStringList sectionLines(const QString& path, const QString& section = QStringLiteral("TfMain"));
QString keyValue(const QString& path, const QString& key);

bool waitFor(const std::function<bool()>& condition, int timeoutMs = 5000);

// A shown main window, settled in place (the window manager has framed it, if there is one).
// A main window shown and placed; its error boxes recorded by itself, or by `errors`.
std::unique_ptr<TfMain> openMainWindow();
std::unique_ptr<TfMain> openMainWindow(velmora::ErrorReport& errors);
std::unique_ptr<TfMain> shownAndPlaced(std::unique_ptr<TfMain> window);
// Waits until the window manager has answered everything asked about the window so far and the
// window holds no place against it any more (a restored or re-framed window is held in place
// until the window manager is done).
bool waitUntilPlaced(QWidget* window);
QRect outer(const QWidget* window);

// Drives the real X pointer (XTEST) while our own events keep running.
void xdo(const QStringList& arguments);
// One pointer action, after which the window and the window manager have answered it.
void pointerStep(QWidget* window, const QStringList& arguments);
// Presses, drags in steps and releases; then waits until the window is placed.
void dragWithPointer(QWidget* window, QPoint globalFrom, QPoint delta);
QPoint globalCentre(const QWidget* widget);

} // namespace captiontest
