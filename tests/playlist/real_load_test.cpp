// Through the real loader: clips with awkward names gathered by a drop and by the command line
// load into the video window, and the previous and next buttons move between them.

#include "common/errorreport.h"
#include "main_form.h"
#include "recorded_errors.h"
#include "control/paths.h"
#include "playback/videofrm.h"

#include "clipmaker.h"

#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QUrl>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

// Passes the name on byte for byte, without a QString, so one that is not valid UTF-8 still
// denotes the same file.
std::filesystem::path bytePath(const QByteArray& bytes) { return std::string(bytes.constData(), size_t(bytes.size())); }

// Gives each test a fresh main window and video window over its own temporary folder. fVideo is no
// member of the fixture, so TearDown also sets it back to null; otherwise it would keep pointing
// at a deleted window.
class RealLoadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        root = QFile::encodeName(dir.path());
        velmora::testclips::ClipSpec recipe;
        recipe.frames = 10;
        clip = velmora::testclips::fixtureClip(recipe);
        w = new TfMain(report);
        fVideo = new TfVideo(report);
    }
    void TearDown() override
    {
        delete fVideo;
        fVideo = nullptr;
        delete w;
        std::filesystem::remove_all(bytePath(root));
        // An error still recorded here fails the test, so a test that expects one must clear
        // errors before it ends.
        EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    }

    // Returns the whole path as bytes. copy_file throws when the target exists, so a name serves
    // once per test.
    QByteArray copyClip(const QByteArray& name)
    {
        const QByteArray path = root + "/" + name;
        std::filesystem::copy_file(clip, bytePath(path));
        return path;
    }

    // Waits for the video window to show the clip named by the path box.
    bool loaded(const QByteArray& path)
    {
        // Both conditions must hold at once. The comparison is on bytes, so a relative name
        // matches only if the box kept it relative. Events are processed while waiting; after 20
        // seconds the result is false.
        return QTest::qWaitFor([&] { return velmora::pathToBytes(form(w)->Edit1->text()) == path && fVideo->isVisible(); }, 20000);
    }

    QTemporaryDir dir;
    QByteArray root;
    std::string clip;
    testsupport::RecordedErrors report;
    // Refers into report, so it must be declared after it; clearing it clears the record itself.
    QStringList& errors = report.texts;
    TfMain* w = nullptr;
};

TEST_F(RealLoadTest, DroppedAwkwardNamesLoadAndStep)
{
    const QByteArray first = copyClip("it's a \"quoted\" clip \xff\xfe.avi");
    // The literal is split because a hex escape swallows the hex digits after it: \xb6 followed by
    // "de" would be read as one number. The name comes to 221 bytes: 17 before the run of x, 200,
    // and 4 for the extension.
    const QByteArray second = copyClip("-dash \xc3\xbcn\xc3\xaf" "c\xc3\xb6" "de " + QByteArray(200, 'x') + ".avi");
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));

    QMimeData data;
    // Encoding the raw bytes turns \xff into %FF; the slash is exempted so that the path keeps its
    // separators.
    data.setUrls({QUrl::fromEncoded("file://" + first.toPercentEncoding("/")),
                  QUrl::fromEncoded("file://" + second.toPercentEncoding("/"))});
    const QPoint at(w->width() / 2, w->height() / 2);
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &drop);

    ASSERT_TRUE(loaded(first));
    EXPECT_EQ(form(w)->lbPlayList->count(), 2);
    EXPECT_EQ(velmora::pathToBytes(fVideo->windowTitle()), QByteArray("it's a \"quoted\" clip \xff\xfe.avi"));
    QTest::mouseClick(form(w)->sbNextVideo, Qt::LeftButton);
    ASSERT_TRUE(loaded(second));
    QTest::mouseClick(form(w)->sbPrevVideo, Qt::LeftButton);
    ASSERT_TRUE(loaded(first));
}

// What a new user tries first: files that are no clips, named before a good one. The first fails
// to load and is reported once; every file reaches the list (the folder is no file and is
// skipped), and the good clip loads from the list.
TEST_F(RealLoadTest, ClipsNamedAfterOneThatFailsArriveToo)
{
    const QByteArray empty = root + "/empty.mp4", text = root + "/text.mp4", folder = root + "/afolder.mp4";
    { std::ofstream(bytePath(empty)); }
    { std::ofstream(bytePath(text)) << "These are notes, not a clip.\n"; }
    std::filesystem::create_directory(bytePath(folder));
    const QByteArray good = copyClip("clip.avi");
    w->commandLineFiles = {velmora::pathFromBytes(empty), velmora::pathFromBytes(text), velmora::pathFromBytes(folder),
                           velmora::pathFromBytes(good)};
    w->show();
    // Four names give three entries, as the folder drops out. text.mp4 is no clip either but must
    // not add a second error.
    ASSERT_TRUE(QTest::qWaitFor([&] { return errors.size() == 1 && form(w)->lbPlayList->count() == 3; }, 20000))
        << errors.join('\n').toStdString();
    EXPECT_TRUE(errors.first().contains("empty.mp4")) << errors.first().toStdString();
    QStringList entries;
    for (int i = 0; i < form(w)->lbPlayList->count(); ++i) entries << form(w)->lbPlayList->item(i)->text();
    EXPECT_EQ(entries, (QStringList{velmora::pathFromBytes(empty), velmora::pathFromBytes(text), velmora::pathFromBytes(good)}));
    errors.clear();
    form(w)->lbPlayList->setCurrentRow(2);
    QTest::mouseDClick(form(w)->lbPlayList->viewport(), Qt::LeftButton, {},
                       form(w)->lbPlayList->visualItemRect(form(w)->lbPlayList->item(2)).center());
    ASSERT_TRUE(loaded(good));
}

TEST_F(RealLoadTest, CommandLinePathStaysRelative)
{
    copyClip("relative clip.avi");
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    w->commandLineFiles = {"relative clip.avi"};
    w->show();
    // Kept in a variable so that the working directory, which the whole process shares, is
    // restored before a failed assertion can leave the test.
    const bool ok = loaded("relative clip.avi");
    QDir::setCurrent(previous);
    ASSERT_TRUE(ok);
    EXPECT_EQ(form(w)->lbPlayList->item(0)->text(), "relative clip.avi");
}

} // namespace
