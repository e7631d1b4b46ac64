#pragma once

#include <string>

// What plain FFmpeg needs for the same clip, as yardsticks for the reader's figures.
struct Baseline {
    double readPacketsMs = 0;   // open, probe and read every packet once, no decoding
    double decodeFrameMs = 0;   // average decode of one frame, reading sequentially
    double convertFrameMs = 0;  // average conversion of one frame to 0xffRRGGBB at its size
};

Baseline measureBaseline(const std::string& path);
