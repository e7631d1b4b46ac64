#include "media/decode_ahead.h"

#include "media/media_error.h"

#include <algorithm>

namespace velmora::media {

DecodeAhead::DecodeAhead(std::string path, std::shared_ptr<const FrameIndex> index, FrameCache& cache,
                         DisplayGeometry geometry, DecodeSession& mainSession, std::mutex& mainMutex, int threads)
    : path_(std::move(path))
    , index_(std::move(index))
    , cache_(cache)
    , converter_(geometry)
    , mainSession_(mainSession)
    , mainMutex_(mainMutex)
    , threads_(threads)
{
    thread_ = std::thread([this] { run(); });
}

DecodeAhead::~DecodeAhead()
{
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
        pending_.reset();
    }
    ++generation_;
    wake_.notify_all();
    thread_.join();
}

void DecodeAhead::post(const Job& job)
{
    std::lock_guard lock(mutex_);
    if ((running_ && *running_ == job) || (pending_ && *pending_ == job) || (lastDone_ && *lastDone_ == job)) {
        return;
    }
    pending_ = job;
    if (running_) {
        ++generation_;
    }
    wake_.notify_all();
}

void DecodeAhead::cancel()
{
    std::lock_guard lock(mutex_);
    pending_.reset();
    if (running_) {
        ++generation_;
    }
}

bool DecodeAhead::covers(int64_t frame) const
{
    std::lock_guard lock(mutex_);
    auto in = [&](const std::optional<Job>& j) { return j && j->first <= frame && frame <= j->last; };
    return in(running_) || (in(pending_) && !running_);
}

void DecodeAhead::run()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [&] { return quit_ || pending_.has_value(); });
        if (quit_) {
            return;
        }
        Job job = *pending_;
        pending_.reset();
        running_ = job;
        uint64_t generation = generation_.load();
        lock.unlock();
        execute(job, generation);
        lock.lock();
        if (generation_.load() == generation) {
            lastDone_ = job;
        }
        running_.reset();
    }
}

void DecodeAhead::execute(const Job& job, uint64_t generation)
{
    auto stop = [&] { return generation_.load() != generation; };
    try {
        if (job.forward) {
            std::unique_lock lock(mainMutex_, std::try_to_lock);
            // The reader holds its decoder: it is decoding what the user asked for right now.
            if (!lock.owns_lock()) {
                return;
            }
            // Continue where the reader's decoder stands; what it passed already is cached.
            int64_t from = std::max(job.first, mainSession_.lastFrame() + 1);
            if (from > job.last || mainSession_.wouldSeek(from)) {
                return;
            }
            // Pictures only: their buffers recycle, so playing and stepping forward claim no
            // fresh memory; the few last pictures stay for a step back.
            auto sink = [&](int64_t n, const AVFrame* f) {
                if (n >= job.first && !cache_.picture(n)) {
                    if (auto picture = converter_.convert(f, n)) {
                        cache_.putPicture(n, std::move(picture));
                    }
                }
            };
            mainSession_.decodeTo(from, job.last, sink, stop);
            return;
        }
        if (ownFailed_) {
            return;
        }
        if (!own_) {
            own_ = std::make_unique<DecodeSession>(index_, std::make_unique<DemuxSource>(path_), threads_);
        }
        auto sink = [&](int64_t n, const AVFrame* f) {
            if (n >= job.first && n <= job.last) {
                cache_.putDecoded(n, f);
            }
        };
        own_->decodeTo(job.first, job.last, sink, stop);
    } catch (const std::exception&) {
        // The file went away or cannot be read twice at once: the reader decodes on demand.
        own_.reset();
        ownFailed_ = true;
    }
}

} // namespace velmora::media
