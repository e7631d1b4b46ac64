#pragma once

#include "media/cancel_token.h"
#include "media/clip_info.h"
#include "media/clip_reader.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

class QWidget;

// The path every export of pictures takes (the numbered pictures, the motion picture, the sequence
// sheet, the composites of two clips compared): a reader of its own, and the work on a thread of
// its own under a progress window.
namespace velmora::frames {

// What the progress window says: its title and its line (which may change as the work goes on).
struct ProgressText {
    QString title;
    QString label;
};
// Reports how far the work is, 0 … steps; a new text replaces the line where not empty.
// Callable from the worker thread.
using Progress = std::function<void(int64_t done, const QString& label)>;
// Runs `work` on a worker thread while a modal progress window of `steps` steps (which can
// cancel it through `cancel`) keeps the windows going; returns when the work has ended.
// User-interface thread. What the work throws is thrown here as MediaError with its text.
void runWithProgress(QWidget* parent, const ProgressText& text, int64_t steps,
                     const std::function<void(const velmora::media::CancelToken& cancel, const Progress& progress)>& work);

// A reader of its own for an export, read forwards: its cache is all the memory it holds, a few
// frames of the clip's size (at least 64 MiB). Null when cancelled while it opened; throws
// MediaError naming the file and the reason.
std::unique_ptr<velmora::media::ClipReader> openExportReader(const QString& clipPath, velmora::media::Deinterlace deinterlace,
                                                             const velmora::media::CancelToken& cancel);

} // namespace velmora::frames
