#pragma once

#include <QString>

namespace window_bench {

class XScreen;

// Onion skin at 1080p through the real windows: a step with 5 + 5 ghosts whose frames are in the
// cache against a plain step, in one run (ghosts.cpp). `self` is this program, run again as
// Velmora's side. mpv has no onion skin: Velmora's plain step is the peer.
int runGhosts(XScreen& screen, const QString& self, int trials);

} // namespace window_bench
