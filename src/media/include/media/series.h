#pragma once

#include <string>

namespace velmora::media {

// The numbered series of pictures that a picture file opens (ClipInfo::series): its folder and
// name with the number as '#', one a digit (shots/shot_####.png), from the name alone, without
// looking at the folder. Empty for a file that is no picture or has no number in its name.
std::string seriesOf(const std::string& path);

} // namespace velmora::media
