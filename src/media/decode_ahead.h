#pragma once

#include "media/decode_session.h"
#include "media/frame_cache.h"
#include "media/frame_index.h"
#include "media/picture_converter.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace velmora::media {

// The reader's helper thread. It fills the cache ahead of the user, one job at a time, a newer
// job replacing the one under way:
// - forward: the next few frames, continuing the reader's own decoder where it stopped and
//   converting them, so a step forward costs no decoding;
// - backward: a whole group of pictures through a demuxer and decoder of its own (opened on
//   first need), so a step back into that group costs no decoding.
class DecodeAhead {
public:
    struct Job {
        int64_t first = 0;
        int64_t last = 0;
        bool forward = true;
        bool operator==(const Job&) const = default;
    };

    // `mainSession` is the reader's; the helper uses it only while holding `mainMutex`.
    DecodeAhead(std::string path, std::shared_ptr<const FrameIndex> index, FrameCache& cache,
                DisplayGeometry geometry, DecodeSession& mainSession, std::mutex& mainMutex, int threads);
    ~DecodeAhead();
    DecodeAhead(const DecodeAhead&) = delete;
    DecodeAhead& operator=(const DecodeAhead&) = delete;

    void post(const Job& job);
    void cancel();
    // True while a posted or running job still promises to produce `frame`.
    bool covers(int64_t frame) const;

private:
    void run();
    void execute(const Job& job, uint64_t generation);

    const std::string path_;
    const std::shared_ptr<const FrameIndex> index_;
    FrameCache& cache_;
    PictureConverter converter_;
    DecodeSession& mainSession_;
    std::mutex& mainMutex_;
    const int threads_;

    // --- owned by the helper thread
    std::unique_ptr<DecodeSession> own_;
    bool ownFailed_ = false;

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    // --- protected by mutex_
    std::optional<Job> pending_;
    std::optional<Job> running_;
    std::optional<Job> lastDone_;
    bool quit_ = false;

    std::atomic<uint64_t> generation_{0}; // bumped to stop the running job
    std::thread thread_;
};

} // namespace velmora::media
