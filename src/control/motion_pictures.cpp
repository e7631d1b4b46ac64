/*
 * Composes the stroboscopic picture and the sequence sheet from a clip's frames and writes each to
 * a file. An export works out its number of steps and passes a compose function to exportOne,
 * which runs it on the worker thread and writes the result. The compose functions open their own
 * reader, fetch frames one by one through frameImage and combine them by the pixel helpers or a
 * painter. Cancelling travels as a null image from the reader up to exportOne, which then returns
 * false; a damaged frame travels as a MediaError. The choice of frames and the sheet's geometry
 * are plain functions without state.
 */
#include "control/motion_pictures.h"

#include "frame_export.h"
#include "control/frame_pictures.h"
#include "control/goto_frame.h"
#include "media/media_error.h"
#include "view/ghosts.h"

#include <QFileInfo>
#include <QFont>
#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <thread>

namespace velmora::frames {

namespace {

using velmora::media::CancelToken;
using velmora::media::ClipReader;

// A picture gets one thread for each full 256 × 1024 pixels: 640 × 480 stays on one, while 1920 ×
// 1080 would earn 7 and is held to kMostThreads or the number of cores.
constexpr int64_t kPixelsPerThread = 256 * 1024;
constexpr unsigned kMostThreads = 4;

// Rows 0 … height − 1 of a picture done by a few threads, each a band of its own.
void inBands(int height, int64_t pixels, const std::function<void(int first, int end)>& work)
{
    // hardware_concurrency may return 0 where the number is unknown; the inner max turns that into
    // 1 and keeps the clamp's bounds in order.
    const unsigned threads = std::clamp<unsigned>(static_cast<unsigned>(pixels / kPixelsPerThread), 1,
                                                  std::min(kMostThreads, std::max(1u, std::thread::hardware_concurrency())));
    // Rounded up so that the bands cover all rows: 10 rows on 4 threads give 3 a band, the last
    // holding one.
    const int each = (height + static_cast<int>(threads) - 1) / static_cast<int>(threads);
    std::vector<std::thread> helpers;
    for (unsigned t = 1; t < threads; ++t) {
        const int first = static_cast<int>(t) * each, end = std::min(height, first + each);
        // Rounding up can leave nothing for the last threads: 5 rows on 4 threads make bands of 2,
        // and the fourth would start at row 6.
        if (first >= end) continue;
        // If the system gives no further thread, the band is done here instead, so the picture is
        // complete either way, only later.
        try {
            helpers.emplace_back(work, first, end);
        } catch (const std::system_error&) {
            work(first, end);
        }
    }
    // The calling thread takes the first band itself.
    work(0, std::min(height, each));
    // The work refers to the caller's pictures and buffers, so no helper may outlive this call.
    for (std::thread& h : helpers) h.join();
}

QString clipNameOf(const QString& path) { return QFileInfo(path).fileName(); }

// Thrown on the worker thread; runWithProgress passes it on to the caller of the export.
[[noreturn]] void cannotRead(const MotionRange& range, int64_t frame)
{
    throw velmora::media::MediaError(QStringLiteral("Frame %1 of \"%2\" could not be decoded")
                                         .arg(frame)
                                         .arg(clipNameOf(range.clipPath))
                                         .toStdString());
}

// Frame n exactly, as an image of its own; null when cancelled. Throws where the frame is damaged
// (the reader would give another in its place).
QImage frameImage(ClipReader& reader, const MotionRange& range, int64_t n, const CancelToken& cancel)
{
    const auto picture = reader.picture(n, &cancel);
    // The token is asked first, so that a cancelled read is not reported as a damaged frame.
    if (!picture) {
        if (cancel.cancelled()) return {};
        cannotRead(range, n);
    }
    if (picture->frame != n) cannotRead(range, n);
    // The inner QImage only points at the pixels `picture` holds; copy() gives the result memory
    // of its own, which stays valid after `picture` is gone.
    return QImage(picture->pixels.data(), picture->width, picture->height, picture->stride, QImage::Format_RGB32).copy();
}

// The stroboscopic composite of the range, or a null image when cancelled.
QImage composeStroboscope(const MotionRange& range, const StroboscopeOptions& options, const CancelToken& cancel,
                          const Progress& progress)
{
    // Goes through the range twice: first for the background, then for the copies, because no copy
    // can be laid before the background is complete.
    const auto reader = openExportReader(range.clipPath, range.deinterlace, cancel);
    if (!reader) return {};
    const int64_t last = std::min(range.last, reader->info().frameCount - 1);
    const int64_t first = std::clamp<int64_t>(range.first, 0, last);
    const auto copies = strobeFrames(first, last, options.every);
    // Four bytes a pixel: a 1920 × 1080 frame takes 8,294,400. If half the budget were 100,000,000
    // bytes, 12 samples would fit instead of 31; at least one is taken however large the frame.
    const size_t frameBytes = size_t(reader->info().width) * size_t(reader->info().height) * 4;
    // The samples held at once stay within half the frame budget (the rest: the reader, the copies).
    const int fit = static_cast<int>(std::clamp<size_t>(ClipReader::defaultCacheBudget() / 2 / std::max<size_t>(frameBytes, 1), 1,
                                                        kMostBackgroundSamples));
    // With a clean plate the single sample is the first frame, which becomes the background as it
    // is.
    const auto samples = options.medianBackground ? evenlySpread(first, last, fit) : std::vector<int64_t>{first};
    int64_t done = 0;

    QImage background;
    {
        // The scope ends before the copies are laid, which frees the samples not needed any more.
        std::vector<QImage> taken;
        for (const int64_t n : samples) {
            QImage image = frameImage(*reader, range, n, cancel);
            if (image.isNull()) return {};
            taken.push_back(std::move(image));
            progress(++done, QObject::tr("Taking the background from frame %1…").arg(n));
        }
        background = taken.size() == 1 ? taken.front() : medianPicture(taken);
    }
    // The copies go onto a picture of their own, since each frame must be compared with the
    // untouched background. Compared with `out`, earlier copies would count as motion.
    QImage out = background.copy();
    // In rising order, so where copies overlap the later frame lies on top.
    for (const int64_t n : copies) {
        const QImage image = frameImage(*reader, range, n, cancel);
        if (image.isNull()) return {};
        layCopy(out, background, image, options.opacity);
        progress(++done, QObject::tr("Laying frame %1 over the background…").arg(n));
    }
    // Comparing and blending work on the frames as decoded; one flip at the end serves them all.
    return range.mirrored ? out.mirrored(true, false) : out;
}

// The sequence sheet of the range, or a null image when cancelled.
QImage composeSheet(const MotionRange& range, const SheetOptions& options, const CancelToken& cancel, const Progress& progress)
{
    const auto reader = openExportReader(range.clipPath, range.deinterlace, cancel);
    if (!reader) return {};
    const auto& info = reader->info();
    const int64_t last = std::min(range.last, info.frameCount - 1);
    const int64_t first = std::clamp<int64_t>(range.first, 0, last);
    const QRect whole(0, 0, info.width, info.height);
    SheetOptions cropped = options;
    // Cut to the frame: a crop 400 wide from x = 1800 in a 1920-wide frame keeps 120 columns. One
    // lying wholly outside falls back to the whole frame below.
    cropped.crop = options.crop.isEmpty() ? whole : options.crop.intersected(whole);
    if (cropped.crop.isEmpty()) cropped.crop = whole;
    const SheetLayout layout = sheetLayout(first, last, cropped, whole.size());

    QImage sheet(layout.sheet(), QImage::Format_RGB32);
    sheet.fill(QColor(32, 32, 32));
    // Declared after `sheet`, so on an early return it is destroyed before the image it paints on.
    QPainter painter(&sheet);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    QFont font;
    // Label heights of 14 to 24 give letters of 10 to 16 pixels.
    font.setPixelSize(std::max(10, layout.labelHeight - 8));
    painter.setFont(font);
    painter.setPen(QColor(235, 235, 235));
    for (size_t i = 0; i < layout.frames.size(); ++i) {
        const int64_t n = layout.frames[i];
        QImage image = frameImage(*reader, range, n, cancel);
        if (image.isNull()) return {};
        // Cropped before mirroring, because the crop counts columns of the unmirrored frame;
        // flipped first, a crop at the left edge would show the right one.
        image = image.copy(cropped.crop);
        if (range.mirrored) image = image.mirrored(true, false);
        const QRect tile = layout.tileRect(static_cast<int>(i));
        painter.drawImage(tile, image);
        // QRect::bottom() is the last row inside the tile, so the label starts one below it.
        const QRect label(tile.left(), tile.bottom() + 1, tile.width(), layout.labelHeight);
        painter.drawText(label, Qt::AlignLeft | Qt::AlignVCenter,
                         QObject::tr("Frame %1   %2").arg(n).arg(timeCodeAt(n, range.wholeRate)));
        progress(int64_t(i) + 1, QObject::tr("Frame %1…").arg(n));
    }
    painter.end();
    return sheet;
}

// Shared by both exports; true only once the file is written. `written` needs no lock, as
// runWithProgress returns after the work has ended, and for the same reason `compose` may refer to
// the caller's arguments.
bool exportOne(QWidget* parent, const ProgressText& text, int64_t steps, const QString& path,
               const std::function<QImage(const CancelToken&, const Progress&)>& compose)
{
    // Comes before the worker starts, so a path it refuses costs no decoding.
    checkPictureType(path);
    bool written = false;
    runWithProgress(parent, text, steps, [&](const CancelToken& cancel, const Progress& progress) {
        const QImage picture = compose(cancel, progress);
        // Written only whole: a cancelled or failed composition leaves nothing.
        if (picture.isNull() || cancel.cancelled()) return;
        writePicture(picture, path);
        written = true;
    });
    return written;
}

} // namespace

// The last frame is included only where the step lands on it: 10 … 20 by 4 gives 10, 14, 18. A
// step below 1 counts as 1, as the loop would not end otherwise; first > last gives nothing.
std::vector<int64_t> strobeFrames(int64_t first, int64_t last, int every)
{
    std::vector<int64_t> frames;
    for (int64_t n = first; n <= last; n += std::max(1, every)) frames.push_back(n);
    return frames;
}

// Rounds to the nearest frame: 4 out of 0 … 10 are (10i + 1) / 3 for i = 0 … 3, that is 0, 3, 7,
// 10. Since no more are taken than there are frames, none comes twice. A single one is the first
// frame, which also avoids dividing by 0.
std::vector<int64_t> evenlySpread(int64_t first, int64_t last, int most)
{
    const int64_t count = last - first + 1;
    const int64_t taken = std::clamp<int64_t>(most, 1, std::max<int64_t>(count, 1));
    std::vector<int64_t> frames;
    for (int64_t i = 0; i < taken; ++i)
        frames.push_back(taken == 1 ? first : first + (i * (count - 1) + (taken - 1) / 2) / (taken - 1));
    return frames;
}

// The first picture sets the size; the others must be at least as large and hold 32 bits a pixel,
// for their rows are read without a check. No pictures give a null image.
QImage medianPicture(const std::vector<QImage>& pictures)
{
    if (pictures.empty()) return {};
    const QImage& model = pictures.front();
    QImage out(model.size(), QImage::Format_RGB32);
    if (out.isNull()) return out;
    // Taken once before the threads start, as bits() may detach the image; the bands then write to
    // separate rows through the plain pointer.
    uint8_t* base = out.bits();
    const qsizetype stride = out.bytesPerLine();
    const size_t count = pictures.size();
    inBands(model.height(), int64_t(model.width()) * model.height(), [&](int firstRow, int endRow) {
        // One buffer a band, reused for each pixel and shared with no other thread.
        std::vector<uint8_t> values(count);
        for (int y = firstRow; y < endRow; ++y) {
            auto* row = reinterpret_cast<uint32_t*>(base + y * stride);
            for (int x = 0; x < model.width(); ++x) {
                uint32_t pixel = 0xff000000u;
                for (int shift = 0; shift <= 16; shift += 8) {
                    for (size_t i = 0; i < count; ++i)
                        values[i] = uint8_t(reinterpret_cast<const uint32_t*>(pictures[i].constScanLine(y))[x] >> shift);
                    const auto middle = values.begin() + static_cast<ptrdiff_t>((count - 1) / 2);
                    // Puts just the middle value in its place, which is cheaper than sorting. With
                    // 10, 10, 200, 12 the index is (4 − 1) / 2 = 1 and the value 10: a subject
                    // seen in one sample of four disappears.
                    std::nth_element(values.begin(), middle, values.end());
                    pixel |= uint32_t(*middle) << shift;
                }
                row[x] = pixel;
            }
        }
    });
    return out;
}

// `background` and `frame` must cover the size of `onto` and hold 32 bits a pixel. Changes `onto`
// in place.
void layCopy(QImage& onto, const QImage& background, const QImage& frame, int opacityPercent)
{
    // Per cent turned into 0 … 256, rounded: 50 gives 128 and 100 gives 256, so that full opacity
    // can replace a pixel completely.
    const int strength = (std::clamp(opacityPercent, 0, 100) * 256 + 50) / 100;
    uint8_t* base = onto.bits();
    const qsizetype stride = onto.bytesPerLine();
    inBands(onto.height(), int64_t(onto.width()) * onto.height(), [&](int firstRow, int endRow) {
        for (int y = firstRow; y < endRow; ++y) {
            auto* row = reinterpret_cast<uint32_t*>(base + y * stride);
            const auto* still = reinterpret_cast<const uint32_t*>(background.constScanLine(y));
            const auto* moving = reinterpret_cast<const uint32_t*>(frame.constScanLine(y));
            for (int x = 0; x < onto.width(); ++x) {
                // The mask compares the frame with the background, not with what is already laid.
                // It must not exceed 256, or 256 − weight below would wrap round.
                const uint32_t weight = uint32_t(strength * velmora::view::motionMask(moving[x], still[x])) >> 8;
                // Leaves the pixel alone, including copies laid earlier.
                if (weight == 0) continue;
                uint32_t pixel = 0xff000000u;
                for (int shift = 0; shift <= 16; shift += 8) {
                    const uint32_t under = (row[x] >> shift) & 0xff, over = (moving[x] >> shift) & 0xff;
                    // The 128 rounds to the nearest: 100 under 200 at weight 128 gives (12800 +
                    // 25600 + 128) >> 8 = 150, and weight 256 gives exactly the upper value.
                    pixel |= ((under * (256 - weight) + over * weight + 128) >> 8) << shift;
                }
                row[x] = pixel;
            }
        }
    });
}

// Index 6 on 4 columns is column 2, row 1; with cells of 100 × 90 and a margin of 4 the tile
// starts at (204, 94).
QRect SheetLayout::tileRect(int index) const
{
    const int column = index % std::max(1, columns), row = index / std::max(1, columns);
    return QRect(column * cell.width() + margin, row * cell.height() + margin, tile.width(), tile.height());
}

// Chooses the frames first, then fits the tiles to the number of columns. The frames depend on the
// range and the options alone, not on frameSize.
SheetLayout sheetLayout(int64_t first, int64_t last, const SheetOptions& options, QSize frameSize)
{
    SheetLayout layout;
    const int64_t count = std::max<int64_t>(1, last - first + 1);
    if (options.rows > 0 && options.columns > 0) {
        layout.rows = options.rows;
        layout.columns = options.columns;
        const int64_t cells = int64_t(options.rows) * options.columns;
        if (cells > kMostSheetTiles)
            throw velmora::media::MediaError(QObject::tr("A sequence sheet holds at most %1 frames, not %2 × %3")
                                                 .arg(kMostSheetTiles)
                                                 .arg(options.rows)
                                                 .arg(options.columns)
                                                 .toStdString());
        // A range shorter than the grid leaves the last cells blank; rows and columns stay as
        // asked.
        layout.frames = evenlySpread(first, last, static_cast<int>(std::min(cells, count)));
    } else {
        layout.frames = strobeFrames(first, last, options.every);
        const int64_t n = int64_t(layout.frames.size());
        if (n > kMostSheetTiles)
            throw velmora::media::MediaError(QObject::tr("A sequence sheet holds at most %1 frames; every %2. frame of %3 "
                                                         "frames makes %4: choose a larger step or fewer frames")
                                                 .arg(kMostSheetTiles)
                                                 .arg(options.every)
                                                 .arg(count)
                                                 .arg(n)
                                                 .toStdString());
        // The smallest square that holds n, less the rows not needed: 10 frames give 4 columns and
        // (10 + 3) / 4 = 3 rows.
        layout.columns = static_cast<int>(std::ceil(std::sqrt(double(n))));
        layout.rows = static_cast<int>((n + layout.columns - 1) / layout.columns);
    }
    const QSize shown = options.crop.isEmpty() ? frameSize : options.crop.size();
    layout.margin = 4;
    // For 4 columns 4096 / 4 − 8 = 1016 pixels, so a 1920-wide frame is scaled by 1016 / 1920.
    // Smaller frames keep their size, as the scale stops at 1.
    const int widest = kMostSheetWidth / layout.columns - 2 * layout.margin;
    const double scale = std::min(1.0, double(std::max(widest, 16)) / std::max(1, shown.width()));
    layout.tile = QSize(std::max(1, int(std::lround(shown.width() * scale))), std::max(1, int(std::lround(shown.height() * scale))));
    layout.labelHeight = std::clamp(layout.tile.width() / 12, 14, 24);
    // A margin on both sides, and the label's height below the tile; tileRect and the label's
    // place in composeSheet rely on this.
    layout.cell = QSize(layout.tile.width() + 2 * layout.margin, layout.tile.height() + layout.labelHeight + 2 * layout.margin);
    return layout;
}

bool exportMotionPicture(QWidget* parent, const MotionRange& range, const StroboscopeOptions& options, const QString& path)
{
    const int64_t copies = int64_t(strobeFrames(range.first, range.last, options.every).size());
    // The progress counts both passes of composeStroboscope: up to 31 samples, or one for a clean
    // plate, and then the copies.
    const int64_t steps = copies + (options.medianBackground ? std::min<int64_t>(kMostBackgroundSamples, range.last - range.first + 1) : 1);
    return exportOne(parent, {QObject::tr("Export motion picture"), QObject::tr("Opening the clip…")}, steps, path,
                     [&](const CancelToken& cancel, const Progress& progress) {
                         return composeStroboscope(range, options, cancel, progress);
                     });
}

// The layout made here serves to count the steps and to throw on too many frames before the
// progress window opens, so a size of 1 × 1 will do; composeSheet makes the real one once the
// clip's size is known.
bool exportSequenceSheet(QWidget* parent, const MotionRange& range, const SheetOptions& options, const QString& path)
{
    // Refused before any work where the grid cannot be made.
    const SheetLayout layout = sheetLayout(range.first, range.last, options, QSize(1, 1));
    return exportOne(parent, {QObject::tr("Export sequence sheet"), QObject::tr("Opening the clip…")},
                     int64_t(layout.frames.size()), path, [&](const CancelToken& cancel, const Progress& progress) {
                         return composeSheet(range, options, cancel, progress);
                     });
}

} // namespace velmora::frames
