#pragma once

// Private to the engine: owning handles for FFmpeg objects and error text.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include <array>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace velmora::media::ff {

struct FormatCloser {
    void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
struct CodecCloser {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct PacketFreer {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct FrameFreer {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct SwsFreer {
    void operator()(SwsContext* s) const { sws_freeContext(s); }
};
struct IoFreer {
    // The buffer may have been replaced by FFmpeg; free whatever the context holds now.
    void operator()(AVIOContext* io) const
    {
        if (io) {
            av_freep(&io->buffer);
        }
        avio_context_free(&io);
    }
};

using FormatPtr = std::unique_ptr<AVFormatContext, FormatCloser>;
using CodecPtr = std::unique_ptr<AVCodecContext, CodecCloser>;
using PacketPtr = std::unique_ptr<AVPacket, PacketFreer>;
using FramePtr = std::unique_ptr<AVFrame, FrameFreer>;
using SwsPtr = std::unique_ptr<SwsContext, SwsFreer>;
using IoPtr = std::unique_ptr<AVIOContext, IoFreer>;

PacketPtr makePacket();
FramePtr makeFrame();

// av_strerror's text for an FFmpeg error code.
std::string errorText(int code);

// MurmurHash3 (x64, 128 bits, seed 0) of `size` bytes: the engine's one hash of file contents and
// of what it keeps on disk.
std::array<uint8_t, 16> murmur3(const uint8_t* bytes, size_t size);

// Sends FFmpeg's own messages through logMessage from now on; idempotent, cheap to call at every
// open. Without it every library prints its warnings and notes to the terminal.
void routeLog();
// The engine's one sink for FFmpeg's log (any thread): errors and worse reach standard error,
// prefixed and limited in number; warnings and chatter are dropped. The engine reports what
// matters to the user through its own errors, naming the file.
void logMessage(void* context, int level, const char* format, va_list args);

} // namespace velmora::media::ff
