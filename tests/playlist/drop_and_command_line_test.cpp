// Files dropped on the main window (real drag events carrying real MIME data) and files named on
// the command line, with the awkward names Linux allows.

#include "window_fixture.h"

#include "control/paths.h"

#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <filesystem>
#include <functional>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Makes an empty file at a path given as bytes (the names here are not all text).
void touch(const QByteArray& path)
{
    const int fd = ::open(path.constData(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0) << path.constData();
    ::close(fd);
}

QUrl fileUrl(const QByteArray& path) { return QUrl::fromEncoded("file://" + path.toPercentEncoding("/")); }

class IntakeTest : public PlaylistWindowTest {
protected:
    void SetUp() override
    {
        PlaylistWindowTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        root = QFile::encodeName(dir.path());
    }

    void TearDown() override
    {
        PlaylistWindowTest::TearDown();
        // Qt's own removal cannot name every byte path made here.
        std::filesystem::remove_all(std::string(root.constData(), size_t(root.size())));
    }

    // Sends what a file manager's drop sends: enter, move, drop. Returns whether the window took
    // the drag.
    // `onto` is the widget under the pointer (the window itself by default).
    bool drop(const QList<QUrl>& urls, QWidget* onto = nullptr)
    {
        QWidget* target = onto ? onto : w.get();
        QMimeData data;
        data.setUrls(urls);
        data.setText(urls.value(0).toString()); // file managers offer the text form too
        const QPointF at(target->width() / 2.0, target->height() / 2.0);
        QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        if (!enter.isAccepted()) return false;
        QDragMoveEvent move(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &move);
        QDropEvent dropped(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &dropped);
        return dropped.isAccepted();
    }

    QList<QByteArray> entryBytes() const
    {
        QList<QByteArray> out;
        for (const QString& entry : entries()) out << velmora::pathToBytes(entry);
        return out;
    }

    QTemporaryDir dir;
    QByteArray root;
};

TEST_F(IntakeTest, DropAddsLocalFilesAndFoldersInOrderAndLoadsTheFirst)
{
    EXPECT_TRUE(w->acceptDrops());
    const QByteArray a = root + "/b first.avi", b = root + "/a second.mpg", folder = root + "/a folder";
    touch(a);
    touch(b);
    ASSERT_EQ(::mkdir(folder.constData(), 0755), 0);
    ASSERT_TRUE(drop({fileUrl(a), QUrl("https://example.com/clip.avi"), fileUrl(b), fileUrl(folder),
                      QUrl("file://otherhost/share/clip.avi")}));
    EXPECT_EQ(entryBytes(), (QList<QByteArray>{a, b, folder}));
    EXPECT_EQ(loads, QStringList{velmora::pathFromBytes(a)});
    EXPECT_EQ(selectedRow(), 0);
    EXPECT_TRUE(form(w)->sbNextVideo->isEnabled());

    // Only web addresses: the window does not take the drag, and nothing is added.
    EXPECT_FALSE(drop({QUrl("http://example.com/a.avi"), QUrl("ftp://example.com/b.avi")}));
    EXPECT_EQ(entries().size(), 3);

    // Dropped on the play list or on the path box, the files still reach the window.
    ASSERT_TRUE(drop({fileUrl(a)}, form(w)->lbPlayList->viewport()));
    ASSERT_TRUE(drop({fileUrl(b)}, form(w)->Edit1));
    EXPECT_EQ(entryBytes(), (QList<QByteArray>{a, b, folder, a, b}));
    EXPECT_TRUE(form(w)->Edit1->text().isEmpty());
}

TEST_F(IntakeTest, AwkwardNamesArriveWholeByteForByte)
{
    // Well past the 259 characters an old fixed buffer held.
    QByteArray deep = root;
    for (int i = 0; i < 6; ++i) {
        deep += "/" + QByteArray(60, char('k' + i));
        ASSERT_EQ(::mkdir(deep.constData(), 0755), 0);
    }
    const QList<QByteArray> names{
        root + "/with  two blanks .avi",
        root + "/quotes \"double\" and 'single'.avi",
        root + "/\xc3\xbcn\xc3\xaf" "c\xc3\xb6" "d\xc3\xa9 \xe5\x8b\x95\xe3\x81\x8d.avi",
        root + "/latin1 \xe9t\xe9 \xff\xfe.avi", // not UTF-8
        root + "/-leading-dash.avi",
        root + "/$(touch injected) `x`; rm -rf x &.avi",
        deep + "/long name.avi",
    };
    ASSERT_GT(names.last().size(), 300);
    QList<QUrl> urls;
    for (const QByteArray& name : names) {
        touch(name);
        urls << fileUrl(name);
    }
    ASSERT_TRUE(drop(urls));
    EXPECT_EQ(entryBytes(), names);
    ASSERT_EQ(loads.size(), 1);
    EXPECT_EQ(velmora::pathToBytes(loads.first()), names.first());
    EXPECT_FALSE(QFile::exists(dir.filePath("injected")));
}

// A first load that fails loses none of the files named after it, dropped or on the command line:
// all arrive in order, the first one selected by the next add, and one box reports the failure
// after the intake.
TEST_F(IntakeTest, AFailingLoadLosesNoFileNamedAfterIt)
{
    const QByteArray a = root + "/a.avi", b = root + "/b.avi", c = root + "/c.avi";
    for (const auto& p : {a, b, c}) touch(p);
    const QList<std::pair<const char*, std::function<void()>>> ways = {
        {"dropped", [&] { ASSERT_TRUE(drop({fileUrl(a), fileUrl(b), fileUrl(c)})); }},
        {"on the command line", [&] {
             w->commandLineFiles = {velmora::pathFromBytes(a), velmora::pathFromBytes(b), velmora::pathFromBytes(c)};
             w->show();
             ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
         }},
    };
    for (const auto& [name, intake] : ways) {
        SCOPED_TRACE(name);
        w = makeWindow();
        loads.clear();
        errors.clear();
        failingPaths = {velmora::pathFromBytes(a)};
        intake();
        EXPECT_EQ(entryBytes(), (QList<QByteArray>{a, b, c}));
        EXPECT_EQ(loads, QStringList{velmora::pathFromBytes(a)});
        ASSERT_EQ(errors.size(), 1);
        EXPECT_TRUE(errors.first().contains("a.avi")) << errors.first().toStdString();
        EXPECT_EQ(selectedRow(), 0);
        EXPECT_FALSE(form(w)->sbPrevVideo->isEnabled());
        EXPECT_TRUE(form(w)->sbNextVideo->isEnabled());
    }
}

// How long the window is busy with a large drop is a figure for a benchmark, not a bound here: a
// loaded machine or a sanitizer build took it past any fixed limit.
TEST_F(IntakeTest, FiveThousandFilesAddAndOnlyTheFirstLoads)
{
    QList<QUrl> urls;
    for (int i = 0; i < 5000; ++i) {
        const QByteArray name = root + "/clip " + QByteArray::number(i) + ".avi";
        touch(name);
        urls << fileUrl(name);
    }
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    ASSERT_TRUE(drop(urls));
    EXPECT_EQ(form(w)->lbPlayList->count(), 5000);
    EXPECT_EQ(loads.size(), 1);
    EXPECT_EQ(form(w)->lbPlayList->item(4999)->text(), velmora::pathFromBytes(root + "/clip 4999.avi"));
}

TEST_F(IntakeTest, CommandLineTakesExistingFilesAsTypedOnce)
{
    const QByteArray a = root + "/first.avi", rel = "relative clip.avi", dash = "-dash.avi",
                     odd = root + "/\xff odd.avi", folder = root + "/folder.avi";
    touch(a);
    touch(root + "/" + rel);
    touch(root + "/" + dash);
    touch(odd);
    ASSERT_EQ(::mkdir(folder.constData(), 0755), 0);
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    w->commandLineFiles = {velmora::pathFromBytes(a), velmora::pathFromBytes(root + "/missing.avi"),
                           velmora::pathFromBytes(folder), velmora::pathFromBytes(rel),
                           velmora::pathFromBytes(dash), velmora::pathFromBytes(odd), QString()};
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    QDir::setCurrent(previous);
    EXPECT_EQ(entryBytes(), (QList<QByteArray>{a, rel, dash, odd}));
    EXPECT_EQ(loads, QStringList{velmora::pathFromBytes(a)});
    EXPECT_TRUE(errors.isEmpty());
    // Shown again: the command line is not read a second time.
    w->hide();
    w->show();
    QApplication::processEvents();
    EXPECT_EQ(entries().size(), 4);
}

} // namespace
