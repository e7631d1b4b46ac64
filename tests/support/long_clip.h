#pragma once

#include <cstdint>
#include <string>

namespace testsupport {

// A clip whose every packet must be read before its frames are known, long enough that reading
// them takes far longer than decoding its first picture: 24,000 frames (16 minutes at 25 per
// second) of 160 × 120 H.264 in a transport stream, copies of one 250-frame piece (so each
// frame's number on the picture is its number modulo 250). Made once into the fixture folder.
std::string longScannedClip();
constexpr int64_t kLongScannedFrames = 24000;
constexpr int64_t kLongScannedPieceFrames = 250;

} // namespace testsupport
