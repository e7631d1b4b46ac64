#pragma once

#include "media/ffmpeg_util.h"
#include "media/picture.h"

#include <cstdint>
#include <functional>

namespace velmora::media {

class DemuxSource;
class PictureConverter;

// The clip's first picture, decoded from the packets that building the frame index reads anyway
// (its tap), so that it can be shown while the rest of the file is still being read: the first
// whole picture a decoder hands out from the start of the file. That is frame 0 as the index
// numbers it, unless the stream starts with pictures the decoder cannot show; either way it is a
// preview, and once the index is complete the reader decodes frame 0 again, the exact way.
// Never fails the open: a stream it cannot decode at once just shows nothing until ready.
// Used on the thread that builds the index.
class FirstPicture {
public:
    using Publish = std::function<void(PicturePtr)>;

    FirstPicture(const DemuxSource& source, PictureConverter& converter, int threads, Publish publish);
    ~FirstPicture();
    FirstPicture(const FirstPicture&) = delete;
    FirstPicture& operator=(const FirstPicture&) = delete;

    // The next video packet of the file, in file order.
    void take(const AVPacket* packet);

private:
    void finish(); // frees the decoder: nothing more to do

    const DemuxSource& source_;
    PictureConverter& converter_;
    const int threads_;
    Publish publish_;
    bool done_ = false;
    int64_t packets_ = 0;
    ff::CodecPtr codec_;
    ff::FramePtr frame_;
};

} // namespace velmora::media
