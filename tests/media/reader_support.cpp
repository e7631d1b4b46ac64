/*
 * Filters a wanted list of clip recipes down to the formats this build supports, and moves whole
 * files between disk and memory as bytes for the reader tests.
 */
#include "reader_support.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace velmora::media::test {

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

void writeFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // The stream's state records a failed open as well as a failed write, so one check covers
    // both.
    if (!out) {
        throw std::runtime_error("cannot write " + path);
    }
}

std::vector<uint8_t> readFile(const std::string& path)
{
    // A file that cannot be opened gives an empty vector, not an exception.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace velmora::media::test
