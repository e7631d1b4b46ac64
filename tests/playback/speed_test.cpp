/*
 * Checks how the frame-rate bar and the hidden box turn a number of frames a second into the
 * control's play rate, which is that number divided by the clip's own rate. The tests work through
 * the real widgets and read the result back from the label, the box and the control. Several first
 * write a rate of 0.5 straight to the control: that leaves the widgets untouched, so whether it is
 * replaced shows whether a handler wrote a rate. With no clip loaded there is nothing to divide
 * by, and the rate stays at 1.
 */
#include "support.h"

#include <QStyle>
#include <QStyleOptionSlider>
#include <QtTest/QTest>

namespace panel_test {
namespace {

// Fills the style option from the bar's public getters and asks the style where the thumb lies, in
// the bar's own coordinates. The position and the range have to be the bar's current ones,
// otherwise the point could fall on the groove.
QPoint handleCentre(QSlider* bar)
{
    QStyleOptionSlider opt;
    opt.initFrom(bar);
    opt.subControls = QStyle::SC_All;
    opt.orientation = bar->orientation();
    opt.minimum = bar->minimum();
    opt.maximum = bar->maximum();
    opt.sliderPosition = bar->sliderPosition();
    opt.sliderValue = bar->value();
    opt.singleStep = bar->singleStep();
    opt.pageStep = bar->pageStep();
    opt.tickPosition = bar->tickPosition();
    opt.tickInterval = bar->tickInterval();
    return bar->style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, bar).center();
}

// The label follows the bar without a clip, but the rate is not touched.
TEST_F(PanelTest, BarBeforeAnyClipOnlyMovesTheLabel)
{
    form(main)->tbFrameRate->setValue(40);
    EXPECT_EQ(form(main)->fFrames->text(), QStringLiteral("40"));
    EXPECT_EQ(am().Rate(), 1.0);
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

// Rate is the bar over the clip's 25 frames per second; a paused clip stays paused, a running one
// keeps running.
TEST_F(PanelTest, BarSetsTheRateAndRunsOnlyARunningClip)
{
    loadPlaying(clipPath(clipOf("avi-mjpeg", 250)));
    EXPECT_EQ(am().Rate(), 1.0);
    click(form(main)->sbPause);
    ASSERT_TRUE(waitUntil([&] { return am().CurrentState() == 1; }));

    // Each rate is the bar's value over 25: 1 gives 0.04, 60 gives 2.4, 13 gives 0.52. The values
    // jump up and down, so each one is a real move of the bar.
    const struct { int bar; double rate; } cases[] = {{1, 0.04}, {60, 2.4}, {50, 2.0}, {25, 1.0}, {13, 0.52}};
    for (const auto& c : cases) {
        form(main)->tbFrameRate->setValue(c.bar);
        EXPECT_DOUBLE_EQ(am().Rate(), c.rate) << c.bar;
        EXPECT_EQ(form(main)->fFrames->text(), QString::number(c.bar));
        // Settling first gives a start set off by the bar time to show up in the state.
        ASSERT_TRUE(settle());
        EXPECT_EQ(am().CurrentState(), 1) << "a paused clip was started by the bar at " << c.bar;
    }

    click(form(main)->sbPlay);
    ASSERT_TRUE(waitUntil([&] { return am().CurrentState() == 2; }));
    form(main)->tbFrameRate->setValue(30);
    EXPECT_DOUBLE_EQ(am().Rate(), 1.2);
    ASSERT_TRUE(settle());
    EXPECT_EQ(am().CurrentState(), 2);
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

// Every notification of the bar runs the handler, also those that leave its position: a key at
// an end of the bar, the end of a key press, a press and release on the thumb without a move.
TEST_F(PanelTest, BarNotificationsThatKeepThePositionStillWriteTheRate)
{
    loadPlaying(clipPath(clipOf("avi-mjpeg", 250)));
    click(form(main)->sbPause);
    QSlider* bar = form(main)->tbFrameRate;
    bar->setValue(60);
    bar->setFocus();

    // The bar stands at 60 already, so End cannot move it. Without the 0.5 the rate would be 2.4
    // beforehand, and the check below would pass even if no handler ran.
    am().setRate(0.5);
    QTest::keyClick(bar, Qt::Key_End);
    ASSERT_TRUE(settle());
    EXPECT_EQ(bar->value(), 60);
    EXPECT_DOUBLE_EQ(am().Rate(), 2.4);

    // Press and release are sent apart, so that the rate can be changed between them: the press
    // moves the bar to 59 (59 / 25 = 2.36), and the release must write 2.36 again over the 0.5.
    QTest::keyPress(bar, Qt::Key_Left);
    EXPECT_EQ(bar->value(), 59);
    EXPECT_DOUBLE_EQ(am().Rate(), 59 / 25.0);
    am().setRate(0.5);
    QTest::keyRelease(bar, Qt::Key_Left); // the end of the key's action notifies once more
    ASSERT_TRUE(settle());
    EXPECT_DOUBLE_EQ(am().Rate(), 59 / 25.0);

    am().setRate(0.5);
    // Taken only now, because the thumb has moved with the bar from 60 to 59. A press beside the
    // thumb could move the bar, and this case needs the position kept.
    const QPoint thumb = handleCentre(bar);
    QTest::mousePress(bar, Qt::LeftButton, {}, thumb);
    QTest::mouseRelease(bar, Qt::LeftButton, {}, thumb);
    ASSERT_TRUE(settle());
    EXPECT_EQ(bar->value(), 59);
    EXPECT_DOUBLE_EQ(am().Rate(), 59 / 25.0);
    EXPECT_EQ(am().CurrentState(), 1);

    // A value the program writes that equals the current one is no notification.
    am().setRate(0.5);
    // QSlider emits no change signal for an equal value, so the 0.5 stays.
    bar->setValue(59);
    ASSERT_TRUE(settle());
    EXPECT_EQ(am().Rate(), 0.5);
}

// The bar ends at 60, below the clip's 120. On the first load the bar moves to 60, and that
// notification writes the label and the rate: 60 / 120 = 0.5. On the second load it stands at 60
// already, so no notification comes: the label keeps the clip's 120 and the rate stays 1.
TEST_F(PanelTest, FastClipPutsTheBarAtSixtyUnlessItStandsThereAlready)
{
    const QString fast = clipPath(clipOf("avi-mjpeg", 240, 120));
    loadPlaying(fast);
    EXPECT_EQ(main->FClipFrameRate, 120);
    EXPECT_EQ(form(main)->cbFrames->currentText(), QStringLiteral("120"));
    EXPECT_EQ(form(main)->tbFrameRate->value(), 60);
    EXPECT_EQ(form(main)->fFrames->text(), QStringLiteral("60"));
    EXPECT_DOUBLE_EQ(am().Rate(), 0.5);

    loadPlaying(fast);
    EXPECT_EQ(form(main)->fFrames->text(), QStringLiteral("120"));
    EXPECT_EQ(am().Rate(), 1.0);
}

// The hidden box and its buttons, on a 25 frames-per-second clip, with the "C" separator of the
// test machine's locale.
TEST_F(PanelTest, HiddenBoxStepsTheNumberAndTheRate)
{
    loadPlaying(clipPath(clipOf("avi-mjpeg", 50)));
    ASSERT_EQ(form(main)->cbFrames->currentText(), QStringLiteral("25"));

    form(main)->sbFrameAdd->click();
    EXPECT_EQ(form(main)->cbFrames->currentText(), QStringLiteral("26"));
    EXPECT_DOUBLE_EQ(am().Rate(), 26 / 25.0);
    form(main)->sbFrameDec->click();
    form(main)->sbFrameDec->click();
    EXPECT_EQ(form(main)->cbFrames->currentText(), QStringLiteral("24"));
    EXPECT_DOUBLE_EQ(am().Rate(), 24 / 25.0);

    // Editing the text writes the rate by itself, with no button pressed.
    form(main)->cbFrames->setEditText(QStringLiteral("1"));
    EXPECT_DOUBLE_EQ(am().Rate(), 1 / 25.0);
    // 1 is the lowest number the minus button steps from: at 1 it changes neither the text nor the
    // rate, so the 0.5 survives.
    am().setRate(0.5);
    form(main)->sbFrameDec->click();
    EXPECT_EQ(form(main)->cbFrames->currentText(), QStringLiteral("1"));
    EXPECT_EQ(am().Rate(), 0.5);

    form(main)->cbFrames->setEditText(QStringLiteral("fast"));
    EXPECT_DOUBLE_EQ(am().Rate(), 1 / 25.0); // not a number counts as 1
    // Counted as 1, the text is at the lower limit too, so minus leaves even the word standing,
    // while plus makes it 1 + 1 = 2.
    form(main)->sbFrameDec->click();
    EXPECT_EQ(form(main)->cbFrames->currentText(), QStringLiteral("fast"));
    form(main)->sbFrameAdd->click();
    EXPECT_EQ(form(main)->cbFrames->currentText(), QStringLiteral("2"));
    EXPECT_DOUBLE_EQ(am().Rate(), 2 / 25.0);

    // Fractions are kept: 12.5 / 25 = 0.5, and a step adds a whole 1 to give 13.5.
    form(main)->cbFrames->setEditText(QStringLiteral("12.5"));
    EXPECT_DOUBLE_EQ(am().Rate(), 0.5);
    form(main)->sbFrameAdd->click();
    EXPECT_EQ(form(main)->cbFrames->currentText(), QStringLiteral("13.5"));
    EXPECT_DOUBLE_EQ(am().Rate(), 13.5 / 25);

    form(main)->cbFrames->setEditText(QStringLiteral("-5"));
    // Set after the edit, so that the check below speaks only of what the plus button writes.
    am().setRate(0.5);
    form(main)->sbFrameAdd->click(); // written, but -4 is no rate
    EXPECT_EQ(form(main)->cbFrames->currentText(), QStringLiteral("-4"));
    EXPECT_EQ(am().Rate(), 0.5);
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

// The buttons still step the number, 5 to 6 and back, but a clip rate of 0 gives no divisor, so
// the control keeps its rate of 1.
TEST_F(PanelTest, HiddenBoxWritesNoRateBeforeAnyClip)
{
    ASSERT_EQ(main->FClipFrameRate, 0);
    form(main)->cbFrames->setEditText(QStringLiteral("5"));
    form(main)->sbFrameAdd->click();
    EXPECT_EQ(form(main)->cbFrames->currentText(), QStringLiteral("6"));
    form(main)->sbFrameDec->click();
    EXPECT_EQ(form(main)->cbFrames->currentText(), QStringLiteral("5"));
    EXPECT_EQ(am().Rate(), 1.0);
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

} // namespace
} // namespace panel_test
