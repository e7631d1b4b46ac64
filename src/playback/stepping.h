#pragma once

class TfVideo;

// Frame steps as the frame-step buttons make them: show the video window, pause, move by `frames`
// (clamped to the clip) in frames where the control counts frames, else in seconds at the clip's
// whole rate `clipFrameRate`, and leave the display mode as it was. The arithmetic is the buttons'
// own, through the control's properties; new code steps with TActiveMovie::stepFrames.
namespace velmora::stepping {

void forward(TfVideo& video, int frames, int clipFrameRate);
void backward(TfVideo& video, int frames, int clipFrameRate);

} // namespace velmora::stepping
