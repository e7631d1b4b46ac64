// The sound of clips joined from two recordings (stamps start again half way): read straight
// through, its clip time runs on across the join as the picture's does; a seek anywhere, also
// into the second recording, lands on the very samples that reading from the start finds there.
#include "reader_support.h"

#include "media/audio_source.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace velmora::media::test {
namespace {

constexpr int kRate = 48000;
constexpr int kChannels = 2;

testclips::ClipSpec joinedWithSound(const std::string& format)
{
    testclips::ClipSpec s;
    s.format = format;
    s.frames = 75; // 3 s, joined at 1.44 s
    s.bFrames = 2;
    s.audio = true;
    s.stamps = testclips::ClipSpec::Stamps::Joined;
    return s;
}

TEST(JoinedSound, RunsOnAcrossTheJoinAndSeeksLandOnTheSameSamples)
{
    for (const auto& recipe : availableClips({joinedWithSound("ts-h264"), joinedWithSound("mkv-h264"),
                                              joinedWithSound("mpg-mpeg2")})) {
        SCOPED_TRACE(recipe.format);
        const std::string path = testclips::fixtureClip(recipe);
        const auto reader = ClipReader::open(path);
        const auto& points = reader->readPoints();
        ASSERT_FALSE(points.empty()) << "stamps that restart must not be trusted for seeking";
        const double length = reader->info().lengthSeconds;

        // Straight through from the start: each block where the one before ended.
        AudioSource straight(path, kRate, points);
        straight.seek(0.0);
        std::vector<float> all;
        std::vector<float> block;
        double at = 0.0;
        while (straight.read(block, at)) {
            const double expected = static_cast<double>(all.size() / kChannels) / kRate;
            ASSERT_NEAR(at, expected, 0.03) << "after " << expected << " s";
            all.insert(all.end(), block.begin(), block.end());
        }
        EXPECT_NEAR(static_cast<double>(all.size() / kChannels) / kRate, length, 0.1);

        for (double t : {0.5, 1.3, 1.6, 2.0, 2.5}) {
            SCOPED_TRACE(t);
            AudioSource seeking(path, kRate, points);
            seeking.seek(t);
            ASSERT_TRUE(seeking.read(block, at));
            EXPECT_NEAR(at, t, 1e-3);
            std::vector<float> heard = block;
            while (heard.size() < 4000 && seeking.read(block, at)) {
                heard.insert(heard.end(), block.begin(), block.end());
            }
            // Matroska stamps sound to the millisecond: a seek may place it up to half a
            // millisecond (24 samples) off; the wrong recording is a whole join away.
            constexpr int kSlack = 24;
            const auto from = static_cast<size_t>(std::lround(t * kRate));
            ASSERT_GE(all.size() / kChannels, from + kSlack + 2000);
            ASSERT_GE(heard.size() / kChannels, 2000u);
            float worst = 1e9f;
            for (int shift = -kSlack; shift <= kSlack; ++shift) {
                float here = 0.0f;
                for (size_t i = 0; i < 2000 * kChannels; ++i) {
                    here = std::max(here, std::abs(heard[i] - all[(from + shift) * kChannels + i]));
                }
                worst = std::min(worst, here);
            }
            EXPECT_LT(worst, 0.05f) << "the sound after a seek is not the sound at that time";
        }
    }
}

} // namespace
} // namespace velmora::media::test
