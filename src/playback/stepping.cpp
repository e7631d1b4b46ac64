#include "playback/stepping.h"

#include "app/main.h"
#include "control/activemovie.h"
#include "control/states.h"
#include "playback/videofrm.h"

namespace {

using velmora::control::kFramesMode;

// Frames per second used to turn a step of frames into seconds. A clip of at most half a frame
// per second rounds to 0; its steps then count the nominal 25 the time code counts, so a step
// never divides by zero.
double stepRate(int clipFrameRate) { return clipFrameRate != 0 ? clipFrameRate : 25.0; }

// Both steps show the video window, pause the clip, do the arithmetic in frames where the control
// accepts frames for the clip (else in seconds), and put the display mode back as it was. `rule`
// gets the step in the mode's unit and the mode's frames per second r (1 in frames mode, so the
// arithmetic is the same in both). Every operand is read from its source when used, so nothing
// from an earlier click leaks in.
template <class Rule>
void step(TfVideo& video, int frames, int clipFrameRate, Rule rule)
{
    video.showIfHidden();
    TActiveMovie& am = *video.am;
    am.Pause();
    const int savedMode = am.DisplayMode();
    if (am.DisplayMode() != kFramesMode) am.setDisplayMode(kFramesMode);

    const double r = am.DisplayMode() == kFramesMode ? 1.0 : stepRate(clipFrameRate);
    am.setCurrentPosition(rule(am, double(frames) / r, r));

    if (savedMode != kFramesMode) am.setDisplayMode(savedMode);
}

} // namespace

namespace velmora::stepping {

void forward(TfVideo& video, int frames, int clipFrameRate)
{
    step(video, frames, clipFrameRate, [](TActiveMovie& am, double s, double r) {
        // A step that reaches the end exactly still stops on the last frame, never past it.
        if (am.CurrentPosition() + s >= am.Duration()) return am.Duration() - 1.0 / r;
        return am.CurrentPosition() + s;
    });
}

void backward(TfVideo& video, int frames, int clipFrameRate)
{
    step(video, frames, clipFrameRate, [](TActiveMovie& am, double s, double) {
        if (am.CurrentPosition() <= s) return 0.0;
        return am.CurrentPosition() - s;
    });
}

} // namespace velmora::stepping

// One click moves as many frames as the rate bar's position says (the bar is both speed and step).
void TfMain::sbNextFrameClick(QObject*) { velmora::stepping::forward(*fVideo, tbFrameRate->value(), FClipFrameRate); }

void TfMain::sbPrevFrameClick(QObject*) { velmora::stepping::backward(*fVideo, tbFrameRate->value(), FClipFrameRate); }
