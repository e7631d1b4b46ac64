#include "playback/studykeys.h"

#include "common/errorreport.h"
#include "compare/session.h"
#include "media/player.h"
#include "control/activemovie.h"
#include "drawings/drawing_set.h"
#include "drawings/drawing_tools.h"
#include "playback/videofrm.h"
#include "view/picture_view.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>

#include <utility>

namespace {

using Target = StudyKeys::Target;

void goToEnd(const Target& t, bool last)
{
    t.video.showIfHidden();
    const int64_t count = t.am.transport().snapshot().info.frameCount;
    t.am.goToFrame(last ? count - 1 : 0);
}

void step(const Target& t, int frames)
{
    t.video.showIfHidden();
    t.am.stepFrames(frames);
}

void chooseTool(const Target& t, velmora::drawings::DrawingTools::Tool tool)
{
    t.video.showIfHidden();
    t.am.drawingTools().setTool(tool);
}

using Tool = velmora::drawings::DrawingTools::Tool;

// Two clips compared: one side alone, which moves the offset between them. Nothing otherwise.
void stepSide(const Target& t, int side, int frames)
{
    if (!t.video.comparison) return;
    t.video.showIfHidden();
    t.video.comparison->stepSide(side, frames);
}

constexpr auto kShift = Qt::ShiftModifier;
constexpr auto kCtrl = Qt::ControlModifier;
constexpr auto kAlt = Qt::AltModifier;

} // namespace

const std::vector<StudyKeys::Binding>& StudyKeys::bindings()
{
    static const std::vector<Binding> table = {
        {Qt::Key_Right, [](const Target& t) { step(t, 1); }, true},
        {Qt::Key_Period, [](const Target& t) { step(t, 1); }, true},
        {Qt::Key_Left, [](const Target& t) { step(t, -1); }, true},
        {Qt::Key_Comma, [](const Target& t) { step(t, -1); }, true},
        {kShift | Qt::Key_Right, [](const Target& t) { t.panel.stepForward(); }, true},
        {kShift | Qt::Key_Left, [](const Target& t) { t.panel.stepBackward(); }, true},
        {Qt::Key_Home, [](const Target& t) { goToEnd(t, false); }, false},
        {Qt::Key_End, [](const Target& t) { goToEnd(t, true); }, false},
        {Qt::Key_Space, [](const Target& t) { t.panel.playOrPause(); }, false},
        {kCtrl | Qt::Key_G, [](const Target& t) { t.am.goToFrameDialog(t.origin); }, false},
        {Qt::Key_I, [](const Target& t) { t.am.markSelectionStart(); }, false},
        {Qt::Key_O, [](const Target& t) { t.am.markSelectionEnd(); }, false},
        {kShift | Qt::Key_I, [](const Target& t) { t.video.showIfHidden(); t.am.goToSelectionStart(); }, false},
        {kShift | Qt::Key_O, [](const Target& t) { t.video.showIfHidden(); t.am.goToSelectionEnd(); }, false},
        // As editing programs clear their marks; plain X stays free (the drawings' point tool).
        {kAlt | Qt::Key_X, [](const Target& t) { t.am.setSelection(-1, -1); }, false},
        {Qt::Key_J, [](const Target& t) { t.video.showIfHidden(); t.am.PlayBackward(); }, false},
        {Qt::Key_K, [](const Target& t) { t.am.Pause(); }, false},
        {Qt::Key_L, [](const Target& t) { t.video.showIfHidden(); t.am.PlayForward(); }, false},
        {Qt::Key_P, [](const Target& t) { t.am.setPingPong(!t.am.PingPong()); }, false},
        {kCtrl | Qt::Key_S, [](const Target& t) { t.am.saveFrameAs(t.origin); }, false},
        {kCtrl | Qt::Key_C, [](const Target& t) { t.am.copyFrame(); }, false},
        {Qt::Key_Plus, [](const Target& t) { t.am.view().magnify(2.0); }, true},
        {kShift | Qt::Key_Plus, [](const Target& t) { t.am.view().magnify(2.0); }, true},
        {Qt::Key_Equal, [](const Target& t) { t.am.view().magnify(2.0); }, true},
        {Qt::Key_Minus, [](const Target& t) { t.am.view().magnify(0.5); }, true},
        {Qt::Key_0, [](const Target& t) { t.am.view().showWhole(); }, false},
        {Qt::Key_1, [](const Target& t) { t.am.view().showActualPixels(); }, false},
        {Qt::Key_M, [](const Target& t) { t.am.view().setMirrored(!t.am.view().mirrored()); }, false},
        // Drawing and measuring on the picture.
        {Qt::Key_D, [](const Target& t) { chooseTool(t, Tool::Line); }, false},
        {kShift | Qt::Key_D, [](const Target& t) { chooseTool(t, Tool::Arrow); }, false},
        {Qt::Key_A, [](const Target& t) { chooseTool(t, Tool::Angle); }, false},
        {Qt::Key_H, [](const Target& t) { chooseTool(t, Tool::Inclination); }, false},
        {Qt::Key_C, [](const Target& t) { chooseTool(t, Tool::Circle); }, false},
        {Qt::Key_X, [](const Target& t) { chooseTool(t, Tool::Point); }, false},
        {Qt::Key_F, [](const Target& t) { chooseTool(t, Tool::FreeHand); }, false},
        {Qt::Key_T, [](const Target& t) { chooseTool(t, Tool::Text); }, false},
        {Qt::Key_Escape, [](const Target& t) { t.am.drawingTools().escape(); }, false},
        {Qt::Key_Delete, [](const Target& t) { t.am.drawingTools().deleteSelected(); }, false},
        {kCtrl | Qt::Key_Z, [](const Target& t) { t.am.drawings().undo(); }, true},
        {kCtrl | kShift | Qt::Key_Z, [](const Target& t) { t.am.drawings().redo(); }, true},
        {kCtrl | Qt::Key_Y, [](const Target& t) { t.am.drawings().redo(); }, true},
        {kCtrl | Qt::Key_Right, [](const Target& t) { stepSide(t, 0, 1); }, true},
        {kCtrl | Qt::Key_Left, [](const Target& t) { stepSide(t, 0, -1); }, true},
        {kAlt | Qt::Key_Right, [](const Target& t) { stepSide(t, 1, 1); }, true},
        {kAlt | Qt::Key_Left, [](const Target& t) { stepSide(t, 1, -1); }, true},
        // The next layout of two clips compared.
        {Qt::Key_V, [](const Target& t) { if (t.video.comparison) t.video.comparison->nextLayout(); }, false},
        // Ghosts of the neighbouring frames (onion skin); I and O already mark the selection.
        {Qt::Key_G, [](const Target& t) { t.am.setGhostsOn(!t.am.ghostsOn()); }, false},
    };
    return table;
}

StudyKeys::StudyKeys(QWidget& mainWindow, TfVideo& video, Panel panel, velmora::ErrorReport& errors)
    : QObject(&mainWindow), main_(mainWindow), video_(video), panel_(std::move(panel)), errors_(errors)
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
    if (window != &main_ && window != &video_) return false;
    // A text label being typed takes every key until Return or Escape.
    if (video_.am->drawingTools().typing()) {
        key.accept();
        velmora::guarded(errors_, [&] { video_.am->drawingTools().typeKey(key); });
        return true;
    }
    // Before the first clip the transport is disabled, and so are its keys.
    if (!panel_.transportEnabled()) return false;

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
        if (!binding->repeats || !video_.am->stillSettled()) return true;
    }
    const Target target{*video_.am, video_, panel_, window};
    velmora::guarded(errors_, [&] { binding->act(target); });
    return true;
}
