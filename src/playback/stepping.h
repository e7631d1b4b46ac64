#pragma once

class TfMain;

// Frame steps as the frame-step buttons make them: show the video window, pause, move by `frames`
// (clamped to the clip) in frames where the control counts frames, else in seconds at the clip's
// rate, and leave the display mode as it was. The study keys step by 1 through the same path.
namespace velmora::stepping {

void forward(TfMain& window, int frames);
void backward(TfMain& window, int frames);

} // namespace velmora::stepping
