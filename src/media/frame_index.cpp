#include "media/frame_index.h"

#include "media/demux_source.h"
#include "media/media_error.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace velmora::media {

namespace {

double nominalFrameDuration(const AVStream* s)
{
    AVRational r = s->avg_frame_rate.num > 0 ? s->avg_frame_rate : s->r_frame_rate;
    return r.num > 0 && r.den > 0 ? av_q2d(av_inv_q(r)) : 1.0 / 25.0;
}

} // namespace

FrameIndex FrameIndex::build(DemuxSource& source, const std::function<bool(double)>& progress)
{
    FrameIndex index;
    index.timeBase_ = source.video()->time_base;
    index.decodeStamps_ = std::strcmp(source.format()->iformat->name, "avi") == 0
                          && source.video()->codecpar->video_delay > 0;
    if (!index.fromContainerIndex(source)) {
        index.fromPackets(source, progress);
    }
    if (index.stamps_.empty()) {
        throw MediaError(openErrorText(source.path(), "No video frames found"));
    }
    if (progress) {
        progress(1.0);
    }
    return index;
}

// AVI lists every chunk with its count, and MP4/MOV tables every sample with its decode time;
// the latter are presentation stamps only where no frame is reordered, so MP4/MOV clips with
// B-frames go through the packets.
bool FrameIndex::fromContainerIndex(DemuxSource& source)
{
    AVStream* s = source.video();
    const char* name = source.format()->iformat->name;
    bool avi = std::strcmp(name, "avi") == 0;
    bool mov = std::strstr(name, "mov") != nullptr || std::strstr(name, "mp4") != nullptr;
    if (!avi && !(mov && s->codecpar->video_delay == 0)) {
        return false;
    }
    int entries = avformat_index_get_entries_count(s);
    // An AVI without its index (cut short, or never finished) lists only what probing read.
    if (entries <= 0 || (s->nb_frames > 0 && entries != s->nb_frames)) {
        return false;
    }
    std::vector<KeyFrame> keys;
    int64_t lastStamp = AV_NOPTS_VALUE;
    int64_t lastDurationTicks = 0;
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
            return false; // not in presentation order after all: read the packets instead
        }
        if (lastStamp != AV_NOPTS_VALUE) {
            lastDurationTicks = e->timestamp - lastStamp;
        }
        if (e->flags & AVINDEX_KEYFRAME) {
            keys.push_back({0, e->timestamp, e->timestamp});
        }
        stamps_.push_back(e->timestamp);
        lastStamp = e->timestamp;
    }
    if (stamps_.empty() || keys.empty()) {
        stamps_.clear();
        return false;
    }
    double last = lastDurationTicks > 0 ? lastDurationTicks * av_q2d(timeBase_) : nominalFrameDuration(s);
    stamps_.shrink_to_fit();
    if (double fromEnd = streamEndDuration(s); fromEnd > 0) {
        last = fromEnd;
    }
    fromContainerIndex_ = true;
    finish(std::move(keys), last);
    return true;
}

void FrameIndex::fromPackets(DemuxSource& source, const std::function<bool(double)>& progress)
{
    AVStream* s = source.video();
    auto packet = ff::makePacket();
    std::vector<KeyFrame> keys;
    int64_t previous = AV_NOPTS_VALUE;
    int64_t maxStamp = AV_NOPTS_VALUE;
    int64_t maxStampDuration = 0;
    int64_t count = 0;
    while (source.readVideoPacket(packet.get())) {
        if (packet->size <= 0 || (packet->flags & AV_PKT_FLAG_DISCARD)) {
            continue;
        }
        int64_t ts = packet->pts != AV_NOPTS_VALUE && !decodeStamps_ ? packet->pts : packet->dts;
        if (ts == AV_NOPTS_VALUE) {
            // Neither stamp: the frame follows the previous one by its duration.
            if (previous == AV_NOPTS_VALUE) {
                ts = 0;
            } else {
                int64_t d = packet->duration > 0 ? packet->duration
                                                 : std::max<int64_t>(1, av_rescale_q(1, av_inv_q(s->avg_frame_rate.num > 0 ? s->avg_frame_rate : AVRational{25, 1}), timeBase_));
                ts = previous + d;
            }
        }
        previous = ts;
        stamps_.push_back(ts);
        if (maxStamp == AV_NOPTS_VALUE || ts > maxStamp) {
            maxStamp = ts;
            maxStampDuration = packet->duration;
        }
        if (packet->flags & AV_PKT_FLAG_KEY) {
            int64_t seekTs = packet->dts != AV_NOPTS_VALUE ? packet->dts : ts;
            keys.push_back({0, seekTs, ts});
        }
        if (progress && (++count % 64) == 0 && source.fileSize() > 0) {
            int64_t pos = avio_tell(source.format()->pb);
            if (!progress(std::clamp(static_cast<double>(pos) / source.fileSize(), 0.0, 1.0))) {
                throw MediaError(openErrorText(source.path(), "Opening was cancelled"));
            }
        }
    }
    std::sort(stamps_.begin(), stamps_.end());
    stamps_.erase(std::unique(stamps_.begin(), stamps_.end()), stamps_.end());
    double last = 0.0;
    if (maxStampDuration > 0) {
        last = maxStampDuration * av_q2d(timeBase_);
    } else if (stamps_.size() >= 2) {
        last = (stamps_[stamps_.size() - 1] - stamps_[stamps_.size() - 2]) * av_q2d(timeBase_);
    } else {
        last = nominalFrameDuration(s);
    }
    if (keys.empty() && !stamps_.empty()) {
        // No packet says it is a key frame: decoding can only start at the beginning.
        keys.push_back({0, stamps_.front(), stamps_.front()});
    }
    finish(std::move(keys), last);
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

void FrameIndex::finish(std::vector<KeyFrame> keys, double lastDuration)
{
    if (stamps_.empty()) {
        return; // build() refuses the clip
    }
    lastDuration_ = lastDuration;
    starts_.resize(stamps_.size());
    for (size_t i = 0; i < stamps_.size(); ++i) {
        starts_[i] = static_cast<double>(stamps_[i] - stamps_[0]) * av_q2d(timeBase_);
    }
    for (auto& k : keys) {
        k.frame = frameOfStamp(k.stamp);
    }
    std::sort(keys.begin(), keys.end(), [](const KeyFrame& a, const KeyFrame& b) { return a.frame < b.frame; });
    keys.erase(std::unique(keys.begin(), keys.end(),
                           [](const KeyFrame& a, const KeyFrame& b) { return a.frame == b.frame; }),
               keys.end());
    // Decoding from the first packet always works, even when the first frame is no key frame.
    if (keys.empty() || keys.front().frame != 0) {
        keys.insert(keys.begin(), {0, keys.empty() ? stamps_.front() : std::min(keys.front().seekTs, stamps_.front()), stamps_.front()});
    }
    keys_ = std::move(keys);
}

double FrameIndex::frameStart(int64_t n) const
{
    if (starts_.empty()) {
        return 0.0;
    }
    n = std::clamp<int64_t>(n, 0, count() - 1);
    return starts_[static_cast<size_t>(n)];
}

double FrameIndex::lengthSeconds() const
{
    return starts_.empty() ? 0.0 : starts_.back() + lastDuration_;
}

int64_t FrameIndex::frameAtTime(double seconds) const
{
    if (starts_.empty()) {
        return 0;
    }
    auto it = std::upper_bound(starts_.begin(), starts_.end(), seconds + 1e-6);
    int64_t n = static_cast<int64_t>(it - starts_.begin()) - 1;
    return std::clamp<int64_t>(n, 0, count() - 1);
}

int64_t FrameIndex::frameOfStamp(int64_t ts) const
{
    if (stamps_.empty()) {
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

size_t FrameIndex::keyAtOrBefore(int64_t n) const
{
    auto it = std::upper_bound(keys_.begin(), keys_.end(), n,
                               [](int64_t v, const KeyFrame& k) { return v < k.frame; });
    return it == keys_.begin() ? 0 : static_cast<size_t>(it - keys_.begin()) - 1;
}

const FrameIndex::KeyFrame* FrameIndex::keyWithStamp(int64_t stamp) const
{
    auto it = std::lower_bound(keys_.begin(), keys_.end(), stamp,
                               [](const KeyFrame& k, int64_t v) { return k.stamp < v; });
    return it != keys_.end() && it->stamp == stamp ? &*it : nullptr;
}

} // namespace velmora::media
