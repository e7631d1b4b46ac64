// The token that tells work it has become pointless wakes every waiter at once.
#include "media/cancel_token.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace velmora::media::test {
namespace {

// A thread that sleeps on a condition of its own, which nothing but the token's wake notifies,
// until the token is cancelled; `woken` tells whether that came before its long limit.
struct Waiter {
    std::mutex mutex;
    std::condition_variable condition;
    std::condition_variable asleep;
    bool waiting = false;
    bool woken = false;
    std::thread thread;

    // Returns once the thread sleeps: it lets go of the mutex only inside its wait.
    void start(const CancelToken& token)
    {
        thread = std::thread([this, &token] {
            const CancelToken::Wake wake(&token, mutex, condition);
            std::unique_lock held(mutex);
            waiting = true;
            asleep.notify_all();
            const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (!token.cancelled() && condition.wait_until(held, limit) == std::cv_status::no_timeout) {
            }
            woken = token.cancelled() && std::chrono::steady_clock::now() < limit;
        });
        std::unique_lock held(mutex);
        asleep.wait(held, [this] { return waiting; });
    }
};

TEST(CancelToken, CancellingWakesEveryWaiterAndStays)
{
    CancelToken token;
    EXPECT_FALSE(token.cancelled());
    std::vector<Waiter> waiters(3);
    for (Waiter& w : waiters)
        w.start(token);
    token.cancel();
    token.cancel(); // again: nothing more
    for (Waiter& w : waiters) {
        w.thread.join();
        EXPECT_TRUE(w.woken);
    }
    EXPECT_TRUE(token.cancelled());

    // A waiter that comes later finds it cancelled without waiting.
    Waiter late;
    late.start(token);
    late.thread.join();
    EXPECT_TRUE(late.woken);
}

TEST(CancelToken, AWakeGoneBeforeTheCancelIsLeftAlone)
{
    CancelToken token;
    std::mutex mutex;
    std::condition_variable condition;
    { const CancelToken::Wake gone(&token, mutex, condition); }
    const CancelToken::Wake none(nullptr, mutex, condition); // no token: nothing to wake for
    token.cancel(); // under the sanitizers: touches no Wake that has gone
    EXPECT_TRUE(token.cancelled());
}

} // namespace
} // namespace velmora::media::test
