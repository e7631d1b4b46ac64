#include "app/main.h"
#include "playback/activemovie.h"
#include "playback/videofrm.h"

namespace {

enum : int { kTimeMode = 0, kFramesMode = 1 };

// Frames per second used to turn a step of frames into seconds. A clip of at most half a frame
// per second rounds to 0; its steps then count the nominal 25 the time code counts, so a step
// never divides by zero.
double stepRate(int clipFrameRate) { return clipFrameRate != 0 ? clipFrameRate : 25.0; }

} // namespace

// Both steps pause the clip, do the arithmetic in frames where the control accepts frames for the
// clip (else in seconds), and put the display mode back as it was. Every operand is read from its
// source when used, so nothing from an earlier click leaks in.
void TfMain::sbNextFrameClick(QObject*)
{
    if (!fVideo->isVisible()) {
        fVideo->show();
        fVideo->raise();
        fVideo->activateWindow();
    }
    TActiveMovie* am = fVideo->am;
    am->Pause();
    const int savedMode = am->DisplayMode();
    if (am->DisplayMode() != kFramesMode) am->setDisplayMode(kFramesMode);

    double position;
    if (am->DisplayMode() == kFramesMode) {
        // A step that reaches the end exactly still stops on the last frame, never past it.
        if (am->CurrentPosition() + double(tbFrameRate->value()) >= am->Duration())
            position = am->Duration() - 1.0;
        else
            position = am->CurrentPosition() + double(tbFrameRate->value());
    } else {
        const double r = stepRate(FClipFrameRate);
        if (am->CurrentPosition() + double(tbFrameRate->value()) / r >= am->Duration())
            position = am->Duration() - 1.0 / r;
        else
            position = am->CurrentPosition() + double(tbFrameRate->value()) / r;
    }
    am->setCurrentPosition(position);

    if (savedMode != kFramesMode) am->setDisplayMode(savedMode);
}

void TfMain::sbPrevFrameClick(QObject*)
{
    if (!fVideo->isVisible()) {
        fVideo->show();
        fVideo->raise();
        fVideo->activateWindow();
    }
    TActiveMovie* am = fVideo->am;
    am->Pause();
    const int savedMode = am->DisplayMode();
    if (am->DisplayMode() != kFramesMode) am->setDisplayMode(kFramesMode);

    double position;
    if (am->DisplayMode() == kFramesMode) {
        if (am->CurrentPosition() <= double(tbFrameRate->value()))
            position = 0.0;
        else
            position = am->CurrentPosition() - double(tbFrameRate->value());
    } else {
        const double r = stepRate(FClipFrameRate);
        if (am->CurrentPosition() <= double(tbFrameRate->value()) / r)
            position = 0.0;
        else
            position = am->CurrentPosition() - double(tbFrameRate->value()) / r;
    }
    am->setCurrentPosition(position);

    if (savedMode != kFramesMode) am->setDisplayMode(savedMode);
}
