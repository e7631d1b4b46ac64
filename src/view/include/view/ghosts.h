#pragma once

#include "media/picture.h"
#include "media/player.h"

#include <QImage>

#include <algorithm>
#include <cstdint>

namespace velmora::view {

// How a view shows the ghosts of the frames around the one shown (onion skin). A value, owned
// by the view.
struct GhostSettings {
    static constexpr int kMostASide = 10;
    static constexpr int kMostEvery = 30;

    bool on = false;
    int before = 2;   // ghosts of earlier frames, 0 … kMostASide
    int after = 2;    // ghosts of later frames, 0 … kMostASide
    int every = 1;    // every k-th frame, 1 … kMostEvery
    int opacity = 50; // per cent, of the ghosts next to the frame shown; farther ones fade
    bool tint = true; // earlier frames red, later ones green
    bool differencesOnly = false; // black wherever nothing moved
    bool whilePlaying = false;    // also while the clip runs (else ghosts show paused only)

    // Within the limits above.
    GhostSettings clamped() const;
    // What the view asks its engine for: nothing while off.
    media::NeighbourWish wish() const;
    friend bool operator==(const GhostSettings&, const GhostSettings&) = default;
};

// Where a pixel of a ghost (or of a copy in a motion picture) differs from the picture beneath
// it: 0 where the two agree as closely as a lossy codec keeps a still background, 256 where the
// colour plainly changed, a ramp between, so that codec noise never shows as motion and an edge
// never flickers. Pixels are 0xffRRGGBB words.
inline int motionMask(uint32_t a, uint32_t b)
{
    // The largest difference of the three channels, from the threshold over a ramp.
    constexpr int kStill = 16;
    constexpr int kRampShift = 3; // 256 / 32: fully shown 32 levels above the threshold
    int most = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        const int d = static_cast<int>((a >> shift) & 0xff) - static_cast<int>((b >> shift) & 0xff);
        most = std::max(most, d < 0 ? -d : d);
    }
    const int m = (most - kStill) << kRampShift;
    return m < 0 ? 0 : (m > 256 ? 256 : m);
}

// How strongly (of 256) the ghost `distance` steps from the frame shown shows where it differs:
// the next one at `opacityPercent`, each farther one of the `count` on its side a step fainter.
int ghostStrength(int opacityPercent, int distance, int count);

// The picture of the frame `shown` with the ghosts of `neighbours` (its own: neighbours.around is
// shown.frame) laid over it. Per pixel, each ghost counts with its strength times its motion
// mask against the frame shown; where none differs the pixel is the frame shown itself, exactly
// and untinted. Elsewhere the ghosts' colours (tinted: halfway to red for earlier frames, to
// green for later ones) are averaged by those weights and laid over the frame shown with the
// largest weight, so that the frame shown stays the strongest layer (never below half). With
// differencesOnly the result is darkened by the strongest mask: black where nothing moved.
// `reuse` is taken as the output's memory where it is the right size and not shared. Any thread;
// the work is spread over a few threads of its own for large pictures.
QImage composeGhosts(const media::Picture& shown, const media::NeighbourPictures& neighbours,
                     const GhostSettings& settings, QImage reuse = {});

} // namespace velmora::view
