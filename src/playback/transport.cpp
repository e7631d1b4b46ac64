#include "app/main.h"
#include "control/activemovie.h"
#include "playback/videofrm.h"

namespace {

enum : int { kStateRunning = 2 };

void showVideoWindow()
{
    if (fVideo->isVisible()) return;
    fVideo->show();
    fVideo->raise();
    fVideo->activateWindow();
}

} // namespace

// Both halves of the play/pause toggle: what a click does depends on the control's state, not on
// the button. The toggle is switched at once; the state event that follows agrees with it.
void TfMain::sbPlayClick(QObject*)
{
    showVideoWindow();
    TActiveMovie* am = fVideo->am;
    if (am->CurrentState() == kStateRunning) {
        am->Pause();
        sbPlay->setVisible(true);
        sbPause->setVisible(false);
    } else {
        am->Run();
        sbPlay->setVisible(false);
        sbPause->setVisible(true);
    }
}

// The toggle follows through the control's state event.
void TfMain::sbStopClick(QObject*) { fVideo->am->Stop(); }

// A play count of 0 repeats the clip without end; 1 plays it once.
void TfMain::cbLoopClick(QObject*) { fVideo->am->setPlayCount(cbLoop->isChecked() ? 0 : 1); }
