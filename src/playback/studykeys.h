#pragma once

#include <QKeyCombination>
#include <QObject>

#include <functional>
#include <vector>

class QKeyEvent;
class QWidget;
class TActiveMovie;
class TfVideo;

namespace velmora {
class ErrorReport;
}

// The keys for studying a clip frame by frame: in the video window, and in the control panel
// wherever the focused control has no use for the key itself (the track bar keeps its arrows, the
// play list its arrows and Delete, text boxes their editing keys; buttons and check boxes keep
// only what activates them). Tab always moves the focus.
//
// A held step key steps once per repeat only when the frame of the step before is on screen, so
// stepping never runs ahead of the pictures and nothing is left over once the key is let go.
// User-interface thread only.
class StudyKeys : public QObject {
public:
    // What the keys press on the control panel: its buttons, by their handlers.
    struct Panel {
        std::function<bool()> transportEnabled; // before the first clip, the keys are off too
        std::function<void()> playOrPause;
        std::function<void()> stepForward;      // the frame-step buttons: the rate bar's step
        std::function<void()> stepBackward;
    };
    // What a key acts on.
    struct Target {
        TActiveMovie& am;
        TfVideo& video;
        const Panel& panel;
        QWidget* origin; // the window the key was pressed in (dialogs open over it)
    };
    struct Binding {
        QKeyCombination key;
        void (*act)(const Target& target);
        bool repeats; // acts again on auto-repeat (step keys); else a held key acts once
    };
    // Every study key, in one table (studykeys.cpp).
    static const std::vector<Binding>& bindings();

    // Watches the application's key presses for `mainWindow` and `video` while it lives (it is a
    // child of the main window); what a key's work raises goes to `errors`.
    StudyKeys(QWidget& mainWindow, TfVideo& video, Panel panel, velmora::ErrorReport& errors);

    // Whether the focused control `focus` uses `key` itself, so that the study keys leave it alone.
    static bool focusedControlUsesKey(const QWidget* focus, const QKeyEvent& key);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool handle(QWidget* receiver, QKeyEvent& key);

    QWidget& main_;
    TfVideo& video_;
    const Panel panel_;
    velmora::ErrorReport& errors_;
};
