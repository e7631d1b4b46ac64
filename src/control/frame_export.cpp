#include "frame_export.h"

#include "media/cancel_token.h"
#include "media/clip_reader.h"
#include "media/media_error.h"
#include "control/frame_pictures.h"

#include "control/paths.h"

#include <QDir>
#include <QEventLoop>
#include <QImage>
#include <QProgressDialog>

#include <exception>
#include <thread>

namespace velmora::frames {
namespace {

// Reading forward never looks back, so a handful of frames is all the cache needs; the floor
// keeps decode-ahead working for small pictures.
constexpr size_t kCacheFloorBytes = size_t{64} << 20;
constexpr size_t kCachedFrames = 8;

// What the worker reports, read by the user-interface thread once the worker has ended.
struct Outcome {
    ExportResult result;
    std::string error;
};

void writeRange(const ExportRange& range, const velmora::media::CancelToken& cancel,
                const std::function<void(int64_t)>& progress, Outcome& outcome)
{
    using velmora::media::ClipReader;
    ClipReader::Options options;
    options.deinterlace = range.deinterlace;
    options.progress = [&](double) { return !cancel.cancelled(); };
    // The budget is checked against the picture size at open; the reader refuses what cannot fit.
    options.cacheBudgetBytes = kCacheFloorBytes;
    std::unique_ptr<ClipReader> reader;
    try {
        reader = ClipReader::open(velmora::pathToStdString(range.clipPath), options);
    } catch (const velmora::media::MediaError&) {
        if (cancel.cancelled()) {
            outcome.result.cancelled = true;
            return;
        }
        throw;
    }
    const auto& info = reader->info();
    const size_t frameBytes = size_t(info.width) * size_t(info.height) * 4;
    if (frameBytes * kCachedFrames > kCacheFloorBytes) {
        // Large pictures: a reader sized for a few of them.
        options.cacheBudgetBytes = frameBytes * kCachedFrames;
        reader = ClipReader::open(velmora::pathToStdString(range.clipPath), options);
    }
    reader->hintDirection(+1);
    const int64_t last = std::min(range.last, info.frameCount - 1);
    for (int64_t n = std::max<int64_t>(0, range.first); n <= last; ++n) {
        if (cancel.cancelled()) break;
        const auto picture = reader->picture(n, &cancel);
        if (!picture) break; // cancelled
        if (picture->frame != n) {
            ++outcome.result.undecodable; // damaged: the reader gave an earlier frame instead
        } else {
            const QImage image(picture->pixels.data(), picture->width, picture->height, picture->stride,
                               QImage::Format_RGB32);
            writePicture(range.mirrored ? image.mirrored(true, false) : image,
                         QDir(range.folder).filePath(exportedFrameName(range.clipPath, n)));
            ++outcome.result.written;
        }
        progress(n - range.first + 1);
    }
    outcome.result.cancelled = cancel.cancelled();
}

} // namespace

ExportResult exportFrames(QWidget* parent, const ExportRange& range)
{
    const int64_t count = range.last - range.first + 1;
    QProgressDialog dialog(QObject::tr("Saving %1 pictures…").arg(count), QObject::tr("Cancel"), 0,
                           static_cast<int>(std::min<int64_t>(count, INT32_MAX)), parent);
    dialog.setObjectName(QStringLiteral("exportProgress"));
    dialog.setWindowTitle(QObject::tr("Export selection"));
    dialog.setWindowModality(Qt::WindowModal);
    dialog.setMinimumDuration(0);
    dialog.setAutoClose(false);
    dialog.setAutoReset(false);
    dialog.setValue(0);

    velmora::media::CancelToken cancel;
    QObject::connect(&dialog, &QProgressDialog::canceled, &dialog, [&] { cancel.cancel(); });
    QEventLoop loop;
    QObject relay; // lives on this thread: the worker's news is delivered through it
    Outcome outcome;
    std::thread worker([&] {
        try {
            writeRange(range, cancel,
                       [&](int64_t done) {
                           QMetaObject::invokeMethod(&relay, [&dialog, done] {
                               dialog.setValue(static_cast<int>(std::min<int64_t>(done, INT32_MAX)));
                           }, Qt::QueuedConnection);
                       },
                       outcome);
        } catch (const std::exception& e) {
            outcome.error = e.what();
        }
        QMetaObject::invokeMethod(&relay, [&loop] { loop.quit(); }, Qt::QueuedConnection);
    });
    loop.exec();
    cancel.cancel(); // only matters when the loop was ended from outside (the program is quitting)
    worker.join();
    if (!outcome.error.empty()) throw velmora::media::MediaError(outcome.error);
    return outcome.result;
}

} // namespace velmora::frames
