#include "media/ffmpeg_util.h"

#include <new>

namespace velmora::media::ff {

PacketPtr makePacket()
{
    PacketPtr p(av_packet_alloc());
    if (!p) {
        throw std::bad_alloc();
    }
    return p;
}

FramePtr makeFrame()
{
    FramePtr f(av_frame_alloc());
    if (!f) {
        throw std::bad_alloc();
    }
    return f;
}

std::string errorText(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    if (av_strerror(code, text, sizeof text) < 0) {
        return "Unknown error " + std::to_string(code);
    }
    return text;
}

} // namespace velmora::media::ff
