#pragma once

#include "media/ffmpeg_util.h"
#include "media/picture.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

namespace velmora::media {

// Decoded frames by number, bounded in bytes. A frame is held as the decoder made it (a
// reference to its buffers, a third of a display picture's size for 4:2:0 video); only the few
// most recently converted display pictures are kept beside it, so that picture buffers recycle
// instead of claiming fresh memory (which costs far more than converting again).
//
// Eviction removes the frame farthest from where the user is, counting frames behind the
// direction of travel three times as far: they were seen; the ones ahead are about to be.
// Thread-safe: the reader and its decode-ahead share one cache.
class FrameCache {
public:
    explicit FrameCache(size_t budgetBytes);

    // min(physical memory / 8, 1 GiB), at least 64 MiB.
    static size_t defaultBudget();

    size_t budget() const { return budget_; }

    // Where the user is and which way they are heading; guides eviction.
    void setFocus(int64_t frame, int direction);

    // The picture of `frame` when it has been converted already.
    PicturePtr picture(int64_t frame) const;
    // A new reference to the decoded frame when only that is held, else null.
    ff::FramePtr decoded(int64_t frame) const;
    // How many of the frames first … last (inclusive) are held.
    int64_t countIn(int64_t first, int64_t last) const;
    // The first of the frames first … last that is not held; last + 1 when all are.
    int64_t firstMissing(int64_t first, int64_t last) const;

    // Keeps a reference to a decoded frame unless the frame is held already. False when it did
    // not fit (it was the first to go).
    bool putDecoded(int64_t frame, const AVFrame* decoded);
    // Keeps the display picture of `frame` (beside its decoded form, if held) among the last few.
    void putPicture(int64_t frame, PicturePtr picture);

    size_t usedBytes() const;
    size_t frames() const;
    // The largest decoded frame kept so far, in bytes; 0 before the first.
    size_t largestFrameBytes() const;

private:
    struct Entry {
        ff::FramePtr decoded;
        PicturePtr picture;
        size_t bytes = 0;
    };
    static size_t bytesOf(const AVFrame* f);
    // Evicts until the budget holds; false when `inserted` was evicted. Caller holds the lock.
    bool trim(int64_t inserted);

    const size_t budget_;
    mutable std::mutex mutex_;
    // --- protected by mutex_
    std::map<int64_t, Entry> entries_;
    std::vector<int64_t> withPicture_; // frames whose picture is kept, oldest first
    size_t used_ = 0;
    size_t largestFrame_ = 0;
    int64_t focus_ = 0;
    int direction_ = 1;
};

} // namespace velmora::media
