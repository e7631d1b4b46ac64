#pragma once

#include "media/ffmpeg_util.h"

#include <cstdint>
#include <string>

namespace velmora::media {

// `Cannot open "<file name>": <reason>`, the engine's one form of error text.
std::string openErrorText(const std::string& path, const std::string& reason);

// One open file and its demuxer, positioned on the best video stream; other streams are
// discarded so that reading costs only what the video needs.
//
// The file is read through our own I/O on a plain descriptor: the path's bytes go to open(2) as
// they are (blanks, non-UTF-8, a leading dash, a colon), no protocol is ever chosen from the name,
// and demuxers that would open further files or URLs (playlists, references) are refused.
// Used by one thread at a time.
class DemuxSource {
public:
    explicit DemuxSource(const std::string& path); // throws MediaError
    ~DemuxSource();
    DemuxSource(const DemuxSource&) = delete;
    DemuxSource& operator=(const DemuxSource&) = delete;

    const std::string& path() const { return path_; }
    AVFormatContext* format() const { return format_.get(); }
    AVStream* video() const { return format_->streams[videoIndex_]; }
    int videoIndex() const { return videoIndex_; }
    int64_t fileSize() const { return fileSize_; }
    bool hasAudio() const { return hasAudio_; }

    // The next packet of the video stream into `packet`; false at the end of the file or at
    // data that cannot be read any further (a damaged or cut file ends there).
    bool readVideoPacket(AVPacket* packet);

    // Demuxer seek on the video stream (timestamp in its time base); false when refused.
    bool seek(int64_t timestamp, int flags);

private:
    void refuseAbsurdSizes() const;
    static int readData(void* opaque, uint8_t* buffer, int size);
    static int64_t seekData(void* opaque, int64_t offset, int whence);

    std::string path_;
    int fd_ = -1;
    int64_t fileSize_ = 0;
    ff::IoPtr io_;
    ff::FormatPtr format_;
    int videoIndex_ = -1;
    bool hasAudio_ = false;
};

} // namespace velmora::media
