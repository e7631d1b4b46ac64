#pragma once

// The program's error report with the modal box replaced by a record of its texts, for the window
// tests (they link velmora_windows).

#include "common/errorreport.h"

#include <QStringList>

#include <utility>

namespace testsupport {

class RecordedErrors : public velmora::ErrorReport {
public:
    // The box texts shown so far, oldest first; take() empties the record.
    QStringList texts;
    QStringList take() { return std::exchange(texts, {}); }

protected:
    void deliver(const QString& text) override { texts << text; }
};

} // namespace testsupport
