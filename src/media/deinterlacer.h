#pragma once

#include "media/clip_info.h"
#include "media/ffmpeg_util.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>

struct AVFilterGraph;
struct AVFilterContext;

namespace velmora::media {

// Whether `mode` deinterlaces a video stream: On always, Automatic where the stream's field order
// says its frames are interlaced.
bool deinterlaces(Deinterlace mode, const AVStream* video);
// The stream's field order says its frames are interlaced.
bool interlacedStream(const AVStream* video);

// One run of decoded frames through FFmpeg's bwdif filter: one picture out for every frame in,
// each with the number it went in with, so that frame numbers and counts never change. The
// filter looks one frame ahead, so each frame comes out when the next has gone in, or at the end
// of the run. Automatic deinterlaces only the frames the decoder marks interlaced, On every frame.
// A frame the filter cannot take (a pixel format it does not know) goes through as it is.
// Used by one thread at a time (the decode session's).
class Deinterlacer {
public:
    using Sink = std::function<void(int64_t frame, const AVFrame* picture)>;

    explicit Deinterlacer(Deinterlace mode);
    ~Deinterlacer();
    Deinterlacer(const Deinterlacer&) = delete;
    Deinterlacer& operator=(const Deinterlacer&) = delete;

    // Frame `n` of the run, in ascending order; whatever the filter gives back goes to `out`.
    void push(int64_t n, const AVFrame* frame, const Sink& out);
    // The end of the run (the end of the file): the frame still held goes to `out`.
    void finish(const Sink& out);
    // A new run (after a seek): what is held is dropped.
    void restart();

private:
    bool configure(const AVFrame* frame);
    void drain(const Sink& out);

    struct GraphFreer {
        void operator()(AVFilterGraph* g) const;
    };

    Deinterlace mode_;
    std::unique_ptr<AVFilterGraph, GraphFreer> graph_;
    AVFilterContext* source_ = nullptr; // owned by graph_
    AVFilterContext* sink_ = nullptr;
    ff::FramePtr in_;
    ff::FramePtr out_;
    // What the graph was made for; another size or format makes it again.
    int width_ = 0, height_ = 0, format_ = -1;
    bool passThrough_ = false; // the filter refused this format
    bool held_ = false;        // a frame is inside the filter, waiting for the next
};

} // namespace velmora::media
