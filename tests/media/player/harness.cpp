/*
 * Lets a test thread wait on a player: each wait tests fresh snapshots between short sleeps that
 * the player's callback can cut short, gathering state changes as it goes. Only the counter is
 * guarded by lock_; the list of changes is not, so waiting and taking changes belong on one
 * thread.
 */
#include "harness.h"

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
        // Tested after the condition, so even a zero limit checks it once.
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::unique_lock held(lock_);
        // A notification sent before this wait begins wakes nobody; the 20 ms cap bounds that
        // delay.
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
    // Picks up changes reported since the last wait returned.
    collect();
    std::vector<std::pair<int, int>> taken;
    taken.swap(changes_);
    return taken;
}

int64_t Harness::pictureNumber() const
{
    return numberOn(player.picture());
}

int Harness::notifications()
{
    std::lock_guard held(lock_);
    return notifications_;
}

} // namespace velmora::media::test
