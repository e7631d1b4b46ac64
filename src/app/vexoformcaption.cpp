#include "app/vexoformcaption.h"

#include "common/placement.h"

#include <QGuiApplication>
#include <QLabel>
#include <QVariant>
#include <QWidget>
#include <QWindow>

TVexoFormCaption::TVexoFormCaption(QObject* Owner) : QObject(Owner)
{
    // The form is the window the owner lies in; an owner that is no widget has none.
    QWidget* widget = qobject_cast<QWidget*>(Owner);
    while (widget && !widget->isWindow()) widget = widget->parentWidget();
    FOwnerForm = widget;
    // The form's native window appears at its first show (and may be made anew): the filter on
    // the form notices and watches that window's edges.
    if (FOwnerForm) FOwnerForm->installEventFilter(this);
}

TVexoFormCaption::~TVexoFormCaption()
{
    endManualMoves();
    // A window deletes its child controls before its other children, and clears each child's
    // entry in its list before deleting it. So when this component is missing from its owner's
    // list, or the control it hooked is gone, the window itself is being destroyed: touching it
    // now would only disturb a half-destroyed window, and there is nothing left to restore.
    const bool windowGoing = (parent() && !parent()->children().contains(this)) || (hookedSet_ && !hooked_);
    if (!windowGoing && FActive) DeactivateCaption();
    if (FOwnerForm && !windowGoing) FOwnerForm->removeEventFilter(this);
    if (formWindow_ && !windowGoing) formWindow_->removeEventFilter(this);
}

bool TVexoFormCaption::Active() const { return FActive; }

void TVexoFormCaption::setActive(bool value)
{
    if (value == FActive) return;
    FActive = value;
    if (loading_) return;
    if (value)
        ActivateCaption();
    else
        DeactivateCaption();
}

bool TVexoFormCaption::HideWindowCaption() const { return FHideWindowCaption; }

void TVexoFormCaption::setHideWindowCaption(bool value)
{
    FHideWindowCaption = value;
    if (FActive && !loading_) UpdateWindowCaption(value);
}

QWidget* TVexoFormCaption::WinControl() const { return FWinControl; }

void TVexoFormCaption::setWinControl(QWidget* control) { FWinControl = control; }

void TVexoFormCaption::BeginLoading() { loading_ = true; }

void TVexoFormCaption::Loaded()
{
    loading_ = false;
    if (FActive) ActivateCaption();
}

bool TVexoFormCaption::guard() const { return qobject_cast<QWidget*>(parent()) != nullptr; }

void TVexoFormCaption::ActivateCaption()
{
    if (!guard()) return;
    if (!FWinControl) FWinControl = FOwnerForm;
    HookWinControl();
    UpdateWindowCaption(FHideWindowCaption);
}

void TVexoFormCaption::DeactivateCaption()
{
    UnhookWinControl();
    UpdateWindowCaption(false);
}

void TVexoFormCaption::HookWinControl()
{
    if (!guard() || !FWinControl || hooked_) return;
    hooked_ = FWinControl;
    hookedSet_ = true;
    hooked_->installEventFilter(this);
    // Labels and pictures draw on the caption and take no mouse input of their own: the mouse
    // goes through them to the hooked control.
    for (QObject* child : hooked_->children()) {
        auto* label = qobject_cast<QLabel*>(child);
        if (!label || label->testAttribute(Qt::WA_TransparentForMouseEvents)) continue;
        label->setAttribute(Qt::WA_TransparentForMouseEvents, true);
        passThrough_.append(label);
    }
}

void TVexoFormCaption::UnhookWinControl()
{
    if (!guard() || !hooked_) {
        hookedSet_ = false;
        return;
    }
    endManualMoves();
    // The filter on the form also watches its native window: it stays while the form is the target.
    if (hooked_ != FOwnerForm) hooked_->removeEventFilter(this);
    for (const QPointer<QWidget>& label : std::as_const(passThrough_))
        if (label) label->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    passThrough_.clear();
    hooked_ = nullptr;
    hookedSet_ = false;
}

namespace {

// Changing the flags of a shown window hides it; this shows it again, marked as no new show.
void showAgain(QWidget* form)
{
    form->setProperty(placement::reshowingProperty, true);
    form->show();
    form->setProperty(placement::reshowingProperty, QVariant());
}

} // namespace

void TVexoFormCaption::UpdateWindowCaption(bool Hide)
{
    if (!guard() || !FOwnerForm) return;
    QWidget* form = FOwnerForm;
    const Qt::WindowFlags flags = form->windowFlags();
    if (Hide == flags.testFlag(Qt::FramelessWindowHint)) return;
    endManualMoves();
    const bool visible = form->isVisible();
    const Qt::WindowStates states = form->windowState();
    // Changing the flags of a shown window hides it and lets Qt set it up anew; the outer window
    // keeps its place and size across that, and the client area takes or gives up the frame.
    if (Hide) {
        const QRect client = form->geometry();
        const QRect outer = client.marginsAdded(placement::frameMargins(form));
        if (visible && outer != client)
            lastFrame_ = QMargins(client.left() - outer.left(), client.top() - outer.top(), outer.right() - client.right(),
                                  outer.bottom() - client.bottom());
        // Qt drops the frameless hint while a customized caption asks for caption buttons: the
        // customization goes while frameless and comes back with the caption.
        flagsWithCaption_ = flags;
        form->setWindowFlags((flags & ~Qt::CustomizeWindowHint) | Qt::FramelessWindowHint);
        if (!visible) return;
        form->setGeometry(outer);
        form->setWindowState(states);
        showAgain(form);
        placement::holdOuterRect(form, outer);
        return;
    }
    const QRect outer = form->geometry(); // frameless: the client area is the outer window
    Qt::WindowFlags withCaption = flags & ~Qt::FramelessWindowHint;
    if ((flagsWithCaption_ & ~Qt::CustomizeWindowHint) == withCaption) withCaption = flagsWithCaption_;
    form->setWindowFlags(withCaption);
    if (!visible) return;
    if (!lastFrame_.isNull()) form->setGeometry(outer.marginsRemoved(lastFrame_));
    form->setWindowState(states);
    showAgain(form);
    // The frame is known for sure only once the window manager has drawn it: then the outer
    // window is put back where it was, if it is not there yet.
    placement::holdOuterRect(form, outer);
}
