#pragma once

#include "app/main.h"
#include "recorded_errors.h"

#include <type_traits>

// The main window's widgets are private to the window's code; its tests reach them through here
// alone, e.g. form(window)->sbPlay.
struct TfMainForm {
    static Ui::TfMain& of(TfMain& window) { return window; }
};

inline Ui::TfMain* form(TfMain& window) { return &TfMainForm::of(window); }
inline Ui::TfMain* form(TfMain* window) { return form(*window); }
// Owning and guarding pointers: std::unique_ptr, QPointer.
template <class Pointer>
    requires(!std::is_convertible_v<const Pointer&, const TfMain&> && !std::is_pointer_v<Pointer>)
Ui::TfMain* form(const Pointer& window)
{
    return form(*window);
}

namespace testsupport {

// A main window that records its own error boxes: the record is made before the window and goes
// after it. For tests that need the report only while the window lives.
struct ErrorRecordHolder {
    RecordedErrors errors;
};

class RecordedMainWindow : private ErrorRecordHolder, public TfMain {
public:
    explicit RecordedMainWindow(velmora::MainWindowSeams seams = {})
        : TfMain(ErrorRecordHolder::errors, std::move(seams))
    {
    }
    RecordedErrors& errors() { return ErrorRecordHolder::errors; }
};

} // namespace testsupport
