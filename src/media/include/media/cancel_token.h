#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace velmora::media {

// Tells work under way that it has become pointless (a newer command, a close, the owner's end)
// and wakes at once whoever waits on that work, all of them. Work looks at cancelled() between
// its steps; a waiter registers a Wake for the time it sleeps on a condition of its own, so that
// it sleeps until either its own news or the cancellation comes, instead of looking at a flag
// every few milliseconds. A token is cancelled once and stays so: new work gets a new token.
//
// Threads: any thread may call anything.
class CancelToken {
public:
    CancelToken() = default;
    CancelToken(const CancelToken&) = delete;
    CancelToken& operator=(const CancelToken&) = delete;

    // Sets the token, then wakes every waiter registered now; returns after that. Again: nothing.
    // Never called with a registered waiter's mutex held, which it takes.
    void cancel();
    bool cancelled() const { return cancelled_.load(std::memory_order_acquire); }

    // While it lives, cancelling `token` (null: none) notifies `condition` with `mutex` taken in
    // between, so that a waiter that reads cancelled() with `mutex` held cannot miss it. Made and
    // dropped without `mutex` held (cancel() takes it while it holds the token's own lock).
    class Wake {
    public:
        Wake(const CancelToken* token, std::mutex& mutex, std::condition_variable& condition);
        ~Wake();
        Wake(const Wake&) = delete;
        Wake& operator=(const Wake&) = delete;

    private:
        friend class CancelToken;
        const CancelToken* const token_;
        std::mutex& mutex_;
        std::condition_variable& condition_;
    };

private:
    std::atomic<bool> cancelled_{false};
    mutable std::mutex lock_;
    mutable std::vector<Wake*> wakes_; // --- protected by lock_
};

} // namespace velmora::media
