/*
 * Decodes a clip's video stream into 32-bit pictures with libavformat, libavcodec and swscale, and
 * compares, scales, turns and places such pictures. decodeClip pushes each picture to a callback
 * as it comes out of the decoder and returns the facts gathered on the way. The picture functions
 * leave their source untouched and return a new Rgb32Image, so their results can be chained. Rows
 * are padded, so pixels must be addressed through stride and not through width * 4.
 */
#include "clipdecode.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace velmora::testsupport {
namespace {

// The libav free functions take the address of a pointer in order to null it; here that is the
// deleter's own parameter. sws_freeContext takes the plain pointer.
struct InputClose { void operator()(AVFormatContext* f) const { avformat_close_input(&f); } };
struct CodecContextFree { void operator()(AVCodecContext* c) const { avcodec_free_context(&c); } };
struct FrameFree { void operator()(AVFrame* f) const { av_frame_free(&f); } };
struct PacketFree { void operator()(AVPacket* p) const { av_packet_free(&p); } };
struct SwsFree { void operator()(SwsContext* s) const { sws_freeContext(s); } };

std::string avError(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

} // namespace

// swscale writes these pictures: its vector code fills whole blocks past a row's end and past the
// last row, so rows are padded to 64 bytes and padding follows them, as in the engine's pictures.
Rgb32Image::Rgb32Image(int w, int h, uint32_t fill)
    : width(w), height(h), stride((w * 4 + 63) / 64 * 64), bytes(size_t(stride) * size_t(h) + 64)
{
    // The size is a multiple of 64, so the four-byte steps end exactly at its end. A width of 17
    // needs 68 bytes and gets a stride of 128; the padding is filled too.
    for (size_t i = 0; i < bytes.size(); i += 4)
        std::memcpy(&bytes[i], &fill, 4);
}

// Coordinates are not checked and must lie inside the picture. memcpy reads the four bytes without
// any demand on their alignment.
uint32_t Rgb32Image::pixel(int x, int y) const
{
    uint32_t value;
    std::memcpy(&value, &bytes[size_t(y) * size_t(stride) + size_t(x) * 4], 4);
    return value;
}

// Feeds the decoder one packet at a time and empties it after each, then flushes it. visit runs
// inside this call and its frame is gone once it returns, so a visitor must copy what it wants to
// keep. The smart pointers release everything if visit or a check throws.
ClipFacts decodeClip(const std::string& path, const std::function<void(const DecodedFrame&)>& visit)
{
    auto check = [&](int ret, const char* what) {
        if (ret < 0)
            throw std::runtime_error(path + ": cannot " + what + ": " + avError(ret));
    };
    AVFormatContext* raw = nullptr;
    check(avformat_open_input(&raw, path.c_str(), nullptr, nullptr), "open");
    // Ownership starts only after a successful open: on failure avformat_open_input has already
    // freed the context.
    std::unique_ptr<AVFormatContext, InputClose> input(raw);
    check(avformat_find_stream_info(input.get(), nullptr), "read stream info");
    const AVCodec* codec = nullptr;
    const int videoIndex = av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    check(videoIndex, "find a video stream");
    AVStream* stream = input->streams[videoIndex];

    ClipFacts facts;
    facts.width = stream->codecpar->width;
    facts.height = stream->codecpar->height;
    facts.sarNum = stream->codecpar->sample_aspect_ratio.num;
    facts.sarDen = stream->codecpar->sample_aspect_ratio.den;
    facts.videoCodec = avcodec_get_name(stream->codecpar->codec_id);
    facts.hasAudio = av_find_best_stream(input.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0) >= 0;
    // av_display_rotation_get counts counterclockwise, hence the minus sign. A result of 90
    // becomes -90 and then, by the step below, 270 clockwise.
    if (const uint8_t* matrix = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, nullptr))
        facts.rotation = -av_display_rotation_get(reinterpret_cast<const int32_t*>(matrix));
    if (facts.rotation < 0)
        facts.rotation += 360;

    std::unique_ptr<AVCodecContext, CodecContextFree> decoder(avcodec_alloc_context3(codec));
    check(avcodec_parameters_to_context(decoder.get(), stream->codecpar), "set up the decoder");
    decoder->pkt_timebase = stream->time_base;
    // libavcodec crops on its own only as far as the planes stay aligned, dropping a left
    // margin that would misalign them: the exact window is cut below.
    decoder->apply_cropping = 0;
    check(avcodec_open2(decoder.get(), codec, nullptr), "open the decoder");

    std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());
    std::unique_ptr<AVFrame, FrameFree> frame(av_frame_alloc());
    std::unique_ptr<SwsContext, SwsFree> sws;
    int64_t firstStamp = AV_NOPTS_VALUE;

    // One packet may yield no picture or several, so this loops until the decoder wants more input
    // (EAGAIN) or has been flushed dry (EOF).
    auto drain = [&]() {
        for (;;) {
            const int ret = avcodec_receive_frame(decoder.get(), frame.get());
            if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF)
                return;
            check(ret, "decode");
            // Must come before the frame's size is read below, as cropping changes width, height
            // and the plane pointers.
            check(av_frame_apply_cropping(frame.get(), AV_FRAME_CROP_UNALIGNED), "crop the decoded picture");
            DecodedFrame out;
            out.position = facts.frames++;
            const int64_t stamp = frame->best_effort_timestamp;
            // The first frame that has a stamp becomes time zero. With a time base of 1/25, stamps
            // 2 and 3 give 0 and 0.04 seconds.
            if (firstStamp == AV_NOPTS_VALUE)
                firstStamp = stamp;
            out.stamped = stamp != AV_NOPTS_VALUE;
            out.seconds = stamp == AV_NOPTS_VALUE ? 0.0 : double(stamp - firstStamp) * av_q2d(stream->time_base);
            out.key = frame->key_frame != 0;
            out.pictureType = av_get_picture_type_char(frame->pict_type);
            out.image = Rgb32Image(frame->width, frame->height, 0);
            // sws_getCachedContext reuses the context, or frees it and makes another when size or
            // format changed. It therefore takes over the old pointer, which must be released
            // first to avoid a double free.
            sws.reset(sws_getCachedContext(sws.release(), frame->width, frame->height, AVPixelFormat(frame->format),
                                           frame->width, frame->height, AV_PIX_FMT_RGB32, SWS_BILINEAR, nullptr, nullptr, nullptr));
            if (!sws)
                throw std::runtime_error(path + ": cannot convert the decoded picture");
            uint8_t* planes[4] = {out.image.bytes.data(), nullptr, nullptr, nullptr};
            int strides[4] = {out.image.stride, 0, 0, 0};
            sws_scale(sws.get(), frame->data, frame->linesize, 0, frame->height, planes, strides);
            av_frame_unref(frame.get());
            visit(out);
        }
    };

    for (;;) {
        const int ret = av_read_frame(input.get(), packet.get());
        if (ret == AVERROR_EOF)
            break;
        check(ret, "read a packet");
        if (packet->stream_index == videoIndex)
            check(avcodec_send_packet(decoder.get(), packet.get()), "decode");
        av_packet_unref(packet.get());
        drain();
    }
    // A null packet starts the flush: pictures held back for reordering come out now, and without
    // it the last ones would be missing from the count.
    check(avcodec_send_packet(decoder.get(), nullptr), "decode");
    drain();
    return facts;
}

double rmsDifference(const Rgb32Image& image, const uint8_t* pixels, int stride)
{
    if (image.width <= 0 || image.height <= 0)
        return 0.0;
    double sum = 0;
    for (int y = 0; y < image.height; ++y) {
        const uint8_t* row = pixels + size_t(y) * size_t(stride);
        for (int x = 0; x < image.width; ++x) {
            uint32_t other;
            std::memcpy(&other, row + size_t(x) * 4, 4);
            const uint32_t own = image.pixel(x, y);
            // Blue, green and red in turn; the top byte is ignored.
            for (int shift : {0, 8, 16}) {
                const double d = double((own >> shift) & 0xff) - double((other >> shift) & 0xff);
                sum += d * d;
            }
        }
    }
    // The mean is over three channels per pixel: red alone off by 3 everywhere gives sqrt(9 / 3),
    // about 1.73.
    return std::sqrt(sum / (3.0 * image.width * image.height));
}

Rgb32Image scaled(const Rgb32Image& source, int w, int h, bool smooth)
{
    Rgb32Image out(w, h, 0);
    std::unique_ptr<SwsContext, SwsFree> sws(sws_getContext(source.width, source.height, AV_PIX_FMT_RGB32, w, h, AV_PIX_FMT_RGB32,
                                                            smooth ? SWS_BILINEAR : SWS_POINT, nullptr, nullptr, nullptr));
    if (!sws)
        throw std::runtime_error("cannot scale a picture");
    const uint8_t* inPlanes[4] = {source.bytes.data(), nullptr, nullptr, nullptr};
    const int inStrides[4] = {source.stride, 0, 0, 0};
    uint8_t* outPlanes[4] = {out.bytes.data(), nullptr, nullptr, nullptr};
    const int outStrides[4] = {out.stride, 0, 0, 0};
    sws_scale(sws.get(), inPlanes, inStrides, 0, source.height, outPlanes, outStrides);
    return out;
}

Rgb32Image rotated(const Rgb32Image& source, int clockwise)
{
    // Quarter turns swap width and height. An angle other than 90, 180 or 270 yields a plain copy.
    const bool quarter = clockwise == 90 || clockwise == 270;
    Rgb32Image out(quarter ? source.height : source.width, quarter ? source.width : source.height, 0);
    for (int y = 0; y < source.height; ++y)
        for (int x = 0; x < source.width; ++x) {
            int tx = x, ty = y;
            switch (clockwise) {
            // In a source 3 wide and 2 high, the top left pixel goes to x = 1, y = 0, the top
            // right of the 2 by 3 result.
            case 90: tx = source.height - 1 - y; ty = x; break;
            case 180: tx = source.width - 1 - x; ty = source.height - 1 - y; break;
            case 270: tx = y; ty = source.width - 1 - x; break;
            default: break;
            }
            std::memcpy(&out.bytes[size_t(ty) * size_t(out.stride) + size_t(tx) * 4],
                        &source.bytes[size_t(y) * size_t(source.stride) + size_t(x) * 4], 4);
        }
    return out;
}

Rgb32Image letterboxed(const Rgb32Image& source, int w, int h, int x, int y, uint32_t background)
{
    Rgb32Image out(w, h, background);
    for (int row = 0; row < source.height; ++row) {
        const int ty = y + row;
        if (ty < 0 || ty >= h)
            continue;
        // Source columns that land on the canvas: with x = -3, a source 10 wide and w = 5, columns
        // 3 to 7 go to 0 to 4. If none do, to is not above from, and the check below keeps a
        // negative length out of memcpy.
        const int from = std::max(0, -x), to = std::min(source.width, w - x);
        if (to > from)
            std::memcpy(&out.bytes[size_t(ty) * size_t(out.stride) + size_t(x + from) * 4],
                        &source.bytes[size_t(row) * size_t(source.stride) + size_t(from) * 4], size_t(to - from) * 4);
    }
    return out;
}

} // namespace velmora::testsupport
