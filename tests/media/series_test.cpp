// Numbered picture files opened as one clip: the series found from the file opened, its frames
// read back from their pixels.
#include "media/media_error.h"
#include "media/series.h"
#include "reader_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace velmora::media::test {
namespace {

using testclips::ClipSpec;

ClipSpec pictureSpec()
{
    ClipSpec s;
    s.width = 320;
    s.height = 240;
    s.frames = 20000; // the pattern's number is the file's number
    return s;
}

// Writes `name` showing the number `shows`.
void writeShowing(const TempFolder& dir, const std::string& name, int64_t shows)
{
    testclips::writePicture(pictureSpec(), shows, dir.file(name));
}

// Names of one series: prefix, the number padded to `width` digits (0: none), extension.
std::string numbered(const std::string& prefix, int64_t number, int width, const std::string& extension)
{
    std::string digits = std::to_string(number);
    if (static_cast<int>(digits.size()) < width)
        digits.insert(0, static_cast<size_t>(width) - digits.size(), '0');
    return prefix + digits + extension;
}

// What every frame of the clip shows, read from its pixels.
std::vector<int64_t> shownByFrame(ClipReader& reader)
{
    std::vector<int64_t> shown;
    for (int64_t n = 0; n < reader.info().frameCount; ++n) {
        const PicturePtr picture = reader.picture(n);
        EXPECT_TRUE(picture) << "frame " << n;
        if (!picture)
            return shown;
        EXPECT_EQ(picture->frame, n);
        shown.push_back(numberOn(picture));
    }
    return shown;
}

TEST(PictureSeries, OpensTheWholeSeriesInTheOrderOfItsNumbers)
{
    struct Case {
        const char* what;
        std::vector<int64_t> numbers; // files on disk
        int width;                    // digits of padding, 0 for none
        int64_t opened;               // the file the user opens
        std::vector<int64_t> frames;  // what frame 0, 1, … show
        const char* notice;           // a piece of the notice, or "" for none
    };
    const Case cases[] = {
        {"padded, opened in the middle", {1, 2, 3, 4, 5}, 4, 3, {1, 2, 3, 4, 5}, ""},
        {"no padding, over a digit", {8, 9, 10, 11, 12}, 0, 8, {8, 9, 10, 11, 12}, ""},
        {"padded, over a digit", {998, 999, 1000, 1001}, 4, 1001, {998, 999, 1000, 1001}, ""},
        {"starting anywhere", {4711, 4712}, 6, 4712, {4711, 4712}, ""},
        {"gaps hold the picture before", {1, 2, 5, 6, 9}, 3, 1, {1, 2, 2, 2, 5, 6, 6, 6, 9}, "4 pictures missing from shot_###.png"},
        {"a gap of one", {10, 12}, 2, 12, {10, 10, 12}, "1 picture missing"},
        {"one numbered picture alone", {7}, 4, 7, {7}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder dir;
        for (int64_t number : c.numbers)
            writeShowing(dir, numbered("shot_", number, c.width, ".png"), number);
        auto reader = ClipReader::open(dir.file(numbered("shot_", c.opened, c.width, ".png")));
        EXPECT_EQ(reader->info().frameCount, static_cast<int64_t>(c.frames.size()));
        EXPECT_EQ(shownByFrame(*reader), c.frames);
        if (*c.notice) {
            EXPECT_NE(reader->info().notice.find(c.notice), std::string::npos) << reader->info().notice;
        } else {
            EXPECT_EQ(reader->info().notice, "");
        }
        EXPECT_EQ(reader->info().series, dir.path() + "/" + numbered("shot_", 0, c.width, ".png").replace(5, std::max(c.width, 1), std::string(static_cast<size_t>(std::max(c.width, 1)), '#')));
        // The series is known from the name alone, before anything is opened (a rate kept for it).
        EXPECT_EQ(seriesOf(dir.file(numbered("shot_", c.opened, c.width, ".png"))), reader->info().series);
    }
    // Names of no series: no picture, no number.
    for (const char* path : {"clips/jump 3.mp4", "shots/title.png", "shots/.png", ""})
        EXPECT_EQ(seriesOf(path), "") << path;
    EXPECT_EQ(seriesOf("take 2/shot_0042.TIF"), "take 2/shot_####.TIF");
}

TEST(PictureSeries, NeighboursOfAnotherNameOrKindAreNoPartOfIt)
{
    TempFolder dir;
    for (int64_t n = 1; n <= 5; ++n)
        writeShowing(dir, numbered("shot_", n, 4, ".png"), n);
    for (int64_t n = 1; n <= 3; ++n)
        writeShowing(dir, numbered("shot_", n, 4, ".jpg"), 100 + n);
    writeShowing(dir, "shot_0004_matte.png", 200);
    writeShowing(dir, "take_0006.png", 300);
    writeShowing(dir, "backup.png", 400);
    ASSERT_EQ(std::rename(dir.file("backup.png").c_str(), dir.file("shot_0006.png.bak").c_str()), 0);
    writeShowing(dir, "shot_00x7.png", 500);
    writeShowing(dir, "still.png", 600);

    auto png = ClipReader::open(dir.file("shot_0002.png"));
    EXPECT_EQ(shownByFrame(*png), (std::vector<int64_t>{1, 2, 3, 4, 5}));
    auto jpeg = ClipReader::open(dir.file("shot_0003.jpg"));
    EXPECT_EQ(shownByFrame(*jpeg), (std::vector<int64_t>{101, 102, 103}));
    // The text after the number belongs to the name: a series of one here.
    auto matte = ClipReader::open(dir.file("shot_0004_matte.png"));
    EXPECT_EQ(shownByFrame(*matte), (std::vector<int64_t>{200}));
    // A picture without a number is a clip of one frame.
    auto still = ClipReader::open(dir.file("still.png"));
    EXPECT_EQ(shownByFrame(*still), (std::vector<int64_t>{600}));
    EXPECT_EQ(still->info().notice, "");
}

TEST(PictureSeries, ReadsEachPictureFormat)
{
    for (const char* extension : {".png", ".jpg", ".jpeg", ".tif", ".tiff", ".bmp", ".ppm", ".pgm", ".exr", ".PNG"}) {
        SCOPED_TRACE(extension);
        TempFolder dir;
        if (!testclips::canWritePicture(dir.file(std::string("x") + extension)))
            continue;
        for (int64_t n = 1; n <= 3; ++n)
            writeShowing(dir, numbered("f", n, 2, extension), n);
        auto reader = ClipReader::open(dir.file(numbered("f", 2, 2, extension)));
        EXPECT_EQ(reader->info().width, 320);
        EXPECT_EQ(reader->info().height, 240);
        EXPECT_FALSE(reader->info().hasAudio);
        EXPECT_EQ(shownByFrame(*reader), (std::vector<int64_t>{1, 2, 3}));
    }
}

TEST(PictureSeries, PlaysAtTwentyFiveFramesPerSecondUnlessTold)
{
    TempFolder dir;
    for (int64_t n = 0; n < 10; ++n)
        writeShowing(dir, numbered("s", n, 3, ".png"), n);
    auto standard = ClipReader::open(dir.file("s000.png"));
    EXPECT_DOUBLE_EQ(standard->info().frameRate, 25.0);
    EXPECT_DOUBLE_EQ(standard->info().lengthSeconds, 0.4);
    EXPECT_DOUBLE_EQ(standard->frameStart(3), 0.12);
    EXPECT_EQ(standard->frameAtTime(0.12), 3);
    EXPECT_EQ(standard->frameAtTime(0.1199), 2);
    EXPECT_EQ(standard->frameAtTime(99), 9);
    ClipReader::Options options;
    options.seriesRate = 12;
    auto slower = ClipReader::open(dir.file("s000.png"), options);
    EXPECT_DOUBLE_EQ(slower->info().lengthSeconds, 10.0 / 12);
    EXPECT_EQ(slower->frameAtTime(0.5), 6);
}

TEST(PictureSeries, DamagedOrVanishedPicturesShowTheOneBefore)
{
    TempFolder dir;
    for (int64_t n = 1; n <= 4; ++n)
        writeShowing(dir, numbered("d", n, 2, ".png"), n);
    auto reader = ClipReader::open(dir.file("d01.png"));
    writeFile(dir.file("d02.png"), {0x89, 'P', 'N', 'G', 1, 2, 3});
    std::remove(dir.file("d03.png").c_str());
    EXPECT_EQ(shownByFrame(*reader), (std::vector<int64_t>{1, 1, 1, 4}));

    // The opened picture itself damaged: a clear refusal naming it.
    writeFile(dir.file("bad_1.png"), {0x89, 'P', 'N', 'G', 0, 0});
    try {
        ClipReader::open(dir.file("bad_1.png"));
        ADD_FAILURE() << "a damaged picture opened";
    } catch (const MediaError& e) {
        EXPECT_NE(std::string(e.what()).find("Cannot open \"bad_1.png\""), std::string::npos) << e.what();
    }
}

} // namespace
} // namespace velmora::media::test
