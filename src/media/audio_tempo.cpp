/*
 * Runs interleaved stereo float samples through a libavfilter graph of source, atempo, aformat and
 * sink, built once in the constructor. Each process() call copies its input into a frame, pushes
 * it into the source and then drains the sink, so output may lag behind input and come in other
 * amounts. One frame object serves both directions and has to be empty between uses. finish() ends
 * the input and belongs after the last process().
 */
#include "media/audio_tempo.h"
#include "media/ffmpeg_util.h"

#include "media/audio_output.h"
#include "media/media_error.h"

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
}

#include <cstdio>
#include <cstring>
#include <string>

namespace velmora::media {

namespace {

// avfilter_graph_free wants the address of a pointer and nulls it; p is the deleter's own copy, so
// that is harmless.
struct GraphFreer {
    void operator()(AVFilterGraph* p) const { avfilter_graph_free(&p); }
};
struct InOutFreer {
    void operator()(AVFilterInOut* p) const { avfilter_inout_free(&p); }
};

[[noreturn]] void fail(const std::string& reason)
{
    throw MediaError("Cannot change the speed of the sound: " + reason);
}

} // namespace

struct AudioTempo::Impl {
    int sampleRate = 48000;
    std::unique_ptr<AVFilterGraph, GraphFreer> graph{avfilter_graph_alloc()};
    AVFilterContext* source = nullptr; // owned by graph
    AVFilterContext* sink = nullptr;
    ff::FramePtr frame = ff::makeFrame();
    // Stamp of the next input frame, counted in sample frames because the source's time base is
    // 1/sampleRate: after 1024 frames it is 1024.
    int64_t pts = 0;

    void drain(std::vector<float>& out);
};

AudioTempo::AudioTempo(int sampleRate, double tempo) : impl_(std::make_unique<Impl>())
{
    Impl& d = *impl_;
    d.sampleRate = sampleRate;
    if (!d.graph || !d.frame)
        fail("out of memory");
    // This format has to match what process() writes into each frame: packed floats, stereo, the
    // same rate.
    const std::string sourceArgs = "sample_rate=" + std::to_string(sampleRate) +
                                   ":sample_fmt=flt:channel_layout=stereo:time_base=1/" + std::to_string(sampleRate);
    if (avfilter_graph_create_filter(&d.source, avfilter_get_by_name("abuffer"), "in", sourceArgs.c_str(), nullptr,
                                     d.graph.get()) < 0 ||
        avfilter_graph_create_filter(&d.sink, avfilter_get_by_name("abuffersink"), "out", nullptr, nullptr,
                                     d.graph.get()) < 0)
        fail("the filter graph cannot be built");

    std::unique_ptr<AVFilterInOut, InOutFreer> outputs(avfilter_inout_alloc());
    std::unique_ptr<AVFilterInOut, InOutFreer> inputs(avfilter_inout_alloc());
    if (!outputs || !inputs)
        fail("out of memory");
    // The names are seen from the chain: the source's output feeds the chain's open input "in".
    // They are av_strdup copies because avfilter_inout_free frees them.
    outputs->name = av_strdup("in");
    outputs->filter_ctx = d.source;
    inputs->name = av_strdup("out");
    inputs->filter_ctx = d.sink;
    char tempoText[32];
    std::snprintf(tempoText, sizeof tempoText, "%.6f", tempo);
    const std::string chain = std::string("atempo=tempo=") + tempoText + ",aformat=sample_fmts=flt:channel_layouts=stereo";
    // The parser takes over both lists and updates the pointers, so ownership leaves the
    // unique_ptrs first; whatever it hands back is freed below, on failure too.
    AVFilterInOut* in = inputs.release();
    AVFilterInOut* out = outputs.release();
    const int parsed = avfilter_graph_parse_ptr(d.graph.get(), chain.c_str(), &in, &out, nullptr);
    avfilter_inout_free(&in);
    avfilter_inout_free(&out);
    if (parsed < 0 || avfilter_graph_config(d.graph.get(), nullptr) < 0)
        fail("the tempo filter cannot be configured");
}

AudioTempo::~AudioTempo() = default;

void AudioTempo::Impl::drain(std::vector<float>& out)
{
    // Any negative result ends the loop, be it a need for more input or the end of the stream.
    while (av_buffersink_get_frame(sink, frame.get()) >= 0) {
        const auto count = static_cast<size_t>(frame->nb_samples) * AudioOutput::kChannels;
        const auto* data = reinterpret_cast<const float*>(frame->data[0]);
        out.insert(out.end(), data, data + count);
        av_frame_unref(frame.get());
    }
}

void AudioTempo::process(const std::vector<float>& in, std::vector<float>& out)
{
    Impl& d = *impl_;
    const int frames = static_cast<int>(in.size() / AudioOutput::kChannels);
    // Empty input adds no frame, but the sink is still drained.
    if (frames > 0) {
        d.frame->format = AV_SAMPLE_FMT_FLT;
        d.frame->sample_rate = d.sampleRate;
        d.frame->nb_samples = frames;
        d.frame->pts = d.pts;
        av_channel_layout_uninit(&d.frame->ch_layout);
        av_channel_layout_default(&d.frame->ch_layout, AudioOutput::kChannels);
        if (av_frame_get_buffer(d.frame.get(), 0) < 0)
            fail("out of memory");
        std::memcpy(d.frame->data[0], in.data(), in.size() * sizeof(float));
        d.pts += frames;
        // The source takes the frame's buffers and leaves the frame empty.
        if (av_buffersrc_add_frame(d.source, d.frame.get()) < 0) {
            av_frame_unref(d.frame.get());
            fail("the filter refused the samples");
        }
    }
    d.drain(out);
}

void AudioTempo::finish(std::vector<float>& out)
{
    // Ending the input only fails when it has ended already; what is left comes out either way.
    if (av_buffersrc_add_frame(impl_->source, nullptr) < 0)
        return impl_->drain(out);
    impl_->drain(out);
}

} // namespace velmora::media
