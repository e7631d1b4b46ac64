// The capture rate of a phone's slow motion: read from the tag of a clip written with it, and
// only where the tag holds a rate.
#include "reader_support.h"

#include "media/demux_source.h"
#include "media/file_identity.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

namespace velmora::media::test {
namespace {

// Checks the capture rate at two levels: through ClipReader on clips made with and without the
// tag, then through taggedCaptureRate() on dictionaries filled by hand, where odd keys and values
// are easy to give. At both levels 0 stands for no rate.
TEST(CaptureRate, ReadFromTheTagOfAClipWrittenWithIt)
{
    struct Case {
        const char* format;
        int captureFps; // 0: no tag
    };
    const Case cases[] = {{"mp4-h264", 240}, {"mov-mpeg4", 120}, {"mp4-h264", 960}, {"mp4-h264", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.format << " tagged " << c.captureFps);
        testclips::ClipSpec spec;
        spec.format = c.format;
        spec.rateNum = 30;
        spec.frames = 12;
        spec.captureFps = c.captureFps;
        const auto clips = availableClips({spec});
        // A case with no clip available is passed over, so a run may check fewer than the four.
        if (clips.empty()) continue;
        const std::string path = testclips::fixtureClip(clips.front());
        const auto reader = ClipReader::open(path);
        EXPECT_DOUBLE_EQ(reader->info().captureRate, double(c.captureFps));
        EXPECT_EQ(reader->info().frameCount, 12) << "the tag changes nothing else";
        // The file's identity comes with it, for what the windows remember of the clip.
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        const auto identity = FileIdentity::of(fd);
        ::close(fd);
        // Checked after the close, as a failed ASSERT leaves the test at once and would keep the
        // descriptor open.
        ASSERT_TRUE(identity);
        EXPECT_EQ(reader->info().fileKey, identity->key());
    }
}

TEST(CaptureRate, OnlyATagThatHoldsARateCounts)
{
    struct Case {
        const char* key;
        const char* value;
        double rate;
    };
    // The accepted keys end in .capture.fps with something before it, in capitals or not. The
    // value must be a number from end to end, blanks around it aside: "240 fps" gives 0, not 240.
    // Numbers out of range for a rate, such as 0.5 and 1e9, give 0 as well, and so do nan and inf,
    // which C's strtod would accept.
    const Case cases[] = {
        {"com.android.capture.fps", "240.000000", 240},
        {"com.android.capture.fps", " 119.88 ", 119.88},
        {"COM.ANDROID.CAPTURE.FPS", "480", 480},
        {"com.example.camera.capture.fps", "960.0", 960},
        {"com.android.capture.fps", "", 0},
        {"com.android.capture.fps", "fast", 0},
        {"com.android.capture.fps", "240 fps", 0},
        {"com.android.capture.fps", "240,5", 0},
        {"com.android.capture.fps", "-30", 0},
        {"com.android.capture.fps", "0.5", 0},
        {"com.android.capture.fps", "1e9", 0},
        {"com.android.capture.fps", "nan", 0},
        {"com.android.capture.fps", "inf", 0},
        {"capture.fps", "240", 0},
        {"com.android.capture.fpsx", "240", 0},
        {"com.android.version", "13", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.key << " = \"" << c.value << "\"");
        // Must start null: av_dict_set() allocates the dictionary at the first entry.
        AVDictionary* metadata = nullptr;
        ASSERT_GE(av_dict_set(&metadata, "major_brand", "mp42", 0), 0);
        ASSERT_GE(av_dict_set(&metadata, c.key, c.value, 0), 0);
        // An EXPECT, so that a mismatch still reaches the av_dict_free() below.
        EXPECT_DOUBLE_EQ(taggedCaptureRate(metadata), c.rate);
        av_dict_free(&metadata);
    }
    EXPECT_EQ(taggedCaptureRate(nullptr), 0.0);
}

} // namespace
} // namespace velmora::media::test
