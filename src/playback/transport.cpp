#include "app/main.h"
#include "control/activemovie.h"
#include "playback/videofrm.h"

namespace {

enum : int { kStateRunning = 2 };

} // namespace

// Both halves of the play/pause toggle: what a click does depends on the control's state, not on
// the button. The toggle answers the click at once with the state just asked for; the state event
// that follows agrees with it.
void TfMain::sbPlayClick(QObject*)
{
    fVideo->showIfHidden();
    TActiveMovie* am = fVideo->am;
    const bool run = am->CurrentState() != kStateRunning;
    if (run)
        am->Run();
    else
        am->Pause();
    showRunning(run);
}

void TfMain::showRunning(bool running)
{
    sbPlay->setVisible(!running);
    sbPause->setVisible(running);
}

// The toggle follows through the control's state event.
void TfMain::sbStopClick(QObject*) { fVideo->am->Stop(); }

// A play count of 0 repeats the clip without end; 1 plays it once.
void TfMain::cbLoopClick(QObject*) { fVideo->am->setPlayCount(cbLoop->isChecked() ? 0 : 1); }
