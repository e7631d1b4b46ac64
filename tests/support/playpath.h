// Test helpers: the order in which playing shows frames, and a check of pictures seen while a
// clip plays against it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace velmora::testsupport {

// Frames first … last played `direction` (+1 or −1), wrapping at the ends or, with pingPong,
// turning there (the end frame is not shown twice).
struct PlayPath {
    int64_t first = 0;
    int64_t last = 0;
    int direction = 1;
    bool pingPong = false;
};

// The first `count` frames a player that keeps up shows from `from` on.
std::vector<int64_t> idealFrames(const PlayPath& path, int64_t from, size_t count);

// A picture seen on screen: its frame number and how many pictures had been published then.
struct Sighting {
    int64_t frame = -1;
    uint64_t shown = 0;
};

// Checks that each sighting is the frame due after the one before on the path, counting the
// pictures published in between; frames may be missing only as many as `dropped` (what the player
// reports it dropped) in all. Empty when it holds, else the first fault and the whole sequence.
std::string checkSightings(const PlayPath& path, const std::vector<Sighting>& seen, uint64_t dropped);

} // namespace velmora::testsupport
