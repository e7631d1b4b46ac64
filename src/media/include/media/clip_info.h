#pragma once

#include <cstdint>
#include <string>

namespace velmora::media {

// What is known of an opened clip once its frame index is complete.
struct ClipInfo {
    std::string path;
    int64_t frameCount = 0;     // exact number of video frames
    double lengthSeconds = 0.0; // last frame's start plus its duration
    int width = 0;              // display size: aspect ratio and rotation applied
    int height = 0;
    bool hasAudio = false;
};

} // namespace velmora::media
