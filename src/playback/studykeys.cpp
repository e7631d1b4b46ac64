#include "playback/studykeys.h"

#include "app/main.h"
#include "media/player.h"
#include "control/activemovie.h"
#include "playback/stepping.h"
#include "playback/videofrm.h"
#include "view/picture_view.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>

namespace {

TActiveMovie& control() { return *fVideo->am; }

void goToEnd(bool last)
{
    fVideo->showIfHidden();
    const int64_t count = control().player().snapshot().info.frameCount;
    control().goToFrame(last ? count - 1 : 0);
}

constexpr auto kShift = Qt::ShiftModifier;
constexpr auto kCtrl = Qt::ControlModifier;
constexpr auto kAlt = Qt::AltModifier;

} // namespace

const std::vector<StudyKeys::Binding>& StudyKeys::bindings()
{
    using M = TfMain;
    static const std::vector<Binding> table = {
        {Qt::Key_Right, [](M& m, QWidget*) { velmora::stepping::forward(m, 1); }, true},
        {Qt::Key_Period, [](M& m, QWidget*) { velmora::stepping::forward(m, 1); }, true},
        {Qt::Key_Left, [](M& m, QWidget*) { velmora::stepping::backward(m, 1); }, true},
        {Qt::Key_Comma, [](M& m, QWidget*) { velmora::stepping::backward(m, 1); }, true},
        {kShift | Qt::Key_Right, [](M& m, QWidget*) { m.sbNextFrameClick(m.sbNextFrame); }, true},
        {kShift | Qt::Key_Left, [](M& m, QWidget*) { m.sbPrevFrameClick(m.sbPrevFrame); }, true},
        {Qt::Key_Home, [](M&, QWidget*) { goToEnd(false); }, false},
        {Qt::Key_End, [](M&, QWidget*) { goToEnd(true); }, false},
        {Qt::Key_Space, [](M& m, QWidget*) { m.sbPlayClick(m.sbPlay); }, false},
        {kCtrl | Qt::Key_G, [](M&, QWidget* w) { control().goToFrameDialog(w); }, false},
        {Qt::Key_I, [](M&, QWidget*) { control().markSelectionStart(); }, false},
        {Qt::Key_O, [](M&, QWidget*) { control().markSelectionEnd(); }, false},
        {kShift | Qt::Key_I, [](M&, QWidget*) { fVideo->showIfHidden(); control().goToSelectionStart(); }, false},
        {kShift | Qt::Key_O, [](M&, QWidget*) { fVideo->showIfHidden(); control().goToSelectionEnd(); }, false},
        // As editing programs clear their marks; plain X stays free (the drawings' point tool).
        {kAlt | Qt::Key_X, [](M&, QWidget*) { control().setSelection(-1, -1); }, false},
        {Qt::Key_J, [](M&, QWidget*) { fVideo->showIfHidden(); control().PlayBackward(); }, false},
        {Qt::Key_K, [](M&, QWidget*) { control().Pause(); }, false},
        {Qt::Key_L, [](M&, QWidget*) { fVideo->showIfHidden(); control().PlayForward(); }, false},
        {Qt::Key_P, [](M&, QWidget*) { control().setPingPong(!control().PingPong()); }, false},
        {kCtrl | Qt::Key_S, [](M&, QWidget* w) { control().saveFrameAs(w); }, false},
        {kCtrl | Qt::Key_C, [](M&, QWidget*) { control().copyFrame(); }, false},
        {Qt::Key_Plus, [](M&, QWidget*) { control().view().magnify(2.0); }, true},
        {kShift | Qt::Key_Plus, [](M&, QWidget*) { control().view().magnify(2.0); }, true},
        {Qt::Key_Equal, [](M&, QWidget*) { control().view().magnify(2.0); }, true},
        {Qt::Key_Minus, [](M&, QWidget*) { control().view().magnify(0.5); }, true},
        {Qt::Key_0, [](M&, QWidget*) { control().view().showWhole(); }, false},
        {Qt::Key_1, [](M&, QWidget*) { control().view().showActualPixels(); }, false},
        {Qt::Key_M, [](M&, QWidget*) { control().view().setMirrored(!control().view().mirrored()); }, false},
    };
    return table;
}

StudyKeys::StudyKeys(TfMain* main) : QObject(main), main_(main)
{
    // Key presses reach the focused control first and are spent there (buttons spend the arrows
    // on moving the focus), so the keys are taken before delivery, for both windows at once.
    qApp->installEventFilter(this);
}

bool StudyKeys::focusedControlUsesKey(const QWidget* focus, const QKeyEvent& key)
{
    const int k = key.key();
    const bool arrow = k == Qt::Key_Left || k == Qt::Key_Right || k == Qt::Key_Up || k == Qt::Key_Down;
    const bool paging = k == Qt::Key_Home || k == Qt::Key_End || k == Qt::Key_PageUp || k == Qt::Key_PageDown;
    const bool typing = !key.text().isEmpty() && key.text().at(0).isPrint()
                        && !(key.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));

    const QLineEdit* edit = qobject_cast<const QLineEdit*>(focus);
    if (const auto* combo = qobject_cast<const QComboBox*>(focus); combo && combo->isEditable()) edit = combo->lineEdit();
    if (edit) {
        // The cursor keys, copying and (where it can be edited) typing.
        if (arrow || paging || key.matches(QKeySequence::Copy) || key.matches(QKeySequence::SelectAll)) return true;
        return !edit->isReadOnly() && (typing || k == Qt::Key_Backspace || k == Qt::Key_Delete);
    }
    if (qobject_cast<const QAbstractSlider*>(focus)) return arrow || paging;
    if (qobject_cast<const QAbstractItemView*>(focus)) return arrow || paging || k == Qt::Key_Delete;
    // Space presses a focused button or ticks a check box; the arrows only moved the focus.
    if (qobject_cast<const QAbstractButton*>(focus)) return k == Qt::Key_Space || k == Qt::Key_Select;
    return false;
}

bool StudyKeys::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType()) return false;
    return handle(static_cast<QWidget*>(watched), *static_cast<QKeyEvent*>(event));
}

bool StudyKeys::handle(QWidget* receiver, QKeyEvent& key)
{
    QWidget* window = receiver->window();
    if (!fVideo || (window != main_ && window != fVideo)) return false;
    // Before the first clip the transport is disabled, and so are its keys.
    if (!main_->sbPlay->isEnabled()) return false;

    const QKeyCombination pressed(key.modifiers() & ~Qt::KeypadModifier, Qt::Key(key.key()));
    const Binding* binding = nullptr;
    for (const Binding& candidate : bindings())
        if (candidate.key == pressed) binding = &candidate;
    if (!binding) return false;

    // An unhandled key travels up to the parents; the focused control decides for all of them.
    const QWidget* focus = window->focusWidget() ? window->focusWidget() : receiver;
    if (focusedControlUsesKey(focus, key)) return false;

    key.accept();
    if (key.isAutoRepeat()) {
        // A repeat is spent only once the last step's picture is on screen: no queue builds up.
        if (!binding->repeats || !control().stillSettled()) return true;
    }
    binding->act(*main_, window);
    return true;
}
