#include "media/clip_reader.h"

#include "media/decode_ahead.h"
#include "media/decode_session.h"
#include "media/demux_source.h"
#include "media/file_identity.h"
#include "media/first_picture.h"
#include "media/frame_cache.h"
#include "media/frame_index.h"
#include "media/index_store.h"
#include "media/media_error.h"
#include "media/picture_converter.h"
#include "media/series_reader.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <optional>
#include <sched.h>
#include <thread>

namespace velmora::media {

namespace {

// Frames prepared ahead of a forward step.
constexpr int64_t kForwardAhead = 6;
// Frames of an on-demand run kept just before its target: the first step back from a frame
// reached by a jump finds them while the background prepares the rest of the group.
constexpr int64_t kRunTail = 2;
// Released pictures whose pixels are kept for the next conversions (see PictureBufferPool):
// enough for the pictures a step releases while the next ones are converted.
constexpr size_t kPooledPictures = 4;
// How long a request waits for the helper when this thread's decoder could reach the frame
// by decoding a frame or two itself.
constexpr auto kNearbyPatience = std::chrono::milliseconds(20);
// At least this many frames behind the user are prepared, whatever the budget says.
constexpr int64_t kMinBehind = 8;
// Playing backwards, the frames just shown that stay for a step back through them.
constexpr int64_t kKeptShown = 8;

// The processors this process may run on (a container or `taskset` allows fewer than the
// machine has): more decoder threads than that only add frames in flight and memory.
int decoderThreads()
{
    cpu_set_t allowed;
    int n = ::sched_getaffinity(0, sizeof allowed, &allowed) == 0 ? CPU_COUNT(&allowed) : 0;
    if (n <= 0) {
        n = static_cast<int>(std::thread::hardware_concurrency());
    }
    return std::clamp(n, 1, 8);
}

class ClipReaderImpl final : public ClipReader {
public:
    ClipReaderImpl(const std::string& path, const Options& options);
    ~ClipReaderImpl() override;

    const ClipInfo& info() const override { return info_; }
    double frameStart(int64_t n) const override { return index_->frameStart(n); }
    int64_t frameAtTime(double seconds) const override { return index_->frameAtTime(seconds); }
    FrameTimes frameTimes() const override
    {
        const AVRational base = index_->timeBase();
        return FrameTimes({base.num, base.den}, std::shared_ptr<const std::vector<int64_t>>(index_, &index_->startTicks()),
                          index_->endTick());
    }
    PicturePtr picture(int64_t n, const CancelToken* superseded) override;
    PicturePtr cachedPicture(int64_t n) const override;
    void hintDirection(int direction) override;
    void anticipate(int64_t n, int direction) override;
    void setWanted(std::vector<int64_t> frames) override;
    void setPlaying(int direction) override;
    void setLoop(int64_t first, int64_t last) override;
    CacheStats cacheStats() const override;
    bool waitUntilPrepared(std::chrono::milliseconds limit) override
    {
        return ahead_->waitUntilIdle(std::chrono::steady_clock::now() + limit);
    }
    const std::vector<ReadPoint>& readPoints() const override { return readPoints_; }

private:
    using Span = FrameSpan;

    // The kept index of the file, else one built from its packets (and kept).
    FrameIndex indexOf(DemuxSource& source, const Options& options, int threads,
                       const std::optional<FileIdentity>& identity);
    PicturePtr fromCache(int64_t n) const;
    // Frame n decoded on this thread; the frames keepFrom … n − 1 of the run stay in the cache.
    PicturePtr decode(int64_t n, int64_t keepFrom, const CancelToken* superseded);
    void scheduleAround(int64_t n, int direction);
    // Playing backwards: the part of n's group that holds n (see partOf), and the part before it.
    void scheduleBackward(int64_t n, const Span& part, const Span& before);
    // The decoded frames that playing backwards may keep, two sevenths of the budget; and, in
    // that room, how long a part is: the part on screen and the one prepared before it fit together.
    size_t backwardBytes() const;
    int64_t partFrames() const;
    // Playing backwards, a group of pictures is decoded in parts of nearly equal length, each from
    // the group's key frame to the part's end, the last part first: a long group need not fit.
    Span partOf(int64_t n) const;
    // How many frames behind the user the budget lets the background keep.
    int64_t framesBehind() const;
    // Helper thread: a frame reached the cache; tells the owner when it was wanted.
    void arrived(int64_t n);

    ClipInfo info_;
    std::shared_ptr<const FrameIndex> index_;
    std::vector<ReadPoint> readPoints_;
    size_t budget_ = 0; // the cache's and the picture pool's together
    size_t pictureBytes_ = 0;    // one display picture
    size_t codedFrameBytes_ = 0; // a decoded 4:2:0 frame, until the cache has seen real ones
    std::unique_ptr<FrameCache> cache_;
    std::shared_ptr<PictureBufferPool> pool_;
    std::unique_ptr<PictureConverter> converter_;

    std::unique_ptr<DecodeAhead> ahead_;

    // --- owned by the thread that calls picture()
    std::unique_ptr<DecodeSession> session_; // on-demand decoding; the helper has its own
    int64_t lastRequest_ = -1;
    int direction_ = 1;
    // The user steps (or was said to head somewhere): worth decoding ahead. After a jump the
    // helper stays idle until the user comes to rest, so that the next jump has both cores.
    bool stepping_ = false;
    int playing_ = 0; // the way the clip plays (setPlaying)
    Span loop_;       // a backward loop's range (setLoop); empty when none
    int64_t restFrame_ = -1; // where the user came to rest last (anticipate)
    int restDirection_ = 0;
    std::vector<int64_t> wanted_; // setWanted's frames, ascending

    const std::function<void()> wantedArrived_;
    mutable std::mutex wantedMutex_;
    std::vector<int64_t> wantedShared_; // --- protected by wantedMutex_: wanted_ for the helper

    mutable std::atomic<uint64_t> hits_{0};
    mutable std::atomic<uint64_t> misses_{0};
};

ClipReaderImpl::ClipReaderImpl(const std::string& path, const Options& options)
    : wantedArrived_(options.wantedArrived)
{
    auto source = std::make_unique<DemuxSource>(path, options.cancelled);
    const AVStream* video = source->video();
    DisplayGeometry geometry = DisplayGeometry::of(video);
    size_t budget = options.cacheBudgetBytes ? options.cacheBudgetBytes : FrameCache::defaultBudget();
    int64_t pixels = int64_t{geometry.width()} * geometry.height();
    if (geometry.width() <= 0 || geometry.height() <= 0 || pixels > kMaxPicturePixels
        || int64_t{geometry.codedWidth} * geometry.codedHeight > kMaxPicturePixels) {
        throw MediaError(openErrorText(path, pictureSizeRefusal(geometry.codedWidth, geometry.codedHeight)));
    }
    if (static_cast<uint64_t>(pixels) * 4 > budget) {
        throw MediaError(openErrorText(path, "The picture is too large for the memory set aside for frames"));
    }

    // The pool's memory is set aside from the budget; a budget of a few pictures keeps none.
    const size_t pictureBytes = PictureLayout::of(geometry.width(), geometry.height()).bytes;
    const size_t pooled = std::min(kPooledPictures, budget / pictureBytes / 8);
    budget_ = budget;
    cache_ = std::make_unique<FrameCache>(budget - pooled * pictureBytes);
    pool_ = std::make_shared<PictureBufferPool>(pooled * pictureBytes);
    converter_ = std::make_unique<PictureConverter>(geometry, 0, pool_);
    pictureBytes_ = pictureBytes;
    codedFrameBytes_ = size_t{3} * static_cast<size_t>(geometry.codedWidth) * static_cast<size_t>(geometry.codedHeight) / 2;
    const int threads = decoderThreads();

    // Read once, for the kept index and for whatever the windows remember of the file.
    const std::optional<FileIdentity> identity = FileIdentity::of(source->descriptor());
    index_ = std::make_shared<const FrameIndex>(indexOf(*source, options, threads, identity));

    info_.path = path;
    info_.frameCount = index_->count();
    info_.lengthSeconds = index_->lengthSeconds();
    info_.width = geometry.width();
    info_.height = geometry.height();
    info_.hasAudio = source->hasAudio();
    info_.captureRate = source->captureRate();
    info_.interlaced = interlacedStream(source->video());
    info_.fileKey = identity ? identity->key() : std::string();

    if (!index_->stampsIdentify() && source->traits().byteSeekable) {
        const double tick = av_q2d(index_->timeBase());
        for (const auto& key : index_->keys()) {
            if (key.position >= 0) {
                readPoints_.push_back({index_->frameStart(key.frame), static_cast<double>(key.stamp) * tick, key.position});
            }
        }
    }

    session_ = std::make_unique<DecodeSession>(index_, std::move(source), threads, options.deinterlace);
    ahead_ = std::make_unique<DecodeAhead>(path, index_, *cache_, geometry, threads, pool_, options.cancelled,
                                           options.deinterlace, [this](int64_t n) { arrived(n); });
}

FrameIndex ClipReaderImpl::indexOf(DemuxSource& source, const Options& options, int threads,
                                   const std::optional<FileIdentity>& fileIdentity)
{
    const IndexStore store(options.indexFolder);
    const auto identity = store.enabled() ? fileIdentity : std::nullopt;
    if (identity) {
        if (auto kept = store.load(*identity, source)) {
            if (options.progress) {
                options.progress(1.0);
            }
            return std::move(*kept);
        }
    }
    FirstPicture first(source, *converter_, threads, options.firstPicture);
    FrameIndex index = FrameIndex::build(source, options.progress, [&](const AVPacket* p) { first.take(p); });
    // A file written to while it was read may have an index of neither its old nor its new
    // content: not kept, and built afresh next time.
    if (identity && index.readFromPackets() && FileIdentity::of(source.descriptor()) == identity) {
        store.save(*identity, index);
    }
    return index;
}

ClipReaderImpl::~ClipReaderImpl()
{
    ahead_.reset(); // joins the helper before the session and cache it uses go
}

PicturePtr ClipReaderImpl::fromCache(int64_t n) const
{
    return cache_->showable(n, n, *converter_);
}

PicturePtr ClipReaderImpl::cachedPicture(int64_t n) const
{
    if (info_.frameCount <= 0) {
        return nullptr;
    }
    return fromCache(std::clamp<int64_t>(n, 0, info_.frameCount - 1));
}

void ClipReaderImpl::hintDirection(int direction)
{
    if (direction == 0) {
        return;
    }
    direction_ = direction > 0 ? 1 : -1;
    stepping_ = true;
    if (lastRequest_ >= 0 && playing_ == 0) {
        cache_->setFocus(lastRequest_, direction_);
        scheduleAround(lastRequest_, direction_);
    }
}

void ClipReaderImpl::anticipate(int64_t n, int direction)
{
    if (info_.frameCount <= 0 || playing_ != 0) {
        return;
    }
    n = std::clamp<int64_t>(n, 0, info_.frameCount - 1);
    if (direction != 0) {
        direction_ = direction > 0 ? 1 : -1;
    }
    cache_->setFocus(n, direction_);
    restFrame_ = n;
    restDirection_ = direction;
    scheduleAround(n, direction);
}

void ClipReaderImpl::setWanted(std::vector<int64_t> frames)
{
    std::erase_if(frames, [&](int64_t n) { return n < 0 || n >= info_.frameCount; });
    std::sort(frames.begin(), frames.end());
    frames.erase(std::unique(frames.begin(), frames.end()), frames.end());
    if (frames == wanted_) {
        return;
    }
    wanted_ = frames;
    {
        std::lock_guard held(wantedMutex_);
        wantedShared_ = std::move(frames);
    }
    // At rest the background takes them up at once; playing, with the next rest.
    if (playing_ == 0 && restFrame_ >= 0) {
        scheduleAround(restFrame_, restDirection_);
    }
}

void ClipReaderImpl::arrived(int64_t n)
{

    if (!wantedArrived_) {
        return;
    }
    {
        std::lock_guard held(wantedMutex_);
        if (!std::binary_search(wantedShared_.begin(), wantedShared_.end(), n)) {
            return;
        }
    }
    wantedArrived_();
}

void ClipReaderImpl::setPlaying(int direction)
{
    playing_ = direction > 0 ? 1 : (direction < 0 ? -1 : 0);
    if (playing_ != 0) {
        stepping_ = false;
        ahead_->cancel();
    }
    if (playing_ >= 0) {
        cache_->clearPlayWindow();
    }
}

void ClipReaderImpl::setLoop(int64_t first, int64_t last)
{
    loop_ = first >= 0 && last >= first ? Span{first, std::min(last, info_.frameCount - 1)} : Span{};
}

PicturePtr ClipReaderImpl::picture(int64_t n, const CancelToken* superseded)
{
    n = std::clamp<int64_t>(n, 0, info_.frameCount - 1);
    if (lastRequest_ >= 0 && n != lastRequest_) {
        direction_ = n > lastRequest_ ? 1 : -1;
        stepping_ = n - lastRequest_ == 1 || lastRequest_ - n == 1;
    }
    lastRequest_ = n;
    cache_->setFocus(n, direction_);
    // Playing backwards the cache keeps to the part on screen, the part before it and the few
    // frames just shown; of a run decoded here, the part up to n stays.
    Span part{n, n};
    Span before;
    int64_t keepFrom = playing_ > 0 ? n : n - kRunTail;
    if (playing_ < 0) {
        part = partOf(n);
        Span near{part.first, n + kKeptShown};
        Span wrap;
        if (!loop_.empty() && loop_.holds(n) && part.first <= loop_.first) {
            // The loop's seam is in this part: its other end comes next.
            before = Span{partOf(loop_.last).first, loop_.last};
            wrap = before;
        } else if (part.first > 0) {
            before = partOf(part.first - 1);
            near.first = before.first;
        }
        cache_->setPlayWindow(near, wrap, backwardBytes() + FrameCache::kKeptPictures * pictureBytes_);
        keepFrom = part.first;
    }

    // A hit is a picture that needed no decoding on this thread.
    PicturePtr picture = fromCache(n);
    // A frame or two past where this thread's decoder stands costs little here: the helper,
    // which runs at a lower priority and may be starved on a busy machine, gets a moment only.
    const int64_t stands = session_->lastFrame();
    const bool nearHere = stands >= 0 && n > stands && n - stands <= kForwardAhead && !session_->wouldSeek(n);
    // The helper may be producing this very frame: wait for it rather than decode it twice.
    if (!picture && ahead_->covers(n)) {
        std::optional<std::chrono::steady_clock::time_point> giveUp;
        if (nearHere) {
            giveUp = std::chrono::steady_clock::now() + kNearbyPatience;
        }
        if (ahead_->waitFor(n, superseded, giveUp)) {
            picture = fromCache(n);
        } else if (superseded && superseded->cancelled()) {
            return nullptr;
        }
    }
    const bool hit = picture != nullptr;
    if (hit) {
        ++hits_;
    } else {
        ++misses_;
        if (!nearHere) {
            ahead_->cancel(); // the machine's cores go to what the user waits for
        }
        picture = decode(n, keepFrom, superseded);
        if (!picture) {
            return nullptr;
        }
    }
    if (playing_ < 0) {
        scheduleBackward(n, part, before);
    } else if ((stepping_ || !hit) && playing_ == 0) {
        // Stepping, the next frames are prepared; after a jump too, since its decoding left the
        // helper idle and the user often steps from where a jump landed.
        scheduleAround(picture->frame, direction_);
    }
    return picture;
}

size_t ClipReaderImpl::backwardBytes() const
{
    // Two sevenths: about 290 MiB of a 1 GiB budget, so that with the decoders and the pictures
    // beside it backward play of 1080p keeps within 600 MiB. Each part less on a long group costs
    // a decoding of it from its key frame more.
    return cache_->budget() / 7 * 2;
}

int64_t ClipReaderImpl::partFrames() const
{
    const size_t frameBytes = std::max(cache_->largestFrameBytes(), codedFrameBytes_);
    const int64_t frames = static_cast<int64_t>(backwardBytes() / std::max<size_t>(frameBytes, 1));
    return std::max<int64_t>(1, (frames - kKeptShown) / 2);
}

ClipReaderImpl::Span ClipReaderImpl::partOf(int64_t n) const
{
    const auto& keys = index_->keys();
    const size_t k = index_->keyAtOrBefore(n);
    const int64_t groupFirst = keys[k].frame <= n ? keys[k].frame : 0;
    const int64_t groupLast = (k + 1 < keys.size() ? keys[k + 1].frame : info_.frameCount) - 1;
    const int64_t length = groupLast - groupFirst + 1;
    const int64_t parts = (length + partFrames() - 1) / partFrames();
    const int64_t each = (length + parts - 1) / parts;
    const int64_t first = groupFirst + (n - groupFirst) / each * each;
    return {first, std::min(groupLast, first + each - 1)};
}

void ClipReaderImpl::scheduleBackward(int64_t n, const Span& part, const Span& before)
{
    // Whole parts, so that the plan stays the same while the frames of one part are shown and
    // the helper's job under way goes on; a part whose frames are all held needs no job.
    DecodeAhead::Plan plan;
    if (cache_->firstMissing(part.first, n) <= n) {
        plan.push_back({part.first, part.last, 0, -1});
    }
    const bool samePart = before.first == part.first && before.last <= part.last;
    if (!before.empty() && !samePart && cache_->firstMissing(before.first, before.last) <= before.last) {
        plan.push_back({before.first, before.last, 0, -1});
    }
    if (!plan.empty()) {
        ahead_->post(plan, DecodeAhead::Repeat::Run);
    }
}

PicturePtr ClipReaderImpl::decode(int64_t n, int64_t keepFrom, const CancelToken* superseded)
{
    // A frame that cannot be decoded yields the nearest earlier one that can: the best of this
    // run at or before n, else a run from an earlier key frame.
    ff::FramePtr best;
    int64_t bestNumber = -1;
    ff::FramePtr after;
    int64_t afterNumber = -1;
    // Of the run only the target and the few frames just before it are kept (playing backwards,
    // the part up to it): every kept frame is memory the process may not have touched yet, which
    // costs more than decoding it. When the user comes to rest, the decode-ahead keeps the whole
    // group in the background.
    auto sink = [&](int64_t number, const AVFrame* f) {
        if (number < n && number >= keepFrom) {
            cache_->putDecoded(number, f);
        }
        if (number <= n) {
            best.reset(av_frame_clone(f));
            bestNumber = number;
        } else if (!after) {
            after.reset(av_frame_clone(f));
            afterNumber = number;
        }
    };
    const auto& keys = index_->keys();
    size_t key = index_->keyAtOrBefore(n);
    int64_t from = n;
    const auto stop = [superseded] { return superseded && superseded->cancelled(); };
    for (int attempt = 0; attempt < 3; ++attempt) {
        auto result = session_->decodeTo(from, n, sink, stop);
        if (result == DecodeSession::Result::Superseded) {
            return nullptr;
        }
        if (bestNumber == n || (bestNumber >= 0 && bestNumber >= keys[key].frame)) {
            break;
        }
        if (key == 0) {
            break;
        }
        // Nothing decodable in n's own group up to n: try the group before.
        from = keys[--key].frame;
    }
    if (!best && after) {
        best = std::move(after);
        bestNumber = afterNumber;
    }
    if (!best) {
        return nullptr;
    }
    if (auto cached = cache_->picture(bestNumber)) {
        return cached;
    }
    // The decoded form stays when the picture makes way for newer ones among the last few;
    // not while playing forwards, where it would only claim fresh memory for every frame.
    if (playing_ <= 0) {
        cache_->putDecoded(bestNumber, best.get());
    }
    auto picture = converter_->convert(best.get(), bestNumber);
    if (picture) {
        cache_->putPicture(bestNumber, picture);
    }
    return picture;
}

int64_t ClipReaderImpl::framesBehind() const
{
    const size_t frameBytes = cache_->largestFrameBytes();
    if (frameBytes == 0) {
        return kMinBehind;
    }
    // A third of the budget: the group behind, the one before it, and room for the rest.
    return std::max<int64_t>(kMinBehind, static_cast<int64_t>(cache_->budget() / 3 / frameBytes));
}

void ClipReaderImpl::scheduleAround(int64_t n, int direction)
{
    const int64_t count = info_.frameCount;
    const auto& keys = index_->keys();
    // The group behind n is the one holding n − 1: resting on a key frame, the group before.
    const size_t k = index_->keyAtOrBefore(std::max<int64_t>(n - 1, 0));
    const int64_t groupStart = keys[k].frame;
    const int64_t behind = framesBehind();
    // Each job starts at the first frame it lacks, so that a run the helper's decoder stands in
    // goes on without seeking back.
    auto job = [&](int64_t first, int64_t last, int64_t show) -> std::optional<DecodeAhead::Job> {
        const int64_t from = cache_->firstMissing(first, last);
        if (from > last) {
            return std::nullopt;
        }
        return DecodeAhead::Job{from, last, show, show};
    };

    // The next step either way is converted for display too, so that it costs nothing.
    const int64_t aheadLast = std::min(count - 1, n + kForwardAhead);
    const int64_t behindFirst = std::max(groupStart, n - behind);
    const auto ahead = job(n + 1, aheadLast, n + 1);
    const auto behindOnly = job(behindFirst, n - 1, n - 1);

    DecodeAhead::Plan plan;
    if (direction > 0) {
        // Forwards the helper's decoder usually stands just behind the frames ahead.
        for (const auto& j : {ahead, behindOnly}) {
            if (j) {
                plan.push_back(*j);
            }
        }
    } else if (behindOnly) {
        // One run from the key frame covers the group behind n and the frames ahead.
        auto around = *behindOnly;
        around.showLast = n + 1;
        if (ahead) {
            around.last = aheadLast;
        }
        plan.push_back(around);
    } else if (ahead) {
        plan.push_back(*ahead);
    }
    // Backwards (stepping or playing), the group before n's comes next.
    if (direction < 0 && k > 0) {
        const int64_t previous = keys[k - 1].frame;
        if (auto before = job(std::max(previous, groupStart - behind), groupStart - 1, groupStart - 1)) {
            plan.push_back(*before);
        }
    }
    // The frames wanted beside the user's come last, each alone: the decoder reads on from one
    // to the next where they share a group of pictures.
    auto planned = [&](int64_t m) {
        return std::any_of(plan.begin(), plan.end(), [m](const DecodeAhead::Job& j) { return j.first <= m && m <= j.last; });
    };
    for (const int64_t m : wanted_) {
        if (m != n && !planned(m) && cache_->firstMissing(m, m) == m) {
            plan.push_back({m, m, 0, -1});
        }
    }
    if (!plan.empty()) {
        ahead_->post(plan);
    }
}

ClipReader::CacheStats ClipReaderImpl::cacheStats() const
{
    CacheStats s;
    s.budgetBytes = budget_;
    s.usedBytes = cache_->usedBytes() + pool_->heldBytes();
    s.frames = cache_->frames();
    s.hits = hits_.load();
    s.misses = misses_.load();
    s.preparing = ahead_->busy();
    return s;
}

} // namespace

std::string ClipReader::defaultIndexFolder()
{
    return IndexStore::defaultFolder();
}

size_t ClipReader::defaultCacheBudget()
{
    return FrameCache::defaultBudget();
}

std::unique_ptr<ClipReader> ClipReader::open(const std::string& path, const Options& options)
{
    try {
        if (isPictureFile(path)) {
            return openPictureSeries(path, options);
        }
        return std::make_unique<ClipReaderImpl>(path, options);
    } catch (const MediaError&) {
        throw;
    } catch (const std::bad_alloc&) {
        throw MediaError(openErrorText(path, "Not enough memory"));
    }
}

} // namespace velmora::media
