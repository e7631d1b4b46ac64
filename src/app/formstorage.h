#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>

class QWidget;
class IniDocument;
namespace velmora { class ErrorReport; }

// Keeps the main window's place, size and show state in an INI file in the user's configuration
// folder, and reopens the window as it was left. The window hands it its show, close request and
// destroy events (TfMain's showEvent, closeEvent and destructor). User-interface thread only; the
// file is opened for each restore or save and released at its end, so two running copies share
// it and the last one to save wins.
class TFormStorage : public QObject {
    Q_OBJECT

public:
    // `errors` reports a save that fails while the window is destroyed.
    TFormStorage(QWidget* form, velmora::ErrorReport& errors);
    ~TFormStorage() override;

    bool Active = true;
    int Version = 0;

    // "<program file name without its extension>.INI", as the error text names it.
    static QString iniFileName();
    // Full path of the INI file in use: in $XDG_CONFIG_HOME, by default ~/.config.
    QString iniFilePath() const;
    // The section: the class name of the window.
    QString iniSection() const;

    // After-loading notification: from now on the store answers the window's events.
    void Loaded();
    // Show event: restore the placement. Called before the window's own show handler.
    void FormShow();
    // Close request: save when closing is allowed. Throws "Unable to write to <file>" when the
    // system refuses the write; nothing is then marked saved.
    void FormCloseQuery(bool canClose);
    // Destroy event: save when nothing was saved since the last restore. It runs inside the
    // window's destructor, where nothing may be thrown, so a refused write shows the error box
    // from here.
    void FormDestroy();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    velmora::ErrorReport& errors_;
    void restore();
    void restorePlace(const IniDocument& file, bool& restoreMaximized);
    void restoreState(const IniDocument& file, bool restoreMaximized);
    void holdPendingPlace();
    void save();
    QRect normalOuterRect() const;
    void trackNormalGeometry(bool stateChanged);

    QPointer<QWidget> form_;
    bool loaded_ = false;
    bool restored_ = false;
    bool saved_ = false;
    bool destroying_ = false;

    // The outer rectangle of the window in its normal state, remembered while the window is
    // maximized or minimized, when its own geometry says nothing about it. previousNormal_ covers
    // the window manager resizing a window before it reports the window as maximized.
    QRect lastNormal_;
    QRect previousNormal_;
    // The restored place, until the window first shows in its normal state.
    QRect pendingPlace_;
};
