// Playing the marked selection, ping-pong and backwards, through the control's panel and the main
// window's toggle, reading the frame number from the picture on screen.
#include "support.h"
#include "recorded_errors.h"

#include "main_form.h"
#include "media/player.h"
#include "playback/videofrm.h"
#include "playpath.h"

#include <QSignalSpy>
#include <QSlider>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace control_test;
using velmora::testsupport::PlayPath;
using velmora::testsupport::Sighting;
using Events = std::vector<std::pair<int, int>>;

namespace {

QToolButton* button(TActiveMovie& am, const char* name) { return am.findChild<QToolButton*>(name); }

// Frames read from the picture each time the control takes a new one, until `enough` holds.
// The event loop may take only the newest of several pictures the engine published meanwhile;
// `slack` counts those beside the frames the engine dropped, as skips the path may have.
struct Watched {
    std::vector<Sighting> seen;
    uint64_t slack = 0;
};

Watched watchScreen(TActiveMovie& am, const std::function<bool(const std::vector<Sighting>&)>& enough,
                    int limitMs = 20000)
{
    Watched w;
    const auto before = am.player().snapshot();
    int64_t taken = am.shownFrame();
    const bool done = waitUntil(
        [&] {
            if (am.shownFrame() != taken) {
                taken = am.shownFrame();
                w.seen.push_back({frameOnScreen(am), w.seen.size() + 1});
            }
            return enough(w.seen);
        },
        limitMs);
    EXPECT_TRUE(done) << w.seen.size() << " pictures seen";
    const auto after = am.player().snapshot();
    const uint64_t published = after.shownFrames - before.shownFrames;
    w.slack = after.droppedFrames - before.droppedFrames + (published > w.seen.size() ? published - w.seen.size() : 0);
    return w;
}

auto count(size_t n)
{
    return [n](const std::vector<Sighting>& seen) { return seen.size() >= n; };
}

// Loads a clip of `frames` frames to loop, in frames mode, with first … last marked by the
// panel's buttons as a user does.
void loadAndMark(ShownControl& shown, int frames, int64_t first, int64_t last)
{
    TActiveMovie& am = shown.am;
    shown.load(fixtureClip(quickClip(frames)));
    am.setShowSelectionControls(true);
    am.setDisplayMode(1);
    am.setPlayCount(0);
    am.setCurrentPosition(static_cast<double>(first));
    button(am, "markIn")->click();
    am.setCurrentPosition(static_cast<double>(last));
    button(am, "markOut")->click();
}

} // namespace

TEST(ControlRange, NewButtonsSitInTheTransportRowWithoutChangingThePanelHeight)
{
    ShownControl shown;
    TActiveMovie& am = shown.am;
    shown.load(fixtureClip(quickClip(20)));
    EXPECT_EQ(panelHeight(am), 83);
    QToolButton* play = button(am, "play");
    ASSERT_TRUE(waitUntil([&] { return play->isEnabled(); })); // the panel follows the clip queued
    for (const char* name : {"playBackward", "pingPong"}) {
        QToolButton* b = button(am, name);
        ASSERT_TRUE(b) << name;
        EXPECT_TRUE(b->isVisible()) << name;
        EXPECT_TRUE(b->isEnabled()) << name;
        EXPECT_EQ(b->geometry().top(), play->geometry().top()) << name;
        EXPECT_GT(b->geometry().left(), button(am, "stop")->geometry().left()) << name;
    }
    EXPECT_TRUE(button(am, "pingPong")->isCheckable());

    // The toggle and the property agree, whichever side is switched, and say so once.
    QSignalSpy changed(&am, &TActiveMovie::PingPongChanged);
    button(am, "pingPong")->click();
    EXPECT_TRUE(am.PingPong());
    am.setPingPong(false);
    EXPECT_FALSE(button(am, "pingPong")->isChecked());
    am.setPingPong(false);
    EXPECT_EQ(changed.count(), 2);
}

TEST(ControlRange, LoopOverTheMarkedSelectionStaysInsideAndCrossesTheSeamInTurn)
{
    ShownControl shown;
    TActiveMovie& am = shown.am;
    loadAndMark(shown, 40, 10, 17);
    EXPECT_EQ(am.SelectionStart(), 10);
    EXPECT_EQ(am.SelectionEnd(), 17);
    for (const double rate : {1.0, 4.0 / 25.0}) {
        SCOPED_TRACE(rate);
        am.setRate(rate);
        am.Run();
        const Watched w = watchScreen(am, count(rate < 1.0 ? 12 : 20));
        EXPECT_EQ(velmora::testsupport::checkSightings({10, 17, 1, false}, w.seen, w.slack), "");
        am.Pause();
    }
    am.setRate(1.0);
    ASSERT_TRUE(shown.waitForEvents(5));
    EXPECT_EQ(shown.events, (Events{{-1, 0}, {0, 2}, {2, 1}, {1, 2}, {2, 1}}));

    // Cleared, the whole clip plays again.
    button(am, "clearSelection")->click();
    am.Run();
    EXPECT_TRUE(waitUntil([&] { return frameOnScreen(am) > 17; }, 10000));
}

TEST(ControlRange, PingPongTurnsAtBothEndsOfTheSelection)
{
    ShownControl shown;
    TActiveMovie& am = shown.am;
    loadAndMark(shown, 30, 4, 9);
    button(am, "pingPong")->click();
    am.setRate(4.0 / 25.0);
    am.setCurrentPosition(4);
    ASSERT_TRUE(waitUntil([&] { return frameOnScreen(am) == 4; }));
    am.Run();
    const Watched w = watchScreen(am, count(12));
    EXPECT_EQ(velmora::testsupport::checkSightings({4, 9, 1, true}, w.seen, w.slack), "");
    ASSERT_FALSE(w.seen.empty());
    EXPECT_EQ(w.seen.front().frame, 5);
    EXPECT_EQ(am.CurrentState(), 2);
}

TEST(ControlRange, BackwardButtonPlaysDownToTheFirstFrameAndReportsRunning)
{
    ShownControl shown;
    TActiveMovie& am = shown.am;
    shown.load(fixtureClip(quickClip(25)));
    am.setDisplayMode(1);
    ASSERT_TRUE(waitUntil([&] { return am.shownFrame() == 0; })); // the first picture is taken queued
    button(am, "playBackward")->click();
    EXPECT_EQ(am.CurrentState(), 2);
    const Watched w = watchScreen(am, [&](const std::vector<Sighting>&) { return am.CurrentState() == 0; });
    ASSERT_FALSE(w.seen.empty());
    for (size_t k = 1; k < w.seen.size(); ++k)
        EXPECT_LT(w.seen[k].frame, w.seen[k - 1].frame) << "sighting " << k;
    EXPECT_EQ(velmora::testsupport::checkSightings({0, 24, -1, false}, w.seen, w.slack), "");
    EXPECT_TRUE(waitUntil([&] { return frameOnScreen(am) == 0; }));
    EXPECT_EQ(am.CurrentPosition(), 0.0);
    ASSERT_TRUE(shown.waitForEvents(3));
    EXPECT_EQ(shown.events, (Events{{-1, 0}, {0, 2}, {2, 0}}));

    // With Loop it wraps from the first frame to the last; paused, the position is the frame shown.
    am.setPlayCount(0);
    am.setCurrentPosition(3);
    am.PlayBackward();
    const Watched wrapped = watchScreen(am, count(8));
    EXPECT_EQ(velmora::testsupport::checkSightings({0, 24, -1, false}, wrapped.seen, wrapped.slack), "");
    am.Pause();
    EXPECT_TRUE(waitUntil([&] { return frameOnScreen(am) == static_cast<int64_t>(am.CurrentPosition()); }));
}

TEST(ControlRange, MainWindowToggleAndSpeedBarDuringBackwardPlay)
{
    testsupport::RecordedErrors errors;
    TfMain main(errors);
    TfVideo v(errors);
    ASSERT_EQ(fMain, &main);
    fVideo = &v; // the main window's handlers reach the video window through it
    struct Forget {
        ~Forget() { fVideo = nullptr; }
    } forget;
    v.show();
    auto playShown = [&] { return !form(main)->sbPlay->isHidden() && form(main)->sbPause->isHidden(); };
    auto pauseShown = [&] { return form(main)->sbPlay->isHidden() && !form(main)->sbPause->isHidden(); };
    form(main)->sbPlay->setVisible(true);
    form(main)->sbPause->setVisible(false);
    v.am->setPlayCount(0);
    v.am->setFileName(QString::fromStdString(fixtureClip(quickClip(50))));
    ASSERT_TRUE(waitUntil([&] { return v.am->CurrentState() == 0 && v.am->shownFrame() == 0; }));

    v.am->PlayBackward();
    EXPECT_TRUE(waitUntil(pauseShown)); // Running, as forwards
    // The speed bar re-runs a running clip: it keeps going backwards.
    form(main)->tbFrameRate->setValue(form(main)->tbFrameRate->value() == 10 ? 11 : 10);
    EXPECT_EQ(v.am->player().snapshot().direction, -1);
    EXPECT_EQ(v.am->CurrentState(), 2);
    const Watched w = watchScreen(*v.am, count(4));
    for (size_t k = 1; k < w.seen.size(); ++k)
        EXPECT_TRUE(w.seen[k].frame < w.seen[k - 1].frame || w.seen[k - 1].frame == 0) << "sighting " << k;

    // The toggle pauses backward play like forward play, and runs forwards again. (Its buttons are
    // enabled by a load through the main window, which this test leaves out.)
    main.sbPlayClick(form(main)->sbPause);
    EXPECT_EQ(v.am->CurrentState(), 1);
    EXPECT_TRUE(waitUntil(playShown));
    main.sbPlayClick(form(main)->sbPlay);
    EXPECT_EQ(v.am->CurrentState(), 2);
    EXPECT_EQ(v.am->player().snapshot().direction, 1);
    EXPECT_TRUE(waitUntil(pauseShown));
}
