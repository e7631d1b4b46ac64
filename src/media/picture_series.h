#pragma once

#include <cstdint>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/codec_id.h>
}

namespace velmora::media {

// The decoder for a single picture file, chosen by its extension (any case): PNG, JPEG, TIFF,
// BMP, PGM/PPM/PBM/PNM, OpenEXR; AV_CODEC_ID_NONE for anything else, or where this FFmpeg has
// no such decoder.
AVCodecID pictureCodecOf(const std::string& path);

// A picture file's name taken apart: the last run of digits before its extension is its number.
struct SeriesName {
    std::string folder;  // as given, ending in '/'; empty for the working folder
    std::string name;    // the file name
    std::string prefix;  // what stands before the number, and after it
    std::string tail;
    size_t width = 0;    // digits of the number; 0 where the name has none (or too many)
    int64_t number = 0;

    static SeriesName of(const std::string& path);
    // The name with its number as '#', one a digit (shot_####.png); the name itself without one.
    std::string pattern() const;
};

// A numbered series of picture files, as renderers write them (shot_0001.png, shot_0002.png, …),
// found from the one the user opened: the same name before and after the last run of digits in
// its stem, the same extension, in the same folder. Frame n is the picture numbered first + n;
// a number with no file shows the picture before it.
struct PictureSeries {
    struct Member {
        int64_t number = 0;
        std::string name; // file name in the folder
    };
    std::string folder;           // as given, ending in '/'; empty for the working folder
    std::string pattern;          // the series' name with its number as '#' (shot_####.png)
    std::vector<Member> members;  // ascending by number, one file per number; never empty

    // Lists the folder once (no stat but for entries whose type it does not tell). A name
    // without digits, or a folder that cannot be listed, makes a series of the one file.
    static PictureSeries find(const std::string& path);

    int64_t frameCount() const { return members.back().number - members.front().number + 1; }
    int64_t missing() const { return frameCount() - static_cast<int64_t>(members.size()); }
    // The member whose picture frame n (0 … frameCount() − 1) shows.
    size_t memberOf(int64_t frame) const;
    std::string pathOf(size_t member) const { return folder + members[member].name; }
};

} // namespace velmora::media
