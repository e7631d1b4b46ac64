// The play list driven the way a user drives it (clicks, keys, the pop-up menu), one table row per
// operation, checking after each: the entries, the selection, the two buttons, what was loaded and
// what the error box said.

#include "window_fixture.h"
#include "window_support.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QTest>
#include <QToolButton>
#include <QToolTip>
#include <QHelpEvent>
#include <QListWidget>

#include <ostream>
#include <vector>

namespace {

enum class Op { Add, DoubleClick, Next, Prev, DeleteKey, DeleteMenu, UserSelect, HeldDelete };

struct Step {
    Op op;
    QString path;                       // Add
    int row = -1;                       // UserSelect; DeleteMenu: the entry the pointer is over
    Qt::KeyboardModifiers modifiers{};  // DeleteKey
    QStringList entries;
    int selected;
    bool prevEnabled;
    bool nextEnabled;
    QStringList loaded;                 // loads made by this step
    QString error = {};                 // the error box's text, if any
};

struct Scenario {
    const char* name;
    std::vector<Step> steps;
};

void PrintTo(const Scenario& scenario, std::ostream* out) { *out << scenario.name; }

const QStringList none;

Step add(const QString& path, QStringList entries, int sel, bool prev, bool next, QStringList loaded)
{
    return {Op::Add, path, -1, {}, entries, sel, prev, next, loaded};
}
Step op(Op o, QStringList entries, int sel, bool prev, bool next, QStringList loaded, QString error = {})
{
    return {o, {}, -1, {}, entries, sel, prev, next, loaded, error};
}
Step onRow(Op o, int row, QStringList entries, int sel, bool prev, bool next)
{
    return {o, {}, row, {}, entries, sel, prev, next, none};
}
Step deleteKey(Qt::KeyboardModifiers mods, QStringList entries, int sel, bool prev, bool next)
{
    return {Op::DeleteKey, {}, -1, mods, entries, sel, prev, next, none};
}

const QString outOfBounds = QStringLiteral("List index out of bounds (-1)");

const std::vector<Scenario> scenarios = {
    {"AddNextPrevDoubleClick",
     {
         add("/clips/a.avi", {"/clips/a.avi"}, 0, false, false, {"/clips/a.avi"}),
         add("/clips/b.avi", {"/clips/a.avi", "/clips/b.avi"}, 0, false, true, none),
         add("/clips/c.avi", {"/clips/a.avi", "/clips/b.avi", "/clips/c.avi"}, 0, false, true, none),
         op(Op::Next, {"/clips/a.avi", "/clips/b.avi", "/clips/c.avi"}, 1, true, true, {"/clips/b.avi"}),
         op(Op::Next, {"/clips/a.avi", "/clips/b.avi", "/clips/c.avi"}, 2, true, false, {"/clips/c.avi"}),
         op(Op::Next, {"/clips/a.avi", "/clips/b.avi", "/clips/c.avi"}, 2, true, false, none),
         // The loaded clip is loaded again.
         op(Op::DoubleClick, {"/clips/a.avi", "/clips/b.avi", "/clips/c.avi"}, 2, true, false, {"/clips/c.avi"}),
         op(Op::Prev, {"/clips/a.avi", "/clips/b.avi", "/clips/c.avi"}, 1, true, true, {"/clips/b.avi"}),
         // A user's click loads nothing and leaves the buttons as they were.
         onRow(Op::UserSelect, 0, {"/clips/a.avi", "/clips/b.avi", "/clips/c.avi"}, 0, true, true),
         // The previous button is stale: enabled at the first entry, it does nothing.
         op(Op::Prev, {"/clips/a.avi", "/clips/b.avi", "/clips/c.avi"}, 0, true, true, none),
         onRow(Op::UserSelect, 2, {"/clips/a.avi", "/clips/b.avi", "/clips/c.avi"}, 2, true, true),
         // Counting from the clicked entry, not from the loaded one.
         op(Op::Prev, {"/clips/a.avi", "/clips/b.avi", "/clips/c.avi"}, 1, true, true, {"/clips/b.avi"}),
         op(Op::Prev, {"/clips/a.avi", "/clips/b.avi", "/clips/c.avi"}, 0, false, true, {"/clips/a.avi"}),
         onRow(Op::UserSelect, 1, {"/clips/a.avi", "/clips/b.avi", "/clips/c.avi"}, 1, false, true),
         op(Op::DoubleClick, {"/clips/a.avi", "/clips/b.avi", "/clips/c.avi"}, 1, true, true, {"/clips/b.avi"}),
     }},
    {"DeleteLeavesNoSelectionAndStaleButtons",
     {
         add("/clips/a.avi", {"/clips/a.avi"}, 0, false, false, {"/clips/a.avi"}),
         add("/clips/b.avi", {"/clips/a.avi", "/clips/b.avi"}, 0, false, true, none),
         add("/clips/c.avi", {"/clips/a.avi", "/clips/b.avi", "/clips/c.avi"}, 0, false, true, none),
         op(Op::Next, {"/clips/a.avi", "/clips/b.avi", "/clips/c.avi"}, 1, true, true, {"/clips/b.avi"}),
         // The loaded entry goes; nothing is selected, nothing loads, the buttons stay.
         deleteKey(Qt::NoModifier, {"/clips/a.avi", "/clips/c.avi"}, -1, true, true),
         op(Op::DoubleClick, {"/clips/a.avi", "/clips/c.avi"}, -1, true, true, none, outOfBounds),
         deleteKey(Qt::NoModifier, {"/clips/a.avi", "/clips/c.avi"}, -1, true, true),
         op(Op::Prev, {"/clips/a.avi", "/clips/c.avi"}, -1, true, true, none),
         op(Op::Next, {"/clips/a.avi", "/clips/c.avi"}, 0, false, true, {"/clips/a.avi"}),
         onRow(Op::UserSelect, 1, {"/clips/a.avi", "/clips/c.avi"}, 1, false, true),
         deleteKey(Qt::ShiftModifier, {"/clips/a.avi"}, -1, false, true),
         // With entries left and none selected, an add selects entry 0 and loads nothing.
         add("/clips/d.avi", {"/clips/a.avi", "/clips/d.avi"}, 0, false, true, none),
         deleteKey(Qt::ControlModifier, {"/clips/d.avi"}, -1, false, true),
         // The menu removes the selected entry, not the one the pointer is over.
         onRow(Op::UserSelect, 0, {"/clips/d.avi"}, 0, false, true),
         add("/clips/e.avi", {"/clips/d.avi", "/clips/e.avi"}, 0, false, true, none),
         onRow(Op::DeleteMenu, 1, {"/clips/e.avi"}, -1, false, true),
         onRow(Op::DeleteMenu, 0, {"/clips/e.avi"}, -1, false, true),
         onRow(Op::UserSelect, 0, {"/clips/e.avi"}, 0, false, true),
         deleteKey(Qt::AltModifier, {}, -1, false, true),
         // Stale next on an empty list: nothing.
         op(Op::Next, {}, -1, false, true, none),
         op(Op::DoubleClick, {}, -1, false, true, none, outOfBounds),
         // Emptied and filled again: the new first entry loads.
         add("/clips/f.avi", {"/clips/f.avi"}, 0, false, false, {"/clips/f.avi"}),
     }},
    {"DuplicatesAndHeldDelete",
     {
         add("/clips/a.avi", {"/clips/a.avi"}, 0, false, false, {"/clips/a.avi"}),
         add("/clips/a.avi", {"/clips/a.avi", "/clips/a.avi"}, 0, false, true, none),
         add("/clips/b.avi", {"/clips/a.avi", "/clips/a.avi", "/clips/b.avi"}, 0, false, true, none),
         op(Op::Next, {"/clips/a.avi", "/clips/a.avi", "/clips/b.avi"}, 1, true, true, {"/clips/a.avi"}),
         // Held down with the key repeating: one entry goes.
         op(Op::HeldDelete, {"/clips/a.avi", "/clips/b.avi"}, -1, true, true, none),
     }},
};

class PlaylistTable : public PlaylistWindowTest, public ::testing::WithParamInterface<Scenario> {
protected:
    QPoint rowCenter(int row) const { return form(w)->lbPlayList->visualItemRect(form(w)->lbPlayList->item(row)).center(); }

    // Below the last entry: the list is taller than the few entries of these tables.
    QPoint emptyArea() const { return QPoint(10, form(w)->lbPlayList->viewport()->height() - 5); }

    void clickButton(QToolButton* button, void (TfMain::*handler)(QObject*))
    {
        // A disabled button cannot be clicked; its handler's own bounds are what the row tests.
        if (button->isEnabled())
            QTest::mouseClick(button, Qt::LeftButton);
        else
            (w.get()->*handler)(button);
    }

    void run(const Step& step)
    {
        QWidget* viewport = form(w)->lbPlayList->viewport();
        switch (step.op) {
        case Op::Add: w->AddToPlayList(step.path); break;
        case Op::DoubleClick: {
            const int sel = selectedRow();
            QTest::mouseDClick(viewport, Qt::LeftButton, {}, sel >= 0 ? rowCenter(sel) : emptyArea());
            break;
        }
        case Op::Next: clickButton(form(w)->sbNextVideo, &TfMain::sbNextVideoClick); break;
        case Op::Prev: clickButton(form(w)->sbPrevVideo, &TfMain::sbPrevVideoClick); break;
        case Op::DeleteKey: QTest::keyClick(form(w)->lbPlayList, Qt::Key_Delete, step.modifiers); break;
        case Op::HeldDelete: {
            QTest::keyPress(form(w)->lbPlayList, Qt::Key_Delete);
            for (int i = 0; i < 3; ++i) {
                QKeyEvent release(QEvent::KeyRelease, Qt::Key_Delete, Qt::NoModifier, QString(), true);
                QApplication::sendEvent(form(w)->lbPlayList, &release);
                QKeyEvent press(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier, QString(), true);
                QApplication::sendEvent(form(w)->lbPlayList, &press);
            }
            QTest::keyRelease(form(w)->lbPlayList, Qt::Key_Delete);
            break;
        }
        case Op::UserSelect: QTest::mouseClick(viewport, Qt::LeftButton, {}, rowCenter(step.row)); break;
        case Op::DeleteMenu: {
            // The right button over an entry: the menu opens and the selection stays where it is.
            const int before = selectedRow();
            QTest::mouseClick(viewport, Qt::RightButton, {}, rowCenter(step.row));
            EXPECT_EQ(selectedRow(), before) << "the right button moved the selection";
            if (!w->PopupMenu1->isVisible()) {
                // Xvfb delivers no context-menu event for a synthetic press; ask as the window would.
                QContextMenuEvent menu(QContextMenuEvent::Mouse, rowCenter(step.row), viewport->mapToGlobal(rowCenter(step.row)));
                QApplication::sendEvent(viewport, &menu);
            }
            ASSERT_TRUE(QTest::qWaitFor([&] { return w->PopupMenu1->isVisible(); }, 2000));
            ASSERT_EQ(w->PopupMenu1->actions(), QList<QAction*>{w->Delete1});
            EXPECT_EQ(w->Delete1->text(), "Delete");
            QTest::mouseClick(w->PopupMenu1, Qt::LeftButton, {}, w->PopupMenu1->actionGeometry(w->Delete1).center());
            ASSERT_TRUE(QTest::qWaitFor([&] { return !w->PopupMenu1->isVisible(); }, 2000));
            break;
        }
        }
    }
};

TEST_P(PlaylistTable, FollowsTheStateTable)
{
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    EXPECT_FALSE(form(w)->sbPrevVideo->isEnabled());
    EXPECT_FALSE(form(w)->sbNextVideo->isEnabled());
    int index = 0;
    for (const Step& step : GetParam().steps) {
        SCOPED_TRACE(testing::Message() << "step " << index++);
        loads.clear();
        errors.clear();
        run(step);
        EXPECT_EQ(entries(), step.entries);
        EXPECT_EQ(selectedRow(), step.selected);
        EXPECT_EQ(form(w)->sbPrevVideo->isEnabled(), step.prevEnabled);
        EXPECT_EQ(form(w)->sbNextVideo->isEnabled(), step.nextEnabled);
        EXPECT_EQ(loads, step.loaded);
        EXPECT_EQ(errors, step.error.isEmpty() ? QStringList{} : QStringList{step.error});
    }
}

INSTANTIATE_TEST_SUITE_P(Playlist, PlaylistTable, ::testing::ValuesIn(scenarios),
                         [](const auto& test) { return std::string(test.param.name); });

// A load that fails inside the add: the entry stays, but the selection and the buttons are not set.
TEST_F(PlaylistWindowTest, FailedFirstLoadKeepsTheEntryWithoutSelection)
{
    failingPaths << "/clips/broken.avi";
    EXPECT_THROW(w->AddToPlayList("/clips/broken.avi"), VelmoraError);
    EXPECT_EQ(entries(), QStringList{"/clips/broken.avi"});
    EXPECT_EQ(selectedRow(), -1);
    EXPECT_FALSE(form(w)->sbNextVideo->isEnabled());
    // The next add selects entry 0 and loads nothing: it is not the only entry.
    loads.clear();
    w->AddToPlayList("/clips/good.avi");
    EXPECT_EQ(selectedRow(), 0);
    EXPECT_TRUE(loads.isEmpty());
    EXPECT_TRUE(form(w)->sbNextVideo->isEnabled());
}

// A failing load in next: the selection has moved, the buttons were not refreshed.
TEST_F(PlaylistWindowTest, FailedLoadOnNextMovesSelectionButNotButtons)
{
    w->AddToPlayList("/clips/a.avi");
    w->AddToPlayList("/clips/broken.avi");
    failingPaths << "/clips/broken.avi";
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    QTest::mouseClick(form(w)->sbNextVideo, Qt::LeftButton);
    EXPECT_EQ(errors, QStringList{"Cannot open \"/clips/broken.avi\": test failure."});
    EXPECT_EQ(selectedRow(), 1);
    EXPECT_FALSE(form(w)->sbPrevVideo->isEnabled());
    EXPECT_TRUE(form(w)->sbNextVideo->isEnabled());
}

// Five clips from one folder of a long name: each entry keeps its whole path, shows its file name
// in the narrow list (the folder elided in its middle), so that no two rows look alike on the
// screen, and tells its whole path as its tooltip.
TEST_F(PlaylistWindowTest, LongPathsShowTheirFileNamesAndTellTheWholePath)
{
    const QString folder = "/home/someone/my holiday clips from the summer of 2026/";
    QStringList paths;
    for (int i = 1; i <= 5; ++i) paths << folder + "run " + QString::number(i) + ".avi";
    for (const QString& path : paths) w->AddToPlayList(path);
    ASSERT_TRUE(testsupport::showAndWait(w.get()));
    EXPECT_EQ(entries(), paths);

    QListWidget* list = form(w)->lbPlayList;
    ASSERT_TRUE(testsupport::settle());
    QList<QImage> rows;
    for (int row = 0; row < list->count(); ++row) {
        const QRect shown = list->visualItemRect(list->item(row)) & list->viewport()->rect();
        rows << testsupport::screenImage(QRect(list->viewport()->mapToGlobal(shown.topLeft()), shown.size()));
    }
    for (int a = 0; a < rows.size(); ++a)
        for (int b = a + 1; b < rows.size(); ++b) EXPECT_NE(rows[a], rows[b]) << "rows " << a << " and " << b << " look alike";

    const QPoint over = list->visualItemRect(list->item(3)).center();
    QHelpEvent help(QEvent::ToolTip, over, list->viewport()->mapToGlobal(over));
    QApplication::sendEvent(list->viewport(), &help);
    EXPECT_TRUE(testsupport::waitUntil([] { return QToolTip::isVisible(); }, 5000));
    EXPECT_EQ(QToolTip::text(), paths[3]);
    QToolTip::hideText();
}

} // namespace
