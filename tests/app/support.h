#pragma once

#include "window_support.h"

#include <QStringList>

namespace apptest {

// The box texts that the error report showed since the last call.
QStringList takeErrorBoxes();
void recordErrorBox(const QString& text);

} // namespace apptest
