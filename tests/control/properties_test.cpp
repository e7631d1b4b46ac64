// Properties of the media control: values, units, refusals, and access by dispatch id.
#include "support.h"

#include "media/media_error.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace control_test;
using velmora::media::MediaError;

TEST(ControlProperties, DefaultsBeforeAnyClip)
{
    TActiveMovie am;
    EXPECT_EQ(am.CurrentState(), -1);
    EXPECT_EQ(am.Duration(), 0.0);
    EXPECT_EQ(am.CurrentPosition(), 0.0);
    EXPECT_TRUE(am.FileName().isEmpty());
    // The empty picture plus the usual panel makes the video window's designed client area.
    EXPECT_EQ(am.ImageSourceWidth(), 353);
    EXPECT_EQ(am.ImageSourceHeight(), 143);
    // The width is the empty picture's, and the height adds the panel: 143 + 83 = 226.
    EXPECT_EQ(am.sizeHint(), QSize(353, 226));
    EXPECT_EQ(am.Rate(), 1.0);
    EXPECT_EQ(am.PlayCount(), 1);
    EXPECT_EQ(am.DisplayMode(), 0);
    EXPECT_EQ(am.MovieWindowSize(), 0);
    EXPECT_FALSE(am.AutoStart());
    EXPECT_TRUE(am.ShowDisplay() && am.ShowControls() && am.ShowTracker());
    EXPECT_FALSE(am.ShowPositionControls() || am.ShowSelectionControls());
    // Transport before any clip does nothing and raises nothing.
    am.Run();
    am.Pause();
    am.Stop();
    am.setCurrentPosition(3);
    EXPECT_EQ(am.CurrentState(), -1);
}

TEST(ControlProperties, DispatchIdsGoThroughTheTypedMembers)
{
    TActiveMovie am;
    struct Case {
        int id;
        QVariant put;
        std::function<QVariant()> typed;
    };
    // Each value differs from the default, so a put that did nothing would fail. The typed reads
    // are functions because they must run after the put, not when the table is built.
    const std::vector<Case> cases = {
        {TActiveMovie::DISPID_PlayCount, 0, [&] { return QVariant(am.PlayCount()); }},
        {TActiveMovie::DISPID_Rate, 2.5, [&] { return QVariant(am.Rate()); }},
        {TActiveMovie::DISPID_ShowDisplay, false, [&] { return QVariant(am.ShowDisplay()); }},
        {TActiveMovie::DISPID_ShowControls, false, [&] { return QVariant(am.ShowControls()); }},
        {TActiveMovie::DISPID_ShowPositionControls, true, [&] { return QVariant(am.ShowPositionControls()); }},
        {TActiveMovie::DISPID_ShowSelectionControls, true, [&] { return QVariant(am.ShowSelectionControls()); }},
        {TActiveMovie::DISPID_ShowTracker, false, [&] { return QVariant(am.ShowTracker()); }},
        {TActiveMovie::DISPID_DisplayMode, 1, [&] { return QVariant(am.DisplayMode()); }},
        {TActiveMovie::DISPID_MovieWindowSize, 1, [&] { return QVariant(am.MovieWindowSize()); }},
        {TActiveMovie::DISPID_AutoStart, true, [&] { return QVariant(am.AutoStart()); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        am.DispPut(c.id, c.put);
        EXPECT_EQ(c.typed(), c.put);
        EXPECT_EQ(am.DispGet(c.id), c.put);
    }
    // Read-only values by id equal the typed reads.
    EXPECT_EQ(am.DispGet(TActiveMovie::DISPID_CurrentState).toInt(), -1);
    EXPECT_EQ(am.DispGet(TActiveMovie::DISPID_ImageSourceWidth).toInt(), am.ImageSourceWidth());
    EXPECT_EQ(am.DispGet(TActiveMovie::DISPID_ImageSourceHeight).toInt(), am.ImageSourceHeight());
    EXPECT_EQ(am.DispGet(TActiveMovie::DISPID_Duration).toDouble(), 0.0);

    // FileName by id goes through the same check as the typed member.
    EXPECT_THROW(am.DispPut(TActiveMovie::DISPID_FileName, QString("/no/such/clip.avi")), MediaError);
    // An unknown id is refused for reading and writing alike, while the ids of read-only values
    // refuse only the put.
    EXPECT_THROW(am.DispGet(999), MediaError);
    EXPECT_THROW(am.DispPut(999, 1), MediaError);
    EXPECT_THROW(am.DispPut(TActiveMovie::DISPID_Duration, 1.0), MediaError);
    EXPECT_THROW(am.DispPut(TActiveMovie::DISPID_CurrentState, 2), MediaError);
    EXPECT_THROW(am.DispPut(TActiveMovie::DISPID_Rate, QString("fast")), MediaError);
    // An empty variant must not pass as 0, which is a valid play count, as the table above shows.
    EXPECT_THROW(am.DispPut(TActiveMovie::DISPID_PlayCount, QVariant()), MediaError);
}

TEST(ControlProperties, RefusedValuesThrowAndChangeNothing)
{
    TActiveMovie am;
    // Not the default, so that a refusal which fell back to 1.0 would be noticed.
    am.setRate(1.5);
    // NaN and infinity need cases of their own: every ordering comparison with NaN is false, so a
    // test for "zero or less" would let it through, and infinity is greater than zero.
    for (double bad : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN(),
                       std::numeric_limits<double>::infinity()}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(am.setRate(bad), MediaError);
        EXPECT_EQ(am.Rate(), 1.5);
    }
    EXPECT_THROW(am.setDisplayMode(2), MediaError);
    EXPECT_THROW(am.setDisplayMode(-1), MediaError);
    EXPECT_EQ(am.DisplayMode(), 0);
    EXPECT_THROW(am.setMovieWindowSize(2), MediaError);
    EXPECT_EQ(am.MovieWindowSize(), 0);
    EXPECT_THROW(am.setPlayCount(-1), MediaError);
    EXPECT_EQ(am.PlayCount(), 1);
    // Refused even without a clip, where an ordinary position is silently ignored: the value is
    // checked first.
    EXPECT_THROW(am.setCurrentPosition(std::numeric_limits<double>::quiet_NaN()), MediaError);
    // The loop above has already shown that 0 throws, so this part looks only at the wording,
    // which has to tell the user what a rate must be.
    try {
        am.setRate(0);
    } catch (const MediaError& e) {
        EXPECT_NE(std::string(e.what()).find("positive"), std::string::npos) << e.what();
    }
}

TEST(ControlProperties, LengthAndPositionInSecondsAndFrames)
{
    ShownControl shown;
    shown.load(fixtureClip(quickClip(50)));
    TActiveMovie& am = shown.am;
    EXPECT_EQ(am.ImageSourceWidth(), 320);
    EXPECT_EQ(am.ImageSourceHeight(), 240);

    am.setDisplayMode(0);
    // Seconds are compared with a tolerance, whereas a length in frames is a whole number and must
    // match exactly.
    EXPECT_NEAR(am.Duration(), 2.0, 1e-6);
    am.setDisplayMode(1);
    EXPECT_EQ(am.DisplayMode(), 1);
    EXPECT_EQ(am.Duration(), 50.0);

    struct Case {
        int mode;
        double put;
        int64_t frame;     // frame it must land on
        double seconds;    // position read back in seconds
    };
    // At 25 frames a second a frame lasts 0.04 s, so frame 10 starts at 0.40 s. Positions between
    // two frames go down to the earlier one and are not rounded: 0.41 s is 10.25 frames and gives
    // 10, and 0.399 s is 9.975 frames and gives 9, being a whole millisecond short. Only a
    // shortfall as tiny as 0.0000001 is forgiven. Values outside the clip are held to its first or
    // last frame instead of being refused.
    const Case cases[] = {
        {1, 10, 10, 0.40},
        {1, 11.9999999, 12, 0.48},  // a sum of steps a hair short still reaches the frame
        {1, 11.5, 11, 0.44},
        {1, 500, 49, 1.96},         // past the end: the last frame
        {1, -3, 0, 0.0},
        {0, 0.41, 10, 0.40},        // a time shows the frame that started last
        {0, 0.4 - 1e-7, 10, 0.40},  // within a microsecond counts as reached
        {0, 0.399, 9, 0.36},
        {0, 1.0, 25, 1.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.put);
        am.setDisplayMode(c.mode);
        am.setCurrentPosition(c.put);
        // Each position is put in the case's own unit and read back in both, so switching the mode
        // must change only the unit, never the place in the clip.
        am.setDisplayMode(1);
        EXPECT_EQ(am.CurrentPosition(), static_cast<double>(c.frame));
        am.setDisplayMode(0);
        EXPECT_NEAR(am.CurrentPosition(), c.seconds, 1e-6);
        EXPECT_TRUE(waitUntil([&] { return frameOnScreen(am) == c.frame; })) << frameOnScreen(am);
    }
}

TEST(ControlProperties, DisplaySizeAppliesPixelAspect)
{
    auto recipe = quickClip(10);
    // Pixels twice as wide as high stretch only the width: 320 stored pixels show as 640, and the
    // height stays 240.
    recipe.sarNum = 2;
    recipe.sarDen = 1;
    ShownControl shown;
    shown.load(fixtureClip(recipe));
    EXPECT_EQ(shown.am.ImageSourceWidth(), 640);
    EXPECT_EQ(shown.am.ImageSourceHeight(), 240);
    EXPECT_EQ(shown.am.sizeHint(), QSize(640, 240 + 83));
    shown.am.setMovieWindowSize(1);
    // Double size applies to the picture after the pixel aspect, 640 × 240 becoming 1280 × 480,
    // while the panel keeps its 83 pixels.
    EXPECT_EQ(shown.am.sizeHint(), QSize(1280, 480 + 83));
}
