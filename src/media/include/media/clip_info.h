#pragma once

#include <cstdint>
#include <string>

namespace velmora::media {

// Whether the pictures of interlaced video are deinterlaced (FFmpeg's bwdif): Off shows each frame
// exactly as decoded; Automatic deinterlaces where the stream's field order says its frames are
// interlaced; On deinterlaces every frame. One picture per frame either way: frame numbers and
// counts never change.
enum class Deinterlace { Off, Automatic, On };

// What is known of an opened clip once its frame index is complete.
struct ClipInfo {
    std::string path;
    int64_t frameCount = 0;     // exact number of video frames
    double lengthSeconds = 0.0; // last frame's start plus its duration
    int width = 0;              // display size: aspect ratio and rotation applied
    int height = 0;
    bool hasAudio = false;
    // The stream's field order says its frames are interlaced (camcorder, DV, broadcast).
    bool interlaced = false;
    // The rate the clip was filmed at, where the file is tagged with one (a phone's slow motion
    // stored at a playback rate: com.android.capture.fps and the like); 0 without a tag.
    double captureRate = 0.0;
    // The file's identity (FileIdentity::key()) as it was opened, under which what is remembered
    // of it is filed; empty where the file could not be examined, and for a series.
    std::string fileKey;
    // A numbered series of pictures opened as one clip: its folder and name with the number as
    // '#' (/shots/shot_####.png), a key for what is remembered of it; empty for a clip.
    std::string series;
    double frameRate = 0.0;     // a series' frames per second; 0 for a clip
    // What the user should know of the clip that is no error, once: pictures missing from a
    // series, which show the picture before them. Empty when there is nothing to tell.
    std::string notice;
};

} // namespace velmora::media
