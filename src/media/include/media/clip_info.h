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
    double nominalFrameRate = 0.0; // the stream's average rate, for information only
    bool hasAudio = false;
    std::string videoCodec;        // e.g. "h264"
    std::string containerFormat;   // e.g. "avi"
};

} // namespace velmora::media
