#pragma once

#include "media/cancel_token.h"
#include "media/clip_info.h"
#include "media/frame_times.h"
#include "media/picture.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace velmora::media {

// Frame-exact random access to the video of one clip: opens and probes the file, builds the
// exact frame index, decodes any frame by number and keeps recently decoded frames in a cache
// bounded in bytes. A picture file (PNG, JPEG, TIFF, BMP, PGM/PPM, EXR) opens the numbered series
// it belongs to as one clip, one picture per frame.
//
// Threads: open() blocks and runs on the caller's (engine) thread. picture(), hintDirection(),
// anticipate() and setPlaying() are called from one thread at a time; cachedPicture(),
// cacheStats() and the frame arithmetic from any thread. The reader runs a helper thread of its
// own (decode-ahead), which it joins in its destructor. Frame times are relative to frame 0,
// which starts at 0.0 s.
class ClipReader {
public:
    struct Options {
        // Called now and then while the index is built, with the fraction done (0 … 1).
        // Returning false cancels the open, which then throws MediaError.
        std::function<bool(double)> progress;
        // Polled before every read of the file, from whichever of the reader's threads reads;
        // once it returns true the open throws MediaError and later reads end at once. Ties the
        // reader to its owner's cancellation (a newer open, a close, exit), so that a stalled
        // file never holds the owner up.
        std::function<bool()> cancelled;
        // Upper bound of the decoded-frame cache in bytes; 0 picks one from the machine's memory.
        size_t cacheBudgetBytes = 0;
        // Where complete frame indexes are kept between opens (see defaultIndexFolder()); an
        // index kept there for this very file makes the open ready without reading the file's
        // packets. Empty: nothing is looked up or kept.
        std::string indexFolder;
        // Called once, from within open(), with the clip's first picture as soon as it is
        // decoded, where the open still has the file's packets to read: a preview of frame 0
        // to show meanwhile (open() returns the exact reader later). Not called where the index
        // is ready at once.
        std::function<void(PicturePtr)> firstPicture;
        // Frames per second of a picture series (a file shot_0001.png … opens all its numbered
        // neighbours as one clip); 0 plays it at 25.
        double seriesRate = 0.0;
        // Whether interlaced frames come out deinterlaced (see Deinterlace).
        Deinterlace deinterlace = Deinterlace::Off;
        // Called from one of the reader's threads whenever a frame named by setWanted() has
        // reached the cache; it must only wake its owner, never call back into the reader.
        std::function<void()> wantedArrived;
    };

    // The user's folder for kept frame indexes: $XDG_CACHE_HOME/velmora, else
    // ~/.cache/velmora; empty when the environment names neither.
    static std::string defaultIndexFolder();
    // The decoded-frame cache's budget where Options::cacheBudgetBytes is 0: min(physical memory
    // / 8, 1 GiB), at least 64 MiB. Work that holds many pictures at once keeps within it too.
    static size_t defaultCacheBudget();

    // Throws MediaError naming the file and the reason.
    static std::unique_ptr<ClipReader> open(const std::string& path, const Options& options);
    static std::unique_ptr<ClipReader> open(const std::string& path) { return open(path, Options{}); }

    virtual ~ClipReader() = default;

    virtual const ClipInfo& info() const = 0;

    // Start of frame n in seconds (n clamped to the clip).
    virtual double frameStart(int64_t n) const = 0;
    // The frame with the greatest start ≤ seconds + 1 µs, clamped to 0 … count − 1.
    virtual int64_t frameAtTime(double seconds) const = 0;
    // Every frame's start in exact ticks of the stream's clock (frame 0 at tick 0).
    virtual FrameTimes frameTimes() const = 0;

    // Exactly frame n (clamped to the clip), from the cache or decoded. Once `superseded` (null:
    // never) is cancelled, it may give up and return nullptr: between the packets it decodes, and
    // at once where it waits for the background to finish the frame. A frame that cannot be
    // decoded (damaged stream) yields the nearest earlier frame that can, with its own number.
    virtual PicturePtr picture(int64_t n, const CancelToken* superseded = nullptr) = 0;

    // Frame n if it is in the cache, else nullptr; never decodes.
    virtual PicturePtr cachedPicture(int64_t n) const = 0;

    // Tells the reader where the user is heading (+1 forward, −1 backward), so that its
    // decode-ahead prepares the next group of pictures in that direction.
    virtual void hintDirection(int direction) = 0;

    // Key frames as places to start reading the file from, ascending, where its stamps are no
    // identities (joined recordings, restarts, repeats): a time seek there may find the wrong
    // place, so the sound starts from these. Empty where the stamps identify every frame.
    struct ReadPoint {
        double clipSeconds = 0.0;  // the key frame's start on the clip's time line
        double stampSeconds = 0.0; // its stamp, in seconds of the file's clock
        int64_t position = -1;     // byte position of its packet
    };
    virtual const std::vector<ReadPoint>& readPoints() const = 0;

    // The user has come to rest on frame n (paused or stopped there, after a seek or a step;
    // or, playing backwards, shows it now): the frames behind n in its group (as many as the
    // cache budget allows), and a few ahead, are decoded into the cache in the background, so
    // that the next step either way costs no decoding. `direction` is the way the user last
    // moved (+1, −1, 0 unknown); moving backwards, the group before n's is prepared next.
    // Returns at once; a request that the background has not reached cancels it.
    virtual void anticipate(int64_t n, int direction) = 0;

    // Frames the user wants to see beside the one they rest on (the ghosts of an onion skin):
    // those the cache lacks are decoded into it in the background, after what anticipate()
    // prepares for the next steps and without moving where the user is; each arrival is told
    // through Options::wantedArrived. Replaces the list given before; empty clears it. Called
    // from the thread that calls picture(); returns at once.
    virtual void setWanted(std::vector<int64_t> frames) = 0;

    // The way the clip plays: +1 forwards, where the player's own sequential decoding is ahead
    // enough and the reader prepares nothing in the background; −1 backwards, where the reader
    // prepares the frames before each one asked for in the background, a part of a group of
    // pictures at a time, within two sevenths of its budget; 0 not playing (at rest).
    virtual void setPlaying(int direction) = 0;
    // Playing backwards in a loop over frames first … last: after `first` the play goes on from
    // `last`, whose part is prepared while the part holding `first` is shown, so that the seam
    // costs no frame. Negative bounds: the play ends at its start (or turns there).
    virtual void setLoop(int64_t first, int64_t last) = 0;

    struct CacheStats {
        size_t budgetBytes = 0;
        size_t usedBytes = 0;
        size_t frames = 0;
        uint64_t hits = 0;
        uint64_t misses = 0;
        bool preparing = false; // the background still has frames to decode or convert
    };
    virtual CacheStats cacheStats() const = 0;
    // Waits until the background has nothing left to prepare (CacheStats::preparing false), at
    // most `limit`; true when it has nothing left. From any thread: a test's or a tool's barrier
    // before it checks what the cache holds.
    virtual bool waitUntilPrepared(std::chrono::milliseconds limit) = 0;
};

} // namespace velmora::media
