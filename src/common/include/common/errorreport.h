#pragma once

#include <QString>

class QWidget;

#include <functional>
#include <stdexcept>

// An error raised by the window code itself (the engine raises velmora::media::MediaError).
// what() is UTF-8 text shown as it stands in the error box.
class VelmoraError : public std::runtime_error {
public:
    explicit VelmoraError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// The text as the error box shows it: a full stop is added when the last character sorts after ".".
QString errorBoxText(const QString& message);

// Shows the application's error box: title "Velmora", error icon, one OK button. While the owner
// window (below) is not on the screen (being shown for the first time, minimized) the box waits
// and appears once the owner has been mapped and painted, over it: a box mapped before its owner
// may never be painted. Boxes still waiting when the program ends go to standard error.
void reportError(const QString& message);

// The window that error boxes wait for and sit over; none (the default, or once it is destroyed)
// shows every box at once.
void setErrorBoxOwner(QWidget* window);

// Tests replace the modal box with a sink that records the box's text; an empty sink restores it.
void setErrorSinkForTests(std::function<void(const QString& boxText)> sink);
