#pragma once

#include <QKeyCombination>
#include <QObject>

#include <vector>

class QKeyEvent;
class QWidget;
class TfMain;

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
    struct Binding {
        QKeyCombination key;
        // `origin` is the window the key was pressed in (dialogs open over it).
        void (*act)(TfMain& main, QWidget* origin);
        bool repeats; // acts again on auto-repeat (step keys); else a held key acts once
    };
    // Every study key, in one table (studykeys.cpp).
    static const std::vector<Binding>& bindings();

    // Parented to the main window; watches the application's key presses while it lives.
    explicit StudyKeys(TfMain* main);

    // Whether the focused control `focus` uses `key` itself, so that the study keys leave it alone.
    static bool focusedControlUsesKey(const QWidget* focus, const QKeyEvent& key);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool handle(QWidget* receiver, QKeyEvent& key);

    TfMain* main_;
};
