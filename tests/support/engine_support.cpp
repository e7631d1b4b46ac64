/*
 * Supplies tests with a clip recipe, a frame-number reader, a self-removing folder, a stopwatch
 * and a check for reads that hang on a pipe.
 */
#include "engine_support.h"

#include <cstdlib>
#include <filesystem>
#include <future>
#include <stdexcept>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace testsupport {

velmora::testclips::ClipSpec quickClip(int frames, bool audio)
{
    velmora::testclips::ClipSpec recipe;
    recipe.format = "avi-mjpeg";
    recipe.frames = frames;
    recipe.audio = audio;
    return recipe;
}

int64_t numberOn(const velmora::media::PicturePtr& picture)
{
    if (!picture) {
        return -1;
    }
    return velmora::testclips::readFrameNumber(picture->pixels.data(), picture->width, picture->height, picture->stride);
}

TempFolder::TempFolder()
{
    // mkdtemp writes the chosen name over the six X, so the string must be writable.
    std::string pattern = (std::filesystem::temp_directory_path() / "velmora-test-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        throw std::runtime_error("cannot make a temporary folder");
    }
    path_ = pattern;
}

TempFolder::~TempFolder()
{
    // With an error code remove_all reports failures there, so a failed removal does not throw out
    // of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

bool returnsWithAPipeAt(const std::string& path, const std::function<void()>& read)
{
    if (::mkfifo(path.c_str(), 0600) != 0) {
        throw std::runtime_error("cannot make a named pipe at " + path);
    }
    auto reading = std::async(std::launch::async, read);
    // Taken before the loop opens the pipe: a read that the writer had to free counts as not
    // returned.
    const bool returned = reading.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    // A reader waiting in open() goes on once a writer has opened the pipe, and then reads its end.
    while (reading.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready) {
        // Without a reader this open fails at once instead of blocking, and the loop tries again.
        const int writer = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0) {
            ::close(writer);
        }
    }
    ::unlink(path.c_str());
    // Rethrows what `read` threw, after the pipe is gone.
    reading.get();
    return returned;
}

} // namespace testsupport
