#pragma once

#include <QString>

namespace window_bench {

class XScreen;

// Steps of two 1080p clips compared side by side, beside the same steps of one alone.
int runCompare(XScreen& screen, const QString& self, int trials);

} // namespace window_bench
