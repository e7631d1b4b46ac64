#include "media/deinterlacer.h"

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
}

#include <string>

namespace velmora::media {

bool interlacedStream(const AVStream* video)
{
    switch (video->codecpar->field_order) {
    case AV_FIELD_TT:
    case AV_FIELD_BB:
    case AV_FIELD_TB:
    case AV_FIELD_BT:
        return true;
    default:
        return false;
    }
}

bool deinterlaces(Deinterlace mode, const AVStream* video)
{
    return mode == Deinterlace::On || (mode == Deinterlace::Automatic && interlacedStream(video));
}

void Deinterlacer::GraphFreer::operator()(AVFilterGraph* g) const { avfilter_graph_free(&g); }

Deinterlacer::Deinterlacer(Deinterlace mode) : mode_(mode), in_(ff::makeFrame()), out_(ff::makeFrame()) {}

Deinterlacer::~Deinterlacer() = default;

bool Deinterlacer::configure(const AVFrame* frame)
{
    graph_.reset();
    source_ = sink_ = nullptr;
    held_ = false;
    width_ = frame->width;
    height_ = frame->height;
    format_ = frame->format;
    passThrough_ = true;
    std::unique_ptr<AVFilterGraph, GraphFreer> graph(avfilter_graph_alloc());
    if (!graph) {
        return false;
    }
    // The frame number travels as the stamp, in a time base of one frame.
    const AVRational aspect = frame->sample_aspect_ratio.num > 0 ? frame->sample_aspect_ratio : AVRational{1, 1};
    const std::string args = "video_size=" + std::to_string(frame->width) + "x" + std::to_string(frame->height)
                             + ":pix_fmt=" + std::to_string(frame->format) + ":time_base=1/1:pixel_aspect="
                             + std::to_string(aspect.num) + "/" + std::to_string(aspect.den);
    // send_frame: one picture per frame; parity from each frame's own flags; Automatic leaves
    // frames the decoder marks progressive as they are.
    const std::string bwdif = std::string("mode=send_frame:parity=auto:deint=")
                              + (mode_ == Deinterlace::On ? "all" : "interlaced");
    AVFilterContext* source = nullptr;
    AVFilterContext* filter = nullptr;
    AVFilterContext* sink = nullptr;
    if (avfilter_graph_create_filter(&source, avfilter_get_by_name("buffer"), "in", args.c_str(), nullptr,
                                     graph.get()) < 0
        || avfilter_graph_create_filter(&filter, avfilter_get_by_name("bwdif"), "bwdif", bwdif.c_str(), nullptr,
                                        graph.get()) < 0
        || avfilter_graph_create_filter(&sink, avfilter_get_by_name("buffersink"), "out", nullptr, nullptr,
                                        graph.get()) < 0
        || avfilter_link(source, 0, filter, 0) < 0 || avfilter_link(filter, 0, sink, 0) < 0) {
        return false;
    }
    // One thread: the decoder's threads keep the processors busy, and two sessions may run at once.
    graph->nb_threads = 1;
    if (avfilter_graph_config(graph.get(), nullptr) < 0) {
        return false; // a pixel format bwdif does not take
    }
    graph_ = std::move(graph);
    source_ = source;
    sink_ = sink;
    passThrough_ = false;
    return true;
}

void Deinterlacer::push(int64_t n, const AVFrame* frame, const Sink& out)
{
    if (frame->width != width_ || frame->height != height_ || frame->format != format_) {
        // Another picture size mid-stream: what was held comes out first, through the old graph.
        finish(out);
        configure(frame);
    }
    if (!passThrough_ && av_frame_ref(in_.get(), frame) >= 0) {
        in_->pts = n;
        // The source takes the reference and leaves the frame empty.
        if (av_buffersrc_add_frame(source_, in_.get()) >= 0) {
            held_ = true;
            drain(out);
            return;
        }
        av_frame_unref(in_.get());
    }
    // Not filtered: in its place among the others, after the one held.
    finish(out);
    out(n, frame);
}

void Deinterlacer::drain(const Sink& out)
{
    // The filter counts in half frames (it could give a picture per field).
    const AVRational timeBase = av_buffersink_get_time_base(sink_);
    while (av_buffersink_get_frame(sink_, out_.get()) >= 0) {
        out(av_rescale_q(out_->pts, timeBase, AVRational{1, 1}), out_.get());
        av_frame_unref(out_.get());
    }
}

void Deinterlacer::finish(const Sink& out)
{
    if (!graph_ || !held_) {
        return;
    }
    held_ = false;
    // The end of the input lets the filter give the last frame, using it for its own next.
    if (av_buffersrc_add_frame(source_, nullptr) >= 0) {
        drain(out);
    }
    // A graph at its end takes nothing more: the next run gets a fresh one.
    graph_.reset();
    source_ = sink_ = nullptr;
    format_ = -1;
}

void Deinterlacer::restart()
{
    graph_.reset();
    source_ = sink_ = nullptr;
    held_ = false;
    format_ = -1;
}

} // namespace velmora::media
