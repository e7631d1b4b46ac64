// The study keys through real key presses on both windows: what each key does from a given frame
// and state, which keys a focused control keeps, a held key, and Go to frame.
#include "keys_support.h"

#include "media/player.h"
#include "control/goto_frame.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QTest>
#include <QToolButton>

#include <vector>

namespace panel_test {
namespace {

constexpr int kFrames = 60;
constexpr int kBar = 5;
constexpr int kAnyFrame = -1;

class StudyKeysTest : public PanelTest {
protected:
    void SetUp() override
    {
        PanelTest::SetUp();
        loadPlaying(clipPath(clipOf("avi-mjpeg", kFrames)));
        form(main)->tbFrameRate->setValue(kBar);
    }

    // Pauses (or runs) at `frame` with the picture on screen.
    void startAt(int64_t frame, bool running)
    {
        am().goToFrame(frame);
        ASSERT_TRUE(waitUntil([&] { return am().stillSettled() && frameOnScreen(am()) == frame; }, 10000));
        if (running) {
            am().Run();
            ASSERT_TRUE(waitUntil([&] { return am().CurrentState() == 2; }));
        }
    }

    bool settledAt(int64_t frame)
    {
        return waitUntil([&] {
            return am().stillSettled() && am().CurrentPosition() == double(frame) && frameOnScreen(am()) == frame
                   && frameOnDisplay(am()) == frame;
        }, 10000);
    }

    KeyReleaseSpy spy;
};

struct KeyCase {
    const char* focus;   // objectName of the main window's focused control; nullptr: the video window
    const char* keys;    // xdotool key names, pressed in turn
    int64_t from;
    bool running;
    int64_t to;          // kAnyFrame where the frame depends on the clock
    int state;           // expected CurrentState afterwards
    int bar = kBar;      // the track bar afterwards
    int listRow = 1;     // the play list's current row afterwards
};

TEST_F(StudyKeysTest, KeysActOnBothWindowsUnlessTheFocusedControlUsesThem)
{
    for (const char* entry : {"a.avi", "b.avi", "c.avi"}) form(main)->lbPlayList->addItem(entry);
    am().setDisplayMode(1);
    const KeyCase cases[] = {
        // The video window.
        {nullptr, "Right", 10, false, 11, 1},
        {nullptr, "period", 10, false, 11, 1},
        {nullptr, "Left", 10, false, 9, 1},
        {nullptr, "comma", 10, false, 9, 1},
        {nullptr, "Left", 0, false, 0, 1},
        {nullptr, "Right", kFrames - 1, false, kFrames - 1, 1},
        {nullptr, "Right", 10, true, kAnyFrame, 1}, // a running clip pauses
        {nullptr, "shift+Right", 10, false, 10 + kBar, 1},
        {nullptr, "shift+Left", 10, false, 10 - kBar, 1},
        {nullptr, "shift+Right", kFrames - 3, false, kFrames - 1, 1},
        {nullptr, "shift+Left", 3, false, 0, 1},
        {nullptr, "Home", 10, true, 0, 1},
        {nullptr, "End", 10, true, kFrames - 1, 1},
        {nullptr, "space", 10, false, kAnyFrame, 2},
        {nullptr, "space", 10, true, kAnyFrame, 1},
        {nullptr, "i End shift+i", 12, false, 12, 1},
        {nullptr, "o Home shift+o", 40, false, 40, 1},
        // The control panel: buttons and check boxes do not keep the arrows.
        {"btnOpen", "Right", 10, false, 11, 1},
        {"btnOpen", "shift+Left", 10, false, 10 - kBar, 1},
        {"cbLoop", "Left", 10, false, 9, 1},
        {"cbLoop", "End", 10, false, kFrames - 1, 1},
        // The track bar keeps its arrows and ends, and nothing else.
        {"tbFrameRate", "Right", 10, false, 10, 1, kBar + 1},
        {"tbFrameRate", "Left", 10, false, 10, 1, kBar - 1},
        {"tbFrameRate", "period", 10, false, 11, 1},
        {"tbFrameRate", "comma", 10, false, 9, 1},
        {"tbFrameRate", "space", 10, false, kAnyFrame, 2},
        // The play list keeps its arrows and ends.
        {"lbPlayList", "Down", 10, false, 10, 1, kBar, 2},
        {"lbPlayList", "Right", 10, false, 10, 1},
        {"lbPlayList", "End", 10, false, 10, 1, kBar, 2},
        {"lbPlayList", "Home", 10, false, 10, 1, kBar, 0},
        {"lbPlayList", "period", 10, false, 11, 1},
        {"lbPlayList", "shift+Right", 10, false, 10, 1}, // shifted arrows select in the list
        // The read-only path box keeps its cursor keys; it types nothing, so the rest are free.
        {"Edit1", "Left", 10, false, 10, 1},
        {"Edit1", "Home", 10, false, 10, 1},
        {"Edit1", "period", 10, false, 11, 1},
        {"Edit1", "shift+Left", 10, false, 10, 1},
    };
    for (const KeyCase& c : cases) {
        const std::string name = std::string(c.focus ? c.focus : "video window") + ": " + c.keys + " from "
                                 + std::to_string(c.from) + (c.running ? " running" : " paused");
        SCOPED_TRACE(name);
        form(main)->tbFrameRate->setValue(kBar);
        form(main)->lbPlayList->setCurrentRow(1);
        startAt(c.from, c.running);
        if (c.focus)
            activate(main, main->findChild<QWidget*>(c.focus));
        else
            activate(fVideo, nullptr);
        pressKeys(spy, QString::fromLatin1(c.keys));

        if (c.to != kAnyFrame) {
            EXPECT_TRUE(settledAt(c.to)) << "at " << am().CurrentPosition() << ", the picture shows "
                                         << frameOnScreen(am()) << ", the display names " << frameOnDisplay(am());
        }
        EXPECT_TRUE(waitUntil([&] { return am().CurrentState() == c.state; }, 5000)) << am().CurrentState();
        // The toggle follows the state, as after a click.
        EXPECT_TRUE(waitUntil([&] { return form(main)->sbPause->isVisible() == (c.state == 2); }, 5000));
        EXPECT_EQ(form(main)->tbFrameRate->value(), c.bar);
        EXPECT_EQ(form(main)->lbPlayList->currentRow(), c.listRow);
    }
    EXPECT_EQ(form(main)->lbPlayList->count(), 3);
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

// J plays backwards, K pauses, L plays forwards (turning round at the frame shown), and P switches
// ping-pong, which the panel's button and the picture's menu show and switch as well.
TEST_F(StudyKeysTest, JklPlayBackwardsPauseAndForwardAndPSwitchesPingPong)
{
    am().setDisplayMode(1);
    auto* pingPongButton = am().findChild<QToolButton*>("pingPong");
    QAction* pingPongEntry = am().pictureMenu()->findChild<QAction*>("pingPong");
    ASSERT_TRUE(pingPongButton);
    ASSERT_TRUE(pingPongEntry);
    struct Case {
        const char* keys;
        int state;       // CurrentState afterwards
        int direction;   // the way the picture moves afterwards
        bool pingPong;
    };
    const Case cases[] = {
        {"j", 2, -1, false}, {"k", 1, -1, false}, {"l", 2, 1, false}, {"j", 2, -1, false},
        {"p", 2, -1, true},  {"l k", 1, 1, true}, {"p", 1, 1, false},
    };
    startAt(30, false);
    activate(fVideo, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        const double before = am().CurrentPosition();
        pressKeys(spy, QString::fromLatin1(c.keys));
        EXPECT_TRUE(waitUntil([&] { return am().CurrentState() == c.state; }, 5000)) << am().CurrentState();
        EXPECT_EQ(am().player().snapshot().direction, c.direction);
        EXPECT_TRUE(waitUntil([&] { return form(main)->sbPause->isVisible() == (c.state == 2); }, 5000));
        if (c.state == 2) {
            // It moves the asked way (the bar's 5 frames a second leave room for one frame).
            EXPECT_TRUE(waitUntil([&] { return (am().CurrentPosition() - before) * c.direction >= 1; }, 5000));
        }
        EXPECT_EQ(am().PingPong(), c.pingPong);
        EXPECT_EQ(pingPongButton->isChecked(), c.pingPong);
        EXPECT_EQ(pingPongEntry->isChecked(), c.pingPong);
    }
    // The menu's entry switches it too.
    pingPongEntry->trigger();
    EXPECT_TRUE(am().PingPong());
    EXPECT_TRUE(pingPongButton->isChecked());
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

// Alt+X clears the marks from either window, as the selection's clear button does; X alone, and
// with Shift, leaves them.
TEST_F(StudyKeysTest, AltXClearsTheMarksInEitherWindow)
{
    am().setDisplayMode(1);
    for (QWidget* window : {static_cast<QWidget*>(fVideo), static_cast<QWidget*>(main.data())}) {
        SCOPED_TRACE(window->objectName().toStdString());
        activate(window, window == main ? form(main)->btnOpen : nullptr);
        startAt(12, false);
        pressKeys(spy, "i");
        startAt(40, false);
        pressKeys(spy, "o x shift+x");
        ASSERT_TRUE(settle());
        EXPECT_EQ(am().SelectionStart(), 12);
        EXPECT_EQ(am().SelectionEnd(), 40);
        pressKeys(spy, "alt+x");
        EXPECT_TRUE(waitUntil([&] { return am().SelectionStart() == -1 && am().SelectionEnd() == -1; }, 5000))
            << am().SelectionStart() << " to " << am().SelectionEnd();
        // Nothing else moved.
        EXPECT_EQ(am().CurrentPosition(), 40.0);
        EXPECT_EQ(am().CurrentState(), 1);
    }
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

// Tab still moves the focus among the panel's controls.
TEST_F(StudyKeysTest, TabStillMovesTheFocus)
{
    startAt(10, false);
    activate(main, form(main)->btnOpen);
    pressKeys(spy, "Tab");
    EXPECT_TRUE(waitUntil([&] { return !form(main)->btnOpen->hasFocus(); }, 5000));
    EXPECT_EQ(am().CurrentPosition(), 10.0);
}

// Held down, Right steps through every frame (each one on screen before the next step) and stops
// exactly where it is let go, with no step still to come.
TEST_F(StudyKeysTest, HeldKeyEndsWhereItIsReleased)
{
    for (QWidget* window : {static_cast<QWidget*>(fVideo), static_cast<QWidget*>(main.data())}) {
        SCOPED_TRACE(window->objectName().toStdString());
        startAt(0, false);
        activate(window, window == main ? form(main)->btnOpen : nullptr);
        // The news of pictures shown before (the load's play, the way to frame 0) is queued and
        // may not have been delivered yet: it must not count as this key's.
        ASSERT_TRUE(settle());
        std::vector<int64_t> shown;
        const auto watch = QObject::connect(&am(), &TActiveMovie::pictureShown, [&](qint64 f) { shown.push_back(f); });

        const int releasesBefore = spy.releases(Qt::Key_Right);
        xdotool({"keydown", "Right"});
        // The keyboard's own repeat, from the X server, as a person holding the key makes it.
        const bool stepped = waitUntil([&] { return am().CurrentPosition() >= 15; }, 30000);
        xdotool({"keyup", "Right"});
        ASSERT_TRUE(stepped) << "the held key stepped only to " << am().CurrentPosition();
        ASSERT_TRUE(waitUntil([&] { return spy.releases(Qt::Key_Right) > releasesBefore; }));
        const auto released = static_cast<int64_t>(am().CurrentPosition());
        // Everything the X server sent before the release has been handled once a later key is.
        pressKeys(spy, "Shift_L");
        EXPECT_TRUE(settledAt(released));
        EXPECT_EQ(am().CurrentPosition(), double(released));
        EXPECT_EQ(am().CurrentState(), 1);
        QObject::disconnect(watch);

        // No frame was passed over: each step's picture was on screen before the next step.
        ASSERT_FALSE(shown.empty());
        std::vector<int64_t> distinct;
        for (const int64_t f : shown)
            if (f != 0 && (distinct.empty() || distinct.back() != f)) distinct.push_back(f);
        for (size_t i = 0; i < distinct.size(); ++i) EXPECT_EQ(distinct[i], int64_t(i + 1)) << "picture " << i;
        EXPECT_EQ(distinct.back(), released);
    }
}

// Runs `drive` inside the Go to frame dialog that `open` brings up, as soon as the dialog shows.
void withGoToDialog(const std::function<void()>& open, const std::function<void(QDialog*)>& drive)
{
    withDialog(QStringLiteral("goToFrameDialog"), open, drive);
}

// Types `text` into the dialog's entry and presses Enter.
void enter(QDialog* dialog, const QString& text)
{
    auto* entry = dialog->findChild<QLineEdit*>("frameEntry");
    ASSERT_TRUE(entry);
    entry->selectAll();
    QTest::keyClick(entry, Qt::Key_Backspace);
    QTest::keyClicks(entry, text);
    QTest::keyClick(entry, Qt::Key_Return);
}

TEST_F(StudyKeysTest, GoToFrameTakesFrameNumbersAndTimeCodesAndRefusesTheRest)
{
    startAt(3, true);
    activate(fVideo, nullptr);
    struct Bad {
        const char* text;
        const char* says;
    };
    const Bad refused[] = {
        {"", "Type a frame number"},
        {"abc", "neither a frame number nor a time code"},
        {"60", "There is no frame 60: this clip has frames 0 to 59"},
        {"-1", "There is no frame -1"},
        {"00:00:01:25", "go from 00 to 24"},
        {"00:00:60:00", "from 00 to 59"},
        {"00:00:02:10", "past the end of the clip, whose last frame is 00:00:02:09"},
        {"1:2:3", "neither a frame number nor a time code"},
    };
    withGoToDialog([&] { pressKeys(spy, "ctrl+g"); },
                   [&](QDialog* dialog) {
                       auto* message = dialog->findChild<QLabel*>("message");
                       ASSERT_TRUE(message);
                       for (const Bad& bad : refused) {
                           enter(dialog, QString::fromLatin1(bad.text));
                           EXPECT_TRUE(dialog->isVisible()) << bad.text;
                           EXPECT_TRUE(message->text().contains(QLatin1String(bad.says)))
                               << bad.text << ": " << message->text().toStdString();
                       }
                       enter(dialog, "00:00:01:10"); // 1 s and 10 frames at 25 per second
                   });
    EXPECT_TRUE(settledAt(35));
    EXPECT_EQ(am().CurrentState(), 1);

    // The picture's own menu opens the same dialog; a frame number as the display shows it.
    activate(fVideo, nullptr);
    withGoToDialog(
        [&] {
            QMenu* menu = am().pictureMenu();
            QAction* goTo = menu->findChild<QAction*>("goToFrame");
            ASSERT_TRUE(goTo);
            const QPoint inPicture(am().width() / 2, 20);
            QContextMenuEvent event(QContextMenuEvent::Mouse, inPicture, am().mapToGlobal(inPicture));
            QApplication::sendEvent(&am(), &event);
            ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
            menu->setActiveAction(goTo);
            QTest::keyClick(menu, Qt::Key_Return);
        },
        [&](QDialog* dialog) {
            EXPECT_EQ(dialog->findChild<QLineEdit*>("frameEntry")->text(), "35");
            enter(dialog, "42");
        });
    EXPECT_TRUE(settledAt(42));
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

// The rules of the entry at rates other than the clip above's, without a window.
TEST(GoToFrameEntry, ReadsTimeCodesAtTheClipsWholeRate)
{
    struct Case {
        const char* text;
        int64_t frames;
        int rate;
        int64_t frame; // -1: refused
    };
    const Case cases[] = {
        {"0", 100, 25, 0},          {" 99 ", 100, 25, 99},        {"100", 100, 25, -1},
        {"+7", 100, 25, 7},         {"99999999999999999999", 100, 25, -1},
        {"00:00:00:00", 100, 25, 0}, {"00:00:03:29", 1000, 30, 119}, {"00:00:03:30", 1000, 30, -1},
        {"0:1:0:0", 100000, 30, 1800}, {"01:00:00:00", 100000, 24, 86400}, {"01:00:00:00", 86400, 24, -1},
        {"00:00:10:00", 10, 1, -1}, {"00:00:00:05", 10, 0, -1}, // a rate of 0 counts 1 frame a second
        {"12", 0, 25, -1},
    };
    for (const Case& c : cases) {
        const auto parsed = velmora::frames::parseFrameEntry(QString::fromLatin1(c.text), c.frames, c.rate);
        EXPECT_EQ(parsed.frame, c.frame) << c.text << " of " << c.frames << " at " << c.rate;
        EXPECT_EQ(parsed.error.isEmpty(), c.frame >= 0) << c.text;
    }
    EXPECT_EQ(velmora::frames::timeCodeAt(119, 30), "00:00:03:29");
    EXPECT_EQ(velmora::frames::timeCodeAt(86399, 24), "00:59:59:23");
}

} // namespace
} // namespace panel_test
