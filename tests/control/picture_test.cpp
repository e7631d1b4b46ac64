// What the control shows: the frame at the position, after every way of moving; its scaling.
#include "support.h"

#include "media/player.h"

#include <gtest/gtest.h>

#include <ostream>

using namespace control_test;

namespace {

struct Format {
    const char* format;
    int bFrames;
};

void PrintTo(const Format& f, std::ostream* os) { *os << f.format << " with " << f.bFrames << " B-frames"; }

class FrameOnScreen : public ::testing::TestWithParam<Format> {};

} // namespace

TEST_P(FrameOnScreen, EqualsPositionAfterSteppingSeekingStoppingAndAtTheEnd)
{
    auto recipe = quickClip(60);
    recipe.format = GetParam().format;
    recipe.bFrames = GetParam().bFrames;
    ShownControl shown;
    TActiveMovie& am = shown.am;
    shown.load(fixtureClip(recipe));
    am.setDisplayMode(1);

    auto settlesOn = [&](int64_t n) {
        EXPECT_EQ(am.CurrentPosition(), static_cast<double>(n));
        EXPECT_TRUE(waitUntil([&] { return frameOnScreen(am) == n; }))
            << "wanted " << n << ", on screen " << frameOnScreen(am);
    };
    // Steps forward and back across key frames, jumps both ways.
    for (int64_t n : {1, 2, 3, 2, 1, 0, 13, 12, 11, 40, 25, 59, 58, 0}) {
        SCOPED_TRACE(n);
        am.setCurrentPosition(static_cast<double>(n));
        settlesOn(n);
    }
    // Seeking by time, paused.
    am.Pause();
    am.setDisplayMode(0);
    am.setCurrentPosition(1.3);
    am.setDisplayMode(1);
    settlesOn(32);
    // Stop goes back to the first frame.
    am.Stop();
    settlesOn(0);
    // Seeking while running: the picture moves on from the new place.
    am.Run();
    am.setCurrentPosition(50);
    EXPECT_GE(am.CurrentPosition(), 50.0);
    // Played to the end: the last frame stays.
    ASSERT_TRUE(shown.waitForState(0, 10000));
    settlesOn(59);
}

INSTANTIATE_TEST_SUITE_P(Formats, FrameOnScreen,
                         ::testing::Values(Format{"avi-mjpeg", 0}, Format{"mp4-h264", 2}),
                         [](const auto& test) {
                             return std::string(test.param.format[0] == 'a' ? "Mjpeg" : "H264");
                         });

TEST(ControlPicture, DoubleSizeIsPixelForPixel)
{
    ShownControl shown;
    TActiveMovie& am = shown.am;
    shown.load(fixtureClip(quickClip(20)));
    am.setDisplayMode(1);
    am.setMovieWindowSize(1);
    EXPECT_EQ(am.size(), QSize(640, 480 + 83)); // shown alone, the control takes the size asked
    am.setCurrentPosition(7);
    ASSERT_TRUE(waitUntil([&] { return am.shownFrame() == 7; }));
    const auto picture = am.player().picture();
    ASSERT_TRUE(picture);
    const QImage source(picture->pixels.data(), picture->width, picture->height, picture->stride,
                        QImage::Format_RGB32);
    ASSERT_TRUE(waitUntil([&] { return pictureOnScreen(am).size() == QSize(640, 480); }));
    const QImage screen = pictureOnScreen(am);
    int mismatches = 0;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x)
            mismatches += screen.pixel(x, y) != source.pixel(x / 2, y / 2);
    EXPECT_EQ(mismatches, 0);

    // Natural size again: one screen pixel for each picture pixel.
    am.setMovieWindowSize(0);
    ASSERT_EQ(am.size(), QSize(320, 240 + 83));
    EXPECT_EQ(pictureOnScreen(am), source.convertToFormat(QImage::Format_RGB32));
}

TEST(ControlPicture, OtherAreasFitWithProportionsKept)
{
    ShownControl shown;
    TActiveMovie& am = shown.am;
    // Before any clip the picture area is black.
    const QImage empty = pictureOnScreen(am);
    EXPECT_EQ(empty.pixel(empty.width() / 2, empty.height() / 2), qRgb(0, 0, 0));

    shown.load(fixtureClip(quickClip(20)));
    am.setDisplayMode(1);
    am.setCurrentPosition(3);
    ASSERT_TRUE(resizeShown(am, QSize(800, 300 + 83))); // 1.25 × in height; the picture is 400 × 300, centred
    ASSERT_TRUE(waitUntil([&] { return frameOnScreen(am) == 3; }));
    const QImage screen = pictureOnScreen(am);
    ASSERT_EQ(screen.size(), QSize(800, 300));
    for (int y : {0, 150, 299}) {
        EXPECT_EQ(screen.pixel(10, y), qRgb(0, 0, 0));
        EXPECT_EQ(screen.pixel(199, y), qRgb(0, 0, 0));
        EXPECT_EQ(screen.pixel(601, y), qRgb(0, 0, 0));
        EXPECT_EQ(screen.pixel(790, y), qRgb(0, 0, 0));
    }
    // Smaller than the picture: scaled down, still the right frame.
    ASSERT_TRUE(resizeShown(am, QSize(200, 100 + 83)));
    EXPECT_TRUE(waitUntil([&] { return frameOnScreen(am) == 3; }));
}
