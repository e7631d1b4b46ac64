#pragma once

// The media control's states and display modes, with the numbers its interface reports and takes
// (CurrentState, OnStateChange, DisplayMode).
namespace velmora::control {

enum State : int {
    kNotReady = -1, // nothing loaded, or a clip still opening (or one that could not be opened)
    kStopped = 0,
    kPaused = 1,
    kRunning = 2,
};

// Whether a state counts as not playing: stopped and paused are treated alike.
constexpr bool isHalted(int state) { return state == kStopped || state == kPaused; }

enum DisplayMode : int {
    kTimeMode = 0,   // positions and lengths in seconds
    kFramesMode = 1, // in frames
};

} // namespace velmora::control
