// Bad input: a clear error naming the file, or, for damaged and cut clips, as much as can be shown.
#include "reader_support.h"

#include "media/media_error.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <random>
#include <sys/stat.h>

namespace velmora::media::test {
namespace {

using testclips::ClipSpec;

// Returns the message of the refusal, or "(opened)" when there was none, so that an unexpected
// success shows up as a readable mismatch. Exceptions of other types pass through and fail the
// test.
std::string openError(const std::string& path)
{
    try {
        ClipReader::open(path);
    } catch (const MediaError& e) {
        return e.what();
    }
    return "(opened)";
}

// A short WAV file: valid media without any picture.
std::vector<uint8_t> wavBytes()
{
    // 8000 samples of 2 bytes make 16000 bytes of sound. The RIFF size leaves out its own 8 bytes,
    // so it is 36 + 16000 = 16036 in a file of 16044.
    const uint32_t samples = 8000;
    std::vector<uint8_t> b;
    // WAV numbers are little-endian whatever the machine: 16036 is 0x3EA4 and is written as A4 3E
    // 00 00.
    auto put32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i))); };
    auto put16 = [&](uint16_t v) { b.push_back(static_cast<uint8_t>(v)); b.push_back(static_cast<uint8_t>(v >> 8)); };
    auto tag = [&](const char* t) { for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(t[i])); };
    tag("RIFF"); put32(36 + samples * 2); tag("WAVE");
    // The fmt fields must agree with each other: 8000 samples a second of one 16-bit channel give
    // 16000 bytes a second in blocks of 2.
    tag("fmt "); put32(16); put16(1); put16(1); put32(8000); put32(16000); put16(2); put16(16);
    tag("data"); put32(samples * 2);
    b.resize(b.size() + samples * 2, 0);
    return b;
}

TEST(ReaderErrors, RefusedWithTheFileAndThePlainReason)
{
    TempFolder dir;
    std::filesystem::create_directory(dir.file("folder.avi"));
    writeFile(dir.file("empty.avi"), {});
    std::vector<uint8_t> noise(64 * 1024);
    // The fixed seed gives the same noise on every run.
    std::mt19937 random(7);
    for (auto& byte : noise) {
        byte = static_cast<uint8_t>(random());
    }
    writeFile(dir.file("random.avi"), noise);
    writeFile(dir.file("tone.wav"), wavBytes());
    // An AVI whose header claims a picture of 20000 × 20000: refused before anything that size
    // is allocated (the frames inside are small; only the header lies).
    ClipSpec small;
    small.format = "avi-mjpeg";
    small.frames = 5;
    auto avi = readFile(testclips::fixtureClip(small));
    auto strf = std::search(avi.begin(), avi.end(), std::begin("strf"), std::begin("strf") + 4);
    ASSERT_NE(strf, avi.end());
    // Offsets count from the tag: 4 bytes of tag, 4 of chunk size and 4 of biSize come first, so
    // the width is at 12 and the height at 16.
    for (size_t field : {12u, 16u}) { // biWidth, biHeight
        uint32_t v = 20000;
        for (int i = 0; i < 4; ++i) {
            strf[static_cast<long>(field) + i] = static_cast<uint8_t>(v >> (8 * i));
        }
    }
    writeFile(dir.file("huge.avi"), avi);
    // A header that promises a video stream, and no frame after it.
    auto movi = std::search(avi.begin(), avi.end(), std::begin("movi"), std::begin("movi") + 4);
    ASSERT_NE(movi, avi.end());
    writeFile(dir.file("header-only.avi"), std::vector<uint8_t>(avi.begin(), movi + 4));
    // Nothing writes to this pipe, so an ordinary blocking open for reading would wait without
    // end. The refusal has to come without that.
    mkfifo(dir.file("pipe.avi").c_str(), 0600);

    struct Expect {
        std::string name;
        std::string reason; // empty: any reason
    };
    for (const auto& e : std::vector<Expect>{{"missing.avi", "No such file or directory"},
                                             {"folder.avi", "It is a folder, not a file"},
                                             {"empty.avi", "The file is empty"},
                                             {"random.avi", ""},
                                             {"header-only.avi", ""},
                                             {"tone.wav", "No video stream"},
                                             {"huge.avi", "The picture size 20000 x 20000 is not supported"},
                                             {"pipe.avi", "It is not a regular file"}}) {
        std::string text = openError(dir.file(e.name));
        // The message names the file alone, without its folder, although the full path was passed
        // in.
        std::string start = "Cannot open \"" + e.name + "\": ";
        EXPECT_EQ(text.substr(0, start.size()), start) << text;
        if (!e.reason.empty()) {
            EXPECT_EQ(text, start + e.reason);
        } else {
            // Where the wording is left open, some reason must still follow the file name.
            EXPECT_GT(text.size(), start.size()) << text;
        }
    }
}

TEST(ReaderErrors, AnyBytesTheFileSystemAcceptsAreAPath)
{
    ClipSpec recipe;
    recipe.format = "mpg-mpeg2";
    recipe.frames = 30;
    auto bytes = readFile(testclips::fixtureClip(recipe));
    TempFolder dir;
    // Names that could be taken for something else: an option, a protocol, a number pattern. The
    // byte 0xE9 followed by "t" is not valid UTF-8 either.
    for (const std::string& name : std::vector<std::string>{"with blanks .mpg", "-leading-dash.mpg", "file:colon.mpg", "http:x.mpg",
                             std::string("latin1-\xe9t\xe9.mpg"), std::string("%d-percent.mpg")}) {
        SCOPED_TRACE(name);
        writeFile(dir.file(name), bytes);
        auto reader = ClipReader::open(dir.file(name));
        EXPECT_EQ(reader->info().frameCount, 30);
        EXPECT_EQ(numberOn(reader->picture(17)), 17);
    }
    // Relative names starting with a dash too.
    std::filesystem::current_path(dir.path());
    EXPECT_EQ(ClipReader::open("-leading-dash.mpg")->info().frameCount, 30);
}

// Runs each test once for every format listed at the end; the parameter is the format name and the
// clip has 60 frames.
class DamagedClips : public ::testing::TestWithParam<std::string> {
protected:
    ClipSpec recipe() const
    {
        ClipSpec s;
        s.format = GetParam();
        s.frames = 60;
        return s;
    }
};

TEST_P(DamagedClips, DamageInTheMiddleDecodesAroundIt)
{
    auto bytes = readFile(testclips::fixtureClip(recipe()));
    // Scribble over a few stretches of the middle third.
    std::mt19937 random(99);
    // Starting at 2/5 and moving on by 1/17 of the size gives four stretches of 64 bytes: in a
    // file of 170000 bytes they begin at 68000, 78000, 88000 and 98000.
    for (size_t at = bytes.size() * 2 / 5; at < bytes.size() * 3 / 5; at += bytes.size() / 17) {
        for (size_t i = at; i < at + 64 && i < bytes.size(); ++i) {
            bytes[i] = static_cast<uint8_t>(random());
        }
    }
    TempFolder dir;
    std::string path = dir.file("damaged" + std::filesystem::path(testclips::fixtureClip(recipe())).extension().string());
    writeFile(path, bytes);
    auto reader = ClipReader::open(path);
    // Frames lost with the damage are not counted; every picture shown is the one of its time.
    const int64_t count = reader->info().frameCount;
    EXPECT_GT(count, 30);
    EXPECT_EQ(numberOn(reader->picture(0)), 0);
    int readable = 0;
    // An assertion that fails in here leaves only the lambda, so the loops below go on to the
    // other frames.
    auto check = [&](int64_t n) {
        auto picture = reader->picture(n);
        ASSERT_TRUE(picture);
        // An earlier frame may stand in for one that cannot be decoded, but never a later one.
        EXPECT_LE(picture->frame, n);
        int64_t shown = numberOn(picture);
        if (shown >= 0) {
            ++readable;
            // Lost frames shift the numbering, so the number in the picture is compared with the
            // time: a frame that starts at 1.6 s must read 40 at 25 frames a second, whatever its
            // index is now.
            EXPECT_EQ(shown, std::lround(reader->frameStart(picture->frame) * 25)) << "frame " << n;
        }
    };
    for (int64_t n = 0; n < count; ++n) {
        check(n);
    }
    // Going backwards reaches the frames by another path than the pass before, and its readable
    // pictures count towards the same total.
    for (int64_t n = count - 1; n >= 0; n -= 3) {
        check(n);
    }
    EXPECT_GT(readable, count / 2);
    // The damage ends well before the last frame, so the clip must still end with picture 59.
    EXPECT_EQ(numberOn(reader->picture(count - 1)), 59);
}

TEST_P(DamagedClips, CutFilePlaysToTheCut)
{
    auto bytes = readFile(testclips::fixtureClip(recipe()));
    bytes.resize(bytes.size() * 6 / 10);
    TempFolder dir;
    std::string path = dir.file("cut" + std::filesystem::path(testclips::fixtureClip(recipe())).extension().string());
    writeFile(path, bytes);
    std::unique_ptr<ClipReader> reader;
    try {
        reader = ClipReader::open(path);
    } catch (const MediaError& e) {
        // Containers whose table sits at the end cannot be read without it.
        EXPECT_EQ(std::string(e.what()).rfind("Cannot open \"", 0), 0u) << e.what();
        // A refusal is a valid outcome here, provided that the message has the usual start.
        return;
    }
    const int64_t count = reader->info().frameCount;
    // The bounds are wide because 60 percent of the bytes need not hold 60 percent of the frames.
    EXPECT_GT(count, 20);
    EXPECT_LT(count, 60);
    // The last frame is left out, as the cut may go through its data; below it may be replaced by
    // an earlier one.
    for (int64_t n = 0; n + 1 < count; ++n) {
        EXPECT_EQ(numberOn(reader->picture(n)), n);
    }
    auto last = reader->picture(count - 1);
    ASSERT_TRUE(last);
    EXPECT_LE(last->frame, count - 1);
}

INSTANTIATE_TEST_SUITE_P(Formats, DamagedClips,
                         ::testing::Values("avi-mjpeg", "mpg-mpeg2", "wmv-wmv2", "mp4-h264", "mkv-h264"),
                         [](const ::testing::TestParamInfo<std::string>& test) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, so "avi-mjpeg" becomes "avi_mjpeg".
                             std::string n = test.param;
                             std::replace(n.begin(), n.end(), '-', '_');
                             return n;
                         });

} // namespace
} // namespace velmora::media::test
