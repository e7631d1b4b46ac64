// Every format the clip maker writes, decoded again: exactly the frames, numbers, key frames and
// stamps that were asked for.
#include "clipdecode.h"
#include "clipmaker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <thread>
#include <cctype>
#include <unistd.h>

namespace velmora::testclips {
// GoogleTest finds this by argument-dependent lookup, so it must stand in the namespace of
// ClipSpec; failures then name the recipe by its key instead of dumping its bytes.
void PrintTo(const ClipSpec& recipe, std::ostream* out) { *out << recipe.key(); }
} // namespace velmora::testclips

namespace {

using velmora::testclips::ClipSpec;
using velmora::testsupport::DecodedFrame;
using velmora::testsupport::Rgb32Image;

int64_t read(const Rgb32Image& image) { return velmora::testclips::readFrameNumber(image.data(), image.width, image.height, image.stride); }

// Root mean square difference of the colour channels between a decoded picture and what the clip
// maker drew for that frame; a picture off by a pixel or showing a margin differs by tens.
double differenceFromDrawn(const ClipSpec& recipe, const Rgb32Image& decoded, int64_t index)
{
    // A wrong size counts as the largest difference 8-bit channels can have, far over the test's
    // limit of 16, and the comparison below only ever sees pictures of equal size.
    if (decoded.width != recipe.width || decoded.height != recipe.height)
        return 255.0;
    Rgb32Image drawn(recipe.width, recipe.height, 0);
    velmora::testclips::renderFrame(recipe, index, reinterpret_cast<uint32_t*>(drawn.bytes.data()), drawn.stride);
    return velmora::testsupport::rmsDifference(drawn, decoded.data(), decoded.stride);
}

// Sets what every case chooses; sound, B-frames, pixel shape, rotation, cropping and stamps keep
// the defaults of ClipSpec until the caller changes them.
ClipSpec make(std::string format, int width, int height, int rateNum, int rateDen, int frames, int keyInterval)
{
    ClipSpec recipe;
    recipe.format = std::move(format);
    recipe.width = width;
    recipe.height = height;
    recipe.rateNum = rateNum;
    recipe.rateDen = rateDen;
    recipe.frames = frames;
    recipe.keyInterval = keyInterval;
    return recipe;
}

std::vector<ClipSpec> cases()
{
    std::vector<ClipSpec> all;
    all.push_back(make("avi-mjpeg", 160, 120, 25, 1, 30, 1));
    // The variable is used again for later cases. Each make() replaces the whole value, so an
    // option set for one case does not leak into the next; push_back stores a copy.
    auto recipe = make("avi-mpeg4", 320, 240, 30000, 1001, 40, 10);
    recipe.bFrames = 2;
    recipe.audio = true;
    all.push_back(recipe);
    recipe = make("mpg-mpeg1", 320, 240, 25, 1, 40, 12);
    recipe.bFrames = 2;
    recipe.audio = true;
    all.push_back(recipe);
    recipe = make("mpg-mpeg2", 352, 288, 30000, 1001, 45, 15);
    recipe.bFrames = 2;
    recipe.audio = true;
    recipe.sarNum = 16;
    recipe.sarDen = 15;
    all.push_back(recipe);
    recipe = make("wmv-wmv2", 320, 240, 25, 1, 30, 10);
    recipe.audio = true;
    all.push_back(recipe);
    recipe = make("mp4-h264", 320, 240, 25, 1, 48, 12);
    recipe.bFrames = 3;
    recipe.audio = true;
    // Rotation is checked as a fact about the clip, not as turned pixels: the decoded pictures
    // must still measure 320 × 240.
    recipe.rotation = 90;
    all.push_back(recipe);
    recipe = make("mp4-h264", 256, 144, 30000, 1001, 40, 8);
    recipe.variableRate = true;
    all.push_back(recipe);
    recipe = make("mkv-h264", 320, 180, 25, 1, 40, 10);
    recipe.variableRate = true;
    recipe.audio = true;
    recipe.bFrames = 2;
    all.push_back(recipe);
    recipe = make("mkv-h264", 1280, 720, 50, 1, 12, 6);
    all.push_back(recipe);
    recipe = make("mov-mpeg4", 320, 240, 24, 1, 30, 6);
    recipe.sarNum = 4;
    recipe.sarDen = 3;
    recipe.audio = true;
    all.push_back(recipe);
    all.push_back(make("webm-vp8", 320, 240, 25, 1, 30, 10));
    recipe = make("webm-vp9", 240, 160, 30000, 1001, 30, 10);
    recipe.variableRate = true;
    recipe.audio = true;
    all.push_back(recipe);
    recipe = make("ts-h264", 320, 240, 25, 1, 40, 10);
    recipe.bFrames = 2;
    recipe.audio = true;
    all.push_back(recipe);
    recipe = make("m2ts-h264", 320, 180, 30000, 1001, 30, 10);
    recipe.audio = true;
    all.push_back(recipe);
    // Stamps with a gap, and across the 33-bit wrap (read back as FFmpeg unwraps them).
    recipe = make("ts-h264", 160, 120, 25, 1, 30, 10);
    recipe.stamps = ClipSpec::Stamps::Gap;
    all.push_back(recipe);
    recipe = make("ts-h264", 160, 120, 25, 1, 30, 10);
    recipe.stamps = ClipSpec::Stamps::Wrap;
    recipe.bFrames = 2;
    all.push_back(recipe);
    all.push_back(make("h264-raw", 160, 120, 25, 1, 30, 10));
    // Cropping windows: left and top (which libavcodec drops unless told otherwise), all four
    // sides with B-frames, odd margins in 4:4:4, and in a transport stream.
    const auto cropped = [](ClipSpec spec, int left, int top, int right, int bottom) {
        spec.cropLeft = left;
        spec.cropTop = top;
        spec.cropRight = right;
        spec.cropBottom = bottom;
        return spec;
    };
    // Width and height are what is left after cropping: the test expects decoded pictures of
    // exactly 214 × 160, with the margins gone.
    all.push_back(cropped(make("mp4-h264", 214, 160, 25, 1, 24, 12), 10, 6, 0, 0));
    recipe = cropped(make("mkv-h264", 200, 150, 25, 1, 24, 12), 6, 4, 14, 8);
    recipe.bFrames = 2;
    all.push_back(recipe);
    recipe = cropped(make("mp4-h264", 211, 157, 25, 1, 24, 12), 5, 3, 1, 0);
    // With full-resolution chroma H.264 can crop by single pixels, which the margins 5, 3 and 1
    // need; with 4:2:0 it crops in steps of two.
    recipe.chroma = 444;
    all.push_back(recipe);
    all.push_back(cropped(make("ts-h264", 192, 144, 25, 1, 24, 12), 8, 0, 0, 2));
    return all;
}

class ReadBack : public testing::TestWithParam<ClipSpec> {};

// Decodes the clip once and reads each picture's number in three forms: as decoded, doubled on a
// grey surround, and fitted into the video window's area. The lists are compared whole with 0, 1,
// 2 … afterwards, so a lost, doubled or misplaced frame shows in any of them.
TEST_P(ReadBack, GivesTheFramesWritten)
{
    const ClipSpec& recipe = GetParam();
    const auto supported = velmora::testclips::supportedFormats();
    if (std::find(supported.begin(), supported.end(), recipe.format) == supported.end())
        GTEST_SKIP() << recipe.format << " has no encoder in this FFmpeg build";
    const std::string path = velmora::testclips::fixtureClip(recipe);

    // The video window's picture area: the frame fitted inside it at its display shape.
    const double displayWidth = double(recipe.width) * recipe.sarNum / recipe.sarDen;
    // The smaller ratio wins, so neither side overflows. For 352 × 288 with 16:15 pixels the
    // display width is 375.5; the ratios are 0.940 and 0.785, and the picture becomes 295 × 226.
    const double fit = std::min(353.0 / displayWidth, 226.0 / recipe.height);
    const int fittedWidth = int(std::lround(displayWidth * fit)), fittedHeight = int(std::lround(recipe.height * fit));

    std::vector<int64_t> numbers, scaledNumbers, fittedNumbers;
    int bFrames = 0;
    double worstDifference = 0;
    const auto facts = velmora::testsupport::decodeClip(path, [&](const DecodedFrame& frame) {
        SCOPED_TRACE("frame " + std::to_string(frame.position));
        EXPECT_EQ(frame.image.width, recipe.width);
        EXPECT_EQ(frame.image.height, recipe.height);
        numbers.push_back(read(frame.image));
        // The worst picture is kept rather than a mean, so one bad frame cannot hide among many
        // good ones.
        worstDifference = std::max(worstDifference, differenceFromDrawn(recipe, frame.image, frame.position));
        // As a widget grab shows it: doubled, alternately blocky and smooth, off-centre on a grey
        // surround.
        const Rgb32Image big = velmora::testsupport::scaled(frame.image, frame.image.width * 2, frame.image.height * 2, frame.position % 2);
        scaledNumbers.push_back(read(velmora::testsupport::letterboxed(big, big.width + 64, big.height + 48, 40, 12, 0xff7f7f7fu)));
        const Rgb32Image fitted = velmora::testsupport::scaled(frame.image, fittedWidth, fittedHeight, true);
        // Half of the spare room goes on each side: a 160 × 120 clip is fitted to 301 × 226 and
        // starts at x = (353 − 301) / 2 = 26, y = 0.
        fittedNumbers.push_back(read(velmora::testsupport::letterboxed(fitted, 353, 226, (353 - fittedWidth) / 2,
                                                                        (226 - fittedHeight) / 2, 0xff000000u)));
        // Key frames are due at multiples of the interval, for 30 frames and an interval of 10 at
        // 0, 10 and 20. The max keeps an interval of 0 from dividing by zero.
        const bool keyWanted = frame.position % std::max(1, recipe.keyInterval) == 0;
        // Compared both ways: a key frame the encoder adds on its own fails just as a missing one
        // does.
        EXPECT_EQ(frame.key, keyWanted);
        // AVI keeps no stamps of its own; after B-frames the decoder may not know the last one.
        if (frame.stamped || recipe.variableRate) {
            // The tolerance leaves room for containers that round stamps to milliseconds: frame 1
            // at 30000/1001 starts at 33.37 ms and may be stored as 33. It stays far below the 20
            // ms a frame lasts at 50 per second, so a stamp one frame off still fails.
            EXPECT_NEAR(frame.seconds, velmora::testclips::frameStartSeconds(recipe, frame.position), 0.0015);
        }
        bFrames += frame.pictureType == 'B';
    });

    std::vector<int64_t> expected(size_t(recipe.frames));
    for (size_t i = 0; i < expected.size(); ++i)
        expected[i] = int64_t(i);
    // The decoder's own count is checked besides the lists, which hold one entry per call of the
    // function above.
    EXPECT_EQ(facts.frames, recipe.frames);
    EXPECT_EQ(numbers, expected);
    EXPECT_EQ(scaledNumbers, expected);
    EXPECT_EQ(fittedNumbers, expected);
    // Lossy coding leaves a few levels (VP9 at its real-time setting up to 14); the picture a
    // pixel off, or the wrong part of a cropped one, differs by 20 to 60.
    EXPECT_LT(worstDifference, 16.0);
    EXPECT_EQ(facts.width, recipe.width);
    EXPECT_EQ(facts.height, recipe.height);
    EXPECT_EQ(facts.hasAudio, recipe.audio);
    EXPECT_EQ(facts.rotation, recipe.rotation);
    // Some encoders use B-frames by default, so a recipe without them must show none at all.
    if (recipe.bFrames > 0)
        EXPECT_GT(bFrames, 0) << "B-frames were asked for";
    else
        EXPECT_EQ(bFrames, 0);
    if (recipe.format != "mpg-mpeg2") { // MPEG-2 stores only a display shape
        const double stored = facts.sarNum > 0 ? double(facts.sarNum) / facts.sarDen : 1.0; // none stored: square
        // Exact equality works here, since equal ratios give the same double even when the terms
        // differ, as 4/3 and 8/6 do.
        EXPECT_EQ(stored, double(recipe.sarNum) / recipe.sarDen);
    }
}

// GoogleTest allows only letters, digits and underscores in these names and wants each one unique,
// so two cases must not have keys that differ in punctuation alone. The cast is needed because
// isalnum is undefined for negative char values.
std::string caseName(const testing::TestParamInfo<ClipSpec>& info)
{
    std::string name = info.param.key();
    std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
    return name;
}

INSTANTIATE_TEST_SUITE_P(Formats, ReadBack, testing::ValuesIn(cases()), caseName);

// Each recipe is paired with a text its error must contain, so a refusal for some other reason
// fails too. No refused recipe may leave a file behind.
TEST(ClipMaker, RefusesWhatItCannotWrite)
{
    struct Bad { ClipSpec recipe; const char* mentions; };
    std::vector<Bad> bad;
    auto recipe = make("avi-divx", 320, 240, 25, 1, 10, 5);
    bad.push_back({recipe, "avi-divx"});
    recipe = make("avi-mjpeg", 1, 240, 25, 1, 10, 5);
    bad.push_back({recipe, "1x240"});
    recipe = make("avi-mjpeg", 320, 8193, 25, 1, 10, 5);
    bad.push_back({recipe, "320x8193"});
    recipe = make("avi-mpeg4", 320, 240, 25, 1, 10, 5);
    recipe.chroma = 444;
    bad.push_back({recipe, "444"});
    // Goes on from the recipe above with only the chroma changed; the entry already in the list is
    // a copy and keeps 444.
    recipe.chroma = 411;
    bad.push_back({recipe, "subsampling"});
    recipe = make("avi-mjpeg", 320, 240, 25, 1, 0, 5);
    bad.push_back({recipe, "frame count"});
    recipe = make("avi-mpeg4", 320, 240, 25, 1, 10, 5);
    recipe.variableRate = true;
    bad.push_back({recipe, "variable frame rate"});
    recipe = make("avi-mjpeg", 320, 240, 25, 1, 10, 5);
    recipe.bFrames = 2;
    bad.push_back({recipe, "B-frames"});
    recipe = make("mkv-h264", 320, 240, 25, 1, 10, 5);
    recipe.rotation = 90;
    bad.push_back({recipe, "rotation"});
    recipe = make("mp4-h264", 320, 240, 0, 1, 10, 5);
    bad.push_back({recipe, "frame rate"});
    // MPEG-1 can only store rates from a fixed list, and 15 per second is not on it; the 25 used
    // in cases() is.
    recipe = make("mpg-mpeg1", 320, 240, 15, 1, 10, 5);
    bad.push_back({recipe, "frame rate 15/1"});
    recipe = make("avi-mjpeg", 320, 240, 25, 1, 10, 5);
    recipe.cropLeft = 8;
    bad.push_back({recipe, "H.264"});
    recipe = make("mp4-h264", 320, 240, 25, 1, 10, 5);
    recipe.cropTop = 3;
    bad.push_back({recipe, "multiples"});
    // −2 is even, so the rule about multiples cannot be what refuses it; only the sign is left.
    recipe.cropTop = -2;
    bad.push_back({recipe, "negative"});

    const std::string path = testing::TempDir() + "refused.avi";
    for (const Bad& b : bad) {
        try {
            velmora::testclips::makeClip(b.recipe, path);
            // Records the failure and goes on, so the remaining recipes are still tried.
            ADD_FAILURE() << "accepted " << b.mentions;
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(b.mentions), std::string::npos) << e.what();
        }
        // Checked after each attempt, because all recipes share the one path and a leftover has to
        // be blamed on the right one.
        EXPECT_FALSE(std::filesystem::exists(path));
    }
    const std::string nowhere = "/nonexistent-folder/clip.avi";
    try {
        // The recipe itself is sound, which leaves the missing folder as the cause; the message
        // has to name the path.
        velmora::testclips::makeClip(make("avi-mjpeg", 320, 240, 25, 1, 5, 5), nowhere);
        ADD_FAILURE() << "wrote into a missing folder";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find(nowhere), std::string::npos) << e.what();
    }
}

// Test programs running side by side ask for the same clip; each must get the whole clip.
TEST(ClipMaker, FixtureCacheIsSafeWhenAskedAtOnce)
{
    // The process id keeps test programs running at once out of each other's folder. Ids come
    // round again, hence the removal first: the count of files below needs an empty start.
    const auto folder = std::filesystem::path(testing::TempDir()) / ("fixtures-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    const char* before = std::getenv("VELMORA_FIXTURES");
    // Copied because setenv may invalidate the text getenv returned; after this `before` is only
    // tested for null.
    const std::string saved = before ? before : "";
    // Set before any thread starts, since changing the environment while another thread reads it
    // is a data race.
    ASSERT_EQ(setenv("VELMORA_FIXTURES", folder.c_str(), 1), 0);
    const ClipSpec recipe = make("avi-mjpeg", 160, 120, 25, 1, 20, 1);
    // Sized up front: each thread writes only its own element and the vector never moves, so no
    // lock is needed. The paths are read after the joins.
    std::vector<std::string> paths(4);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < paths.size(); ++i)
        threads.emplace_back([&, i] { paths[i] = velmora::testclips::fixtureClip(recipe); });
    for (auto& t : threads)
        t.join();
    for (const std::string& p : paths)
        EXPECT_EQ(p, (folder / recipe.key()).string());
    int64_t frames = 0;
    // The counter doubles as the expected number: the first picture must read 0, the next 1. The
    // total checked after it catches a clip that was cut short.
    velmora::testsupport::decodeClip(paths[0], [&](const DecodedFrame& frame) { EXPECT_EQ(read(frame.image), frames++); });
    EXPECT_EQ(frames, 20);
    // Nothing half-written is left behind, and the next request reuses the file.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()), 1);
    const auto written = std::filesystem::last_write_time(paths[0]);
    EXPECT_EQ(velmora::testclips::fixtureClip(recipe), paths[0]);
    EXPECT_EQ(std::filesystem::last_write_time(paths[0]), written);
    std::filesystem::remove_all(folder);
    // Puts the environment back for later tests in this process. A variable that was not set is
    // removed rather than set to empty, as getenv tells the two apart.
    if (before)
        setenv("VELMORA_FIXTURES", saved.c_str(), 1);
    else
        unsetenv("VELMORA_FIXTURES");
}

} // namespace
