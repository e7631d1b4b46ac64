/*
 * Wraps FFmpeg allocations in owning pointers that are never null on return, turns error codes
 * into text, hashes byte ranges and limits FFmpeg's log output. routeLog installs logMessage for
 * the whole process, and the threads that log share one LogState under its mutex.
 */
#include "media/ffmpeg_util.h"

extern "C" {
#include <libavutil/mem.h>
#include <libavutil/murmur3.h>
}

#include <chrono>
#include <cstdio>
#include <mutex>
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
    // A negative result means FFmpeg has no description for the code, so the number is shown
    // instead.
    if (av_strerror(code, text, sizeof text) < 0) {
        return "Unknown error " + std::to_string(code);
    }
    return text;
}

std::array<uint8_t, 16> murmur3(const uint8_t* bytes, size_t size)
{
    std::unique_ptr<AVMurMur3, decltype(&av_free)> h(av_murmur3_alloc(), &av_free);
    if (!h) {
        throw std::bad_alloc();
    }
    av_murmur3_init(h.get());
    av_murmur3_update(h.get(), bytes, size);
    std::array<uint8_t, 16> sum{};
    av_murmur3_final(h.get(), sum.data());
    return sum;
}

namespace {

// A damaged stream makes a decoder report every broken slice; a terminal gets at most this many
// lines a second, and a count of what was left out.
constexpr int kLinesPerSecond = 20;

struct LogState {
    std::mutex mutex;
    // --- protected by mutex
    std::chrono::steady_clock::time_point windowStart;
    int linesInWindow = 0;
    int dropped = 0;
};

LogState& logState()
{
    static LogState state;
    return state;
}

} // namespace

void routeLog()
{
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_callback(&logMessage); });
}

void logMessage(void* context, int level, const char* format, va_list args)
{
    // FFmpeg's levels grow with verbosity: a larger number is less severe.
    if (level > AV_LOG_ERROR) {
        return;
    }
    char line[1024];
    int printPrefix = 1; // every message is written as a line of its own
    av_log_format_line2(context, level, format, args, line, sizeof line, &printPrefix);

    LogState& state = logState();
    std::lock_guard lock(state.mutex);
    const auto now = std::chrono::steady_clock::now();
    // A new window opens with the first message at least a second after the last one opened. With
    // 50 messages in one window, 20 are printed and 30 counted; the count appears when the next
    // window opens, so it waits for a further message.
    if (now - state.windowStart >= std::chrono::seconds(1)) {
        if (state.dropped > 0) {
            std::fprintf(stderr, "velmora: FFmpeg: %d more messages left out\n", state.dropped);
        }
        state.windowStart = now;
        state.linesInWindow = 0;
        state.dropped = 0;
    }
    if (++state.linesInWindow > kLinesPerSecond) {
        ++state.dropped;
        return;
    }
    std::string text = line;
    // The line end is added when printing, so the message's own is removed to avoid blank lines.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
        text.pop_back();
    }
    std::fprintf(stderr, "velmora: FFmpeg: %s\n", text.c_str());
}

} // namespace velmora::media::ff
