#pragma once

#include "control/motion_pictures.h"
#include "view/ghosts.h"

#include <optional>

class QWidget;

namespace velmora::frames {

// The onion skin's settings dialog ("Ghost settings…"), modal, starting from `current`: frames
// before and after, every k-th frame, the opacity next to the frame shown, the tint, differences
// only, and whether ghosts show while playing too. The settings chosen (switched on), or nothing
// when cancelled.
std::optional<velmora::view::GhostSettings> askGhostSettings(QWidget* parent, const velmora::view::GhostSettings& current);

// The motion picture's options ("Export motion picture…") for a range of `frames` frames: every
// k-th frame, the copies' opacity, the median background or the first frame. Nothing when cancelled.
std::optional<StroboscopeOptions> askStroboscopeOptions(QWidget* parent, const StroboscopeOptions& current, int64_t frames);

// The sequence sheet's options ("Export sequence sheet…"): every k-th frame, or rows × columns of
// frames spread over the range; with `crop` (the part of the picture in view while magnified) not
// empty, whether to show only that part of each frame. Nothing when cancelled.
std::optional<SheetOptions> askSheetOptions(QWidget* parent, const SheetOptions& current, int64_t frames, const QRect& crop);

} // namespace velmora::frames
