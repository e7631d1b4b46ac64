// Every container and codec the clip maker writes: exact count, exact times, and the picture of
// any frame reached by seeking or stepping, read back from its pixels.
#include "reader_support.h"

#include "clipdecode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace velmora::media::test {
namespace {

using testclips::ClipSpec;
using Stamps = ClipSpec::Stamps;

// One clip to write and the size it must be shown at. The size is stated by hand rather than
// worked out from the recipe, so the reader's own arithmetic is put to the test.
struct Case {
    std::string name;
    ClipSpec recipe;
    // Needed where the shape shown is not the default. Pixel aspect widens the picture: 320 * 16 /
    // 11 = 465.45 gives 465, and 320 * 4 / 3 = 426.67 gives 427. A quarter turn swaps the sides to
    // 240 by 320.
    int displayWidth = 320;
    int displayHeight = 240;
};

// GoogleTest finds this function by its name and argument type, and prints the case name in
// failures instead of the raw bytes of the struct.
void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

// The tweak runs last, so it can override any default, and fields it leaves alone keep the values
// from ClipSpec.
ClipSpec recipe(const std::string& format, auto&& tweak)
{
    ClipSpec s;
    s.format = format;
    tweak(s);
    return s;
}
ClipSpec recipe(const std::string& format)
{
    return recipe(format, [](ClipSpec&) {});
}

// The full table is cut down to the formats that the clip maker supports here, so a format it
// cannot write yields no tests instead of failing ones.
std::vector<Case> cases()
{
    std::vector<Case> all = {
        {"AviMjpeg", recipe("avi-mjpeg")},
        {"AviMpeg4", recipe("avi-mpeg4")},
        {"AviMpeg4BFrames", recipe("avi-mpeg4", [](ClipSpec& s) { s.bFrames = 2; })},
        {"MpgMpeg1BFrames", recipe("mpg-mpeg1", [](ClipSpec& s) { s.bFrames = 2; })},
        {"MpgMpeg2Ntsc", recipe("mpg-mpeg2", [](ClipSpec& s) { s.rateNum = 30000; s.rateDen = 1001; s.bFrames = 2; })},
        {"MpgMpeg2Audio", recipe("mpg-mpeg2", [](ClipSpec& s) { s.audio = true; s.frames = 40; })},
        {"WmvWmv2", recipe("wmv-wmv2")},
        {"WmvWmv2Audio", recipe("wmv-wmv2", [](ClipSpec& s) { s.audio = true; })},
        {"Mp4H264", recipe("mp4-h264")},
        {"Mp4H264BFramesNtsc", recipe("mp4-h264", [](ClipSpec& s) { s.bFrames = 2; s.rateNum = 30000; s.rateDen = 1001; })},
        {"Mp4H264Audio", recipe("mp4-h264", [](ClipSpec& s) { s.audio = true; })},
        {"Mp4H264VariableRate", recipe("mp4-h264", [](ClipSpec& s) { s.variableRate = true; })},
        {"MkvH264BFrames", recipe("mkv-h264", [](ClipSpec& s) { s.bFrames = 2; })},
        {"MkvH264VariableRate", recipe("mkv-h264", [](ClipSpec& s) { s.variableRate = true; s.rateNum = 30; })},
        {"MovMpeg4", recipe("mov-mpeg4")},
        {"MovMpeg4BFrames", recipe("mov-mpeg4", [](ClipSpec& s) { s.bFrames = 1; })},
        {"WebmVp8", recipe("webm-vp8")},
        {"WebmVp9", recipe("webm-vp9")},
        {"Mp4Anamorphic", recipe("mp4-h264", [](ClipSpec& s) { s.sarNum = 16; s.sarDen = 11; }), 465, 240},
        {"MpgMpeg2Anamorphic", recipe("mpg-mpeg2", [](ClipSpec& s) { s.sarNum = 4; s.sarDen = 3; s.frames = 30; }), 427, 240},
        {"Mp4Rotated90", recipe("mp4-h264", [](ClipSpec& s) { s.rotation = 90; s.frames = 30; }), 240, 320},
        {"Mp4Rotated180", recipe("mp4-h264", [](ClipSpec& s) { s.rotation = 180; s.frames = 30; })},
        {"MovRotated270", recipe("mov-mpeg4", [](ClipSpec& s) { s.rotation = 270; s.frames = 30; }), 240, 320},
        {"TsH264BFramesAac", recipe("ts-h264", [](ClipSpec& s) { s.bFrames = 2; s.audio = true; })},
        {"M2tsH264Ac3Ntsc", recipe("m2ts-h264", [](ClipSpec& s) { s.audio = true; s.rateNum = 30000; s.rateDen = 1001; })},
        {"MtsH264BFramesAc3", recipe("mts-h264", [](ClipSpec& s) { s.bFrames = 2; s.audio = true; s.frames = 40; })},
        // Stamps that are no identities: every frame still has its own number and time.
        {"TsJoined", recipe("ts-h264", [](ClipSpec& s) { s.stamps = Stamps::Joined; s.bFrames = 2; s.audio = true; })},
        {"MpgMpeg2Joined", recipe("mpg-mpeg2", [](ClipSpec& s) { s.stamps = Stamps::Joined; s.bFrames = 2; s.audio = true; })},
        {"MkvJoined", recipe("mkv-h264", [](ClipSpec& s) { s.stamps = Stamps::Joined; s.bFrames = 2; s.audio = true; })},
        {"TsWrap", recipe("ts-h264", [](ClipSpec& s) { s.stamps = Stamps::Wrap; s.bFrames = 2; s.audio = true; })},
        {"TsGap", recipe("ts-h264", [](ClipSpec& s) { s.stamps = Stamps::Gap; s.bFrames = 2; })},
        {"MkvGap", recipe("mkv-h264", [](ClipSpec& s) { s.stamps = Stamps::Gap; })},
        {"TsJumpBackInsideAGroup", recipe("ts-h264", [](ClipSpec& s) { s.stamps = Stamps::JumpBack; s.keyInterval = 20; })},
        {"RawH264NoStampsBFrames", recipe("h264-raw", [](ClipSpec& s) { s.bFrames = 2; })},
        {"TsRepeat", recipe("ts-h264", [](ClipSpec& s) { s.stamps = Stamps::Repeat; })},
        {"MkvRepeat", recipe("mkv-h264", [](ClipSpec& s) { s.stamps = Stamps::Repeat; })},
        // Cropping windows, as cameras write them: the picture shown is the window, never the margins.
        {"Mp4CroppedLeftTop", recipe("mp4-h264", [](ClipSpec& s) { s.width = 214; s.height = 160; s.cropLeft = 10; s.cropTop = 6; }), 214, 160},
        {"MkvCroppedFourSidesBFrames", recipe("mkv-h264", [](ClipSpec& s) {
             // Width and height give the window itself, not the coded picture, so the size
             // expected is 300 by 220 whatever the margins are.
             s.width = 300; s.height = 220; s.cropLeft = 6; s.cropTop = 4; s.cropRight = 14; s.cropBottom = 8; s.bFrames = 2; }), 300, 220},
        {"Mp4CroppedOdd444", recipe("mp4-h264", [](ClipSpec& s) {
             // Odd margins need full chroma resolution: with 4:2:0, H.264 can state the cropping
             // window only in steps of two pixels.
             s.width = 311; s.height = 237; s.chroma = 444; s.cropLeft = 5; s.cropTop = 3; s.cropRight = 1; }), 311, 237},
        {"Mp4CroppedRotated90", recipe("mp4-h264", [](ClipSpec& s) { s.rotation = 90; s.frames = 30; s.cropLeft = 12; s.cropTop = 2; }), 240, 320},
        {"Mp4CroppedAnamorphic", recipe("mp4-h264", [](ClipSpec& s) { s.sarNum = 16; s.sarDen = 11; s.frames = 30; s.cropLeft = 10; s.cropTop = 4; }), 465, 240},
        {"TsCroppedLeftBottom", recipe("ts-h264", [](ClipSpec& s) { s.cropLeft = 8; s.cropBottom = 2; s.bFrames = 2; })},
    };
    std::vector<Case> out;
    auto formats = testclips::supportedFormats();
    for (auto& c : all) {
        // The table order is kept, and formats are compared by their whole name.
        if (std::find(formats.begin(), formats.end(), c.recipe.format) != formats.end()) {
            out.push_back(c);
        }
    }
    return out;
}

// Every test in this group runs on every clip of the table, each with a newly opened reader, so
// the order of requests within a test starts from the same point.
class ReaderFrames : public ::testing::TestWithParam<Case> {
protected:
    // An exception from opening ends the test here, so the test bodies can use the reader without
    // checking it.
    void SetUp() override
    {
        path_ = testclips::fixtureClip(GetParam().recipe);
        reader_ = ClipReader::open(path_);
        count_ = reader_->info().frameCount;
    }

    // Asks for frame n and checks that exactly frame n is shown.
    void expectFrame(int64_t n)
    {
        // Two checks that can fail apart: the frame field is what the reader claims to return, and
        // the number read from the pixels is what it really shows. A missing picture leaves this
        // helper only, and the calling loop goes on.
        auto picture = reader_->picture(n);
        ASSERT_TRUE(picture) << "frame " << n;
        EXPECT_EQ(picture->frame, n);
        EXPECT_EQ(numberOn(picture), n) << "asked for frame " << n;
    }

    // Kept so that a test can decode the same file a second time without the reader.
    std::string path_;
    std::unique_ptr<ClipReader> reader_;
    int64_t count_ = 0;
};

TEST_P(ReaderFrames, CountTimesAndDisplaySize)
{
    const auto& c = GetParam();
    const auto& info = reader_->info();
    EXPECT_EQ(info.frameCount, c.recipe.frames);
    EXPECT_EQ(info.width, c.displayWidth);
    EXPECT_EQ(info.height, c.displayHeight);
    EXPECT_EQ(info.hasAudio, c.recipe.audio);
    // Matroska keeps milliseconds; everything else is finer.
    const double tolerance = c.recipe.format.rfind("mkv", 0) == 0 || c.recipe.format.rfind("webm", 0) == 0 ? 0.0011 : 0.0002;
    for (int64_t n = 0; n < count_; ++n) {
        double expected = testclips::frameStartSeconds(c.recipe, n);
        EXPECT_NEAR(reader_->frameStart(n), expected, tolerance) << "frame " << n;
        // A frame owns its start time: asking for exactly that moment must give n, not n - 1, also
        // after the time was rounded by the container.
        EXPECT_EQ(reader_->frameAtTime(reader_->frameStart(n)), n);
        if (n > 0) {
            // One millisecond earlier still belongs to the frame before. This holds because the
            // frames of these clips last longer than that.
            EXPECT_EQ(reader_->frameAtTime(reader_->frameStart(n) - 0.001), n - 1);
        }
    }
    // The length includes the time the last frame stays on screen, taken as the distance to the
    // frame that would follow. With 30 frames at 25 a second this is 1.20 - 1.16 = 0.04 s.
    double lastDuration = testclips::frameStartSeconds(c.recipe, count_) - testclips::frameStartSeconds(c.recipe, count_ - 1);
    // Matroska stores no duration for a variable-rate clip's last frame but the nominal one.
    if (!(c.recipe.variableRate && c.recipe.format.rfind("mkv", 0) == 0)) {
        EXPECT_NEAR(info.lengthSeconds, testclips::frameStartSeconds(c.recipe, count_ - 1) + lastDuration, 0.0025);
    }
    // Times outside the clip give the nearest end instead of an error.
    EXPECT_EQ(reader_->frameAtTime(-1.0), 0);
    EXPECT_EQ(reader_->frameAtTime(1e9), count_ - 1);
}

// The time line only goes forward, whatever the stamps do, so the time shown and the frame at a
// time move together.
TEST_P(ReaderFrames, TimeLineOnlyGoesForward)
{
    for (int64_t n = 1; n < count_; ++n) {
        // Strictly greater: two frames with the same start would leave one of them with no time at
        // which it is shown.
        EXPECT_GT(reader_->frameStart(n), reader_->frameStart(n - 1)) << "frame " << n;
    }
    const double length = reader_->info().lengthSeconds;
    EXPECT_GT(length, reader_->frameStart(count_ - 1));
    int64_t previous = 0;
    // A seventh of the average frame length, so a frame of ordinary length is sampled about seven
    // times: 30 frames in 1.2 s give steps of about 0.0057 s.
    const double step = length / (static_cast<double>(count_) * 7.0);
    for (double t = 0.0; t < length; t += step) {
        const int64_t n = reader_->frameAtTime(t);
        EXPECT_GE(n, previous) << "at " << t << " s";
        // The frame returned must have started already; the small allowance covers rounding in the
        // sum of steps.
        EXPECT_LE(reader_->frameStart(n), t + 1e-6);
        previous = n;
    }
    // The sweep stops just short of the length, which must still lie within the last frame.
    EXPECT_EQ(previous, count_ - 1);
}

// Mixes far jumps with single steps back, such as 13, 12, 11, because stepping back after a jump
// needs frames that come before the one just reached.
TEST_P(ReaderFrames, SeeksLandExactly)
{
    ASSERT_GT(count_, 20);
    const int64_t last = count_ - 1;
    // First, last, middle, then back and forth across key frames, ending at the start again.
    for (int64_t n : {int64_t{0}, last, last / 2, int64_t{7}, last - 3, int64_t{2}, int64_t{13}, int64_t{12},
                      int64_t{11}, int64_t{24}, int64_t{23}, last / 2 + 1, int64_t{0}}) {
        expectFrame(n);
    }
    // A fixed seed, so the same frames are asked for again when a failure is repeated. Both ends
    // of the range can be drawn.
    std::mt19937 random(1234);
    std::uniform_int_distribution<int64_t> any(0, last);
    for (int i = 0; i < 12; ++i) {
        expectFrame(any(random));
    }
}

TEST_P(ReaderFrames, StepsOfOneAndNAtBothEnds)
{
    const int64_t last = count_ - 1;
    for (int64_t n = 0; n <= last; ++n) {
        expectFrame(n);
    }
    // Backwards is the harder way: most of these codecs build a frame from earlier ones, so frame
    // n - 1 cannot be had from frame n alone.
    for (int64_t n = last; n >= 0; --n) {
        expectFrame(n);
    }
    for (int64_t n = 0; n <= last; n += 7) {
        expectFrame(n);
    }
    // Starts from the end, so it meets other frames than the pass before: with 30 frames it asks
    // for 29, 24, 19, 14, 9 and 4.
    for (int64_t n = last; n >= 0; n -= 5) {
        expectFrame(n);
    }
    // Requests beyond the ends are clamped.
    EXPECT_EQ(numberOn(reader_->picture(last + 5)), last);
    EXPECT_EQ(numberOn(reader_->picture(-3)), 0);
}

// Every picture is the frame as FFmpeg decodes it on its own, in the shape it is shown: the
// cropping window cut out exactly, pixel aspect and rotation applied.
TEST_P(ReaderFrames, PicturesAreTheDecodedFramesAsShown)
{
    const auto& c = GetParam();
    std::vector<testsupport::Rgb32Image> expected;
    // Decodes the whole clip without the reader and keeps each image, so that index n in the list
    // is frame n.
    const auto facts = testsupport::decodeClip(path_, [&](const testsupport::DecodedFrame& frame) {
        expected.push_back(frame.image);
    });
    // Rounded to whole degrees, and a full turn counts as none.
    const int rotation = static_cast<int>(std::lround(facts.rotation)) % 360;
    // Must hold before the loop, which uses the frame number as an index into the list.
    ASSERT_EQ(static_cast<int64_t>(expected.size()), count_);
    // The decoded images are not turned yet, so for a quarter turn the display sides are swapped
    // back: 240 by 320 on screen is 320 by 240 upright.
    const bool turned = rotation % 180 != 0;
    const int uprightWidth = turned ? c.displayHeight : c.displayWidth;
    const int uprightHeight = turned ? c.displayWidth : c.displayHeight;
    for (int64_t n = 0; n < count_; n += 3) {
        testsupport::Rgb32Image shown = expected[size_t(n)];
        // True for pixels that are not square, where 320 by 240 is stretched to 465 by 240. Other
        // images stay untouched, so scaling adds no difference to them.
        if (shown.width != uprightWidth || shown.height != uprightHeight) {
            shown = testsupport::scaled(shown, uprightWidth, uprightHeight, true);
        }
        // Turning comes after scaling, because the target size above is that of the upright image.
        shown = testsupport::rotated(shown, rotation);
        const auto picture = reader_->picture(n);
        ASSERT_TRUE(picture);
        // Both sizes must match before the pixels are compared, since the comparison walks both
        // images row by row.
        ASSERT_EQ(picture->width, shown.width) << "frame " << n;
        ASSERT_EQ(picture->height, shown.height) << "frame " << n;
        // Colour conversion and, where the pixels are not square, scaling differ by a few levels
        // between two ways of converting.
        EXPECT_LT(testsupport::rmsDifference(shown, picture->pixels.data(), picture->stride), 6.0) << "frame " << n;
    }
}

// The case names consist of letters and digits only, so they can serve as test names unchanged;
// each must be unique in the table.
INSTANTIATE_TEST_SUITE_P(Clips, ReaderFrames, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Case>& test) { return test.param.name; });

} // namespace
} // namespace velmora::media::test
