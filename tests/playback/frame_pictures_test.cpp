// The frame on screen as a picture: saved (read back from the file by its frame band), copied,
// exported as a numbered range, and written where writing fails.
#include "keys_support.h"

#include "control/frame_pictures.h"
#include "view/picture_view.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QMenu>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <unistd.h>

namespace panel_test {
namespace {

using velmora::testclips::readPattern;

struct Reading {
    int64_t number = -1;
    int rotation = -1;
    QSize size;
};

Reading readPicture(QImage image)
{
    if (image.isNull()) return {};
    image = image.convertToFormat(QImage::Format_RGB32);
    const auto pattern = readPattern(image.constBits(), image.width(), image.height(), int(image.bytesPerLine()));
    return {pattern.number, pattern.rotation, image.size()};
}

class FramePicturesTest : public PanelTest {
protected:
    void SetUp() override
    {
        PanelTest::SetUp();
        ASSERT_TRUE(folder.isValid());
        velmora::frames::Choosers choosers;
        choosers.pictureFile = [this](QWidget*, const QString& suggested) {
            suggestions << suggested;
            return saveTo.isEmpty() ? QDir(folder.path()).filePath(QFileInfo(suggested).fileName()) : saveTo;
        };
        choosers.folder = [this](QWidget*, const QString& start) {
            suggestions << start;
            return exportTo.isEmpty() ? folder.path() : exportTo;
        };
        choosers.confirmReplace = [](QWidget*, const QString&) {
            ADD_FAILURE() << "nothing was there to replace";
            return false;
        };
        am().setChoosers(choosers);
    }

    // Loads `clip` and shows `frame`, reached by a Right key from the frame before it.
    void showFrame(const ClipSpec& clip, int64_t frame)
    {
        const QString path = clipPath(clip);
        ASSERT_FALSE(path.isEmpty());
        loadPlaying(path);
        am().goToFrame(frame - 1);
        ASSERT_TRUE(waitUntil([&] { return am().stillSettled(); }));
        activate(fVideo, nullptr);
        pressKeys(spy, "Right");
    }

    void exportFromMenu() { triggerFromEventLoop(am().pictureMenu()->findChild<QAction*>("exportSelection")); }

    // The numbers of the pictures in the folder, from their names and from their pixels.
    std::vector<std::pair<int64_t, int64_t>> exported(const QString& clipName)
    {
        std::vector<std::pair<int64_t, int64_t>> found;
        for (const QFileInfo& file : QDir(folder.path()).entryInfoList(QDir::Files, QDir::Name)) {
            const QString name = file.fileName();
            EXPECT_TRUE(name.startsWith(clipName + " ") && name.endsWith(".png")) << name.toStdString();
            const int64_t named = name.mid(clipName.size() + 1).chopped(4).toLongLong();
            found.emplace_back(named, readPicture(QImage(file.filePath())).number);
        }
        std::sort(found.begin(), found.end());
        return found;
    }

    QTemporaryDir folder;
    QString saveTo;
    QString exportTo;
    QStringList suggestions;
    KeyReleaseSpy spy;
};

ClipSpec h264(int frames)
{
    ClipSpec clip = clipOf("mp4-h264", frames);
    clip.keyInterval = 12;
    return clip;
}

struct SaveCase {
    const char* what;
    ClipSpec clip;
    int64_t frame;
    QSize displaySize;
};

std::vector<SaveCase> saveCases()
{
    ClipSpec bFrames = h264(40);
    bFrames.bFrames = 2;
    ClipSpec rotated = h264(30);
    rotated.rotation = 90;
    ClipSpec anamorphic = clipOf("mkv-h264", 30);
    anamorphic.sarNum = 2;
    anamorphic.sarDen = 1;
    ClipSpec variable = h264(30);
    variable.variableRate = true;
    variable.bFrames = 2;
    return {
        {"B-frames", bFrames, 17, {320, 240}},
        {"rotated a quarter turn", rotated, 13, {240, 320}},
        {"pixels twice as wide", anamorphic, 11, {640, 240}},
        {"variable rate", variable, 9, {320, 240}},
    };
}

// Save frame writes the decoded frame itself, at display size and turned as shown, under the name
// offered; Copy frame puts the same picture on the clipboard.
TEST_F(FramePicturesTest, SavedAndCopiedPictureIsTheFrameOnScreenAtDisplaySize)
{
    bool first = true;
    for (const SaveCase& c : saveCases()) {
        SCOPED_TRACE(c.what);
        suggestions.clear();
        showFrame(c.clip, c.frame);
        // Pressed at once, while the step may still be decoding: the picture waits for it.
        pressKeys(spy, "ctrl+s");
        const QString clip = am().FileName();
        const QString name = QFileInfo(clip).completeBaseName() + QStringLiteral(" frame %1.png").arg(c.frame);
        // The very first picture is offered in the clip's folder, every later one where the last
        // one went.
        const QString offeredIn = first ? QFileInfo(clip).absolutePath() : folder.path();
        first = false;
        ASSERT_EQ(suggestions.size(), 1);
        EXPECT_EQ(suggestions.at(0), QDir(offeredIn).filePath(name));
        const Reading saved = readPicture(QImage(QDir(folder.path()).filePath(name)));
        EXPECT_EQ(saved.number, c.frame);
        EXPECT_EQ(saved.rotation, c.clip.rotation); // as the video window shows it
        EXPECT_EQ(saved.size, c.displaySize);

        pressKeys(spy, "Right ctrl+s");
        ASSERT_EQ(suggestions.size(), 2);
        EXPECT_EQ(suggestions.at(1), QDir(folder.path()).filePath(QFileInfo(clip).completeBaseName()
                                                                  + QStringLiteral(" frame %1.png").arg(c.frame + 1)));
        EXPECT_EQ(readPicture(QImage(suggestions.at(1))).number, c.frame + 1);

        activate(main, form(main)->btnOpen);
        pressKeys(spy, "ctrl+c"); // from the control panel too
        const Reading copied = readPicture(QGuiApplication::clipboard()->image());
        EXPECT_EQ(copied.number, c.frame + 1);
        EXPECT_EQ(copied.size, c.displaySize);
    }
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

// Every save, copy and export is the frame as the clip displays it, mirrored when the view is;
// the magnification is only a way of looking and never reaches the picture.
TEST_F(FramePicturesTest, PicturesFollowTheMirrorButNotTheMagnification)
{
    for (const SaveCase& c : saveCases()) {
        SCOPED_TRACE(c.what);
        for (const QFileInfo& file : QDir(folder.path()).entryInfoList(QDir::Files)) QFile::remove(file.filePath());
        showFrame(c.clip, c.frame);
        saveTo = QDir(folder.path()).filePath("plain.png");
        pressKeys(spy, "ctrl+s");
        const QImage plain = QImage(saveTo).convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(plain.size(), c.displaySize);
        const QImage mirrored = plain.mirrored(true, false);
        ASSERT_NE(mirrored, plain);

        pressKeys(spy, "1 plus plus m");
        ASSERT_TRUE(am().view().mirrored());
        ASSERT_EQ(am().view().viewState().scale, 4.0);
        saveTo = QDir(folder.path()).filePath("mirrored.png");
        pressKeys(spy, "ctrl+s");
        EXPECT_EQ(QImage(saveTo).convertToFormat(QImage::Format_RGB32), mirrored);
        pressKeys(spy, "ctrl+c");
        EXPECT_EQ(QGuiApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32), mirrored);

        // The exported frames are mirrored too, each one read by the export's own reader.
        saveTo.clear();
        QFile::remove(QDir(folder.path()).filePath("plain.png"));
        QFile::remove(QDir(folder.path()).filePath("mirrored.png"));
        am().setSelection(c.frame, c.frame + 1);
        exportFromMenu();
        const QString base = QFileInfo(am().FileName()).completeBaseName();
        const QImage exported =
            QImage(QDir(folder.path()).filePath(QStringLiteral("%1 %2.png").arg(base).arg(c.frame)));
        EXPECT_EQ(exported.convertToFormat(QImage::Format_RGB32), mirrored);
        EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files).size(), 2);

        pressKeys(spy, "m 0"); // as the next case starts
    }
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

// The selection marked with I and O, or the whole clip, exported as one picture per frame.
TEST_F(FramePicturesTest, ExportWritesOnePicturePerFrameOfTheSelection)
{
    ClipSpec clip = h264(24);
    clip.bFrames = 2;
    showFrame(clip, 5);
    pressKeys(spy, "i");
    am().goToFrame(9);
    ASSERT_TRUE(waitUntil([&] { return am().stillSettled(); }));
    pressKeys(spy, "o");
    ASSERT_EQ(am().SelectionStart(), 5);
    ASSERT_EQ(am().SelectionEnd(), 9);
    exportFromMenu();
    const QString base = QFileInfo(am().FileName()).completeBaseName();
    std::vector<std::pair<int64_t, int64_t>> expected;
    for (int64_t n = 5; n <= 9; ++n) expected.emplace_back(n, n);
    EXPECT_EQ(exported(base), expected);

    // Without a selection: every frame. The pictures of the first export are not asked about
    // again once they are gone.
    for (const QFileInfo& file : QDir(folder.path()).entryInfoList(QDir::Files)) QFile::remove(file.filePath());
    loadPlaying(am().FileName());
    ASSERT_EQ(am().SelectionStart(), -1);
    exportFromMenu();
    expected.clear();
    for (int64_t n = 0; n < 24; ++n) expected.emplace_back(n, n);
    EXPECT_EQ(exported(base), expected);
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

// Cancelled part way, the export stops with whole pictures of the frames it had reached.
TEST_F(FramePicturesTest, CancelledExportLeavesOnlyWholePictures)
{
    showFrame(clipOf("avi-mjpeg", 400), 1);
    ASSERT_TRUE(cancelExportAfter(3, [&] { exportFromMenu(); }));
    const auto found = exported(QFileInfo(am().FileName()).completeBaseName());
    EXPECT_GE(found.size(), 3u);
    EXPECT_LT(found.size(), 400u);
    for (size_t i = 0; i < found.size(); ++i) EXPECT_EQ(found[i], std::make_pair(int64_t(i), int64_t(i)));
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

// A folder where nothing can be written: the error names the file and the reason, and no half
// file stays behind.
TEST_F(FramePicturesTest, WriteIntoAnUnwritableFolderIsReported)
{
    QTemporaryDir locked;
    ASSERT_TRUE(locked.isValid());
    // Permissions do not stop root; the kernel's own folders do.
    const QString place = ::geteuid() == 0 ? QStringLiteral("/sys") : locked.path();
    QFile::setPermissions(locked.path(), QFile::ReadOwner | QFile::ExeOwner);
    showFrame(clipOf("avi-mjpeg", 20), 4);

    saveTo = QDir(place).filePath("frame.png");
    pressKeys(spy, "ctrl+s");
    ASSERT_TRUE(waitUntil([&] { return errors.size() == 1; }, 10000));
    EXPECT_TRUE(errors.at(0).startsWith(QStringLiteral("Cannot save \"%1\": ").arg(saveTo))) << errors.at(0).toStdString();
    EXPECT_TRUE(errors.at(0).contains("Permission denied")) << errors.at(0).toStdString();

    exportTo = place;
    exportFromMenu();
    ASSERT_TRUE(waitUntil([&] { return errors.size() == 2; }, 10000));
    EXPECT_TRUE(errors.at(1).startsWith(QStringLiteral("Cannot save \"%1/").arg(place))) << errors.at(1).toStdString();
    EXPECT_TRUE(errors.at(1).contains("Permission denied")) << errors.at(1).toStdString();
    EXPECT_TRUE(QDir(locked.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
    QFile::setPermissions(locked.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// A name whose type is not a picture type is refused with the reason; nothing is written.
TEST_F(FramePicturesTest, UnknownPictureTypeIsRefused)
{
    showFrame(clipOf("avi-mjpeg", 20), 4);
    saveTo = QDir(folder.path()).filePath("frame.xyz");
    pressKeys(spy, "ctrl+s");
    ASSERT_TRUE(waitUntil([&] { return errors.size() == 1; }, 10000));
    EXPECT_TRUE(errors.at(0).contains("\".xyz\" is not a picture type")) << errors.at(0).toStdString();
    EXPECT_TRUE(QDir(folder.path()).isEmpty());
    // JPEG is written as asked, still the same frame.
    saveTo = QDir(folder.path()).filePath("frame.jpg");
    pressKeys(spy, "ctrl+s");
    EXPECT_EQ(readPicture(QImage(saveTo)).number, 4);
}

} // namespace
} // namespace panel_test
