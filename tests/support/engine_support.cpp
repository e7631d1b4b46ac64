#include "engine_support.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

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
    std::string pattern = (std::filesystem::temp_directory_path() / "velmora-test-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        throw std::runtime_error("cannot make a temporary folder");
    }
    path_ = pattern;
}

TempFolder::~TempFolder()
{
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace testsupport
