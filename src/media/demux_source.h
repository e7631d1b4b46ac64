#pragma once

#include "media/ffmpeg_util.h"
#include "media/media_error.h"
#include "media/picture.h"

#include <cstdint>
#include <functional>
#include <string>

namespace velmora::media {

// The value of a key ending in ".capture.fps" (Android's com.android.capture.fps, and the same
// name under other makers' prefixes), read as a decimal whatever the locale, between 1 and
// 100,000 frames per second; 0 where no such key holds one.
double taggedCaptureRate(const AVDictionary* metadata);

// The reason a picture of width × height is refused (beyond kMaxPicturePixels, or no size at all).
std::string pictureSizeRefusal(int width, int height);

// What the engine needs to know of a container, decided once when the file is opened; nothing
// else looks at the demuxer's name.
struct ContainerTraits {
    // AVI: no presentation stamps; its stamps count frames in decode order.
    bool countsFrames = false;
    // MP4/MOV: the sample tables list every frame with its decode time.
    bool tablesEverySample = false;
    // MPEG program and transport streams: demuxer seeks land after the asked time, and the
    // parser needs a frame or two after a seek before it splits and stamps frames right.
    bool seeksLandShort = false;
    // Reading may start at any byte position: the demuxer finds the next packet (MPEG) or
    // cluster (Matroska) from there.
    bool byteSeekable = false;
    // The stream's clock wraps after 2^stampWrapBits ticks (33 in MPEG streams); 0: never.
    int stampWrapBits = 0;
    // The video stream's own frame rate (its average, else its base rate); 0/1 when it states
    // none.
    AVRational frameRate{0, 1};

    // Nominal length of one frame in seconds: 1 / frameRate, or 1/25 s when the stream states
    // no rate.
    double frameSeconds() const;
};

// One open file and its demuxer, positioned on the best video stream; other streams are
// discarded so that reading costs only what the video needs.
//
// The file is read through our own I/O on a plain descriptor: the path's bytes go to open(2) as
// they are (blanks, non-UTF-8, a leading dash, a colon), no protocol is ever chosen from the name,
// and demuxers that would open further files or URLs (playlists, references) are refused.
// Used by one thread at a time.
class DemuxSource {
public:
    // Polled before every read and by FFmpeg's own loops (probing); once it returns true every
    // read fails at once, so that a file on a stalled or slow mount cannot hold up the thread
    // that wants to give up on it. Called on the thread that uses the source.
    using Interrupt = std::function<bool()>;

    explicit DemuxSource(const std::string& path, Interrupt interrupted = {}); // throws MediaError
    ~DemuxSource();
    DemuxSource(const DemuxSource&) = delete;
    DemuxSource& operator=(const DemuxSource&) = delete;

    const std::string& path() const { return path_; }
    const Interrupt& interrupt() const { return interrupted_; }
    AVFormatContext* format() const { return format_.get(); }
    AVStream* video() const { return format_->streams[videoIndex_]; }
    int videoIndex() const { return videoIndex_; }
    int64_t fileSize() const { return fileSize_; }
    // The open file, for positioned reads (pread) only: they leave the demuxer's offset alone.
    int descriptor() const { return fd_; }
    bool hasAudio() const { return hasAudio_; }
    // The rate the video was filmed at where the file is tagged with one (a phone's slow motion:
    // com.android.capture.fps and its like, in the track's or the file's metadata); 0 without.
    double captureRate() const { return captureRate_; }
    const ContainerTraits& traits() const { return traits_; }

    // The next packet of the video stream into `packet`; false at the end of the file or at
    // data that cannot be read any further (a damaged or cut file ends there).
    bool readVideoPacket(AVPacket* packet);

    // Demuxer seek on the video stream (timestamp in its time base); false when refused.
    bool seek(int64_t timestamp, int flags);
    // Reading goes on from the first packet at or after byte `position` (traits().byteSeekable);
    // false when refused.
    bool seekToByte(int64_t position);

private:
    void refuseAbsurdSizes() const;
    void learnFormatTraits();
    void learnStreamTraits();
    static int readData(void* opaque, uint8_t* buffer, int size);
    static int interrupted(void* opaque);
    static int64_t seekData(void* opaque, int64_t offset, int whence);

    std::string path_;
    Interrupt interrupted_;
    int fd_ = -1;
    int64_t fileSize_ = 0;
    ff::IoPtr io_;
    ff::FormatPtr format_;
    int videoIndex_ = -1;
    bool hasAudio_ = false;
    double captureRate_ = 0.0;
    ContainerTraits traits_;
};

} // namespace velmora::media
