#pragma once

#include "window_support.h"

#include <QStringList>

#include "recorded_errors.h"
