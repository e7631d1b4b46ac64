#pragma once

#include "media/cancel_token.h"
#include "media/decode_session.h"
#include "media/frame_cache.h"
#include "media/frame_index.h"
#include "media/picture_converter.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace velmora::media {

// The reader's helper thread: decodes runs of frames into the cache in the background, so that
// the user's next steps find them there. It has a demuxer and a decoder of its own, which no
// other thread touches, and runs as batch work (its decoder's threads inherit that): low
// priority in the scheduler's sense, never preempting the user-interface when it wakes.
//
// It works through a plan of jobs, one at a time; a newer plan replaces the one under way, whose
// running job stops within one frame's decoding unless the new plan holds that same job.
// Where a job continues the run the helper's decoder stands in (the next frames forward), it
// decodes on without seeking.
class DecodeAhead {
public:
    // Frames first … last (inclusive) go to the cache; decoding starts at the key frame at or
    // before `first`, or continues where the helper's decoder stands. Those between
    // showFirst and showLast (the user's next steps) are converted for display too.
    struct Job {
        int64_t first = 0;
        int64_t last = 0;
        int64_t showFirst = 0;
        int64_t showLast = -1;
        bool operator==(const Job&) const = default;
    };

    // Pictures converted here take their pixels from `pool` (see PictureConverter).
    // `cancelled`: the owner's cancellation (see ClipReader::Options), which ends every read of
    // the helper's own file at once, as does a newer plan or the helper's end.
    // `arrived` is called on the helper's thread with each frame a job has put into the cache,
    // with no lock held.
    DecodeAhead(std::string path, std::shared_ptr<const FrameIndex> index, FrameCache& cache,
                DisplayGeometry geometry, int threads, std::shared_ptr<PictureBufferPool> pool = nullptr,
                std::function<bool()> cancelled = {}, Deinterlace deinterlace = Deinterlace::Off,
                std::function<void(int64_t)> arrived = {});
    ~DecodeAhead();
    DecodeAhead(const DecodeAhead&) = delete;
    DecodeAhead& operator=(const DecodeAhead&) = delete;

    using Plan = std::vector<Job>;
    // Whether a job of the plan that finished lately runs again: Skip where the poster asks for
    // the same work over and over (stepping); Run where it has seen frames of the job missing.
    enum class Repeat { Skip, Run };
    void post(const Plan& plan, Repeat repeat = Repeat::Skip);
    // Drops the pending job and stops the running one within one frame's decoding.
    void cancel();
    // True while a posted or running job still promises to produce `frame`.
    bool covers(int64_t frame) const;
    // True while a job is posted or running.
    bool busy() const;
    // Waits until no job is posted or running, or `deadline` has passed; true when none is.
    bool waitUntilIdle(std::chrono::steady_clock::time_point deadline);
    // Waits until `frame` is in the cache, or no job promises it any more, or `superseded` is
    // cancelled, or `deadline` has passed; each of them wakes it at once. True when the frame is
    // in the cache.
    bool waitFor(int64_t frame, const CancelToken* superseded = nullptr,
                 std::optional<std::chrono::steady_clock::time_point> deadline = std::nullopt);

private:
    void run();
    void openSession();
    void execute(const Job& job, uint64_t generation);
    bool coversLocked(int64_t frame) const;
    bool readsCancelled() const;

    const std::string path_;
    const std::shared_ptr<const FrameIndex> index_;
    FrameCache& cache_;
    PictureConverter converter_;
    const int threads_;
    const std::function<bool()> cancelled_;
    const Deinterlace deinterlace_;
    const std::function<void(int64_t)> arrived_;

    // --- owned by the helper thread
    std::unique_ptr<DecodeSession> session_; // null when the clip cannot be opened a second time

    mutable std::mutex mutex_;
    std::condition_variable wake_;     // the helper waits on it for jobs
    std::condition_variable produced_; // a frame reached the cache, a job ended, or a plan came
    // --- protected by mutex_
    std::deque<Job> pending_;
    std::optional<Job> running_;
    std::vector<Job> done_; // finished since the last new plan: posting them again is no news
    bool quit_ = false;

    std::atomic<uint64_t> generation_{0}; // bumped to stop the running job
    std::atomic<bool> closing_{false};    // the helper's reads give up: the reader is going
    std::thread thread_;
};

} // namespace velmora::media
