/*
 * Reads the frame number out of a picture's pixels, narrows a clip list to the formats that can be
 * encoded here, and handles scratch folders and whole files. The helpers share no state. Failing
 * to make a folder or write a file throws, while a file that cannot be opened reads as empty.
 */
#include "reader_support.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace velmora::media::test {

int64_t shownNumber(const PicturePtr& picture)
{
    if (!picture) {
        return -1;
    }
    return testclips::readFrameNumber(picture->pixels.data(), picture->width, picture->height, picture->stride);
}

std::vector<testclips::ClipSpec> availableClips(const std::vector<testclips::ClipSpec>& wanted)
{
    auto formats = testclips::supportedFormats();
    std::vector<testclips::ClipSpec> out;
    for (const auto& recipe : wanted) {
        if (std::find(formats.begin(), formats.end(), recipe.format) != formats.end()) {
            out.push_back(recipe);
        }
    }
    return out;
}

TempDir::TempDir()
{
    // mkdtemp replaces the six X's in place, so this must be a writable buffer; afterwards it
    // holds the real folder name.
    std::string pattern = (std::filesystem::temp_directory_path() / "velmora-media-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        throw std::runtime_error("cannot make a temporary folder");
    }
    path_ = pattern;
}

TempDir::~TempDir()
{
    // With an error code, a failed removal does not throw out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

void writeFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        throw std::runtime_error("cannot write " + path);
    }
}

std::vector<uint8_t> readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace velmora::media::test
