#pragma once

#include <QMargins>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>

class QMouseEvent;
class QWidget;
class QWindow;

// Makes one control of a window act as its caption (dragging it moves the window) and removes the
// window's own caption. Non-visual; owned by the window it serves. User-interface thread only.
//
// Hooking the target is an event filter on it: every mouse press, release, double-click and move
// that lands on the target itself (or on one of its label children, which let the mouse through to
// it) is taken from the target and acts as on a caption. A left press only arms a move: once the
// pointer has gone the desktop's drag distance with the button held, the window manager's move
// starts, or, where the window manager offers none, a move of our own that follows the mouse until
// the release. A click without a drag moves nothing and ends any move. Everything else, the wheel
// included, passes through untouched. While the caption is
// hidden the window is frameless and this component also lets it be resized from its edges.
class TVexoFormCaption : public QObject {
    Q_OBJECT

public:
    explicit TVexoFormCaption(QObject* Owner);
    ~TVexoFormCaption() override;

    bool Active() const;
    // Same value: nothing. Otherwise true activates (hooks the target, applies HideWindowCaption)
    // and false deactivates (unhooks, brings the window manager's caption back).
    void setActive(bool value);
    bool HideWindowCaption() const;
    // Stored; applied at once while active, at the next activation otherwise.
    void setHideWindowCaption(bool value);
    QWidget* WinControl() const;
    // Stored only: counts at the next activation. The hooked control stays hooked until then.
    void setWinControl(QWidget* control);

    // The window's layout is being read: writes only store their value until Loaded().
    void BeginLoading();
    // After-loading notification: activates when Active.
    void Loaded();

    // Width of the band along a frameless window's edges that resizes it.
    static constexpr int resizeBorder = 4;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool guard() const;
    void ActivateCaption();
    void DeactivateCaption();
    void HookWinControl();
    void UnhookWinControl();
    void UpdateWindowCaption(bool Hide);

    // vexoformcaption_mouse.cpp
    bool HookedMouseEvent(QMouseEvent* event);
    bool formWindowEvent(QEvent* event);
    Qt::Edges edgesAt(QPointF position) const;
    void setEdgeCursor(Qt::Edges edges);
    void installWindowFilter();
    void endManualMoves();
    void startMove(QPoint global);
    void endSystemMove();
    bool captionHidden() const;

    bool FActive = false;
    bool FHideWindowCaption = false;
    bool loading_ = false;
    QPointer<QWidget> FWinControl;
    QPointer<QWidget> FOwnerForm;
    QObject* owner_ = nullptr;

    // Non-null while hooked: the control that was hooked, which may differ from WinControl once
    // WinControl is written while active.
    QPointer<QWidget> hooked_;
    bool hookedSet_ = false; // hooked_ was set and not unhooked since: a null hooked_ then means gone
    // Label children of the hooked control made transparent for the mouse, to give back on unhook.
    QList<QPointer<QWidget>> passThrough_;
    QPointer<QWindow> formWindow_;
    // The frame the window manager drew around the client area, last time there was one.
    QMargins lastFrame_;
    // The window's flags before the caption was hidden.
    Qt::WindowFlags flagsWithCaption_;

    // A move or resize of our own, where the window manager offers none.
    enum class Manual { None, Move, Resize };
    Manual manual_ = Manual::None;
    bool armed_ = false;      // pressed on the caption, not yet dragged the drag distance
    bool systemMove_ = false; // the window manager was asked to move the window and has not
                              // been seen to let the pointer go since
    Qt::Edges manualEdges_;
    QPoint pressGlobal_;
    QRect startGeometry_;
    bool overrideCursor_ = false;
    Qt::Edges cursorEdges_;
};
