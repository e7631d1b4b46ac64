#pragma once

#include "media/cancel_token.h"
#include "media/clip_info.h"
#include "media/clip_reader.h"

#include <QImage>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

class QWidget;

namespace velmora::frames {

// Frames first … last of a clip, each written as "<clip name> <n>.png" into `folder`, as the clip
// displays them (deinterlaced as shown, and mirrored where the view is).
struct ExportRange {
    QString clipPath;
    int64_t first = 0;
    int64_t last = 0;
    QString folder;
    bool mirrored = false; // left and right swapped, as the view shows them
    velmora::media::Deinterlace deinterlace = velmora::media::Deinterlace::Off; // as the clip is shown
    // Paints over each picture before it is written (the drawings), on the export's thread; the
    // picture is as the clip displays it, mirrored where `mirrored` says.
    std::function<void(QImage& picture, int64_t frame)> decorate;
};

struct ExportResult {
    int64_t written = 0;
    bool cancelled = false;
    int64_t undecodable = 0; // damaged frames left out
};

// Writes the pictures on a worker thread with its own reader of the clip, whose frame cache is
// all the memory the export holds, while a modal progress dialog (which can cancel) keeps the
// windows going. User-interface thread. Throws MediaError naming the file and the reason when a
// picture cannot be written or the clip cannot be read; pictures already written stay.
ExportResult exportFrames(QWidget* parent, const ExportRange& range);

// --- The path every export takes (the numbered pictures, the motion picture, the sequence sheet).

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
