/*
 * Works out the frames an ideal player would show, then walks that sequence once alongside the
 * pictures seen, starting at the first sighting and running ahead of the published count only by
 * dropped frames.
 */
#include "playpath.h"

#include <sstream>

namespace velmora::testsupport {

std::vector<int64_t> idealFrames(const PlayPath& path, int64_t from, size_t count)
{
    std::vector<int64_t> frames;
    frames.reserve(count);
    int64_t frame = from;
    int direction = path.direction < 0 ? -1 : 1;
    // A single-frame range wraps onto itself instead, since turning would step outside it.
    const bool turns = path.pingPong && path.last > path.first;
    while (frames.size() < count) {
        frames.push_back(frame);
        const int64_t next = frame + direction;
        if (next >= path.first && next <= path.last) {
            frame = next;
        } else if (turns) {
            // Steps back inside at once: a range of 0 to 3 from 2 gives 2, 3, 2, 1, 0, 1.
            direction = -direction;
            frame += direction;
        } else {
            frame = direction > 0 ? path.first : path.last;
        }
    }
    return frames;
}

std::string checkSightings(const PlayPath& path, const std::vector<Sighting>& seen, uint64_t dropped)
{
    if (seen.empty())
        return "no picture was seen";
    uint64_t steps = 0;
    for (size_t k = 1; k < seen.size(); ++k)
        steps += seen[k].shown - seen[k - 1].shown;
    // Long enough for the worst case: the first picture, each one published since and each one
    // dropped.
    const auto ideal = idealFrames(path, seen.front().frame, static_cast<size_t>(steps + dropped + 1));
    auto describe = [&](size_t at, const std::string& what) {
        std::ostringstream text;
        text << what << " at sighting " << at << " (dropped " << dropped << "):";
        for (const Sighting& s : seen)
            text << ' ' << s.frame << '#' << s.shown;
        return text.str();
    };
    if (seen.front().frame < path.first || seen.front().frame > path.last)
        return describe(0, "frame outside the range");
    size_t at = 0;
    uint64_t skipped = 0;
    for (size_t k = 1; k < seen.size(); ++k) {
        const uint64_t published = seen[k].shown - seen[k - 1].shown;
        if (published == 0)
            return describe(k, "a sighting without a new picture");
        // Starts at the frame due without drops and takes the nearest match the remaining drops
        // allow. On 0 to 9 with one drop, 0#1 then 3#3 starts at index 2 and moves to 3.
        size_t j = at + published;
        while (j < ideal.size() && ideal[j] != seen[k].frame && skipped + (j - at - published) < dropped)
            ++j;
        if (j >= ideal.size() || ideal[j] != seen[k].frame)
            return describe(k, "frame " + std::to_string(seen[k].frame) + " out of turn");
        skipped += j - at - published;
        at = j;
    }
    return {};
}

} // namespace velmora::testsupport
