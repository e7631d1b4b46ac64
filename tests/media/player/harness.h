#pragma once

#include "clipmaker.h"
#include "engine_support.h"
#include "media/player.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace velmora::media::test {

using namespace std::chrono_literals;

// A player with a notify callback that wakes the test, and the state changes it reported.
class Harness {
public:
    Harness();

    // Waits until `ready` holds for a snapshot, collecting state changes on the way.
    bool waitFor(const std::function<bool(const PlayerSnapshot&)>& ready, std::chrono::milliseconds limit = 30s);
    // Opens `path` and waits until it is ready (or failed).
    bool openAndWait(const std::string& path);
    // Waits until the picture shown carries frame `n` (read from its pixels).
    bool waitForPicture(int64_t n, std::chrono::milliseconds limit = 30s);

    // State changes reported since the last call, as (old, new) pairs of the control's values.
    std::vector<std::pair<int, int>> takeChanges();
    // The frame number read from the pixels of the picture shown now; −1 without one.
    int64_t pictureNumber() const;
    int notifications();

private:
    void collect();

    std::mutex lock_;
    std::condition_variable woken_;
    int notifications_ = 0;
    std::vector<std::pair<int, int>> changes_;

public:
    // Declared after what its notify callback touches: made after them, and its threads stop
    // before they go (ThreadSanitizer caught the callback broadcasting on a destroyed condition).
    Player player;
};

using testsupport::numberOn;
using testsupport::quickClip;
using testsupport::secondsSince;
using testsupport::TempFolder;

} // namespace velmora::media::test
