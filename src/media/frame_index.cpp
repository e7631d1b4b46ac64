#include "media/frame_index.h"

#include "media/demux_source.h"
#include "media/media_error.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace velmora::media {

namespace {

// How far apart in presentation order a decoder places frames that follow each other in the file
// (FFmpeg's own limit of reordering).
constexpr int64_t kMaxReorderFrames = 16;

bool strictlyRising(const std::vector<int64_t>& v)
{
    return std::adjacent_find(v.begin(), v.end(), [](int64_t a, int64_t b) { return b <= a; }) == v.end();
}

// AVI's stamps count frames in decode order; with B-frames they name frames by decode stamps.
bool namesByDecodeStamps(const DemuxSource& source)
{
    return source.traits().countsFrames && source.video()->codecpar->video_delay > 0;
}

} // namespace

FrameIndex FrameIndex::build(DemuxSource& source, const std::function<bool(double)>& progress, const PacketTap& tap)
{
    FrameIndex index;
    index.timeBase_ = source.video()->time_base;
    index.tick_ = av_q2d(index.timeBase_);
    index.decodeStamps_ = namesByDecodeStamps(source);
    if (!index.fromContainerIndex(source)) {
        index.fromPackets(source, progress, tap);
    }
    if (index.stamps_.empty()) {
        throw MediaError(openErrorText(source.path(), "No video frames found"));
    }
    if (progress) {
        progress(1.0);
    }
    return index;
}

bool FrameIndex::counts(const AVPacket* packet)
{
    return packet->size > 0 && !(packet->flags & AV_PKT_FLAG_DISCARD);
}

// AVI lists every chunk with its count, and MP4/MOV tables every sample with its decode time;
// the latter are presentation stamps only where no frame is reordered, so MP4/MOV clips with
// B-frames go through the packets.
bool FrameIndex::fromContainerIndex(DemuxSource& source)
{
    AVStream* s = source.video();
    const ContainerTraits& traits = source.traits();
    if (!traits.countsFrames && !(traits.tablesEverySample && s->codecpar->video_delay == 0)) {
        return false;
    }
    int entries = avformat_index_get_entries_count(s);
    // An AVI without its index (cut short, or never finished) lists only what probing read.
    if (entries <= 0 || (s->nb_frames > 0 && entries != s->nb_frames)) {
        return false;
    }
    std::vector<KeyFrame> keys;
    int64_t lastStamp = AV_NOPTS_VALUE;
    for (int i = 0; i < entries; ++i) {
        const AVIndexEntry* e = avformat_index_get_entry(s, i);
        if (!e || e->size <= 0 || (e->flags & AVINDEX_DISCARD_FRAME)) {
            continue;
        }
        // A cut file still lists the frames it lost; only those wholly present count.
        if (e->pos < 0 || e->pos + e->size > source.fileSize()) {
            break;
        }
        if (lastStamp != AV_NOPTS_VALUE && e->timestamp <= lastStamp) {
            stamps_.clear();
            return false; // not in presentation order after all: read the packets instead
        }
        int64_t frame = count();
        if (e->flags & AVINDEX_KEYFRAME) {
            keys.push_back({frame, e->timestamp, e->timestamp, e->pos, frame});
        }
        stamps_.push_back(e->timestamp);
        lastStamp = e->timestamp;
    }
    if (stamps_.empty() || keys.empty()) {
        stamps_.clear();
        return false;
    }
    stamps_.shrink_to_fit();
    finish(std::move(keys), std::vector<int64_t>(stamps_.size(), 0), streamEndDuration(s), source);
    return true;
}

std::vector<FrameIndex::Packet> FrameIndex::readPackets(DemuxSource& source,
                                                        const std::function<bool(double)>& progress,
                                                        const PacketTap& tap) const
{
    const ContainerTraits& traits = source.traits();
    const int64_t nominal = std::max<int64_t>(1, std::llround(traits.frameSeconds() / av_q2d(timeBase_)));
    auto packet = ff::makePacket();
    std::vector<Packet> packets;
    if (source.video()->nb_frames > 0) {
        packets.reserve(static_cast<size_t>(std::min<int64_t>(source.video()->nb_frames, 1 << 22)));
    }
    int64_t previous = AV_NOPTS_VALUE;
    while (source.readVideoPacket(packet.get())) {
        if (tap) {
            tap(packet.get());
        }
        if (!counts(packet.get())) {
            continue;
        }
        int64_t ts = packet->pts != AV_NOPTS_VALUE && !decodeStamps_ ? packet->pts : packet->dts;
        if (ts == AV_NOPTS_VALUE) {
            // Neither stamp: the frame follows the previous one by its duration.
            ts = previous == AV_NOPTS_VALUE ? 0 : previous + (packet->duration > 0 ? packet->duration : nominal);
        }
        previous = ts;
        bool key = (packet->flags & AV_PKT_FLAG_KEY) != 0;
        packets.push_back({ts, packet->dts != AV_NOPTS_VALUE ? packet->dts : ts, packet->pos,
                           std::max<int64_t>(0, packet->duration), key});
        if (progress && (packets.size() % 64) == 0 && source.fileSize() > 0) {
            int64_t pos = avio_tell(source.format()->pb);
            if (!progress(std::clamp(static_cast<double>(pos) / source.fileSize(), 0.0, 1.0))) {
                throw MediaError(openErrorText(source.path(), "Opening was cancelled"));
            }
        }
    }
    // An interrupted read ends the loop like the end of the file: not an index to keep.
    if (source.interrupt() && source.interrupt()()) {
        throw MediaError(openErrorText(source.path(), "Opening was cancelled"));
    }
    return packets;
}

// The decoder hands frames out in presentation order within a group of pictures, and a group
// after the one before it in the file, whatever the stamps say across groups.
void FrameIndex::fromPackets(DemuxSource& source, const std::function<bool(double)>& progress, const PacketTap& tap)
{
    const std::vector<Packet> packets = readPackets(source, progress, tap);
    const size_t total = packets.size();
    std::vector<size_t> order(total);
    std::iota(order.begin(), order.end(), size_t{0});
    auto byStamp = [&](size_t a, size_t b) { return packets[a].stamp < packets[b].stamp; };
    // A decoder that reorders nothing hands frames out in decode order: stamps that step back
    // inside one of its groups further than any reordering could are a clock set back, and
    // sorting by them would misplace frames.
    const bool reorders = source.video()->codecpar->video_delay > 0;
    const int64_t reach = std::llround(kMaxReorderFrames * source.traits().frameSeconds() / av_q2d(timeBase_));
    auto steppedBack = [&](size_t first, size_t end) {
        for (size_t j = first + 1; j < end; ++j) {
            if (packets[j].stamp < packets[j - 1].stamp - reach) {
                return true;
            }
        }
        return false;
    };
    size_t groupStart = 0;
    for (size_t i = 1; i <= total; ++i) {
        if (i == total || packets[i].key) {
            if (reorders || !steppedBack(groupStart, i)) {
                std::stable_sort(order.begin() + static_cast<ptrdiff_t>(groupStart),
                                 order.begin() + static_cast<ptrdiff_t>(i), byStamp);
            }
            groupStart = i;
        }
    }
    frameOfPacket_.assign(total, -1);
    stamps_.resize(total);
    std::vector<int64_t> durations(total);
    for (size_t n = 0; n < total; ++n) {
        const Packet& p = packets[order[n]];
        frameOfPacket_[order[n]] = static_cast<int64_t>(n);
        stamps_[n] = p.stamp;
        durations[n] = p.duration;
    }
    std::vector<KeyFrame> keys;
    for (size_t serial = 0; serial < total; ++serial) {
        const Packet& p = packets[serial];
        if (p.key) {
            keys.push_back({frameOfPacket_[serial], p.seekTs, p.stamp, p.position, static_cast<int64_t>(serial)});
        }
    }
    finish(std::move(keys), durations, 0.0, source);
}

// The stream's own length says how long its last frame lasts, where it is believable: a length
// from an index or a table, not an estimate from the bit rate.
double FrameIndex::streamEndDuration(const AVStream* s) const
{
    if (stamps_.empty() || s->duration == AV_NOPTS_VALUE || s->duration <= 0 || s->start_time == AV_NOPTS_VALUE) {
        return 0.0;
    }
    int64_t end = s->start_time + s->duration;
    int64_t ticks = end - stamps_.back();
    if (ticks <= 0) {
        return 0.0;
    }
    double seconds = ticks * av_q2d(timeBase_);
    double spacing = stamps_.size() >= 2 ? (stamps_.back() - stamps_.front()) * av_q2d(timeBase_) / (stamps_.size() - 1)
                                         : seconds;
    return seconds <= 1.6 * spacing ? seconds : 0.0;
}

void FrameIndex::finish(std::vector<KeyFrame> keys, const std::vector<int64_t>& durations, double endDuration,
                        const DemuxSource& source)
{
    if (stamps_.empty()) {
        return; // build() refuses the clip
    }
    stampsIdentify_ = strictlyRising(stamps_);
    layTimeLine(durations, source);
    if (endDuration > 0) {
        lastDuration_ = endDuration;
    }
    std::sort(keys.begin(), keys.end(), [](const KeyFrame& a, const KeyFrame& b) { return a.frame < b.frame; });
    keys.erase(std::unique(keys.begin(), keys.end(),
                           [](const KeyFrame& a, const KeyFrame& b) { return a.frame == b.frame; }),
               keys.end());
    // Decoding from the first packet always works, even when the first frame is no key frame;
    // such a start has no position to seek to.
    if (keys.empty() || keys.front().frame != 0) {
        int64_t seekTs = keys.empty() ? stamps_.front() : std::min(keys.front().seekTs, stamps_.front());
        keys.insert(keys.begin(), {0, seekTs, stamps_.front(), -1, 0});
    }
    keys_ = std::move(keys);
    indexKeyPositions();
}

void FrameIndex::indexKeyPositions()
{
    keysByPosition_.clear();
    for (size_t k = 0; k < keys_.size(); ++k) {
        if (keys_[k].position >= 0) {
            keysByPosition_.push_back(k);
        }
    }
    std::sort(keysByPosition_.begin(), keysByPosition_.end(),
              [&](size_t a, size_t b) { return keys_[a].position < keys_[b].position; });
}

// Frame n starts where frame n − 1 did plus the step between their stamps. A step that is not
// forward, or too long to be real, is a break: a restart, a repeat, a jump back. Across it the
// time line goes on by the frame's own duration, so that each stretch of the recording continues
// from the end of the one before. MPEG clocks wrap; a step across the wrap is an ordinary step.
void FrameIndex::layTimeLine(const std::vector<int64_t>& durations, const DemuxSource& source)
{
    const ContainerTraits& traits = source.traits();
    const double tick = av_q2d(timeBase_);
    const int64_t nominal = std::max<int64_t>(1, std::llround(traits.frameSeconds() / tick));
    const int64_t longest = std::max<int64_t>(nominal, av_rescale_q(kLongestStepSeconds, AVRational{1, 1}, timeBase_));
    const int64_t wrap = traits.stampWrapBits > 0 ? int64_t{1} << traits.stampWrapBits : 0;
    auto ownDuration = [&](size_t n) { return durations[n] > 0 && durations[n] <= longest ? durations[n] : nominal; };

    const size_t total = stamps_.size();
    startTicks_.assign(total, 0);
    int64_t at = 0; // ticks after frame 0
    int64_t lastStep = 0;
    for (size_t n = 1; n < total; ++n) {
        int64_t step = 0;
        if (__builtin_sub_overflow(stamps_[n], stamps_[n - 1], &step)) {
            step = 0;
        }
        if (step <= 0 && wrap > 0 && step > -wrap && step + wrap <= longest) {
            step += wrap;
        }
        if (step <= 0 || step > longest) {
            step = ownDuration(n - 1);
        }
        at += step;
        lastStep = step;
        startTicks_[n] = at;
    }
    int64_t last = durations[total - 1] > 0 && durations[total - 1] <= longest ? durations[total - 1]
                   : lastStep > 0                                             ? lastStep
                                                                              : nominal;
    lastDuration_ = static_cast<double>(last) * tick;
}

FrameIndex::Parts FrameIndex::parts() const
{
    return {timeBase_, stamps_, startTicks_, frameOfPacket_, keys_, lastDuration_};
}

std::optional<FrameIndex> FrameIndex::fromParts(Parts parts, const DemuxSource& source)
{
    // Far beyond any real stamp or time line, and far enough from the ends of int64 that the
    // arithmetic on them (margins before a seek, distances between stamps) cannot overflow.
    constexpr int64_t kLimit = int64_t{1} << 62;
    auto plausible = [](int64_t v) { return v > -kLimit && v < kLimit; };
    const AVRational streamBase = source.video()->time_base;
    const size_t count = parts.stamps.size();
    if (parts.timeBase.num != streamBase.num || parts.timeBase.den != streamBase.den || streamBase.num <= 0
        || streamBase.den <= 0 || count == 0 || static_cast<int64_t>(count) > source.fileSize()
        || parts.startTicks.size() != count || !std::isfinite(parts.lastDuration) || parts.lastDuration <= 0.0) {
        return std::nullopt;
    }
    if (!std::all_of(parts.stamps.begin(), parts.stamps.end(), plausible) || parts.startTicks.front() != 0
        || !plausible(parts.startTicks.back()) || !strictlyRising(parts.startTicks)) {
        return std::nullopt;
    }
    if (!parts.frameOfPacket.empty()) {
        // Every packet codes one frame and every frame has its packet.
        if (parts.frameOfPacket.size() != count) {
            return std::nullopt;
        }
        std::vector<bool> seen(count, false);
        for (int64_t frame : parts.frameOfPacket) {
            if (frame < 0 || frame >= static_cast<int64_t>(count) || seen[static_cast<size_t>(frame)]) {
                return std::nullopt;
            }
            seen[static_cast<size_t>(frame)] = true;
        }
    }
    const auto& keys = parts.keys;
    if (keys.empty() || keys.front().frame != 0) {
        return std::nullopt;
    }
    for (size_t k = 0; k < keys.size(); ++k) {
        const KeyFrame& key = keys[k];
        if ((k > 0 && key.frame <= keys[k - 1].frame) || key.frame >= static_cast<int64_t>(count)
            || key.stamp != parts.stamps[static_cast<size_t>(key.frame)] || !plausible(key.seekTs)
            || key.position < -1 || key.position >= source.fileSize() || key.serial < 0
            || key.serial >= static_cast<int64_t>(count)) {
            return std::nullopt;
        }
    }

    FrameIndex index;
    index.timeBase_ = streamBase;
    index.tick_ = av_q2d(streamBase);
    index.decodeStamps_ = namesByDecodeStamps(source);
    index.stamps_ = std::move(parts.stamps);
    index.startTicks_ = std::move(parts.startTicks);
    index.frameOfPacket_ = std::move(parts.frameOfPacket);
    index.keys_ = std::move(parts.keys);
    index.lastDuration_ = parts.lastDuration;
    index.stampsIdentify_ = strictlyRising(index.stamps_);
    index.indexKeyPositions();
    return index;
}

double FrameIndex::frameStart(int64_t n) const
{
    if (startTicks_.empty()) {
        return 0.0;
    }
    n = std::clamp<int64_t>(n, 0, count() - 1);
    return secondsOf(startTicks_[static_cast<size_t>(n)]);
}

int64_t FrameIndex::endTick() const
{
    if (startTicks_.empty()) return 0;
    return startTicks_.back() + std::max<int64_t>(1, std::llround(lastDuration_ / tick_));
}

double FrameIndex::lengthSeconds() const
{
    return startTicks_.empty() ? 0.0 : secondsOf(startTicks_.back()) + lastDuration_;
}

int64_t FrameIndex::frameAtTime(double t) const
{
    if (startTicks_.empty()) {
        return 0;
    }
    auto it = std::upper_bound(startTicks_.begin(), startTicks_.end(), t + 1e-6,
                               [this](double value, int64_t ticks) { return value < secondsOf(ticks); });
    int64_t n = static_cast<int64_t>(it - startTicks_.begin()) - 1;
    return std::clamp<int64_t>(n, 0, count() - 1);
}

int64_t FrameIndex::frameOfStamp(int64_t ts) const
{
    if (stamps_.empty() || !stampsIdentify_) {
        return -1;
    }
    auto it = std::lower_bound(stamps_.begin(), stamps_.end(), ts);
    if (it == stamps_.end()) {
        return count() - 1;
    }
    int64_t i = it - stamps_.begin();
    if (*it == ts || i == 0) {
        return i;
    }
    return (ts - stamps_[static_cast<size_t>(i - 1)] <= *it - ts) ? i - 1 : i;
}

int64_t FrameIndex::frameOfPacket(int64_t serial) const
{
    if (serial < 0 || serial >= static_cast<int64_t>(frameOfPacket_.size())) {
        return -1;
    }
    return frameOfPacket_[static_cast<size_t>(serial)];
}

size_t FrameIndex::keyAtOrBefore(int64_t n) const
{
    auto it = std::upper_bound(keys_.begin(), keys_.end(), n,
                               [](int64_t v, const KeyFrame& k) { return v < k.frame; });
    return it == keys_.begin() ? 0 : static_cast<size_t>(it - keys_.begin()) - 1;
}

const FrameIndex::KeyFrame* FrameIndex::keyWithStamp(int64_t stamp) const
{
    if (!stampsIdentify_) {
        return nullptr;
    }
    auto it = std::lower_bound(keys_.begin(), keys_.end(), stamp,
                               [](const KeyFrame& k, int64_t v) { return k.stamp < v; });
    return it != keys_.end() && it->stamp == stamp ? &*it : nullptr;
}

const FrameIndex::KeyFrame* FrameIndex::keyAtPosition(int64_t position) const
{
    if (position < 0) {
        return nullptr;
    }
    auto it = std::lower_bound(keysByPosition_.begin(), keysByPosition_.end(), position,
                               [&](size_t k, int64_t v) { return keys_[k].position < v; });
    return it != keysByPosition_.end() && keys_[*it].position == position ? &keys_[*it] : nullptr;
}

} // namespace velmora::media
