#pragma once

#include "clipmaker.h"
#include "media/clip_reader.h"

#include <cstdint>
#include <string>
#include <vector>

namespace velmora::media::test {

// The number a picture shows, read from its pixels; -1 when it carries none.
int64_t shownNumber(const PicturePtr& picture);

// Formats of the table that this build's encoders can write.
std::vector<testclips::ClipSpec> availableClips(const std::vector<testclips::ClipSpec>& wanted);

// A fresh folder under the system's temporary folder, removed with the object.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

void writeFile(const std::string& path, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> readFile(const std::string& path);

} // namespace velmora::media::test
