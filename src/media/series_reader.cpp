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
#include <sys/stat.h>
#include <unistd.h>

namespace velmora::media {

namespace {

// Without a rate of its own a series plays at the rate animators render at most.
constexpr double kDefaultSeriesRate = 25.0;
// A picture file larger than this is no picture the engine takes on.
constexpr int64_t kLargestPictureFile = int64_t{1} << 30;

class SeriesReader final : public ClipReader {
public:
    SeriesReader(const std::string& path, const Options& options, AVCodecID codec);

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
    PicturePtr picture(int64_t n, const CancelToken* superseded) override;
    PicturePtr cachedPicture(int64_t n) const override;
    // Every picture is a file of its own and decodes alone: there is no group of pictures to
    // prepare, and nothing to gain from knowing where the user heads.
    void hintDirection(int) override {}
    void anticipate(int64_t, int) override {}
    void setPlaying(int) override {}
    void setLoop(int64_t, int64_t) override {}
    const std::vector<ReadPoint>& readPoints() const override { return readPoints_; }
    CacheStats cacheStats() const override;

private:
    // The decoded picture of member m, or null when its file cannot be read or decoded.
    ff::FramePtr decodeMember(size_t member);
    // The frame member m starts at: the cache holds decoded pictures under it.
    int64_t frameOfMember(size_t member) const { return series_.members[member].number - series_.members.front().number; }
    PicturePtr fromCache(int64_t n) const;

    PictureSeries series_;
    ClipInfo info_;
    double rate_ = kDefaultSeriesRate;
    std::vector<ReadPoint> readPoints_; // none: nothing to start a sound from
    std::function<bool()> cancelled_;
    std::unique_ptr<FrameCache> cache_;
    std::unique_ptr<PictureConverter> converter_;

    // --- owned by the thread that calls picture()
    ff::CodecPtr codec_;
    ff::PacketPtr packet_;
    ff::FramePtr frame_;

    mutable std::atomic<uint64_t> hits_{0};
    mutable std::atomic<uint64_t> misses_{0};
};

SeriesReader::SeriesReader(const std::string& path, const Options& options, AVCodecID codec)
    : cancelled_(options.cancelled)
    , packet_(ff::makePacket())
    , frame_(ff::makeFrame())
{
    // The opened file itself first: a file that cannot be opened is refused like any clip.
    ::close(openClipFile(path));
    series_ = PictureSeries::find(path);
    if (options.progress && !options.progress(0.5)) {
        throw MediaError(openErrorText(path, "The opening was cancelled"));
    }
    const AVCodec* decoder = avcodec_find_decoder(codec);
    if (!decoder) {
        throw MediaError(openErrorText(path, std::string("No decoder for the picture format \"")
                                                 + avcodec_get_name(codec) + "\""));
    }
    codec_.reset(avcodec_alloc_context3(decoder));
    if (!codec_) {
        throw std::bad_alloc();
    }
    codec_->thread_count = 1; // one picture at a time: frame threads would only hold it back
    codec_->max_pixels = kMaxPicturePixels;
    if (int rc = avcodec_open2(codec_.get(), decoder, nullptr); rc < 0) {
        throw MediaError(openErrorText(path, ff::errorText(rc)));
    }

    // The opened picture sets the clip's size; pictures of other sizes are scaled to it.
    const auto opened = std::find_if(series_.members.begin(), series_.members.end(), [&](const PictureSeries::Member& m) {
        return series_.folder + m.name == path || m.name == path;
    });
    const size_t first = opened == series_.members.end() ? 0 : static_cast<size_t>(opened - series_.members.begin());
    ff::FramePtr decoded = decodeMember(first);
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
    if (const int64_t missing = series_.missing(); missing > 0) {
        // Shown beside the position; the picture before each gap stands in for the missing.
        info_.notice = std::to_string(missing) + (missing == 1 ? " picture" : " pictures") + " missing from "
                       + series_.pattern;
    }
}

ff::FramePtr SeriesReader::decodeMember(size_t member)
{
    if (cancelled_ && cancelled_()) {
        return nullptr;
    }
    const std::string path = series_.pathOf(member);
    int fd = -1;
    try {
        fd = openClipFile(path);
    } catch (const MediaError&) {
        return nullptr; // gone since the folder was listed: the picture before stands in
    }
    struct stat st {};
    bool read = ::fstat(fd, &st) == 0 && st.st_size > 0 && st.st_size <= kLargestPictureFile
                && av_new_packet(packet_.get(), static_cast<int>(st.st_size)) == 0;
    for (int64_t done = 0; read && done < packet_->size;) {
        const ssize_t n = ::read(fd, packet_->data + done, static_cast<size_t>(packet_->size - done));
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
    packet_->flags |= AV_PKT_FLAG_KEY;
    if (read && avcodec_send_packet(codec_.get(), packet_.get()) == 0
        && avcodec_receive_frame(codec_.get(), frame_.get()) == 0) {
        const bool damaged = (frame_->flags & AV_FRAME_FLAG_CORRUPT) || frame_->decode_error_flags != 0;
        if (!damaged) {
            result.reset(av_frame_clone(frame_.get()));
        }
    }
    av_frame_unref(frame_.get());
    av_packet_unref(packet_.get());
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
        if (ff::FramePtr decoded = decodeMember(member)) {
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
