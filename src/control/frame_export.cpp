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

#include <algorithm>
#include <exception>
#include <thread>

namespace velmora::frames {
namespace {

// Reading forward never looks back, so a handful of frames is all the cache needs; the floor
// keeps decode-ahead working for small pictures.
constexpr size_t kCacheFloorBytes = size_t{64} << 20;
constexpr size_t kCachedFrames = 8;

void writeRange(const ExportRange& range, const velmora::media::CancelToken& cancel, const Progress& progress,
                ExportResult& result)
{
    const auto reader = openExportReader(range.clipPath, range.deinterlace, cancel);
    if (!reader) {
        result.cancelled = true;
        return;
    }
    const int64_t last = std::min(range.last, reader->info().frameCount - 1);
    for (int64_t n = std::max<int64_t>(0, range.first); n <= last; ++n) {
        if (cancel.cancelled()) break;
        const auto picture = reader->picture(n, &cancel);
        if (!picture) break; // cancelled
        if (picture->frame != n) {
            ++result.undecodable; // damaged: the reader gave an earlier frame instead
        } else {
            const QImage image(picture->pixels.data(), picture->width, picture->height, picture->stride,
                               QImage::Format_RGB32);
            QImage shown = range.mirrored ? image.mirrored(true, false) : image;
            // Painting on it copies the reader's pixels first: they stay as decoded.
            if (range.decorate) range.decorate(shown, n);
            writePicture(shown, QDir(range.folder).filePath(exportedFrameName(range.clipPath, n)));
            ++result.written;
        }
        progress(n - range.first + 1, {});
    }
    result.cancelled = cancel.cancelled();
}

} // namespace

std::unique_ptr<velmora::media::ClipReader> openExportReader(const QString& clipPath, velmora::media::Deinterlace deinterlace,
                                                             const velmora::media::CancelToken& cancel)
{
    using velmora::media::ClipReader;
    ClipReader::Options options;
    options.deinterlace = deinterlace;
    options.progress = [&](double) { return !cancel.cancelled(); };
    // The budget is checked against the picture size at open; the reader refuses what cannot fit.
    options.cacheBudgetBytes = kCacheFloorBytes;
    const std::string path = velmora::pathToStdString(clipPath);
    std::unique_ptr<ClipReader> reader;
    try {
        reader = ClipReader::open(path, options);
        const auto& info = reader->info();
        const size_t frameBytes = size_t(info.width) * size_t(info.height) * 4;
        if (frameBytes * kCachedFrames > kCacheFloorBytes) {
            // Large pictures: a reader sized for a few of them.
            options.cacheBudgetBytes = frameBytes * kCachedFrames;
            reader = ClipReader::open(path, options);
        }
    } catch (const velmora::media::MediaError&) {
        if (cancel.cancelled()) return nullptr;
        throw;
    }
    reader->hintDirection(+1);
    return reader;
}

void runWithProgress(QWidget* parent, const ProgressText& text, int64_t steps,
                     const std::function<void(const velmora::media::CancelToken& cancel, const Progress& progress)>& work)
{
    QProgressDialog dialog(text.label, QObject::tr("Cancel"), 0, static_cast<int>(std::clamp<int64_t>(steps, 1, INT32_MAX)),
                           parent);
    dialog.setObjectName(QStringLiteral("exportProgress"));
    dialog.setWindowTitle(text.title);
    dialog.setWindowModality(Qt::WindowModal);
    dialog.setMinimumDuration(0);
    dialog.setAutoClose(false);
    dialog.setAutoReset(false);
    dialog.setValue(0);

    velmora::media::CancelToken cancel;
    QObject::connect(&dialog, &QProgressDialog::canceled, &dialog, [&] { cancel.cancel(); });
    QEventLoop loop;
    QObject relay; // lives on this thread: the worker's news is delivered through it
    std::string error;
    std::thread worker([&] {
        try {
            work(cancel, [&](int64_t done, const QString& label) {
                QMetaObject::invokeMethod(&relay, [&dialog, done, label] {
                    if (!label.isEmpty()) dialog.setLabelText(label);
                    dialog.setValue(static_cast<int>(std::clamp<int64_t>(done, 0, dialog.maximum())));
                }, Qt::QueuedConnection);
            });
        } catch (const std::exception& e) {
            error = e.what();
        }
        QMetaObject::invokeMethod(&relay, [&loop] { loop.quit(); }, Qt::QueuedConnection);
    });
    loop.exec();
    cancel.cancel(); // only matters when the loop was ended from outside (the program is quitting)
    worker.join();
    if (!error.empty()) throw velmora::media::MediaError(error);
}

ExportResult exportFrames(QWidget* parent, const ExportRange& range)
{
    const int64_t count = range.last - range.first + 1;
    ExportResult result;
    runWithProgress(parent, {QObject::tr("Export selection"), QObject::tr("Saving %1 pictures…").arg(count)}, count,
                    [&](const velmora::media::CancelToken& cancel, const Progress& progress) {
                        writeRange(range, cancel, progress, result);
                    });
    return result;
}

} // namespace velmora::frames
