#pragma once

#include <QString>

namespace window_bench {

class XScreen;

// Looking closer at 1080p and 2160p: steps while magnified and mirrored against plain steps, and
// panning by a drag (look.cpp). `self` is this program, run again as Velmora's side.
int runLook(XScreen& screen, const QString& self, int trials);

} // namespace window_bench
