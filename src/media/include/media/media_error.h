#pragma once

#include <stdexcept>
#include <string>

namespace velmora::media {

// Every failure of the engine: a plain sentence naming the file and the reason,
// e.g. Cannot open "clip.avi": Invalid data found when processing input
class MediaError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace velmora::media
