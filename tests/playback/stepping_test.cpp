/*
 * Checks that the frame step buttons land on the exact frame, both in the position the control
 * reports and in the picture on the screen. The frame-rate bar gives the length of a step in
 * frames, and the target is held between 0 and the last frame. One parameterised test walks a
 * fixed chain of steps through several containers; two more cover stepping in time mode and with
 * the video window closed.
 */
#include "support.h"

#include <algorithm>

namespace panel_test {
namespace {

enum class Button { Next, Prev };

struct Step {
    Button button;
    // Also the number of frames the step moves by.
    int bar;
    int64_t frame; // expected on the picture and at the control afterwards
};

class FrameSteppingTest : public PanelTest, public ::testing::WithParamInterface<std::string> {
protected:
    // Steps from wherever the clip stands, so the result depends on the calls before it. The
    // position is compared at once, and in display mode 1 it is a frame number; the picture may
    // come later and is waited for.
    void stepAndCheck(const Step& step)
    {
        form(main)->tbFrameRate->setValue(step.bar);
        click(step.button == Button::Next ? form(main)->sbNextFrame : form(main)->sbPrevFrame);
        const char* name = step.button == Button::Next ? "next" : "prev";
        EXPECT_NE(am().CurrentState(), 2) << name << " by " << step.bar;
        EXPECT_EQ(am().DisplayMode(), 1);
        EXPECT_EQ(am().CurrentPosition(), double(step.frame)) << name << " by " << step.bar;
        EXPECT_TRUE(waitUntil([&] { return frameOnScreen(am()) == step.frame; }, 10000))
            << name << " by " << step.bar << ": the picture shows " << frameOnScreen(am()) << ", not "
            << step.frame;
    }
};

// A clip of 60 frames, steps of 1, 10 and 25 frames, both clamps with their equality cases.
TEST_P(FrameSteppingTest, PictureShowsExactlyTheFrameTheStepNames)
{
    ClipSpec clip = clipOf(GetParam(), 60);
    clip.keyInterval = 12;
    const QString path = clipPath(clip);
    ASSERT_FALSE(path.isEmpty());
    loadPlaying(path);
    // Stopping puts the clip back at frame 0, a fixed start for the chain; a playing clip would
    // have moved on by an unknown amount.
    click(form(main)->sbStop);
    ASSERT_TRUE(waitUntil([&] { return am().CurrentState() == 0 && frameOnScreen(am()) == 0; }));

    // Order matters, as each step starts at the frame the one before it reached: 59 - 25 = 34, 34
    // - 25 = 9, and 9 - 25 is held at 0.
    const Step steps[] = {
        {Button::Next, 1, 1},   {Button::Next, 1, 2},   {Button::Prev, 1, 1},   {Button::Prev, 1, 0},
        {Button::Prev, 1, 0},   // at the start: stays at 0
        {Button::Next, 25, 25}, {Button::Prev, 25, 0},  // p equal to the step goes to 0
        {Button::Next, 25, 25}, {Button::Next, 10, 35},
        {Button::Next, 25, 59}, // 35 + 25 is exactly the length: the last frame, never past it
        {Button::Next, 1, 59},  // at the last frame
        {Button::Prev, 1, 58},  {Button::Next, 1, 59},
        {Button::Prev, 25, 34}, {Button::Prev, 25, 9},  {Button::Prev, 25, 0},
        {Button::Next, 60, 59}, {Button::Prev, 10, 49}, {Button::Next, 25, 59}, // 49 + 25 past the end
    };
    for (const Step& step : steps) stepAndCheck(step);
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Containers, FrameSteppingTest,
                         ::testing::Values("avi-mjpeg", "mpg-mpeg2", "wmv-wmv2", "mp4-h264", "mkv-h264"),
                         [](const auto& test) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, so "avi-mjpeg" becomes "avi_mjpeg".
                             std::string name = test.param;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

TEST_F(PanelTest, StepFromTimeModeIsMadeInFramesAndLeavesTimeMode)
{
    loadPlaying(clipPath(clipOf("avi-mjpeg", 60)));
    form(main)->tbFrameRate->setValue(5);
    click(form(main)->sbPause);
    am().setDisplayMode(1);
    // Display mode 1 is still on here, so 10 is a frame number; in mode 0 it would mean seconds.
    am().setCurrentPosition(10);
    am().setDisplayMode(0);

    click(form(main)->sbNextFrame);
    EXPECT_EQ(am().DisplayMode(), 0);
    // Frame 10 plus 5 is frame 15, reported in seconds: 15 / 25 = 0.6.
    EXPECT_NEAR(am().CurrentPosition(), 15 / 25.0, 1e-9);
    EXPECT_TRUE(waitUntil([&] { return frameOnScreen(am()) == 15; }, 10000));
    // Two clicks with no wait between them: the second counts on from frame 10 to 5, whether or
    // not the picture of frame 10 has been shown.
    click(form(main)->sbPrevFrame);
    click(form(main)->sbPrevFrame);
    EXPECT_EQ(am().DisplayMode(), 0);
    EXPECT_TRUE(waitUntil([&] { return frameOnScreen(am()) == 5; }, 10000));
}

TEST_F(PanelTest, StepWithTheVideoWindowClosedShowsItAgain)
{
    loadPlaying(clipPath(clipOf("avi-mjpeg", 60)));
    form(main)->tbFrameRate->setValue(1);
    fVideo->close();
    ASSERT_FALSE(fVideo->isVisible());
    click(form(main)->sbNextFrame); // the close stopped the clip at frame 0
    EXPECT_TRUE(fVideo->isVisible());
    EXPECT_EQ(am().CurrentPosition(), 1.0);
    EXPECT_TRUE(waitUntil([&] { return frameOnScreen(am()) == 1; }, 10000));
}

} // namespace
} // namespace panel_test
