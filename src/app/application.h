#pragma once

#include <QApplication>

// The one place that catches whatever escapes an event handler: every handler runs inside an
// event delivered by notify(), so nothing ever crosses Qt's event loop.
class VelmoraApplication : public QApplication {
public:
    VelmoraApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};
