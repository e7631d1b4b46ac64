/*
 * Works out which files belong to the numbered series of one opened picture. A file name is split
 * at the last run of digits in its stem; the folder is then listed for names with the same text on
 * either side, which are sorted and reduced to one file per number. Frames run over the numbers
 * from the lowest to the highest, so gaps count as frames and are mapped back to the nearest
 * earlier file. seriesOf() works from the name alone and reads no folder.
 */
#include "media/picture_series.h"
#include "media/series.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <algorithm>
#include <cctype>
#include <cstring>
#include <dirent.h>
#include <memory>
#include <sys/stat.h>

namespace velmora::media {

namespace {

// Beyond this many digits a number no longer fits in 64 bits: such a name is no series.
constexpr size_t kLongestNumber = 18;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Lets a unique_ptr close the folder on every way out of find().
struct Closer {
    void operator()(DIR* d) const { ::closedir(d); }
};

} // namespace

AVCodecID pictureCodecOf(const std::string& path)
{
    static const struct {
        const char* extension;
        AVCodecID codec;
    } kPictures[] = {
        {"png", AV_CODEC_ID_PNG}, {"jpg", AV_CODEC_ID_MJPEG}, {"jpeg", AV_CODEC_ID_MJPEG},
        {"tif", AV_CODEC_ID_TIFF}, {"tiff", AV_CODEC_ID_TIFF}, {"bmp", AV_CODEC_ID_BMP},
        {"pgm", AV_CODEC_ID_PGM}, {"ppm", AV_CODEC_ID_PPM}, {"pbm", AV_CODEC_ID_PBM},
        {"pnm", AV_CODEC_ID_PPM}, {"exr", AV_CODEC_ID_EXR},
    };
    const auto slash = path.find_last_of('/');
    const auto dot = path.find_last_of('.');
    // A dot before the last slash belongs to a folder's name: in "a.b/shot" the file has no
    // extension.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
        return AV_CODEC_ID_NONE;
    }
    std::string extension = path.substr(dot + 1);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const auto& p : kPictures) {
        if (extension == p.extension) {
            return avcodec_find_decoder(p.codec) ? p.codec : AV_CODEC_ID_NONE;
        }
    }
    return AV_CODEC_ID_NONE;
}

SeriesName SeriesName::of(const std::string& path)
{
    SeriesName parts;
    const auto slash = path.find_last_of('/');
    parts.folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    parts.name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::string& name = parts.name;
    // shot_0001.png: "shot_" the number "0001" and ".png"; the number is the last run of digits
    // before the extension, and whatever stands between them belongs to every name of the series.
    const auto dot = name.find_last_of('.');
    // A leading dot starts no extension, so ".0001" is all stem and gets the number 1.
    const size_t stemLength = dot == std::string::npos || dot == 0 ? name.size() : dot;
    // In "take2_0010b.png" end stops behind "0010" and start before it, which gives the prefix
    // "take2_", the tail "b.png", width 4 and number 10.
    size_t end = stemLength;
    while (end > 0 && !isDigit(name[end - 1])) {
        --end;
    }
    size_t start = end;
    while (start > 0 && isDigit(name[start - 1])) {
        --start;
    }
    const size_t width = end - start;
    // folder and name are already set, and width stays 0 to say that there is no number. Any 18
    // digits fit in 64 bits, so std::stoll below cannot overflow.
    if (width == 0 || width > kLongestNumber) {
        return parts;
    }
    parts.prefix = name.substr(0, start);
    parts.tail = name.substr(end);
    parts.width = width;
    parts.number = std::stoll(name.substr(start, width));
    return parts;
}

std::string SeriesName::pattern() const
{
    return width == 0 ? name : prefix + std::string(width, '#') + tail;
}

std::string seriesOf(const std::string& path)
{
    const SeriesName parts = SeriesName::of(path);
    if (parts.width == 0 || pictureCodecOf(path) == AV_CODEC_ID_NONE) return {};
    return parts.folder + parts.pattern();
}

PictureSeries PictureSeries::find(const std::string& path)
{
    PictureSeries series;
    const SeriesName parts = SeriesName::of(path);
    series.folder = parts.folder;
    // The opened file goes in first, so that each early return below still gives a series of one.
    series.members.push_back({parts.number, parts.name});
    series.pattern = parts.pattern();
    if (parts.width == 0) {
        return series;
    }
    const std::string& prefix = parts.prefix;
    const std::string& tail = parts.tail;
    const size_t width = parts.width;

    std::unique_ptr<DIR, Closer> dir(::opendir(series.folder.empty() ? "." : series.folder.c_str()));
    if (!dir) {
        return series;
    }
    struct Candidate {
        int64_t number;
        bool otherWidth; // padded otherwise than the opened name: second choice for its number
        std::string name;
    };
    std::vector<Candidate> found;
    while (const dirent* entry = ::readdir(dir.get())) {
        const char* n = entry->d_name;
        const size_t length = std::strlen(n);
        // At least one character must be left for the number; this also keeps the subtraction
        // below from wrapping round.
        if (length <= prefix.size() + tail.size() || entry->d_type == DT_DIR) {
            continue;
        }
        const size_t digits = length - prefix.size() - tail.size();
        if (digits > kLongestNumber || std::memcmp(n, prefix.data(), prefix.size()) != 0
            || std::memcmp(n + length - tail.size(), tail.data(), tail.size()) != 0
            || !std::all_of(n + prefix.size(), n + prefix.size() + digits, isDigit)) {
            continue;
        }
        if (entry->d_type != DT_REG) {
            // A link, or a file system that does not tell the type: only here is a stat needed.
            struct stat st {};
            // stat follows links, so a link to a regular file is accepted.
            if (::stat((series.folder + n).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
                continue;
            }
        }
        found.push_back({std::stoll(std::string(n + prefix.size(), digits)), digits != width, n});
    }
    if (found.empty()) {
        return series;
    }
    // With shot_0001.png opened, shot_0007.png sorts before shot_7.png, and the loop below keeps
    // the first of each number. Two names of equal width and number are the same name, so the
    // opened file wins its own number.
    std::sort(found.begin(), found.end(), [](const Candidate& a, const Candidate& b) {
        return a.number != b.number ? a.number < b.number
                                    : (a.otherWidth != b.otherWidth ? !a.otherWidth : a.name < b.name);
    });
    std::vector<Member> members;
    members.reserve(found.size());
    for (const Candidate& c : found) {
        if (members.empty() || members.back().number != c.number) {
            members.push_back({c.number, c.name});
        }
    }
    // The opened file is a member even where the listing missed it (created a moment ago).
    const Member opened = series.members.front();
    auto at = std::lower_bound(members.begin(), members.end(), opened.number,
                               [](const Member& m, int64_t number) { return m.number < number; });
    if (at == members.end() || at->number != opened.number) {
        // Inserted at the place lower_bound found, which keeps the members ascending, as the
        // search in memberOf() needs.
        members.insert(at, opened);
    }
    series.members = std::move(members);
    return series;
}

size_t PictureSeries::memberOf(int64_t frame) const
{
    // With files numbered 1, 2 and 5, frame 3 is number 4: upper_bound stops at 5, and one back is
    // index 1, the file numbered 2. The clamp keeps the number from falling below the first
    // member's, so the step back stays inside the list.
    const int64_t number = members.front().number + std::clamp<int64_t>(frame, 0, frameCount() - 1);
    auto after = std::upper_bound(members.begin(), members.end(), number,
                                  [](int64_t value, const Member& m) { return value < m.number; });
    return static_cast<size_t>(std::distance(members.begin(), after)) - 1;
}

} // namespace velmora::media
