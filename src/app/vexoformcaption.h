#pragma once

#include <QObject>
#include <QPointer>

class QWidget;

// Makes one control of a window act as its caption (dragging it moves the window) and removes the
// window's own caption. Non-visual; owned by the window it serves.
class TVexoFormCaption : public QObject {
    Q_OBJECT

public:
    explicit TVexoFormCaption(QObject* Owner);
    ~TVexoFormCaption() override;

    bool Active() const;
    void setActive(bool value);
    bool HideWindowCaption() const;
    void setHideWindowCaption(bool value);
    QWidget* WinControl() const;
    void setWinControl(QWidget* control);

    // The window's layout is being read: writes only store their value until Loaded().
    void BeginLoading();
    // After-loading notification: activates when Active.
    void Loaded();
};
