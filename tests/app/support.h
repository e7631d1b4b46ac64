#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

namespace apptest {

// Processes events until `done` holds or `ms` have passed; returns whether it holds.
bool waitUntil(const std::function<bool()>& done, int ms = 5000);

// Shows a top-level window and waits until it is on screen.
void showAndWait(QWidget* window);

// The box texts that the error report showed since the last call.
QStringList takeErrorBoxes();

// Runs an X client program to its end; returns its standard output.
QString runTool(const QString& program, const QStringList& arguments, int* exitCode = nullptr);

// Whether a window manager runs on this X display.
bool windowManagerRuns();

// The ICCCM state of a top-level window as the window manager set it: "Normal", "Iconic", or
// empty when the window is withdrawn.
QString wmState(const QWidget* window);

} // namespace apptest
