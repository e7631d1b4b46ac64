#pragma once

#include "media/clip_reader.h"

#include <memory>
#include <string>

namespace velmora::media {

// Whether `path` names a single picture (by its extension) that this FFmpeg can decode.
bool isPictureFile(const std::string& path);

// The numbered series of pictures that `path` belongs to, as one clip (see PictureSeries): a
// picture alone is a clip of one frame. Throws MediaError naming the file and the reason.
std::unique_ptr<ClipReader> openPictureSeries(const std::string& path, const ClipReader::Options& options);

} // namespace velmora::media
