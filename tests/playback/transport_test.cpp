#include "support.h"

#include "media/player.h"

namespace panel_test {
namespace {

bool playShown(TfMain* main) { return form(main)->sbPlay->isVisible() && !form(main)->sbPause->isVisible(); }
bool pauseShown(TfMain* main) { return !form(main)->sbPlay->isVisible() && form(main)->sbPause->isVisible(); }

// The toggle through pause, run, a frame step while running, stop and a click with the video
// window closed; both buttons act by the control's state.
TEST_F(PanelTest, ToggleFollowsTheControlThroughEveryWayOfStoppingAndStarting)
{
    loadPlaying(clipPath(clipOf("avi-mjpeg", 250)));
    EXPECT_TRUE(pauseShown(main));

    bool pausedEvent = false;
    const auto watch = QObject::connect(&am(), &TActiveMovie::OnStateChange,
                                        [&](int from, int to) { pausedEvent = pausedEvent || (from == 2 && to == 1); });
    click(form(main)->sbPause);
    EXPECT_TRUE(playShown(main)); // switched by the click itself
    ASSERT_TRUE(waitUntil([&] { return pausedEvent; })); // the panel has had the state event too
    QObject::disconnect(watch);
    EXPECT_TRUE(playShown(main));

    click(form(main)->sbPlay);
    EXPECT_TRUE(pauseShown(main));
    ASSERT_TRUE(waitUntil([&] { return am().CurrentState() == 2; }));

    // The hidden half of the toggle does the same: the state decides, not the button.
    form(main)->sbPlay->click();
    ASSERT_TRUE(waitUntil([&] { return am().CurrentState() == 1; }));
    EXPECT_TRUE(playShown(main));
    form(main)->sbPause->click();
    ASSERT_TRUE(waitUntil([&] { return am().CurrentState() == 2; }));
    EXPECT_TRUE(pauseShown(main));

    // A frame step pauses the clip; the state event brings the Play button back.
    click(form(main)->sbNextFrame);
    EXPECT_NE(am().CurrentState(), 2);
    ASSERT_TRUE(waitUntil([&] { return playShown(main); }));

    click(form(main)->sbPlay);
    ASSERT_TRUE(waitUntil([&] { return am().CurrentState() == 2; }));
    click(form(main)->sbStop);
    EXPECT_TRUE(pauseShown(main)); // the stop button leaves the toggle to the state event
    ASSERT_TRUE(waitUntil([&] { return am().CurrentState() == 0 && playShown(main); }));
    EXPECT_EQ(am().CurrentPosition(), 0.0);

    // Stop while not running changes nothing on the toggle and does not show the video window.
    fVideo->close();
    EXPECT_FALSE(fVideo->isVisible());
    click(form(main)->sbStop);
    ASSERT_TRUE(settle());
    EXPECT_TRUE(playShown(main));
    EXPECT_FALSE(fVideo->isVisible());

    // With the video window closed, the toggle shows it again before it runs the clip.
    click(form(main)->sbPlay);
    EXPECT_TRUE(fVideo->isVisible());
    ASSERT_TRUE(waitUntil([&] { return am().CurrentState() == 2 && pauseShown(main); }));
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

TEST_F(PanelTest, ClipEndingByItselfBringsBackPlayAndTheNextClickRunsFromTheStart)
{
    loadPlaying(clipPath(clipOf("avi-mjpeg", 13)));
    ASSERT_TRUE(waitUntil([&] { return am().CurrentState() == 0; }, 10000));
    ASSERT_TRUE(waitUntil([&] { return playShown(main); }));
    click(form(main)->sbPlay);
    EXPECT_TRUE(pauseShown(main));
    ASSERT_TRUE(waitUntil([&] { return am().CurrentState() == 2; }));
    EXPECT_LT(am().CurrentPosition(), 12.0);
}

TEST_F(PanelTest, LoopBoxWritesThePlayCountAndLoadsLeaveItAlone)
{
    // Before any clip the box still reaches the control.
    click(form(main)->cbLoop);
    EXPECT_EQ(am().PlayCount(), 0);
    click(form(main)->cbLoop);
    EXPECT_EQ(am().PlayCount(), 1);
    click(form(main)->cbLoop);

    loadPlaying(clipPath(clipOf("avi-mjpeg", 13)));
    EXPECT_TRUE(form(main)->cbLoop->isChecked());
    EXPECT_EQ(am().PlayCount(), 0);
    // Looping, the short clip keeps running past its end, twice.
    int wraps = 0;
    int64_t last = 0;
    ASSERT_TRUE(waitUntil([&] {
        const int64_t now = am().player().snapshot().position;
        wraps += now < last ? 1 : 0;
        last = now;
        return wraps >= 2 || am().CurrentState() != 2;
    }));
    EXPECT_EQ(am().CurrentState(), 2);
    EXPECT_TRUE(pauseShown(main));

    click(form(main)->cbLoop);
    EXPECT_EQ(am().PlayCount(), 1);
    EXPECT_TRUE(waitUntil([&] { return am().CurrentState() == 0 && playShown(main); }, 10000));
}

} // namespace
} // namespace panel_test
