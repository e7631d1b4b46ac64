#include "media/cancel_token.h"

#include <algorithm>

namespace velmora::media {

void CancelToken::cancel()
{
    if (cancelled_.exchange(true, std::memory_order_acq_rel)) {
        return;
    }
    // Under the token's lock, so that no Wake goes away while it is being used.
    std::lock_guard held(lock_);
    for (Wake* wake : wakes_) {
        // Taking the waiter's mutex orders this after its look at cancelled(): either it saw the
        // token cancelled, or it sleeps already and the notification reaches it.
        { std::lock_guard waiter(wake->mutex_); }
        wake->condition_.notify_all();
    }
}

CancelToken::Wake::Wake(const CancelToken* token, std::mutex& mutex, std::condition_variable& condition)
    : token_(token)
    , mutex_(mutex)
    , condition_(condition)
{
    if (token_) {
        std::lock_guard held(token_->lock_);
        token_->wakes_.push_back(this);
    }
}

CancelToken::Wake::~Wake()
{
    if (token_) {
        std::lock_guard held(token_->lock_);
        auto& wakes = token_->wakes_;
        wakes.erase(std::find(wakes.begin(), wakes.end(), this));
    }
}

} // namespace velmora::media
