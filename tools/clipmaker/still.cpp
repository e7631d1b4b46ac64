// Single pictures of a clip's frames, as an animator's renderer writes them: one file per frame.
#include "internal.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <memory>
#include <stdexcept>

namespace velmora::testclips {

namespace {

// Writes one rendered frame as a picture file whose format follows from the path's extension. A
// table ties each extension to an encoder and to the pixel format that encoder is given.
// writePicture() renders the frame as 32-bit RGB, converts it, has the encoder turn it into a
// single packet and writes that packet out as the whole file. canWritePicture() makes the same
// lookup beforehand, so a caller can ask instead of catching the error.
struct Still {
    const char* extension;
    const char* encoder;
    AVPixelFormat format;
};

// The first encoder's pixel format that it takes: what a renderer would write.
constexpr Still kStills[] = {
    {"png", "png", AV_PIX_FMT_RGB24},       {"jpg", "mjpeg", AV_PIX_FMT_YUVJ444P},
    {"jpeg", "mjpeg", AV_PIX_FMT_YUVJ444P}, {"tif", "tiff", AV_PIX_FMT_RGB24},
    {"tiff", "tiff", AV_PIX_FMT_RGB24},     {"bmp", "bmp", AV_PIX_FMT_BGR24},
    {"ppm", "ppm", AV_PIX_FMT_RGB24},       {"pgm", "pgm", AV_PIX_FMT_GRAY8},
    {"exr", "exr", AV_PIX_FMT_GBRPF32LE}, // the values as they are, read as linear light
};

const Still& stillFor(const std::string& path)
{
    // With no dot in the file name, a dot in a directory name is found instead; what follows it
    // then matches no entry, and the lookup fails as it should.
    const auto dot = path.find_last_of('.');
    std::string extension = dot == std::string::npos ? "" : path.substr(dot + 1);
    // The cast to unsigned char matters, because std::tolower is undefined for negative values,
    // which bytes outside ASCII can be.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const Still& s : kStills)
        if (extension == s.extension)
            return s;
    throw std::runtime_error("No picture format for \"" + path + "\"");
}

// These deleters pass the address of their own copy, because FFmpeg's free functions also set the
// pointer they are given to null.
struct CodecFree { void operator()(AVCodecContext* c) const { avcodec_free_context(&c); } };
struct FrameFree { void operator()(AVFrame* f) const { av_frame_free(&f); } };
struct PacketFree { void operator()(AVPacket* p) const { av_packet_free(&p); } };
struct SwsFree { void operator()(SwsContext* s) const { sws_freeContext(s); } };

} // namespace

bool canWritePicture(const std::string& path)
{
    // An unknown extension makes stillFor() throw, which here means no, just like an encoder that
    // this FFmpeg lacks.
    try {
        return avcodec_find_encoder_by_name(stillFor(path).encoder) != nullptr;
    } catch (const std::runtime_error&) {
        return false;
    }
}

void writePicture(const ClipSpec& recipe, int64_t index, const std::string& path)
{
    const Still& still = stillFor(path);
    const AVCodec* codec = avcodec_find_encoder_by_name(still.encoder);
    if (!codec)
        throw std::runtime_error(std::string("No ") + still.encoder + " encoder in this build");
    const int w = recipe.width, h = recipe.height;
    std::unique_ptr<AVCodecContext, CodecFree> ctx(avcodec_alloc_context3(codec));
    std::unique_ptr<AVFrame, FrameFree> frame(av_frame_alloc());
    std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());
    if (!ctx || !frame || !packet)
        throw std::bad_alloc();
    ctx->width = w;
    ctx->height = h;
    ctx->pix_fmt = still.format;
    // A lone picture has no timing, but libavcodec wants a valid time base before it opens a video
    // encoder.
    ctx->time_base = AVRational{1, 25};
    ctx->color_range = AVCOL_RANGE_JPEG;
    if (avcodec_open2(ctx.get(), codec, nullptr) < 0)
        throw std::runtime_error(std::string("Cannot open the ") + still.encoder + " encoder");

    frame->format = still.format;
    frame->width = w;
    frame->height = h;
    if (av_frame_get_buffer(frame.get(), 0) < 0)
        throw std::bad_alloc();
    // One value per pixel without padding, hence the stride of w * 4. As AV_PIX_FMT_RGB32 is
    // defined on whole 32-bit values, the canvas layout fits on either byte order.
    std::vector<uint32_t> rgb(size_t(w) * size_t(h));
    renderFrame(recipe, index, rgb.data(), w * 4);
    std::unique_ptr<SwsContext, SwsFree> sws(sws_getContext(w, h, AV_PIX_FMT_RGB32, w, h, still.format, SWS_BICUBIC,
                                                            nullptr, nullptr, nullptr));
    if (!sws)
        throw std::runtime_error("Cannot convert a picture for " + path);
    const uint8_t* planes[1] = {reinterpret_cast<const uint8_t*>(rgb.data())};
    const int strides[1] = {w * 4};
    sws_scale(sws.get(), planes, strides, 0, h, frame->data, frame->linesize);

    // The null frame tells the encoder that nothing follows, so it must hand out the packet now
    // rather than wait for more input.
    if (avcodec_send_frame(ctx.get(), frame.get()) < 0 || avcodec_send_frame(ctx.get(), nullptr) < 0
        || avcodec_receive_packet(ctx.get(), packet.get()) < 0)
        throw std::runtime_error("Cannot encode " + path);
    // The file is opened after encoding has succeeded, so a failure up to here leaves an existing
    // file untouched.
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "wb"), &std::fclose);
    if (!file || std::fwrite(packet->data, 1, size_t(packet->size), file.get()) != size_t(packet->size))
        throw std::runtime_error("Cannot write " + path);
}

} // namespace velmora::testclips
