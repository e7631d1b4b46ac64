#pragma once

#include "control/picture_export.h"
#include "media/clip_info.h"
#include "control/motion_pictures.h"

#include <QImage>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

class QWidget;

namespace velmora::frames {

// Frames first … last of a clip, each written as "<clip name> <n>.png" into `folder`, as the clip
// displays them (deinterlaced as shown, and mirrored where the view is).
struct ExportRange : MotionRange {
    QString folder;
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

} // namespace velmora::frames
