#pragma once

#include <QPointF>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace velmora::drawings {

// Following a point from frame to frame by template matching: the patch around the point on one
// frame is looked for on the next, inside a search window around where it was, by normalised
// cross-correlation of brightness (so that light changing evenly does not mislead it), and the
// best place is refined to a fraction of a pixel. Pure and reentrant: a tracking run calls it on
// its own thread.

// A picture's brightness, one byte a pixel, rows `width` apart.
struct Grey {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;
    uint8_t at(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};
// From 32-bit 0xffRRGGBB pixels (QImage::Format_RGB32), rows `stride` bytes apart.
Grey greyOf(const uint8_t* pixels, int width, int height, int stride);

struct TrackerSettings {
    int patchRadius = 12;  // the template: (2r + 1)² pixels around the point
    int searchRadius = 40; // how far the point may have moved between two looks, in pixels
    // A best match weaker than this (correlation, −1 … 1) is no match: the point is lost.
    double leastScore = 0.6;
};

struct Match {
    bool found = false;
    QPointF at;      // where the point is on the new frame
    double score = 0; // the correlation there
};

// Where the point at `at` on `before` is on `after` (the same size), looked for within the
// search radius of `near` (by default `at`). Not found where the patch would leave the picture,
// where it has no texture to follow, or where no place matches well enough.
Match findPoint(const Grey& before, QPointF at, const Grey& after, const TrackerSettings& settings = {},
                std::optional<QPointF> near = std::nullopt);

} // namespace velmora::drawings

namespace velmora::media { class ClipReader; }

namespace velmora::drawings {

struct Drawing;

// One run of a point along a clip: from the frame it is placed on (or was corrected on) to
// `last`, looking every `every` frames.
struct TrackRun {
    int64_t from = 0;
    int64_t last = 0;
    int every = 1;
    TrackerSettings settings;
};
struct TrackOutcome {
    int64_t lostAt = -1;    // the frame where the point could not be found (-1: it never was lost)
    bool cancelled = false;
};
// Follows `point` (a Point drawing) along `reader`'s clip, writing its track. Each frame's find
// is refined against the patch where the point was placed last by hand (or where the run began),
// a few pixels around, so that small errors of frame-to-frame matching do not add up; where that
// patch no longer matches (the feature turned or changed), the frame-to-frame find stands. Its
// place on `from` stays as it is there, the tracker's earlier finds after it give way to the new ones,
// and a place set by hand further on is taken as it stands and followed from there. Stops where
// the point is lost. `progress` is told each frame looked at and returns false to cancel.
// Runs on the caller's thread (a worker); throws MediaError where the clip cannot be read.
TrackOutcome trackPoint(media::ClipReader& reader, Drawing& point, const TrackRun& run,
                        const std::function<bool(int64_t frame)>& progress = {});

} // namespace velmora::drawings
