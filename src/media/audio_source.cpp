#include "media/audio_source.h"

#include "media/audio_output.h"
#include "media/demux_source.h"
#include "media/frame_index.h"
#include "media/media_error.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cmath>

namespace velmora::media {

namespace {

struct ResamplerFreer {
    void operator()(SwrContext* p) const { swr_free(&p); }
};

[[noreturn]] void fail(const std::string& path, const std::string& reason)
{
    throw MediaError("Cannot play the sound of \"" + path + "\": " + reason);
}

// A gap in the stamps larger than this is a real gap (filled by the output's silence), not
// rounding of the stamps.
constexpr double kStampTolerance = 0.05;
// Sound is muxed up to about a second ahead of the picture of the same time: a seek by read
// points starts from a key frame this much earlier.
constexpr double kReadPointLead = 1.5;
// Sound found after a key frame's packet but this much earlier than the key frame's stamp is the
// next recording's, muxed ahead of its first key frame.
constexpr double kJoinLead = 0.5;

} // namespace

struct AudioSource::Impl {
    std::string path;
    int outputRate = 48000;
    // Opened the engine's way: the path's bytes go to open(2), no protocol is ever chosen from
    // the name and nested opens are refused.
    std::unique_ptr<DemuxSource> source;
    std::function<bool()> interrupted;
    AVFormatContext* format = nullptr; // owned by source
    ff::CodecPtr decoder;
    ff::PacketPtr packet = ff::makePacket();
    ff::FramePtr frame = ff::makeFrame();
    std::unique_ptr<SwrContext, ResamplerFreer> resampler;
    int stream = -1;
    double origin = 0.0; // stream seconds of clip time 0: the first video frame's start
    std::vector<ClipReader::ReadPoint> readPoints;
    // Clip seconds minus stream seconds in the stretch of the file being read: -origin until a
    // break in the stamps or a seek by read points moves it.
    double offset = 0.0;
    // After a seek by position: the offset is taken from the read points around the first
    // sound read, since demuxers resume at the next packet or cluster they find.
    bool placeByPosition = false;
    int64_t lastPosition = -1; // byte position of the sound packet decoded last

    // The resampler's input format, to rebuild it when the stream changes its format.
    int inRate = 0;
    int inFormat = -1;
    AVChannelLayout inLayout{};

    double cutBefore = 0.0;  // clip seconds: samples before it are dropped (after a seek)
    double next = -1.0;      // clip time of the next output sample; < 0 until the first frame
    bool draining = false;

    ~Impl() { av_channel_layout_uninit(&inLayout); }

    void configureResampler(const AVFrame& f);
    void readSoundOnly();
    void place(double streamSeconds);
    bool decodeFrame();
};

void AudioSource::Impl::configureResampler(const AVFrame& f)
{
    if (resampler && f.sample_rate == inRate && f.format == inFormat &&
        av_channel_layout_compare(&f.ch_layout, &inLayout) == 0)
        return;
    av_channel_layout_uninit(&inLayout);
    if (f.ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || f.ch_layout.nb_channels == 0)
        av_channel_layout_default(&inLayout, std::max(1, f.ch_layout.nb_channels));
    else
        av_channel_layout_copy(&inLayout, &f.ch_layout);
    inRate = f.sample_rate;
    inFormat = f.format;
    AVChannelLayout stereo{};
    av_channel_layout_default(&stereo, AudioOutput::kChannels);
    SwrContext* raw = nullptr;
    int status = swr_alloc_set_opts2(&raw, &stereo, AV_SAMPLE_FMT_FLT, outputRate, &inLayout,
                                     static_cast<AVSampleFormat>(inFormat), inRate, 0, nullptr);
    resampler.reset(raw);
    if (status >= 0)
        status = swr_init(resampler.get());
    if (status < 0)
        fail(path, "cannot convert its samples (" + ff::errorText(status) + ")");
}

// The source reads video only; this one reads the sound only.
void AudioSource::Impl::readSoundOnly()
{
    for (unsigned i = 0; i < format->nb_streams; ++i)
        format->streams[i]->discard = static_cast<int>(i) == stream ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
}

// The stretch of the file that the sound just read belongs to: that of the last key frame before
// it, unless the sound's stamp lies before that key frame's, which happens just after a join,
// where the next recording's sound comes ahead of its first key frame.
void AudioSource::Impl::place(double streamSeconds)
{
    auto after = std::upper_bound(readPoints.begin(), readPoints.end(), lastPosition,
                                  [](int64_t pos, const ClipReader::ReadPoint& p) { return pos < p.position; });
    auto point = after == readPoints.begin() ? after : std::prev(after);
    if (point->stampSeconds - streamSeconds > kJoinLead && after != readPoints.end())
        point = after;
    offset = point->clipSeconds - point->stampSeconds;
}

// Fills `frame` with the next decoded frame; false at the end of the stream.
bool AudioSource::Impl::decodeFrame()
{
    for (;;) {
        const int received = avcodec_receive_frame(decoder.get(), frame.get());
        if (received == 0)
            return true;
        if (received == AVERROR_EOF)
            return false;
        if (received != AVERROR(EAGAIN))
            continue; // a frame that does not decode is skipped
        if (draining)
            return false;
        const int read = av_read_frame(format, packet.get());
        if (read < 0) {
            draining = true;
            avcodec_send_packet(decoder.get(), nullptr);
            continue;
        }
        if (packet->stream_index == stream) {
            lastPosition = packet->pos;
            avcodec_send_packet(decoder.get(), packet.get()); // damaged packets are skipped
        }
        av_packet_unref(packet.get());
    }
}

AudioSource::AudioSource(const std::string& path, int outputRate, std::vector<ClipReader::ReadPoint> readPoints,
                         std::function<bool()> interrupted)
    : impl_(std::make_unique<Impl>())
{
    Impl& d = *impl_;
    d.path = path;
    d.interrupted = std::move(interrupted);
    d.outputRate = outputRate;
    d.readPoints = std::move(readPoints);
    if (!d.packet || !d.frame)
        fail(path, "out of memory");
    d.source = std::make_unique<DemuxSource>(path, d.interrupted);
    d.format = d.source->format();
    int status = 0;
    const AVCodec* codec = nullptr;
    d.stream = av_find_best_stream(d.format, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (d.stream < 0 || !codec)
        fail(path, "it has no sound track that can be decoded");
    AVStream* audio = d.format->streams[d.stream];
    d.readSoundOnly();
    d.decoder.reset(avcodec_alloc_context3(codec));
    if (!d.decoder)
        fail(path, "out of memory");
    status = avcodec_parameters_to_context(d.decoder.get(), audio->codecpar);
    if (status >= 0)
        status = avcodec_open2(d.decoder.get(), codec, nullptr);
    if (status < 0)
        fail(path, ff::errorText(status));

    // Clip time 0 is the first video frame; its stamp is the video stream's start time (the
    // demuxer takes it from the first presented frame, edit lists applied).
    const int video = av_find_best_stream(d.format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (video >= 0 && d.format->streams[video]->start_time != AV_NOPTS_VALUE)
        d.origin = static_cast<double>(d.format->streams[video]->start_time) * av_q2d(d.format->streams[video]->time_base);
    else if (d.format->start_time != AV_NOPTS_VALUE)
        d.origin = static_cast<double>(d.format->start_time) / AV_TIME_BASE;
    d.offset = -d.origin;
}

AudioSource::~AudioSource() = default;

void AudioSource::seek(double clipSeconds)
{
    Impl& d = *impl_;
    // A little before the target: demuxers land on or after the asked time, and the cut below
    // removes what is early.
    d.placeByPosition = false;
    auto point = std::upper_bound(d.readPoints.begin(), d.readPoints.end(), clipSeconds - kReadPointLead,
                                  [](double t, const ClipReader::ReadPoint& p) { return t < p.clipSeconds; });
    if (point != d.readPoints.begin() && d.source->seekToByte(std::prev(point)->position)) {
        // Two places of the file may share a stamp: go by position, and take the clip time from
        // the key frames around what is found there.
        d.placeByPosition = true;
    } else if (!d.readPoints.empty()) {
        // From the start: the one place no byte or time seek finds for sure in every container.
        d.source = std::make_unique<DemuxSource>(d.path, d.interrupted);
        d.format = d.source->format();
        d.readSoundOnly();
        d.offset = -d.origin;
    } else {
        const double streamSeconds = std::max(0.0, clipSeconds + d.origin - 0.5);
        const auto target = static_cast<int64_t>(streamSeconds * AV_TIME_BASE);
        avformat_seek_file(d.format, -1, INT64_MIN, target, target, 0);
        d.offset = -d.origin;
    }
    avcodec_flush_buffers(d.decoder.get());
    if (d.resampler)
        swr_init(d.resampler.get()); // drops what it held back
    d.cutBefore = clipSeconds;
    d.next = -1.0;
    d.lastPosition = -1;
    d.draining = false;
}

bool AudioSource::read(std::vector<float>& samples, double& clipSeconds)
{
    Impl& d = *impl_;
    for (;;) {
        if (!d.decodeFrame())
            return false;
        AVFrame& f = *d.frame;
        if (f.nb_samples <= 0 || f.sample_rate <= 0)
            continue;
        d.configureResampler(f);
        const int64_t stamp = f.best_effort_timestamp != AV_NOPTS_VALUE ? f.best_effort_timestamp : f.pts;
        const AVStream* audio = d.format->streams[d.stream];
        if (stamp != AV_NOPTS_VALUE) {
            const double streamSeconds = static_cast<double>(stamp) * av_q2d(audio->time_base);
            if (d.placeByPosition) {
                d.place(streamSeconds);
                d.placeByPosition = false;
            }
            double at = streamSeconds + d.offset;
            // A step back, or too far forward to be a real gap, is a break in the recording's
            // clock: the sound runs on from where it was, as the picture's time line does.
            if (d.next >= 0.0 && (at < d.next - kStampTolerance || at > d.next + FrameIndex::kLongestStepSeconds)) {
                d.offset += d.next - at;
                at = d.next;
            }
            if (d.next < 0.0 || std::abs(at - d.next) > kStampTolerance)
                d.next = at;
        } else if (d.next < 0.0) {
            d.next = d.cutBefore;
        }
        const int capacity = swr_get_out_samples(d.resampler.get(), f.nb_samples);
        samples.resize(static_cast<size_t>(std::max(capacity, 0)) * AudioOutput::kChannels);
        auto* out = reinterpret_cast<uint8_t*>(samples.data());
        const int converted = swr_convert(d.resampler.get(), &out, capacity,
                                          const_cast<const uint8_t**>(f.extended_data), f.nb_samples);
        av_frame_unref(&f);
        if (converted <= 0)
            continue;
        samples.resize(static_cast<size_t>(converted) * AudioOutput::kChannels);
        double start = d.next;
        d.next += static_cast<double>(converted) / d.outputRate;
        if (d.next <= d.cutBefore)
            continue;
        if (start < d.cutBefore) {
            const auto cut = static_cast<size_t>(std::lround((d.cutBefore - start) * d.outputRate));
            samples.erase(samples.begin(), samples.begin() + static_cast<ptrdiff_t>(std::min(cut * AudioOutput::kChannels, samples.size())));
            start = d.cutBefore;
        }
        if (samples.empty())
            continue;
        clipSeconds = start;
        return true;
    }
}

} // namespace velmora::media
