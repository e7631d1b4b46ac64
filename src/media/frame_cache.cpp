/*
 * Holds frames in a map ordered by number, each entry with a decoded form, a display picture or
 * both, and evicts by distance from the focus once the bytes exceed the limit. Both insertion
 * paths add to the byte count and end in trim(), which runs with the mutex already held. Copying
 * and converting happen outside the lock, so an insertion checks again under it whether another
 * thread was first.
 */
#include "media/frame_cache.h"

extern "C" {
#include <libavutil/imgutils.h>
}

#include <algorithm>
#include <unistd.h>

namespace velmora::media {

FrameCache::FrameCache(size_t budgetBytes)
    : budget_(budgetBytes)
    , limit_(budgetBytes)
{
}

size_t FrameCache::defaultBudget()
{
    constexpr size_t kFloor = size_t{64} << 20;
    constexpr size_t kCeiling = size_t{1} << 30;
    long pages = ::sysconf(_SC_PHYS_PAGES);
    long pageSize = ::sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0) {
        // Without the system's figures the budget is 256 MiB.
        return kFloor * 4;
    }
    size_t total = static_cast<size_t>(pages) * static_cast<size_t>(pageSize);
    // With 4 GiB of memory this gives 512 MiB; with 16 GiB an eighth would be 2 GiB, so the
    // ceiling of 1 GiB applies.
    return std::clamp(total / 8, kFloor, kCeiling);
}

void FrameCache::setFocus(int64_t frame, int direction)
{
    std::lock_guard lock(mutex_);
    focus_ = frame;
    // Direction 0 keeps the last heading, so eviction still favours that side.
    if (direction != 0) {
        direction_ = direction > 0 ? 1 : -1;
    }
}

void FrameCache::setPlayWindow(FrameSpan near, FrameSpan wrap, size_t limitBytes)
{
    std::lock_guard lock(mutex_);
    windowed_ = true;
    windowNear_ = near;
    windowWrap_ = wrap;
    limit_ = std::min(limitBytes, budget_);
    // No frame is being inserted here, hence -1 and the ignored result.
    trim(-1);
}

void FrameCache::clearPlayWindow()
{
    std::lock_guard lock(mutex_);
    windowed_ = false;
    // limit_ never exceeds budget_, so this can only raise it and nothing needs evicting.
    limit_ = budget_;
}

PicturePtr FrameCache::picture(int64_t frame) const
{
    std::lock_guard lock(mutex_);
    auto it = entries_.find(frame);
    return it == entries_.end() ? nullptr : it->second.picture;
}

PicturePtr FrameCache::showable(int64_t frame, int64_t source, PictureConverter& converter)
{
    // Each call below locks for itself and the conversion runs unlocked. Two threads may convert
    // the same frame; putPicture() keeps the first, and each caller still gets a picture.
    if (auto held = picture(frame)) {
        return held;
    }
    auto from = decoded(source);
    if (!from) {
        return nullptr;
    }
    auto made = converter.convert(from.get(), frame);
    if (made) {
        putPicture(frame, made);
    }
    return made;
}

ff::FramePtr FrameCache::decoded(int64_t frame) const
{
    std::lock_guard lock(mutex_);
    auto it = entries_.find(frame);
    if (it == entries_.end() || !it->second.decoded) {
        return nullptr;
    }
    // The clone shares the pixel buffers but holds its own reference, so it outlives an eviction
    // of the entry.
    return ff::FramePtr(av_frame_clone(it->second.decoded.get()));
}

int64_t FrameCache::countIn(int64_t first, int64_t last) const
{
    std::lock_guard lock(mutex_);
    // Entries that hold only a picture count as well.
    auto from = entries_.lower_bound(first);
    auto to = entries_.upper_bound(last);
    return std::distance(from, to);
}

int64_t FrameCache::firstMissing(int64_t first, int64_t last) const
{
    std::lock_guard lock(mutex_);
    int64_t n = first;
    // With 10, 11 and 13 held, asking for 10 … 20 stops at 13 and returns 12.
    for (auto it = entries_.lower_bound(first); n <= last && it != entries_.end() && it->first == n; ++it) {
        ++n;
    }
    return n;
}

size_t FrameCache::bytesOf(const AVFrame* f)
{
    // Measured from the frame's own fields, never from its buffer references: those are made by
    // the decoder's threads and handed over through FFmpeg's atomics, which ThreadSanitizer does
    // not see, so reading them here was reported as a race (a false one).
    const int picture = av_image_get_buffer_size(static_cast<AVPixelFormat>(f->format), f->width, f->height, 1);
    // A layout FFmpeg cannot size gives a negative result and counts as the bare AVFrame.
    return sizeof(AVFrame) + static_cast<size_t>(std::max(picture, 0));
}

ff::FramePtr FrameCache::compactCopy(const AVFrame* f)
{
    ff::FramePtr copy(av_frame_alloc());
    if (!copy) {
        return nullptr;
    }
    // av_frame_get_buffer needs format and dimensions set beforehand.
    copy->format = f->format;
    copy->width = f->width;
    copy->height = f->height;
    // av_frame_get_buffer aligns and pads the planes as FFmpeg's readers (swscale) expect.
    if (av_frame_get_buffer(copy.get(), 0) < 0 || av_frame_copy(copy.get(), f) < 0 || av_frame_copy_props(copy.get(), f) < 0) {
        // A layout FFmpeg cannot copy: a reference to the decoder's own buffers then.
        return ff::FramePtr(av_frame_clone(f));
    }
    return copy;
}

bool FrameCache::putDecoded(int64_t frame, const AVFrame* decoded)
{
    size_t bytes = bytesOf(decoded);
    if (bytes > budget_) {
        return false;
    }
    {
        // Looks first, to spare the copy for a frame already held. The lock is released while
        // copying, so the check is repeated below.
        std::lock_guard lock(mutex_);
        auto held = entries_.find(frame);
        if (held != entries_.end() && held->second.decoded) {
            return true;
        }
    }
    ff::FramePtr copy = compactCopy(decoded);
    if (!copy) {
        return false;
    }
    std::lock_guard lock(mutex_);
    largestFrame_ = std::max(largestFrame_, bytes);
    Entry& entry = entries_[frame];
    if (entry.decoded) {
        return true;
    }
    // A frame held only as a picture keeps its decoded form too: the picture goes first.
    entry.decoded = std::move(copy);
    entry.bytes += bytes;
    used_ += bytes;
    return trim(frame);
}

void FrameCache::putPicture(int64_t frame, PicturePtr picture)
{
    // `picture` must not be null. The same sum is subtracted when the picture is dropped, which
    // keeps used_ exact.
    size_t bytes = picture->byteSize() + sizeof(Picture);
    std::lock_guard lock(mutex_);
    if (bytes > budget_) {
        return;
    }
    auto it = entries_.try_emplace(frame).first;
    if (it->second.picture) {
        return;
    }
    it->second.picture = std::move(picture);
    it->second.bytes += bytes;
    used_ += bytes;
    withPicture_.push_back(frame);
    // The sixth picture pushes out the one converted first; looking a picture up does not renew
    // its place.
    if (withPicture_.size() > kKeptPictures) {
        auto old = entries_.find(withPicture_.front());
        withPicture_.erase(withPicture_.begin());
        if (old != entries_.end() && old->second.picture) {
            size_t b = old->second.picture->byteSize() + sizeof(Picture);
            old->second.picture.reset();
            old->second.bytes -= b;
            used_ -= b;
            // An entry with neither form must go, since countIn() and firstMissing() take its
            // presence as held.
            if (!old->second.decoded) {
                entries_.erase(old);
            }
        }
    }
    trim(frame);
}

bool FrameCache::trim(int64_t inserted)
{
    bool kept = true;
    auto outside = [&](int64_t n) { return windowed_ && !windowNear_.holds(n) && !windowWrap_.holds(n); };
    // With focus 100 and direction 1, frame 90 weighs 30 and frame 120 weighs 20, so 90 goes first
    // although it is nearer.
    auto weighted = [&](int64_t n) {
        int64_t d = n - focus_;
        bool behind = (d > 0) != (direction_ > 0) && d != 0;
        return behind ? 3 * (d < 0 ? -d : d) : (d < 0 ? -d : d);
    };
    while (used_ > limit_ && !entries_.empty()) {
        // The farthest candidates are at either end of the ordered map; with a window, the
        // farthest outside it, wherever it lies (a play's window holds some hundred frames).
        auto first = entries_.begin();
        auto last = std::prev(entries_.end());
        // Weight grows with distance on either side of the focus, so the heaviest frame is at one
        // end of the map; a tie takes the lower number.
        auto victim = weighted(first->first) >= weighted(last->first) ? first : last;
        if (windowed_) {
            auto farthest = entries_.end();
            for (auto it = entries_.begin(); it != entries_.end(); ++it) {
                if (outside(it->first) && (farthest == entries_.end() || weighted(it->first) > weighted(farthest->first))) {
                    farthest = it;
                }
            }
            // With no frame left outside the window, the victim stays the heavier end, and frames
            // inside it go too.
            if (farthest != entries_.end()) {
                victim = farthest;
            }
        }
        // The new frame can be the victim itself; the loop still goes on until the limit holds.
        if (victim->first == inserted) {
            kept = false;
        }
        used_ -= victim->second.bytes;
        // A stale number would take up one of the kKeptPictures places and be listed twice if the
        // frame's picture came back.
        if (auto listed = std::find(withPicture_.begin(), withPicture_.end(), victim->first); listed != withPicture_.end()) {
            withPicture_.erase(listed);
        }
        entries_.erase(victim);
    }
    return kept;
}

size_t FrameCache::usedBytes() const
{
    std::lock_guard lock(mutex_);
    // Within limit_ whenever the lock is free, as each insertion trims before releasing it.
    return used_;
}

size_t FrameCache::largestFrameBytes() const
{
    std::lock_guard lock(mutex_);
    return largestFrame_;
}

size_t FrameCache::frames() const
{
    std::lock_guard lock(mutex_);
    return entries_.size();
}

} // namespace velmora::media
