#pragma once

#include "media/clip_info.h"

#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>

#include <cstdint>
#include <vector>

class QWidget;

// One picture of a stretch of motion: a stroboscopic composite (the subject repeated along its
// path over a still background) and a sequence sheet (a grid of frames). Both are made on a
// worker thread with a reader of their own and written as one file through writePicture.
namespace velmora::frames {

// The frames first … last of a clip, as the view shows them (also the numbered pictures' range).
struct MotionRange {
    QString clipPath;
    int64_t first = 0;
    int64_t last = 0;
    bool mirrored = false;
    velmora::media::Deinterlace deinterlace = velmora::media::Deinterlace::Off;
    int wholeRate = 25; // frames to the second of the time codes in labels
};

// --- The stroboscopic composite ("Export motion picture…"). The camera is taken to stand still:
// whatever differs from the background is the subject.
struct StroboscopeOptions {
    int every = 1;                // every k-th frame of the range is laid over the background
    int opacity = 100;            // per cent, of each copy where it differs from the background
    // The per-pixel median of frames across the range; else the range's first frame, which must
    // then be a clean plate (the subject not yet in the picture): later copies differ from it
    // where its subject stood, and show the background there.
    bool medianBackground = true;
};
// The median takes at most this many frames, spread evenly over the range.
inline constexpr int kMostBackgroundSamples = 31;

// The frames whose copies appear: first, first + every, … up to last.
std::vector<int64_t> strobeFrames(int64_t first, int64_t last, int every);
// Up to `most` frames spread evenly over first … last, both ends among them where there are two.
std::vector<int64_t> evenlySpread(int64_t first, int64_t last, int most);
// The per-pixel, per-channel median of pictures of one size (RGB32); the lower middle value of an
// even number. Spread over a few threads for large pictures.
QImage medianPicture(const std::vector<QImage>& pictures);
// Lays `frame` over `onto` where it differs from `background` (view::motionMask), at
// `opacityPercent`; elsewhere `onto` stays as it is.
void layCopy(QImage& onto, const QImage& background, const QImage& frame, int opacityPercent);

// --- The sequence sheet ("Export sequence sheet…").
struct SheetOptions {
    int rows = 0;    // rows × columns of frames spread evenly over the range; 0: from `every`
    int columns = 0;
    int every = 1;   // with rows 0: every k-th frame from the first, in a grid nearly square
    QRect crop;      // the part of each frame shown, in picture pixels; empty: the whole frame
};
inline constexpr int kMostSheetTiles = 400;
inline constexpr int kMostSheetWidth = 4096;

// Where everything lies on a sheet: cells of equal size, row after row, each a tile (the frame,
// scaled down to keep the sheet within kMostSheetWidth) above its label.
struct SheetLayout {
    int rows = 0;
    int columns = 0;
    std::vector<int64_t> frames; // one a cell, in reading order
    QSize tile;
    int labelHeight = 0;
    int margin = 0;              // round each tile, inside its cell
    QSize cell;
    QSize sheet() const { return QSize(cell.width() * columns, cell.height() * rows); }
    QRect tileRect(int index) const;
};
// Throws MediaError where the sheet would hold more than kMostSheetTiles frames.
SheetLayout sheetLayout(int64_t first, int64_t last, const SheetOptions& options, QSize frameSize);

// --- The exports. Each asks nothing: the caller has chosen the options and the file. Progress
// shows with a cancel button; cancelled (false), nothing is written. Throws MediaError naming the
// file and the reason (and nothing is left half-written).
bool exportMotionPicture(QWidget* parent, const MotionRange& range, const StroboscopeOptions& options, const QString& path);
bool exportSequenceSheet(QWidget* parent, const MotionRange& range, const SheetOptions& options, const QString& path);

} // namespace velmora::frames
