#include "harness.h"

#include <thread>

namespace velmora::media::test {

Harness::Harness()
    : player([this] {
          std::lock_guard held(lock_);
          ++notifications_;
          woken_.notify_all();
      })
{
}

void Harness::collect()
{
    for (const StateChange& change : player.takeStateChanges())
        changes_.emplace_back(static_cast<int>(change.oldState), static_cast<int>(change.newState));
}

bool Harness::waitFor(const std::function<bool(const PlayerSnapshot&)>& ready, std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        collect();
        if (ready(player.snapshot()))
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::unique_lock held(lock_);
        woken_.wait_for(held, 20ms);
    }
}

bool Harness::openAndWait(const std::string& path)
{
    player.open(path);
    return waitFor([](const PlayerSnapshot& s) { return !s.opening; });
}

bool Harness::waitForPicture(int64_t n, std::chrono::milliseconds limit)
{
    return waitFor([&](const PlayerSnapshot&) { return pictureNumber() == n; }, limit);
}

std::vector<std::pair<int, int>> Harness::takeChanges()
{
    collect();
    std::vector<std::pair<int, int>> taken;
    taken.swap(changes_);
    return taken;
}

int64_t Harness::pictureNumber() const
{
    const PicturePtr shown = player.picture();
    if (!shown)
        return -1;
    return testclips::readFrameNumber(shown->pixels.data(), shown->width, shown->height, shown->stride);
}

int Harness::notifications()
{
    std::lock_guard held(lock_);
    return notifications_;
}

testclips::ClipSpec clipOf(int frames, bool audio)
{
    testclips::ClipSpec recipe;
    recipe.format = "avi-mjpeg";
    recipe.frames = frames;
    recipe.audio = audio;
    return recipe;
}

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace velmora::media::test
