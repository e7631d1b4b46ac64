#pragma once

#include <QApplication>

namespace velmora { class ErrorReport; }

// The application object. Every handler runs inside the guard of its connection, so nothing a
// handler raises reaches Qt; notify() is only the last net for what would slip past one, reported
// through `lastNet` (or to standard error without one).
class VelmoraApplication : public QApplication {
public:
    VelmoraApplication(int& argc, char** argv, velmora::ErrorReport* lastNet = nullptr);
    bool notify(QObject* receiver, QEvent* event) override;

private:
    velmora::ErrorReport* lastNet_;
};
