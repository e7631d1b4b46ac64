#pragma once

#include "control/motion_pictures.h"

#include <QImage>
#include <QRect>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QWidget;

// Pictures of single frames written to files: their names, their types and the atomic write.
// Reentrant: the export writes from its worker thread.
namespace velmora::frames {

// "<clip name> frame <n>.png": the picture Save frame suggests.
QString savedFrameName(const QString& clipPath, int64_t frame);
// "<clip name> <n>.png": one picture of an exported range.
QString exportedFrameName(const QString& clipPath, int64_t frame);
// "<clip name> motion <first>-<last>.png" and "<clip name> sheet <first>-<last>.png": the one
// picture of a range (a stroboscopic composite, a sequence sheet).
QString motionPictureName(const QString& clipPath, int64_t first, int64_t last);
QString sequenceSheetName(const QString& clipPath, int64_t first, int64_t last);

// The picture types offered (PNG first), as file-dialog filters; only those this Qt can write.
QStringList pictureFilters();

// Writes `image` to `path` in the type its suffix names (.png, .jpg/.jpeg, .tif/.tiff). The file
// appears whole or not at all: a failure leaves no half file behind. Throws MediaError naming the
// file and the reason.
void writePicture(const QImage& image, const QString& path);
// Throws the MediaError writePicture would where `path` names no picture type this program
// writes: asked before long work whose result goes there.
void checkPictureType(const QString& path);

// Where pictures go: asked of the user, through Qt's own dialogs unless a member is given.
struct Choosers {
    // The file for one picture, starting at `suggested` (a full path); empty when cancelled.
    std::function<QString(QWidget* parent, const QString& suggested)> pictureFile;
    // The folder for an export, starting in `start`; empty when cancelled.
    std::function<QString(QWidget* parent, const QString& start)> folder;
    // Whether pictures already in the export folder may be replaced.
    std::function<bool(QWidget* parent, const QString& question)> confirmReplace;
    // The file for the one picture of an export (motion picture, sequence sheet), starting at
    // `suggested`, the dialog titled `title`; empty when cancelled. Left empty: pictureFile's
    // choice where that is given, else Qt's dialog.
    std::function<QString(QWidget* parent, const QString& suggested, const QString& title)> exportFile;
    // The options of the two exports for a range of `frames` frames; nothing when cancelled.
    std::function<std::optional<StroboscopeOptions>(QWidget* parent, const StroboscopeOptions& current, int64_t frames)>
        motionOptions;
    std::function<std::optional<SheetOptions>(QWidget* parent, const SheetOptions& current, int64_t frames,
                                              const QRect& crop)>
        sheetOptions;
    // The file for the measurements (CSV), starting at `suggested`; empty when cancelled.
    std::function<QString(QWidget* parent, const QString& suggested)> measurementsFile;
    // The known length of a calibration line `pixels` long, as typed ("1.8 m", "30 cm"); empty
    // when cancelled.
    std::function<QString(QWidget* parent, double pixels)> calibrationLength;
    // Whether drawings made for another file (`question` says which) are to be shown with this one.
    std::function<bool(QWidget* parent, const QString& question)> takeOtherDrawings;
};
// `choosers` with Qt's dialogs in place of the members left empty.
Choosers withDialogs(Choosers choosers);

} // namespace velmora::frames
