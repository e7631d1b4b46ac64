#include "harness.h"
#include "media/audio_output.h"
#include "media/audio_player.h"
#include "media/audio_source.h"
#include "media/audio_tempo.h"
#include "media/media_error.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <thread>

namespace velmora::media::test {
namespace {

// Whether this run has SDL's dummy device (the default of these tests) or no device at all.
bool haveDevice()
{
    const char* driver = std::getenv("SDL_AUDIODRIVER");
    return driver && std::string(driver) == "dummy";
}

testclips::ClipSpec soundClip(const std::string& format)
{
    testclips::ClipSpec recipe;
    recipe.format = format;
    recipe.frames = 150; // 6 s
    recipe.audio = true;
    return recipe;
}

// Plays a clip with sound at 1×, then at a tempo-changed rate, then at a muted rate: at 1× the
// picture is paced by the sound and in step with it, and at every rate the pictures come in
// order, each frame either shown once or counted as dropped. (How close the pace is to the wall
// clock is measured in bench/, where a loaded machine cannot fail it.)
TEST(Sound, ClipWithSoundPlaysInStepAtEachRate)
{
    for (const std::string format : {"avi-mjpeg", "mp4-h264"}) {
        SCOPED_TRACE(format);
        Harness h;
        ASSERT_TRUE(h.openAndWait(testclips::fixtureClip(soundClip(format))));
        ASSERT_TRUE(h.player.snapshot().info.hasAudio);

        // Watches the pictures while the player runs: never one older than the one before.
        int64_t lastPicture = -1;
        int64_t outOfOrder = 0;
        auto watch = [&] {
            const int64_t n = h.pictureNumber();
            if (n >= 0 && n < lastPicture)
                ++outOfOrder;
            lastPicture = std::max(lastPicture, n);
        };

        // 1×, frames 0 … 37 once: the sound plays, paces the picture and stays with it.
        constexpr int64_t kLast = 37;
        h.player.setSelection(0, kLast);
        h.player.run();
        std::vector<double> drifts;
        bool soundAsExpected = true;
        ASSERT_TRUE(h.waitFor([&](const PlayerSnapshot& s) {
            watch();
            if (s.state == PlayState::Running) {
                soundAsExpected = soundAsExpected && (s.soundOn == haveDevice() || s.position < 10);
                if (s.position >= 10) // past the sound's start-up
                    drifts.push_back(std::abs(s.soundDrift));
            }
            return s.state == PlayState::Stopped;
        }));
        PlayerSnapshot s = h.player.snapshot();
        EXPECT_TRUE(s.error.empty()) << s.error;
        EXPECT_TRUE(soundAsExpected);
        EXPECT_EQ(s.position, kLast);
        EXPECT_EQ(h.pictureNumber(), kLast);
        EXPECT_EQ(outOfOrder, 0);
        // Frame 0 was on the screen before the run: each of the others once.
        EXPECT_EQ(s.shownFrames + s.droppedFrames, static_cast<uint64_t>(kLast)) << s.shownFrames << " shown";
        EXPECT_GT(s.shownFrames, 0u);
        if (haveDevice()) {
            std::sort(drifts.begin(), drifts.end());
            ASSERT_FALSE(drifts.empty());
            EXPECT_LE(drifts[drifts.size() / 2], 0.04) << "sound and picture apart";
        }
        h.player.setSelection(-1, -1);
        h.player.run(); // from the end of the range: again from frame 0
        ASSERT_TRUE(h.waitFor([&](const PlayerSnapshot& p) { return p.state == PlayState::Running && p.position >= 5; }));

        // A seek while the sound plays: the sound starts again there, and paces from there; stale
        // sound from before would drag the picture back.
        h.player.seekToFrame(100);
        lastPicture = -1;
        int64_t lowest = 100;
        ASSERT_TRUE(h.waitFor([&](const PlayerSnapshot& p) {
            lowest = std::min(lowest, p.position);
            if (h.pictureNumber() >= 100)
                watch();
            return p.position >= 110 && p.soundOn == haveDevice();
        }));
        EXPECT_EQ(lowest, 100) << "the picture went back before the seek's frame";
        EXPECT_EQ(outOfOrder, 0);
        h.player.seekToFrame(25);
        ASSERT_TRUE(h.waitFor([&](const PlayerSnapshot&) { return h.pictureNumber() >= 25 && h.pictureNumber() < 100; }));

        for (const double rate : {1.5, 4.0}) {
            SCOPED_TRACE(rate);
            h.player.setRate(rate);
            const int64_t from = h.player.snapshot().position;
            lastPicture = h.pictureNumber();
            outOfOrder = 0;
            // Muted outside the tempo range, playing within it; the picture moves on either way.
            const bool audible = haveDevice() && rate <= 2.0;
            ASSERT_TRUE(h.waitFor([&](const PlayerSnapshot& p) {
                watch();
                return p.position >= from + 10 && p.soundOn == audible;
            })) << "sound on: " << h.player.snapshot().soundOn;
            EXPECT_EQ(outOfOrder, 0);
        }
        // Following the sound wakes the worker often; the caller only for news.
        EXPECT_LE(static_cast<uint64_t>(h.notifications()), h.player.snapshot().shownFrames + 10);
        h.player.setRate(1.0);
        h.player.pause();
        ASSERT_TRUE(h.waitFor([](const PlayerSnapshot& p) { return !p.soundOn; }));
        EXPECT_TRUE(h.takeChanges() == (std::vector<std::pair<int, int>>{{-1, 0}, {0, 2}, {2, 0}, {0, 2}, {2, 1}}));
    }
}

// The parts of the sound, below the player.

TEST(AudioSourceTrack, StartsAtClipTimeZeroAndSeeksExactly)
{
    const std::string path = testclips::fixtureClip(soundClip("avi-mjpeg"));
    AudioSource source(path, 48000);
    std::vector<float> samples;
    double at = -1.0;
    ASSERT_TRUE(source.read(samples, at));
    EXPECT_NEAR(at, 0.0, 0.001);
    double total = static_cast<double>(samples.size() / AudioOutput::kChannels) / 48000;
    bool sound = false;
    while (source.read(samples, at)) {
        total += static_cast<double>(samples.size() / AudioOutput::kChannels) / 48000;
        sound = sound || std::any_of(samples.begin(), samples.end(), [](float v) { return std::abs(v) > 0.01f; });
    }
    EXPECT_TRUE(sound) << "a silent track";
    EXPECT_NEAR(total, 6.0, 0.1);

    for (const double target : {2.0, 0.52, 5.0}) {
        SCOPED_TRACE(target);
        source.seek(target);
        ASSERT_TRUE(source.read(samples, at));
        EXPECT_NEAR(at, target, 0.001);
    }
    EXPECT_THROW(AudioSource(testclips::fixtureClip(quickClip(20)), 48000), MediaError) << "a clip without sound";
}

TEST(AudioTempoFilter, ChangesTheSpeedAndKeepsThePitch)
{
    constexpr int kRate = 48000;
    constexpr double kTone = 440.0;
    std::vector<float> tone(static_cast<size_t>(2 * kRate) * AudioOutput::kChannels);
    for (size_t i = 0; i < tone.size() / 2; ++i)
        tone[2 * i] = tone[2 * i + 1] = static_cast<float>(0.5 * std::sin(2 * M_PI * kTone * static_cast<double>(i) / kRate));
    for (const double tempo : {0.5, 2.0}) {
        SCOPED_TRACE(tempo);
        AudioTempo filter(kRate, tempo);
        std::vector<float> out;
        filter.process(tone, out);
        filter.finish(out);
        const double seconds = static_cast<double>(out.size() / 2) / kRate;
        EXPECT_NEAR(seconds, 2.0 / tempo, 0.1);
        // Pitch: rising zero crossings per second of the left channel, away from the edges.
        int crossings = 0;
        const size_t first = static_cast<size_t>(0.2 * kRate);
        const size_t last = out.size() / 2 - first;
        for (size_t i = first + 1; i < last; ++i)
            crossings += out[2 * (i - 1)] < 0.0f && out[2 * i] >= 0.0f;
        EXPECT_NEAR(crossings / (static_cast<double>(last - first) / kRate), kTone, kTone * 0.03);
    }
}

TEST(AudioDevice, PlayheadFollowsTheDeviceAndStopsAtOnce)
{
    auto output = AudioOutput::open();
    if (!haveDevice()) {
        EXPECT_EQ(output, nullptr);
        return;
    }
    ASSERT_NE(output, nullptr);
    AudioPlayer sound(testclips::fixtureClip(soundClip("avi-mjpeg")), 6.0, {}, *output);
    sound.start(1.0, 1.0, false);
    std::optional<double> first;
    const auto waitStart = std::chrono::steady_clock::now();
    while (!(first = sound.playhead(std::chrono::steady_clock::now())) && secondsSince(waitStart) < 5.0)
        std::this_thread::sleep_for(5ms);
    ASSERT_TRUE(first.has_value());
    // It starts where it was asked to, and cannot have played more than the time since.
    EXPECT_GE(*first, 1.0 - 0.03);
    EXPECT_LE(*first, 1.0 + secondsSince(waitStart) + 0.03);
    const auto from = std::chrono::steady_clock::now();
    const double startHead = *sound.playhead(from);
    std::this_thread::sleep_for(800ms);
    const auto to = std::chrono::steady_clock::now();
    const auto endHead = sound.playhead(to);
    ASSERT_TRUE(endHead.has_value());
    // SDL's dummy driver sleeps a buffer's length between callbacks, so it runs slower than real
    // time on a busy machine; what counts is that the playhead moves on with it.
    const double wall = std::chrono::duration<double>(to - from).count();
    EXPECT_GT(*endHead - startHead, 0.5 * wall);
    EXPECT_LT(*endHead - startHead, 1.1 * wall);

    sound.stop();
    EXPECT_FALSE(sound.playhead(std::chrono::steady_clock::now()).has_value()) << "stale sound after stop";
    const auto stopped = std::chrono::steady_clock::now();
    while (!sound.idle() && secondsSince(stopped) < 5.0)
        std::this_thread::sleep_for(5ms);
    EXPECT_TRUE(sound.idle()) << "the feeder did not let go";
}

} // namespace
} // namespace velmora::media::test
