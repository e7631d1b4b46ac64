#include "media/decode_ahead.h"

#include "media/media_error.h"

#include <algorithm>
#include <pthread.h>
#include <sched.h>

namespace velmora::media {

namespace {

// The helper and the decoder threads it starts (they inherit the policy) run as batch work:
// waking, they never preempt another thread, so the user-interface and the on-demand decoding
// keep their moments; yet they keep their share of a busy machine, so that a user who waits on
// the background is not starved by other programs (as a raised nice value would let happen).
void runAsBatchWork()
{
    sched_param param{};
    param.sched_priority = 0;
    (void)::pthread_setschedparam(::pthread_self(), SCHED_BATCH, &param);
}

} // namespace

DecodeAhead::DecodeAhead(std::string path, std::shared_ptr<const FrameIndex> index, FrameCache& cache,
                         DisplayGeometry geometry, int threads, std::shared_ptr<PictureBufferPool> pool,
                         std::function<bool()> cancelled, Deinterlace deinterlace,
                         std::function<void(int64_t)> arrived)
    : path_(std::move(path))
    , index_(std::move(index))
    , cache_(cache)
    , converter_(geometry, 0, std::move(pool))
    , threads_(threads)
    , cancelled_(std::move(cancelled))
    , deinterlace_(deinterlace)
    , arrived_(std::move(arrived))
{
    thread_ = std::thread([this] { run(); });
}

DecodeAhead::~DecodeAhead()
{
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
        pending_.clear();
    }
    closing_ = true;
    ++generation_;
    wake_.notify_all();
    thread_.join();
}

void DecodeAhead::post(const Plan& plan, Repeat repeat)
{
    std::lock_guard lock(mutex_);
    Plan fresh;
    for (const Job& job : plan) {
        if (repeat == Repeat::Run || std::find(done_.begin(), done_.end(), job) == done_.end()) {
            fresh.push_back(job);
        }
    }
    auto underWay = running_ ? std::find(fresh.begin(), fresh.end(), *running_) : fresh.end();
    if (underWay != fresh.end()) {
        fresh.erase(underWay); // still wanted: let it finish
    } else if (running_) {
        ++generation_;
    }
    pending_.assign(fresh.begin(), fresh.end());
    wake_.notify_all();
    produced_.notify_all(); // a waiter's frame may be promised by nobody now
}

void DecodeAhead::cancel()
{
    {
        std::lock_guard lock(mutex_);
        pending_.clear();
        if (running_) {
            ++generation_;
        }
    }
    produced_.notify_all();
}

bool DecodeAhead::coversLocked(int64_t frame) const
{
    auto in = [&](const Job& j) { return j.first <= frame && frame <= j.last; };
    if (running_ && in(*running_)) {
        return true;
    }
    return std::any_of(pending_.begin(), pending_.end(), in);
}

bool DecodeAhead::covers(int64_t frame) const
{
    std::lock_guard lock(mutex_);
    return coversLocked(frame);
}

bool DecodeAhead::waitFor(int64_t frame, const CancelToken* superseded,
                          std::optional<std::chrono::steady_clock::time_point> deadline)
{
    const CancelToken::Wake wake(superseded, mutex_, produced_);
    std::unique_lock lock(mutex_);
    for (;;) {
        if (cache_.countIn(frame, frame) > 0) {
            return true;
        }
        if (!coversLocked(frame) || (superseded && superseded->cancelled())) {
            return false;
        }
        if (!deadline) {
            produced_.wait(lock);
        } else if (produced_.wait_until(lock, *deadline) == std::cv_status::timeout) {
            return cache_.countIn(frame, frame) > 0;
        }
    }
}

bool DecodeAhead::busy() const
{
    std::lock_guard lock(mutex_);
    return running_ || !pending_.empty();
}

bool DecodeAhead::waitUntilIdle(std::chrono::steady_clock::time_point deadline)
{
    std::unique_lock lock(mutex_);
    return produced_.wait_until(lock, deadline, [&] { return !running_ && pending_.empty(); });
}

void DecodeAhead::run()
{
    runAsBatchWork();
    openSession(); // before the first job, which then starts at once
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [&] { return quit_ || !pending_.empty(); });
        if (quit_) {
            return;
        }
        Job job = pending_.front();
        pending_.pop_front();
        running_ = job;
        uint64_t generation = generation_.load();
        lock.unlock();
        execute(job, generation);
        lock.lock();
        if (generation_.load() == generation) {
            done_.push_back(job);
            constexpr size_t kRemembered = 8;
            if (done_.size() > kRemembered) {
                done_.erase(done_.begin());
            }
        }
        running_.reset();
        produced_.notify_all();
    }
}

bool DecodeAhead::readsCancelled() const
{
    // Only the end of the reader or of its clip's open cuts a read short, since the session is
    // thrown away then. A read cut short can hand the demuxer's caller a truncated packet, which
    // decodes into a wrong or black frame counted as the next one: a newer plan gives way
    // between packets instead.
    return closing_.load() || (cancelled_ && cancelled_());
}

void DecodeAhead::openSession()
{
    try {
        auto source = std::make_unique<DemuxSource>(path_, [this] { return readsCancelled(); });
        session_ = std::make_unique<DecodeSession>(index_, std::move(source), threads_, deinterlace_);
    } catch (const std::exception&) {
        // The file went away or cannot be read twice at once: the reader decodes on demand.
        session_.reset();
    }
}

void DecodeAhead::execute(const Job& job, uint64_t generation)
{
    if (!session_) {
        return;
    }
    auto stop = [&] { return generation_.load() != generation; };
    try {
        auto sink = [&](int64_t n, const AVFrame* f) {
            if (n >= job.first && n <= job.last) {
                cache_.putDecoded(n, f);
                if (n >= job.showFirst && n <= job.showLast && !cache_.picture(n)) {
                    if (auto picture = converter_.convert(f, n)) {
                        cache_.putPicture(n, std::move(picture));
                    }
                }
                {
                    std::lock_guard lock(mutex_);
                    produced_.notify_all();
                }
                if (arrived_) {
                    arrived_(n);
                }
            }
        };
        session_->decodeTo(job.first, job.last, sink, stop);
    } catch (const std::exception&) {
        // The file went away or was cut short: from now on the reader decodes on demand.
        session_.reset();
    }
}

} // namespace velmora::media
