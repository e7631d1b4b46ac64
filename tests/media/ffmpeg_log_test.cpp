// FFmpeg's own messages: the engine's sink keeps errors and drops the rest, and opening an
// intra-only clip (MJPEG, with the engine's own buffer callback) draws no complaint from FFmpeg.
#include "reader_support.h"

#include "media/ffmpeg_util.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <mutex>
#include <string>
#include <unistd.h>
#include <vector>

namespace velmora::media::test {
namespace {

// What the sink writes to standard error while `work` runs.
std::string standardErrorOf(const std::function<void()>& work)
{
    std::fflush(stderr);
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) {
        throw std::runtime_error("no pipe");
    }
    const int saved = ::dup(STDERR_FILENO);
    ::dup2(pipeEnds[1], STDERR_FILENO);
    ::close(pipeEnds[1]);
    work();
    std::fflush(stderr);
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    std::string text;
    char chunk[4096];
    ssize_t n;
    while ((n = ::read(pipeEnds[0], chunk, sizeof chunk)) > 0) {
        text.append(chunk, static_cast<size_t>(n));
    }
    ::close(pipeEnds[0]);
    return text;
}

TEST(FfmpegLog, ErrorsReachTheTerminalAndChatterDoesNot)
{
    ff::routeLog();
    const std::string text = standardErrorOf([] {
        av_log(nullptr, AV_LOG_INFO, "an informative note\n");
        av_log(nullptr, AV_LOG_WARNING, "a passing warning\n");
        av_log(nullptr, AV_LOG_ERROR, "a broken slice\n");
    });
    EXPECT_NE(text.find("velmora: FFmpeg: a broken slice\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("warning"), std::string::npos) << text;
    EXPECT_EQ(text.find("note"), std::string::npos) << text;
}

std::mutex heardLock;
std::vector<std::string> heard; // --- protected by heardLock

void hearEverything(void* context, int level, const char* format, va_list args)
{
    char line[1024];
    int prefix = 1;
    av_log_format_line2(context, level, format, args, line, sizeof line, &prefix);
    std::lock_guard lock(heardLock);
    heard.emplace_back(line);
}

TEST(FfmpegLog, OpeningMjpegDrawsNoComplaintAboutTheBufferCallback)
{
    testclips::ClipSpec recipe;
    recipe.format = "avi-mjpeg";
    recipe.frames = 4;
    const std::string path = testclips::fixtureClip(recipe);
    ff::routeLog(); // first, so that the opens below do not replace the listener
    av_log_set_callback(&hearEverything);
    {
        auto reader = ClipReader::open(path);
        ASSERT_TRUE(reader->picture(2));
    }
    av_log_set_callback(&ff::logMessage);
    std::lock_guard lock(heardLock);
    for (const std::string& line : heard) {
        EXPECT_EQ(line.find("get_buffer2"), std::string::npos) << line;
    }
}

} // namespace
} // namespace velmora::media::test
