// A numbered series of picture files read as one clip: each file is one frame, decoded by
// FFmpeg's decoder for its format, kept in the reader's frame cache like any clip's frames.
#include "media/series_reader.h"

#include "media/demux_source.h"
#include "media/ffmpeg_util.h"
#include "media/frame_cache.h"
#include "media/media_error.h"
#include "media/picture_converter.h"
#include "media/picture_series.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora::media {

namespace {

// Without a rate of its own a series plays at the rate animators render at most.
constexpr double kDefaultSeriesRate = 25.0;
// A picture file larger than this is no picture the engine takes on.
constexpr int64_t kLargestPictureFile = int64_t{1} << 30;

// A decoder for the series' picture files, used by one thread at a time.
struct MemberDecoder {
    ff::CodecPtr codec;
    ff::PacketPtr packet = ff::makePacket();
    ff::FramePtr frame = ff::makeFrame();

    // Throws MediaError naming `path` where this FFmpeg has no decoder for the format.
    MemberDecoder(AVCodecID id, const std::string& path);
    // The decoded picture of the file at `path`, or null when it cannot be read or decoded.
    ff::FramePtr decode(const std::string& path);
};

class SeriesReader final : public ClipReader {
public:
    SeriesReader(const std::string& path, const Options& options, AVCodecID codec);
    ~SeriesReader() override;

    const ClipInfo& info() const override { return info_; }
    double frameStart(int64_t n) const override
    {
        return static_cast<double>(std::clamp<int64_t>(n, 0, info_.frameCount - 1)) / rate_;
    }
    int64_t frameAtTime(double seconds) const override
    {
        const double frame = std::floor((seconds + 1e-6) * rate_);
        if (!(frame > 0)) {
            return 0;
        }
        return frame >= static_cast<double>(info_.frameCount) ? info_.frameCount - 1 : static_cast<int64_t>(frame);
    }
    FrameTimes frameTimes() const override { return times_; }
    PicturePtr picture(int64_t n, const CancelToken* superseded) override;
    PicturePtr cachedPicture(int64_t n) const override;
    // Every picture is a file of its own and decodes alone: there is no group of pictures to
    // prepare, and nothing to gain from knowing where the user heads.
    void hintDirection(int) override {}
    void anticipate(int64_t, int) override {}
    // The wanted pictures are decoded on a helper thread of the reader's own, one file at a time.
    void setWanted(std::vector<int64_t> frames) override;
    void setPlaying(int) override {}
    void setLoop(int64_t, int64_t) override {}
    bool waitUntilPrepared(std::chrono::milliseconds limit) override;
    const std::vector<ReadPoint>& readPoints() const override { return readPoints_; }
    CacheStats cacheStats() const override;

private:
    // The decoded picture of member m, or null when its file cannot be read or decoded.
    ff::FramePtr decodeMember(MemberDecoder& decoder, size_t member);
    // Helper thread: decodes the wanted pictures the cache lacks.
    void prepareWanted();
    // The frame member m starts at: the cache holds decoded pictures under it.
    int64_t frameOfMember(size_t member) const { return series_.members[member].number - series_.members.front().number; }
    PicturePtr fromCache(int64_t n) const;

    PictureSeries series_;
    ClipInfo info_;
    double rate_ = kDefaultSeriesRate;
    FrameTimes times_; // one tick a picture, the tick lasting as near 1 / rate_ as a fraction says
    std::vector<ReadPoint> readPoints_; // none: nothing to start a sound from
    std::function<bool()> cancelled_;
    std::unique_ptr<FrameCache> cache_;
    std::unique_ptr<PictureConverter> converter_;

    // --- owned by the thread that calls picture()
    std::unique_ptr<MemberDecoder> decoder_;

    const std::function<void()> wantedArrived_;
    std::unique_ptr<MemberDecoder> helperDecoder_; // --- owned by the helper thread
    mutable std::mutex helperMutex_;
    std::condition_variable helperWake_;
    std::condition_variable helperDone_; // the helper went through a list to its end
    // --- protected by helperMutex_
    std::vector<int64_t> wanted_;
    uint64_t wantedSerial_ = 0; // bumped by each new list: the helper's pass over an old one stops
    uint64_t passedSerial_ = 0; // the list the helper last went through to its end
    bool helperQuit_ = false;
    std::thread helper_; // started on the first wish

    mutable std::atomic<uint64_t> hits_{0};
    mutable std::atomic<uint64_t> misses_{0};
};

MemberDecoder::MemberDecoder(AVCodecID id, const std::string& path)
{
    const AVCodec* decoder = avcodec_find_decoder(id);
    if (!decoder) {
        throw MediaError(openErrorText(path, std::string("No decoder for the picture format \"")
                                                 + avcodec_get_name(id) + "\""));
    }
    codec.reset(avcodec_alloc_context3(decoder));
    if (!codec) {
        throw std::bad_alloc();
    }
    codec->thread_count = 1; // one picture at a time: frame threads would only hold it back
    codec->max_pixels = kMaxPicturePixels;
    if (int rc = avcodec_open2(codec.get(), decoder, nullptr); rc < 0) {
        throw MediaError(openErrorText(path, ff::errorText(rc)));
    }
}

SeriesReader::SeriesReader(const std::string& path, const Options& options, AVCodecID codec)
    : cancelled_(options.cancelled)
    , wantedArrived_(options.wantedArrived)
{
    // The opened file itself first: a file that cannot be opened is refused like any clip.
    ::close(openClipFile(path));
    series_ = PictureSeries::find(path);
    if (options.progress && !options.progress(0.5)) {
        throw MediaError(openErrorText(path, "The opening was cancelled"));
    }
    decoder_ = std::make_unique<MemberDecoder>(codec, path);
    helperDecoder_ = std::make_unique<MemberDecoder>(codec, path);

    // The opened picture sets the clip's size; pictures of other sizes are scaled to it.
    const auto opened = std::find_if(series_.members.begin(), series_.members.end(), [&](const PictureSeries::Member& m) {
        return series_.folder + m.name == path || m.name == path;
    });
    const size_t first = opened == series_.members.end() ? 0 : static_cast<size_t>(opened - series_.members.begin());
    ff::FramePtr decoded = decodeMember(*decoder_, first);
    if (!decoded) {
        throw MediaError(openErrorText(path, "The picture cannot be decoded"));
    }
    if (int64_t{decoded->width} * decoded->height > kMaxPicturePixels) {
        throw MediaError(openErrorText(path, pictureSizeRefusal(decoded->width, decoded->height)));
    }
    DisplayGeometry geometry;
    geometry.codedWidth = geometry.scaledWidth = decoded->width;
    geometry.codedHeight = geometry.scaledHeight = decoded->height;
    const size_t budget = options.cacheBudgetBytes ? options.cacheBudgetBytes : FrameCache::defaultBudget();
    if (uint64_t{static_cast<uint64_t>(decoded->width)} * static_cast<uint64_t>(decoded->height) * 4 > budget) {
        throw MediaError(openErrorText(path, "The picture is too large for the memory set aside for frames"));
    }
    cache_ = std::make_unique<FrameCache>(budget);
    converter_ = std::make_unique<PictureConverter>(geometry);
    cache_->putDecoded(frameOfMember(first), decoded.get());

    if (options.seriesRate > 0 && std::isfinite(options.seriesRate)) {
        rate_ = options.seriesRate;
    }
    info_.path = path;
    info_.frameCount = series_.frameCount();
    info_.lengthSeconds = static_cast<double>(info_.frameCount) / rate_;
    info_.width = geometry.width();
    info_.height = geometry.height();
    info_.hasAudio = false;
    info_.series = series_.folder + series_.pattern;
    info_.frameRate = rate_;
    const AVRational tick = av_d2q(1.0 / rate_, 1 << 20);
    times_ = FrameTimes::regular({tick.num, tick.den}, info_.frameCount);
    if (const int64_t missing = series_.missing(); missing > 0) {
        // Shown beside the position; the picture before each gap stands in for the missing.
        info_.notice = std::to_string(missing) + (missing == 1 ? " picture" : " pictures") + " missing from "
                       + series_.pattern;
    }
}

SeriesReader::~SeriesReader()
{
    {
        std::lock_guard held(helperMutex_);
        helperQuit_ = true;
    }
    helperWake_.notify_all();
    if (helper_.joinable()) {
        helper_.join();
    }
}

void SeriesReader::setWanted(std::vector<int64_t> frames)
{
    std::erase_if(frames, [&](int64_t n) { return n < 0 || n >= info_.frameCount; });
    {
        std::lock_guard held(helperMutex_);
        if (frames == wanted_) {
            return;
        }
        wanted_ = std::move(frames);
        ++wantedSerial_;
        if (!helper_.joinable() && !wanted_.empty()) {
            helper_ = std::thread([this] { prepareWanted(); });
        }
        if (!helper_.joinable()) {
            passedSerial_ = wantedSerial_; // an empty list before any: nothing to go through
        }
    }
    helperWake_.notify_all();
}

bool SeriesReader::waitUntilPrepared(std::chrono::milliseconds limit)
{
    std::unique_lock held(helperMutex_);
    return helperDone_.wait_for(held, limit, [&] { return passedSerial_ == wantedSerial_; });
}

void SeriesReader::prepareWanted()
{
    std::unique_lock held(helperMutex_);
    uint64_t seen = 0;
    for (;;) {
        helperWake_.wait(held, [&] { return helperQuit_ || wantedSerial_ != seen; });
        if (helperQuit_) {
            return;
        }
        seen = wantedSerial_;
        const std::vector<int64_t> frames = wanted_;
        for (const int64_t n : frames) {
            if (helperQuit_ || wantedSerial_ != seen) {
                break;
            }
            const size_t member = series_.memberOf(n);
            const int64_t source = frameOfMember(member);
            if (cache_->countIn(source, source) > 0) {
                continue;
            }
            held.unlock();
            // A picture that cannot be decoded stays missing: the user's own step to it shows
            // the one before in its place.
            const ff::FramePtr decoded = decodeMember(*helperDecoder_, member);
            const bool kept = decoded && cache_->putDecoded(source, decoded.get());
            if (kept && wantedArrived_) {
                wantedArrived_();
            }
            held.lock();
        }
        if (wantedSerial_ == seen) {
            passedSerial_ = seen;
            helperDone_.notify_all();
        }
    }
}

ff::FramePtr SeriesReader::decodeMember(MemberDecoder& decoder, size_t member)
{
    if (cancelled_ && cancelled_()) {
        return nullptr;
    }
    return decoder.decode(series_.pathOf(member));
}

ff::FramePtr MemberDecoder::decode(const std::string& path)
{
    int fd = -1;
    try {
        fd = openClipFile(path);
    } catch (const MediaError&) {
        return nullptr; // gone since the folder was listed: the picture before stands in
    }
    struct stat st {};
    bool read = ::fstat(fd, &st) == 0 && st.st_size > 0 && st.st_size <= kLargestPictureFile
                && av_new_packet(packet.get(), static_cast<int>(st.st_size)) == 0;
    for (int64_t done = 0; read && done < packet->size;) {
        const ssize_t n = ::read(fd, packet->data + done, static_cast<size_t>(packet->size - done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            read = false;
            break;
        }
        done += n;
    }
    ::close(fd);
    ff::FramePtr result;
    // Every file is a picture of its own: without the key flag the PNG decoder takes it for
    // the difference to the picture before (as in PNG video) and mixes the two.
    packet->flags |= AV_PKT_FLAG_KEY;
    if (read && avcodec_send_packet(codec.get(), packet.get()) == 0
        && avcodec_receive_frame(codec.get(), frame.get()) == 0) {
        const bool damaged = (frame->flags & AV_FRAME_FLAG_CORRUPT) || frame->decode_error_flags != 0;
        if (!damaged) {
            result.reset(av_frame_clone(frame.get()));
        }
    }
    av_frame_unref(frame.get());
    av_packet_unref(packet.get());
    return result;
}

PicturePtr SeriesReader::fromCache(int64_t n) const
{
    // A frame in a gap shows the picture before it, under its own number.
    return cache_->showable(n, frameOfMember(series_.memberOf(n)), *converter_);
}

PicturePtr SeriesReader::cachedPicture(int64_t n) const
{
    return fromCache(std::clamp<int64_t>(n, 0, info_.frameCount - 1));
}

PicturePtr SeriesReader::picture(int64_t n, const CancelToken* superseded)
{
    n = std::clamp<int64_t>(n, 0, info_.frameCount - 1);
    cache_->setFocus(n, 0);
    if (auto picture = fromCache(n)) {
        ++hits_;
        return picture;
    }
    ++misses_;
    // A picture that cannot be decoded yields the nearest earlier one that can.
    for (size_t member = series_.memberOf(n) + 1; member-- > 0;) {
        if (superseded && superseded->cancelled()) {
            return nullptr;
        }
        if (ff::FramePtr decoded = decodeMember(*decoder_, member)) {
            cache_->putDecoded(frameOfMember(member), decoded.get());
            auto picture = converter_->convert(decoded.get(), n);
            if (picture) {
                cache_->putPicture(n, picture);
            }
            return picture;
        }
    }
    return nullptr;
}

ClipReader::CacheStats SeriesReader::cacheStats() const
{
    CacheStats s;
    s.budgetBytes = cache_->budget();
    s.usedBytes = cache_->usedBytes();
    s.frames = cache_->frames();
    s.hits = hits_.load();
    s.misses = misses_.load();
    std::lock_guard held(helperMutex_);
    s.preparing = passedSerial_ != wantedSerial_;
    return s;
}

} // namespace

bool isPictureFile(const std::string& path)
{
    return pictureCodecOf(path) != AV_CODEC_ID_NONE;
}

std::unique_ptr<ClipReader> openPictureSeries(const std::string& path, const ClipReader::Options& options)
{
    return std::make_unique<SeriesReader>(path, options, pictureCodecOf(path));
}

} // namespace velmora::media
