#pragma once

#include <QObject>
#include <QString>

class QWidget;

// Keeps the main window's place, size and show state in an INI file in the user's configuration
// folder, and reopens the window as it was left. The window hands it its show, close request and
// destroy events (TfMain's showEvent, closeEvent and destructor).
class TFormStorage : public QObject {
    Q_OBJECT

public:
    explicit TFormStorage(QWidget* form);
    ~TFormStorage() override;

    bool Active = true;
    int Version = 0;

    // Full path of the INI file in use.
    QString iniFilePath() const;

    // After-loading notification: from now on the store answers the window's events.
    void Loaded();
    // Show event: restore the placement. Called before the window's own show handler.
    void FormShow();
    // Close request that was allowed: save. Throws "Unable to write to <file>" when refused.
    void FormCloseQuery(bool canClose);
    // Destroy event: save when nothing was saved since the last restore.
    void FormDestroy();
};
