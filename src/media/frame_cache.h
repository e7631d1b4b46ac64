#pragma once

#include "media/ffmpeg_util.h"
#include "media/picture.h"
#include "media/picture_converter.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

namespace velmora::media {

// A run of frames, first … last inclusive; empty when last < first.
struct FrameSpan {
    int64_t first = 0;
    int64_t last = -1;
    bool empty() const { return last < first; }
    bool holds(int64_t n) const { return first <= n && n <= last; }
};

// Decoded frames by number, bounded in bytes. A frame is held in the decoder's pixel format (a
// third of a display picture's size for 4:2:0 video), copied out of the decoder's buffers: those
// go back to the decoder's pool at once, so that the pools of the reader's decoders stay at what
// decoding needs instead of each growing to the most frames it ever had in the cache, and the
// bytes counted are the bytes held. Only the few most recently converted display pictures are
// kept beside the frames, so that picture buffers recycle instead of claiming fresh memory
// (which costs far more than converting again).
//
// Eviction removes the frame farthest from where the user is, counting frames behind the
// direction of travel three times as far: they were seen; the ones ahead are about to be.
// While a play window is set (playing backwards), the cache holds no more than the window's
// limit, and frames outside the window go before any inside it.
// Thread-safe: the reader and its decode-ahead share one cache.
class FrameCache {
public:
    // Display pictures kept beside the decoded frames, the most recently converted.
    static constexpr size_t kKeptPictures = 5;

    explicit FrameCache(size_t budgetBytes);

    // min(physical memory / 8, 1 GiB), at least 64 MiB.
    static size_t defaultBudget();

    size_t budget() const { return budget_; }

    // Where the user is and which way they are heading; guides eviction.
    void setFocus(int64_t frame, int direction);
    // The frames of `near` and `wrap` (a play's next frames, and where it goes on after a loop's
    // seam; either may be empty) are what a play needs next; the cache shrinks to `limitBytes`
    // (at most the budget) at once, evicting frames outside both before any inside.
    void setPlayWindow(FrameSpan near, FrameSpan wrap, size_t limitBytes);
    // Back to the whole budget, no window.
    void clearPlayWindow();

    // The picture of `frame` when it has been converted already.
    PicturePtr picture(int64_t frame) const;
    // The picture of `frame`: the one held, else one that `converter` makes from the decoded
    // frame held as `source` (the frame itself, or the one whose picture it repeats), which is
    // then kept; null when neither is held.
    PicturePtr showable(int64_t frame, int64_t source, PictureConverter& converter);
    // A new reference to the decoded frame when it is held, else null.
    ff::FramePtr decoded(int64_t frame) const;
    // How many of the frames first … last (inclusive) are held.
    int64_t countIn(int64_t first, int64_t last) const;
    // The first of the frames first … last that is not held; last + 1 when all are.
    int64_t firstMissing(int64_t first, int64_t last) const;

    // Keeps a copy of a decoded frame unless the frame is held already. False when it did not
    // fit (it was the first to go).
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
    // The frame in buffers of its own, tightly laid out (see the class comment).
    static ff::FramePtr compactCopy(const AVFrame* f);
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
    bool windowed_ = false;
    FrameSpan windowNear_;
    FrameSpan windowWrap_;
    size_t limit_ = 0; // what trim() keeps to: the budget, or the play window's limit
};

} // namespace velmora::media
