#pragma once

#include "view/ghosts.h"

#include <optional>

class QWidget;

namespace velmora::frames {

// The onion skin's settings dialog ("Ghost settings…"), modal, starting from `current`: frames
// before and after, every k-th frame, the opacity next to the frame shown, the tint, differences
// only, and whether ghosts show while playing too. The settings chosen (switched on), or nothing
// when cancelled.
std::optional<velmora::view::GhostSettings> askGhostSettings(QWidget* parent, const velmora::view::GhostSettings& current);

} // namespace velmora::frames
