/*
 * Names picture files, writes them, and supplies the standard dialogs that ask for paths and
 * choices. One table, pictureTypes(), drives the dialog filters, the suffix check and the choice
 * of encoder, so a new type is added there. Failures to save are thrown as MediaError through
 * cannotSave(), while a cancelled path or text dialog returns an empty string. withDialogs() puts
 * the dialogs only into those Choosers slots the caller left empty.
 */
#include "control/frame_pictures.h"

#include "control/motion_dialogs.h"
#include "media/media_error.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QImageWriter>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QSaveFile>

namespace velmora::frames {
namespace {

// The suffixes have to be lower case, since pictureTypeOf() lowers a path's suffix before looking
// it up. The first one is what a change of filter puts on the file name.
struct PictureType {
    QByteArray format; // as QImageWriter names it
    QString filter;
    QStringList suffixes;
};

// Built once on first use and kept until the program ends, so references to its entries, such as
// the one pictureTypeOf() returns, stay valid.
const QList<PictureType>& pictureTypes()
{
    static const QList<PictureType> types = {
        {"png", QStringLiteral("PNG picture (*.png)"), {QStringLiteral("png")}},
        {"jpeg", QStringLiteral("JPEG picture (*.jpg *.jpeg)"), {QStringLiteral("jpg"), QStringLiteral("jpeg")}},
        {"tiff", QStringLiteral("TIFF picture (*.tif *.tiff)"), {QStringLiteral("tif"), QStringLiteral("tiff")}},
    };
    return types;
}

// Asked at run time because Qt takes some of its picture formats from plugins, so a type in the
// table may have no writer on a given system.
bool canWrite(const QByteArray& format) { return QImageWriter::supportedImageFormats().contains(format); }

// Cuts only the last suffix: run.1.mp4 gives run.1.
QString clipName(const QString& clipPath) { return QFileInfo(clipPath).completeBaseName(); }

[[noreturn]] void cannotSave(const QString& path, const QString& reason)
{
    // Both values go into one arg() call, so a %2 inside the path is not taken for the place of
    // the reason.
    throw velmora::media::MediaError(QStringLiteral("Cannot save \"%1\": %2").arg(path, reason).toStdString());
}

QString askPictureFile(QWidget* parent, const QString& suggested, const QString& title)
{
    QFileDialog dialog(parent, title);
    dialog.setObjectName(QStringLiteral("saveFrameDialog"));
    // The suffix change below looks for a line edit inside Qt's own dialog, which a native dialog
    // would not have.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters(pictureFilters());
    dialog.setDefaultSuffix(QStringLiteral("png"));
    dialog.setDirectory(QFileInfo(suggested).absolutePath());
    dialog.selectFile(QFileInfo(suggested).fileName());
    // Choosing another type changes the name's suffix with it: the suffix decides the type.
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog](const QString& filter) {
        for (const PictureType& type : pictureTypes()) {
            if (type.filter != filter) continue;
            // This is the name Qt gives the field in its own dialog; if it is not found, the typed
            // name simply stays.
            auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            if (!name) return;
            // With the JPEG filter chosen, "run frame 12.png" becomes "run frame 12.jpg".
            const QString base = QFileInfo(name->text()).completeBaseName();
            if (!base.isEmpty()) name->setText(base + QLatin1Char('.') + type.suffixes.constFirst());
        }
    });
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().constFirst();
}

QString askFolder(QWidget* parent, const QString& start)
{
    QFileDialog dialog(parent, QObject::tr("Export selection as pictures into"));
    dialog.setObjectName(QStringLiteral("exportFolderDialog"));
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    dialog.setDirectory(start);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().constFirst();
}

bool askReplace(QWidget* parent, const QString& question)
{
    // Anything but Yes counts as a refusal, including closing the box.
    return QMessageBox::question(parent, QStringLiteral("Velmora"), question) == QMessageBox::Yes;
}

QString askMeasurementsFile(QWidget* parent, const QString& suggested)
{
    QFileDialog dialog(parent, QObject::tr("Export measurements"));
    dialog.setObjectName(QStringLiteral("measurementsDialog"));
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters({QObject::tr("Comma-separated values (*.csv)")});
    dialog.setDefaultSuffix(QStringLiteral("csv"));
    dialog.setDirectory(QFileInfo(suggested).absolutePath());
    dialog.selectFile(QFileInfo(suggested).fileName());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().constFirst();
}

// Returns the text as typed, with no check of number or unit. Accepting an empty field gives the
// same result as cancelling.
QString askCalibrationLength(QWidget* parent, double pixels)
{
    QInputDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("calibrationDialog"));
    dialog.setWindowTitle(QObject::tr("Calibrate"));
    dialog.setLabelText(QObject::tr("The line is %1 pixels long. How long is it really (for example 1.8 m or 30 cm)?")
                            .arg(pixels, 0, 'f', 1));
    dialog.setInputMode(QInputDialog::TextInput);
    if (dialog.exec() != QDialog::Accepted) return {};
    return dialog.textValue();
}


} // namespace

QString savedFrameName(const QString& clipPath, int64_t frame)
{
    // For run.mp4 and frame 12 this is "run frame 12.png"; exportedFrameName() gives "run 12.png",
    // so a single saved frame and an exported one do not share a name.
    return QStringLiteral("%1 frame %2.png").arg(clipName(clipPath)).arg(frame);
}

QString exportedFrameName(const QString& clipPath, int64_t frame)
{
    return QStringLiteral("%1 %2.png").arg(clipName(clipPath)).arg(frame);
}

QString motionPictureName(const QString& clipPath, int64_t first, int64_t last)
{
    return QStringLiteral("%1 motion %2-%3.png").arg(clipName(clipPath)).arg(first).arg(last);
}

QString sequenceSheetName(const QString& clipPath, int64_t first, int64_t last)
{
    return QStringLiteral("%1 sheet %2-%3.png").arg(clipName(clipPath)).arg(first).arg(last);
}

// Offers only what can be written here. The strings are passed on unchanged because
// askPictureFile() finds the chosen type by comparing them with the table.
QStringList pictureFilters()
{
    QStringList filters;
    for (const PictureType& type : pictureTypes())
        if (canWrite(type.format)) filters << type.filter;
    return filters;
}

namespace {

// The type `path`'s suffix names; throws where this program writes none such.
const PictureType& pictureTypeOf(const QString& path)
{
    // Lowered so that .JPG is accepted like .jpg.
    const QString suffix = QFileInfo(path).suffix().toLower();
    const PictureType* type = nullptr;
    for (const PictureType& candidate : pictureTypes())
        if (candidate.suffixes.contains(suffix)) type = &candidate;
    if (!type)
        cannotSave(path, QStringLiteral("\"%1\" is not a picture type this program writes (use .png, .jpg or .tif)")
                             .arg(suffix.isEmpty() ? QStringLiteral("(no suffix)") : QLatin1Char('.') + suffix));
    if (!canWrite(type->format))
        cannotSave(path, QStringLiteral("this system has no writer for %1 pictures").arg(QString::fromLatin1(type->format)));
    // type cannot be null here, as cannotSave() does not return.
    return *type;
}

} // namespace

// Only the throw matters: a path can be refused before any picture has been made for it.
void checkPictureType(const QString& path) { pictureTypeOf(path); }

void writePicture(const QImage& image, const QString& path)
{
    // Checked before the file is opened, so a refused suffix leaves nothing on disk.
    const PictureType* type = &pictureTypeOf(path);

    // The picture goes to a temporary file beside the target, which takes the name only once it
    // is complete.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) cannotSave(path, file.errorString());
    // The format is passed explicitly, so the encoder follows the table's entry for the suffix.
    QImageWriter writer(&file, type->format);
    if (type->format == "jpeg") writer.setQuality(95);
    if (!writer.write(image)) {
        // A device error, such as a full disk, says more than the writer's own message, so it goes
        // first. It is read before cancelWriting(), which drops the temporary file and leaves an
        // existing target as it was.
        const QString reason = file.error() != QFileDevice::NoError ? file.errorString() : writer.errorString();
        file.cancelWriting();
        cannotSave(path, reason);
    }
    // The target gets its new content only here, so a failure at this point has to be reported
    // like a failed write.
    if (!file.commit()) cannotSave(path, file.errorString());
}

Choosers withDialogs(Choosers choosers)
{
    // Has to come before the pictureFile default below. Once that slot is filled, this branch
    // would always wrap it, and every export dialog would be titled "Save frame as" instead of by
    // its own title.
    if (!choosers.exportFile) {
        if (choosers.pictureFile)
            choosers.exportFile = [pick = choosers.pictureFile](QWidget* parent, const QString& suggested, const QString&) {
                // The caller's own chooser takes no title, so the one passed in is dropped.
                return pick(parent, suggested);
            };
        else
            choosers.exportFile = askPictureFile;
    }
    if (!choosers.pictureFile)
        choosers.pictureFile = [](QWidget* parent, const QString& suggested) {
            return askPictureFile(parent, suggested, QObject::tr("Save frame as"));
        };
    if (!choosers.motionOptions) choosers.motionOptions = askStroboscopeOptions;
    if (!choosers.sheetOptions) choosers.sheetOptions = askSheetOptions;
    if (!choosers.folder) choosers.folder = askFolder;
    if (!choosers.confirmReplace) choosers.confirmReplace = askReplace;
    if (!choosers.measurementsFile) choosers.measurementsFile = askMeasurementsFile;
    if (!choosers.calibrationLength) choosers.calibrationLength = askCalibrationLength;
    // Also a plain yes-or-no question, so it shares the dialog used for confirming a replacement.
    if (!choosers.takeOtherDrawings) choosers.takeOtherDrawings = askReplace;
    return choosers;
}

} // namespace velmora::frames
