#pragma once

#include "clipmaker.h"
#include "engine_support.h"
#include "media/clip_reader.h"

#include <cstdint>
#include <string>
#include <vector>

namespace velmora::media::test {

using testsupport::numberOn;
using testsupport::TempFolder;

// Formats of the table that this build's encoders can write.
std::vector<testclips::ClipSpec> availableClips(const std::vector<testclips::ClipSpec>& wanted);

void writeFile(const std::string& path, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> readFile(const std::string& path);

} // namespace velmora::media::test
