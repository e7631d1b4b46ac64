/*
 * Times plain FFmpeg on one clip in three separate passes: reading the packets, decoding the video
 * ones, and converting up to 20 decoded frames to 32-bit RGB. The packets and frames are held in
 * memory between passes, so a later figure does not include the cost of an earlier one. A file
 * that cannot be opened gives a result of all zeros.
 */
#include "baseline.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <chrono>
#include <thread>
#include <vector>

namespace {

double nowMs()
{
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

Baseline measureBaseline(const std::string& path)
{
    Baseline b;
    AVFormatContext* fmt = nullptr;
    double start = nowMs();
    if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0) {
        return b;
    }
    avformat_find_stream_info(fmt, nullptr);
    int v = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    AVPacket* pkt = av_packet_alloc();
    std::vector<AVPacket*> packets;
    while (av_read_frame(fmt, pkt) >= 0) {
        // Packets of other streams are read and dropped. The video ones are kept as clones,
        // because pkt is unreferenced and used again for the next read.
        if (pkt->stream_index == v) {
            packets.push_back(av_packet_clone(pkt));
        }
        av_packet_unref(pkt);
    }
    b.readPacketsMs = nowMs() - start;

    const AVCodec* codec = avcodec_find_decoder(fmt->streams[v]->codecpar->codec_id);
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(ctx, fmt->streams[v]->codecpar);
    ctx->thread_count = static_cast<int>(std::thread::hardware_concurrency());
    avcodec_open2(ctx, codec, nullptr);
    AVFrame* frame = av_frame_alloc();
    std::vector<AVFrame*> frames;
    start = nowMs();
    auto drain = [&] {
        while (avcodec_receive_frame(ctx, frame) == 0) {
            // Later frames are still decoded and timed, but holding only the first 20 bounds the
            // memory.
            if (frames.size() < 20) {
                frames.push_back(av_frame_clone(frame));
            }
            av_frame_unref(frame);
        }
    };
    size_t decoded = 0;
    for (AVPacket* p : packets) {
        avcodec_send_packet(ctx, p);
        drain();
        ++decoded;
    }
    // A null packet starts the flush: frames the decoder still holds back for reordering or
    // threading come out in this last drain.
    avcodec_send_packet(ctx, nullptr);
    drain();
    // The average is over packets sent, not frames received.
    b.decodeFrameMs = decoded ? (nowMs() - start) / decoded : 0;

    if (!frames.empty()) {
        AVFrame* f = frames.front();
        SwsContext* sws = sws_getContext(f->width, f->height, static_cast<AVPixelFormat>(f->format), f->width, f->height,
                                         AV_PIX_FMT_RGB32, SWS_BICUBIC, nullptr, nullptr, nullptr);
        // Laid out as the engine lays out its pictures (padded rows, padding after the last).
        const int stride = (f->width * 4 + 63) / 64 * 64;
        // A width of 1000 needs 4000 bytes a row, which the stride rounds up to 4032, the next
        // multiple of 64.
        std::vector<uint8_t> out(static_cast<size_t>(stride) * f->height + 64);
        uint8_t* planes[4] = {out.data(), nullptr, nullptr, nullptr};
        int strides[4] = {stride, 0, 0, 0};
        start = nowMs();
        for (AVFrame* g : frames) {
            sws_scale(sws, g->data, g->linesize, 0, g->height, planes, strides);
        }
        b.convertFrameMs = (nowMs() - start) / frames.size();
        sws_freeContext(sws);
    }
    for (AVFrame* g : frames) {
        av_frame_free(&g);
    }
    for (AVPacket* p : packets) {
        av_packet_free(&p);
    }
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&ctx);
    avformat_close_input(&fmt);
    return b;
}
