// The "Open" button's dialog, driven through Qt's own file dialog as a user drives it: the filter
// list, what each choice shows, several files at once, and what the next dialog remembers.

#include "window_fixture.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

namespace {

// The order matters: tests pass an index into this list to chooseFilter, so 1 is AVI and 3 is WMV.
const QStringList kFilterTexts{
    "Video files  (*.avi,*.dat,*.mpg,*.mp2, *.wmv)", "AVI (*.avi)", "MPEG (*.dat,*.mpg,*.mp2)", "WMV (*.wmv)",
    "ALL (*.*)"};

// ASSERT_GE returns from this function only; a caller carries on after a failure. A file that
// already exists keeps its content, as O_TRUNC is not given.
void touch(const QByteArray& path)
{
    const int fd = ::open(path.constData(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0) << path.constData();
    ::close(fd);
}

// Gives each test a folder of sample files and a shown window. A test passes withDialog a function
// that works the dialog through the static helpers, then checks the window's entries and loads
// once the dialog has ended.
class OpenDialogTest : public PlaylistWindowTest {
protected:
    void SetUp() override
    {
        PlaylistWindowTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        // Links in the temporary path are resolved here, so that root can be compared with the
        // canonical folder of the dialog.
        root = QDir(dir.path()).canonicalPath();
        // The mixed upper and lower case shows whether filters ignore case; the last two names may
        // appear under the ALL choice alone.
        for (const char* name : {"clip1.avi", "CLIP2.AVI", "movie.MPG", "old.dat", "song.mp2", "show.wmv", "notes.txt",
                                 "README"})
            touch(QFile::encodeName(root + "/" + name));
        touch(QFile::encodeName(root + QString::fromUtf8("/\xc3\xa9t\xc3\xa9 \xe5\x8b\x95.avi")));
        QDir(root).mkdir("sub");
        touch(QFile::encodeName(root + "/sub/inner.avi"));
        previousFolder = QDir::currentPath();
        QDir::setCurrent(root); // the first dialog opens in the current folder
        w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    }

    void TearDown() override
    {
        // The current folder is restored before the removal, so the process is not left standing
        // in a deleted folder.
        QDir::setCurrent(previousFolder);
        PlaylistWindowTest::TearDown();
        std::filesystem::remove_all(QFile::encodeName(root).toStdString());
    }

    // Clicks "Open" and runs `drive` inside the dialog; returns when the dialog has ended.
    void withDialog(const std::function<void(QFileDialog*)>& drive)
    {
        bool found = false;
        // Queued before the click, because the click does not return until the dialog has ended;
        // the timer fires inside the dialog's own event loop.
        QTimer::singleShot(0, w.get(), [&] {
            QFileDialog* dialog = nullptr;
            (void)QTest::qWaitFor([&] {
                // The cast gives null for no modal widget or for one of another type, and the wait
                // then goes on, for up to five seconds.
                dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
                return dialog && dialog->isVisible();
            }, 5000);
            if (!dialog) return;
            found = true;
            drive(dialog);
            // A failed ASSERT inside the driving function only leaves that function, so the dialog
            // may still be up. Without the reject the click below would never return.
            if (dialog->isVisible()) {
                ADD_FAILURE() << "the dialog is still open";
                dialog->reject();
            }
        });
        QTest::mouseClick(form(w)->btnOpen, Qt::LeftButton);
        // If the click opened no dialog, the timer is still pending and runs here, while the
        // locals it refers to are alive; it then leaves found false.
        QApplication::processEvents();
        EXPECT_TRUE(found) << "no dialog came up";
    }

    // Looks up the child by the object name that Qt's own dialog gives it, so it finds nothing in
    // a native dialog.
    static QComboBox* typeCombo(QFileDialog* d) { return d->findChild<QComboBox*>("fileTypeCombo"); }

    static void chooseFilter(QFileDialog* d, int index)
    {
        QComboBox* combo = typeCombo(d);
        // Real key presses make the combo report a user's choice, which setCurrentIndex would not.
        // Home goes to entry 0, then index 3 takes three presses of Down to reach WMV.
        QTest::keyClick(combo, Qt::Key_Home);
        for (int i = 0; i < index; ++i) QTest::keyClick(combo, Qt::Key_Down);
        ASSERT_EQ(combo->currentIndex(), index);
    }

    // The files (not folders) the dialog lists in its current folder, once the listing settles.
    static QStringList listedFiles(QFileDialog* d, const QStringList& expected)
    {
        // The model reads folders in the background, so the listing is polled until it matches.
        // The expected list must be sorted the way sort() does it, with capitals first: CLIP2.AVI
        // before clip1.avi.
        auto* model = d->findChild<QFileSystemModel*>();
        QStringList names;
        (void)QTest::qWaitFor([&] {
            names.clear();
            const QModelIndex parent = model->index(d->directory().absolutePath());
            for (int row = 0; row < model->rowCount(parent); ++row) {
                const QModelIndex child = model->index(row, 0, parent);
                // The model can keep files that fail the filter as disabled rows, so being listed
                // is not enough.
                if (!model->isDir(child) && (model->flags(child) & Qt::ItemIsEnabled)) names << model->fileName(child);
            }
            names.sort();
            return names == expected;
        }, 5000);
        // After a timeout this is the last listing seen, so the caller's comparison shows what
        // differs.
        return names;
    }

    static void typeAndOpen(QFileDialog* d, const QString& text)
    {
        auto* edit = d->findChild<QLineEdit*>("fileNameEdit");
        // Typed as a whole: the test keyboard has no keys for letters outside ASCII.
        edit->clear();
        // The key press produces a genuine edit signal, which setText alone does not send; the
        // full text then replaces the letter.
        QTest::keyClicks(edit, "x");
        edit->setText(text);
        QPushButton* open = d->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Open);
        // The button follows the text, and a click on it while disabled would do nothing.
        ASSERT_TRUE(QTest::qWaitFor([&] { return open->isEnabled(); }, 2000));
        QTest::mouseClick(open, Qt::LeftButton);
    }

    QTemporaryDir dir;
    QString root;
    QString previousFolder;
};

TEST_F(OpenDialogTest, ShowsTheFiveChoicesAsWrittenAndFiltersIgnoringCase)
{
    withDialog([&](QFileDialog* d) {
        EXPECT_FALSE(d->testOption(QFileDialog::HideNameFilterDetails));
        EXPECT_TRUE(d->isSizeGripEnabled());
        EXPECT_EQ(d->fileMode(), QFileDialog::ExistingFiles);
        QComboBox* combo = typeCombo(d);
        QStringList shown;
        for (int i = 0; i < combo->count(); ++i) shown << combo->itemText(i);
        EXPECT_EQ(shown, kFilterTexts);
        EXPECT_EQ(combo->currentIndex(), 0);
        EXPECT_EQ(QDir(d->directory()).canonicalPath(), root);

        const QString odd = QString::fromUtf8("\xc3\xa9t\xc3\xa9 \xe5\x8b\x95.avi");
        const QList<QStringList> expected{
            {"CLIP2.AVI", "clip1.avi", "movie.MPG", "old.dat", "show.wmv", "song.mp2", odd},
            {"CLIP2.AVI", "clip1.avi", odd},
            {"movie.MPG", "old.dat", "song.mp2"},
            {"show.wmv"},
            {"CLIP2.AVI", "README", "clip1.avi", "movie.MPG", "notes.txt", "old.dat", "show.wmv", "song.mp2", odd},
        };
        for (int i = 0; i < 5; ++i) {
            chooseFilter(d, i);
            QStringList sorted = expected[i];
            sorted.sort();
            EXPECT_EQ(listedFiles(d, sorted), sorted) << "choice " << i;
        }
        // The names are typed out of alphabetical order, so the check on entries shows that the
        // typed order is kept, with the first name being the one loaded.
        chooseFilter(d, 1);
        typeAndOpen(d, "\"CLIP2.AVI\" \"" + odd + "\" \"clip1.avi\"");
    });
    EXPECT_EQ(entries(), (QStringList{root + "/CLIP2.AVI", root + QString::fromUtf8("/\xc3\xa9t\xc3\xa9 \xe5\x8b\x95.avi"),
                                      root + "/clip1.avi"}));
    EXPECT_EQ(loads, QStringList{root + "/CLIP2.AVI"});
    EXPECT_EQ(selectedRow(), 0);
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

// The first chosen file fails to load: the others still arrive, and one box says why after them.
TEST_F(OpenDialogTest, AFailingFirstLoadKeepsTheOtherChosenFiles)
{
    // Set before the dialog opens, since the load happens as part of the click.
    failingPaths << root + "/clip1.avi";
    withDialog([&](QFileDialog* d) { typeAndOpen(d, "\"clip1.avi\" \"show.wmv\" \"old.dat\""); });
    EXPECT_EQ(entries(), (QStringList{root + "/clip1.avi", root + "/show.wmv", root + "/old.dat"}));
    EXPECT_EQ(loads, QStringList{root + "/clip1.avi"});
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors.first().contains("clip1.avi")) << errors.first().toStdString();
    EXPECT_EQ(selectedRow(), 0);
}

TEST_F(OpenDialogTest, RemembersChoiceAndFolderOfAnOpenButNotOfACancel)
{
    withDialog([&](QFileDialog* d) {
        chooseFilter(d, 1);
        // A full path takes the open out of the starting folder, which gives the next dialog a
        // different folder to remember.
        typeAndOpen(d, root + "/sub/inner.avi");
    });
    ASSERT_EQ(entries(), QStringList{root + "/sub/inner.avi"});

    // The next dialog: the choice in force, in the first file's folder, with its name.
    auto expectRemembered = [&](QFileDialog* d) {
        EXPECT_EQ(typeCombo(d)->currentText(), "AVI (*.avi)");
        EXPECT_EQ(d->selectedNameFilter(), "AVI (*.avi)");
        EXPECT_EQ(QDir(d->directory()).canonicalPath(), root + "/sub");
        EXPECT_EQ(listedFiles(d, {"inner.avi"}), QStringList{"inner.avi"});
    };
    withDialog([&](QFileDialog* d) {
        expectRemembered(d);
        // Both the choice and the folder are changed before Cancel, so the third dialog would show
        // WMV or root if either had been kept.
        chooseFilter(d, 3);
        d->setDirectory(root);
        QTest::mouseClick(d->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Cancel),
                          Qt::LeftButton);
    });
    EXPECT_EQ(entries(), QStringList{root + "/sub/inner.avi"});

    withDialog([&](QFileDialog* d) {
        expectRemembered(d);
        // Nothing is chosen here; the dialog just has to be closed, or withDialog reports it as
        // still open.
        d->reject();
    });
    EXPECT_EQ(entries().size(), 1);
    EXPECT_EQ(loads.size(), 1);
}

} // namespace
