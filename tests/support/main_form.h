#pragma once

#include "app/main.h"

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
