/*
 * Turns the panel's transport clicks into commands to the video window's control, and sets the
 * Play/Pause pair either straight from a click or later from the control's state changes.
 */
#include "playback/transport.h"

#include "app/main.h"
#include "control/activemovie.h"
#include "control/states.h"
#include "playback/videofrm.h"

#include <QToolButton>

namespace velmora {

PlayToggle::PlayToggle(QToolButton& play, QToolButton& pause) : play_(play), pause_(pause) {}

void PlayToggle::showRunning(bool running)
{
    play_.setVisible(!running);
    pause_.setVisible(running);
}

namespace transport {

void playOrPause(TfVideo& video, PlayToggle& toggle)
{
    video.showIfHidden();
    TActiveMovie& am = *video.am;
    // Read before the command, since it also picks the button: a running clip gives false, so it
    // pauses and Play shows.
    const bool run = am.CurrentState() != control::kRunning;
    if (run)
        am.Run();
    else
        am.Pause();
    toggle.showRunning(run);
}

void stop(TfVideo& video) { video.am->Stop(); }

void setLoop(TfVideo& video, bool loop) { video.am->setPlayCount(loop ? 0 : 1); }

} // namespace transport
} // namespace velmora

void TfMain::sbPlayClick(QObject*) { velmora::transport::playOrPause(*fVideo, *playToggle_); }

// TfVideo::amStateChange calls this; playToggle_ must already exist, made by
// connectPlaybackHandlers.
void TfMain::showRunning(bool running) { playToggle_->showRunning(running); }

void TfMain::sbStopClick(QObject*) { velmora::transport::stop(*fVideo); }

void TfMain::cbLoopClick(QObject*) { velmora::transport::setLoop(*fVideo, cbLoop->isChecked()); }
