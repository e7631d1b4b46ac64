/*
 * Opens one local file for FFmpeg through read and seek callbacks on a plain descriptor and hands
 * out the packets of one video stream. The constructor works in a fixed order: descriptor, I/O
 * context, demuxer, container traits, probing, stream choice; each step uses what the earlier ones
 * set up, and a failure releases it all before the exception leaves. Afterwards readVideoPacket,
 * seek and seekToByte share the demuxer's single position, and FFmpeg reaches the file only
 * through readData and seekData.
 */
#include "media/demux_source.h"

#include "media/media_error.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <string_view>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora::media {

namespace {

constexpr int kIoBufferSize = 64 * 1024;

// Nested opens (playlists, concatenation, external references) would reach other files or the
// network; a clip is one local file.
int refuseNestedOpen(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**)
{
    return AVERROR(EPERM);
}

// Filming rates phones tag; beyond these the tag is no rate.
constexpr double kLowestCaptureRate = 1.0;
constexpr double kHighestCaptureRate = 100000.0;

} // namespace

// The empty key with AV_DICT_IGNORE_SUFFIX matches every entry, so the loop walks the whole
// dictionary. The first entry with both the suffix and a usable value wins; one with an unusable
// value does not end the search.
double taggedCaptureRate(const AVDictionary* metadata)
{
    static constexpr std::string_view kSuffix = ".capture.fps";
    // Only the key's letter is lowered, so kSuffix has to stay in lower case. The cast keeps bytes
    // above 127 from reaching tolower as negative values.
    auto sameLetter = [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; };
    const AVDictionaryEntry* entry = nullptr;
    while ((entry = av_dict_get(metadata, "", entry, AV_DICT_IGNORE_SUFFIX))) {
        const std::string_view key = entry->key;
        if (key.size() < kSuffix.size()
            || !std::equal(key.end() - kSuffix.size(), key.end(), kSuffix.begin(), kSuffix.end(), sameLetter)) {
            continue;
        }
        std::string_view value = entry->value;
        while (!value.empty() && value.front() == ' ') {
            value.remove_prefix(1);
        }
        while (!value.empty() && value.back() == ' ') {
            value.remove_suffix(1);
        }
        double rate = 0.0;
        const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), rate);
        // The number must fill the whole value: "240.0" gives 240, while "240 fps" stops at the
        // blank and is passed over. A NaN fails the range comparisons too.
        if (error == std::errc() && end == value.data() + value.size() && rate >= kLowestCaptureRate
            && rate <= kHighestCaptureRate) {
            return rate;
        }
    }
    return 0.0;
}

std::string pictureSizeRefusal(int width, int height)
{
    return "The picture size " + std::to_string(width) + " x " + std::to_string(height) + " is not supported";
}

DemuxSource::DemuxSource(const std::string& path, Interrupt interrupted)
    : path_(path)
    , interrupted_(std::move(interrupted))
{
    // Only throws. Before the try block the descriptor has to be closed by hand first; inside it
    // the catch clause does that.
    auto fail = [&](const std::string& reason) { throw MediaError(openErrorText(path_, reason)); };
    ff::routeLog();

    fd_ = openClipFile(path);
    struct stat st {};
    const bool statFailed = ::fstat(fd_, &st) != 0;
    if (statFailed || st.st_size == 0) {
        // The text is taken before close, which may overwrite errno.
        const std::string reason = statFailed ? std::strerror(errno) : "The file is empty";
        ::close(fd_);
        fd_ = -1;
        fail(reason);
    }
    fileSize_ = st.st_size;
    // Reads should wait for data: with O_NONBLOCK left on, a read could give EAGAIN, which
    // readData passes on as an error.
    int flags = ::fcntl(fd_, F_GETFL);
    if (flags >= 0) {
        ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK);
    }

    try {
        auto* buffer = static_cast<unsigned char*>(av_malloc(kIoBufferSize));
        if (!buffer) {
            throw std::bad_alloc();
        }
        // The context keeps `this` for the callbacks, so the object must stay at its address. Once
        // the call succeeds the buffer belongs to the context; until then it is freed by hand.
        io_.reset(avio_alloc_context(buffer, kIoBufferSize, 0, this, &DemuxSource::readData, nullptr,
                                     &DemuxSource::seekData));
        if (!io_) {
            av_free(buffer);
            throw std::bad_alloc();
        }
        AVFormatContext* raw = avformat_alloc_context();
        if (!raw) {
            throw std::bad_alloc();
        }
        raw->pb = io_.get();
        // Tells FFmpeg that closing the demuxer must leave pb alone, since io_ owns it.
        raw->flags |= AVFMT_FLAG_CUSTOM_IO;
        raw->io_open = &refuseNestedOpen;
        raw->interrupt_callback = AVIOInterruptCB{&DemuxSource::interrupted, this};
        // The name only guides probing by extension; with our own I/O no protocol is opened.
        int rc = avformat_open_input(&raw, path_.c_str(), nullptr, nullptr);
        if (rc < 0) {
            // avformat_open_input frees the context on failure.
            fail(rc == AVERROR_EXIT ? "Opening was cancelled" : ff::errorText(rc));
        }
        // From here format_ owns the context and `raw` only borrows it. learnFormatTraits reads
        // format_, so this has to come first.
        format_.reset(raw);
        // Frames whose packets carry no presentation stamp (MPEG program streams leave them out
        // where a frame does not start a packet) get the stamp the reordering implies. AVI has no
        // presentation stamps at all: its decode stamps are used as they are.
        learnFormatTraits();
        if (!traits_.countsFrames) {
            raw->flags |= AVFMT_FLAG_GENPTS;
        }
        // Probing decodes a few frames; a header that claims an absurd size is refused before.
        refuseAbsurdSizes();
        rc = avformat_find_stream_info(raw, nullptr);
        if (rc < 0) {
            fail(rc == AVERROR_EXIT ? "Opening was cancelled" : ff::errorText(rc));
        }
        // Probing can fill in or change sizes that the header left out, so they are checked again.
        refuseAbsurdSizes();
        int best = av_find_best_stream(raw, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        // FFmpeg lists cover art as a video stream. If that was chosen, or nothing was, the loop
        // below takes the first video stream that is no attached picture.
        if (best >= 0 && (raw->streams[best]->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
            best = -1;
        }
        if (best < 0) {
            for (unsigned i = 0; i < raw->nb_streams; ++i) {
                AVStream* s = raw->streams[i];
                if (s->codecpar->codec_type == AVMEDIA_TYPE_VIDEO
                    && !(s->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
                    best = static_cast<int>(i);
                    break;
                }
            }
        }
        if (best < 0) {
            fail("No video stream");
        }
        videoIndex_ = best;
        learnStreamTraits();
        for (unsigned i = 0; i < raw->nb_streams; ++i) {
            if (raw->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
                hasAudio_ = true;
            }
            if (static_cast<int>(i) != videoIndex_) {
                raw->streams[i]->discard = AVDISCARD_ALL;
            }
        }
    } catch (...) {
        // The destructor does not run when a constructor throws, so the plain descriptor would
        // leak without this. The demuxer goes first because it still refers to io_, and io_ in
        // turn reads from fd_.
        format_.reset();
        io_.reset();
        ::close(fd_);
        fd_ = -1;
        throw;
    }
}

// A rate of 30000/1001 gives 1001/30000, about 0.0334 s; the unset 0/1 gives 0.04 s.
double ContainerTraits::frameSeconds() const
{
    return frameRate.num > 0 && frameRate.den > 0 ? av_q2d(av_inv_q(frameRate)) : 1.0 / 25.0;
}

// Needs only the opened demuxer, because countsFrames must be known before probing. FFmpeg's name
// may be a list such as "mov,mp4,m4a,3gp,3g2,mj2", hence the substring tests; "mpeg" also matches
// "mpegts".
void DemuxSource::learnFormatTraits()
{
    const char* name = format_->iformat->name;
    auto named = [&](const char* part) { return std::strstr(name, part) != nullptr; };
    traits_.countsFrames = std::strcmp(name, "avi") == 0;
    traits_.tablesEverySample = named("mov") || named("mp4");
    traits_.seeksLandShort = named("mpeg");
    traits_.byteSeekable = !(format_->iformat->flags & AVFMT_NO_BYTE_SEEK) && (named("mpeg") || named("matroska"));
}

// Runs after probing and after videoIndex_ is set, since video() depends on the index and probing
// may supply the rates.
void DemuxSource::learnStreamTraits()
{
    const AVStream* s = video();
    // 33 bits are kept as 33; 63 or 64 become 0, as 2^63 no longer fits a signed 64-bit stamp.
    traits_.stampWrapBits = s->pts_wrap_bits > 0 && s->pts_wrap_bits < 63 ? s->pts_wrap_bits : 0;
    AVRational rate = s->avg_frame_rate.num > 0 && s->avg_frame_rate.den > 0 ? s->avg_frame_rate : s->r_frame_rate;
    traits_.frameRate = rate.num > 0 && rate.den > 0 ? rate : AVRational{0, 1};
    captureRate_ = taggedCaptureRate(s->metadata);
    // The track's own tag goes before the file's. Comparing with 0.0 is exact here: accepted rates
    // are at least 1.
    if (captureRate_ == 0.0) captureRate_ = taggedCaptureRate(format_->metadata);
}

// Looks at every video stream, not just the one chosen later. The product is taken in 64 bits:
// 65536 x 65536 would overflow an int. A size of zero passes, as it may not be known before
// probing.
void DemuxSource::refuseAbsurdSizes() const
{
    for (unsigned i = 0; i < format_->nb_streams; ++i) {
        const AVCodecParameters* par = format_->streams[i]->codecpar;
        if (par->codec_type == AVMEDIA_TYPE_VIDEO
            && (par->width < 0 || par->height < 0 || int64_t{par->width} * par->height > kMaxPicturePixels)) {
            throw MediaError(openErrorText(path_, pictureSizeRefusal(par->width, par->height)));
        }
    }
}

DemuxSource::~DemuxSource()
{
    format_.reset();
    io_.reset();
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

// The error count covers one call: 64 failed reads are retried and the 65th ends it. Reads cut off
// by the interrupt also end in false, so a caller that must tell them from the end of the file has
// to ask its own callback.
bool DemuxSource::readVideoPacket(AVPacket* packet)
{
    int errors = 0;
    for (;;) {
        av_packet_unref(packet);
        int rc = av_read_frame(format_.get(), packet);
        if (rc < 0) {
            // Damaged data in the middle: the demuxer resynchronises on the next read.
            if (rc == AVERROR_EOF || avio_feof(format_->pb) || ++errors > 64) {
                return false;
            }
            continue;
        }
        if (packet->stream_index == videoIndex_) {
            return true;
        }
    }
}

// Moves the demuxer only; a decoder fed from it still holds frames from before the seek until its
// owner flushes it.
bool DemuxSource::seek(int64_t timestamp, int flags)
{
    return av_seek_frame(format_.get(), videoIndex_, timestamp, flags) >= 0;
}

bool DemuxSource::seekToByte(int64_t position)
{
    return traits_.byteSeekable && av_seek_frame(format_.get(), videoIndex_, position, AVSEEK_FLAG_BYTE) >= 0;
}

// An empty callback means no interruption and is tested first, because calling an empty
// std::function throws.
int DemuxSource::interrupted(void* opaque)
{
    const auto* self = static_cast<const DemuxSource*>(opaque);
    return self->interrupted_ && self->interrupted_() ? 1 : 0;
}

// A short read is passed on as it is. The end of the file must be AVERROR_EOF, not 0, and a read
// broken by a signal goes round again, polling the interrupt first.
int DemuxSource::readData(void* opaque, uint8_t* buffer, int size)
{
    auto* self = static_cast<DemuxSource*>(opaque);
    for (;;) {
        // FFmpeg consults the interrupt callback in its own loops only: a demuxer scanning a
        // long stretch of the file for its next header reads on without asking.
        if (interrupted(opaque)) {
            return AVERROR_EXIT;
        }
        ssize_t n = ::read(self->fd_, buffer, static_cast<size_t>(size));
        if (n > 0) {
            return static_cast<int>(n);
        }
        if (n == 0) {
            return AVERROR_EOF;
        }
        if (errno != EINTR) {
            return AVERROR(errno);
        }
    }
}

// AVSEEK_SIZE asks for the length and must not move the offset; the answer is the size recorded at
// opening. AVSEEK_FORCE is an FFmpeg hint that lseek does not know, so it is masked out.
int64_t DemuxSource::seekData(void* opaque, int64_t offset, int whence)
{
    auto* self = static_cast<DemuxSource*>(opaque);
    if (whence & AVSEEK_SIZE) {
        return self->fileSize_;
    }
    off_t r = ::lseek(self->fd_, static_cast<off_t>(offset), whence & ~AVSEEK_FORCE);
    return r < 0 ? AVERROR(errno) : static_cast<int64_t>(r);
}

} // namespace velmora::media
