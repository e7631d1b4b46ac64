#pragma once

#include "app/main.h"
#include "help/help.h"
#include "playback/videofrm.h"
#include "recorded_errors.h"

#include <memory>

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

namespace testsupport {

// The program's windows as its body makes them: the main window, then the video window, hidden,
// as fVideo; both report to `errors`. They go in the reverse order, the help window with the main
// window, and the program's references to them are cleared.
struct ProgramWindows {
    explicit ProgramWindows(velmora::ErrorReport& errors)
        : main(std::make_unique<TfMain>(errors)), video(std::make_unique<TfVideo>(errors))
    {
        fVideo = video.get();
    }
    ~ProgramWindows()
    {
        fVideo = nullptr;
        video.reset();
        main.reset();
        fHelp = nullptr;
    }
    ProgramWindows(const ProgramWindows&) = delete;
    ProgramWindows& operator=(const ProgramWindows&) = delete;

    std::unique_ptr<TfMain> main;
    std::unique_ptr<TfVideo> video;
};

} // namespace testsupport
