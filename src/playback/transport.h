#pragma once

class QToolButton;
class TfVideo;

namespace velmora {

// The play/pause toggle: two buttons in one place, exactly one of them shown. The only writer of
// their visibility; the state flows one way, from the control to the toggle.
class PlayToggle {
public:
    PlayToggle(QToolButton& play, QToolButton& pause);
    // Pause shows while the clip runs, Play otherwise.
    void showRunning(bool running);

private:
    QToolButton& play_;
    QToolButton& pause_;
};

// The transport's work, on the video window the handler hands it (the handlers reach the control
// through the program's video window).
namespace transport {

// Shows the window where hidden, then runs the clip, or pauses it where it runs: what a click does
// depends on the control's state, not on the button. The toggle answers the click at once with the
// state asked for; the state event that follows agrees with it.
void playOrPause(TfVideo& video, PlayToggle& toggle);
// Stops; the toggle follows through the state event.
void stop(TfVideo& video);
// A play count of 0 repeats the clip without end; 1 plays it once.
void setLoop(TfVideo& video, bool loop);

} // namespace transport
} // namespace velmora
