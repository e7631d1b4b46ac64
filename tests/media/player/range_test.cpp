// Playing a marked range, ping-pong and backwards: the pictures shown, read from their pixels.
#include "harness.h"
#include "playpath.h"

#include <gtest/gtest.h>

#include <random>
#include <thread>

namespace velmora::media::test {
namespace {

using testsupport::PlayPath;
using testsupport::Sighting;
using Changes = std::vector<std::pair<int, int>>;

using Enough = std::function<bool(const std::vector<Sighting>&, const PlayerSnapshot&)>;

// Pictures published after `start` was called, and the frames the player dropped meanwhile.
struct Watched {
    std::vector<Sighting> seen;
    uint64_t before = 0; // pictures published before
    uint64_t dropped = 0;
};

// Calls `start`, then records every new picture until `enough` holds. A picture and the count of
// pictures are read as one pair.
Watched playAndWatch(Harness& h, const std::function<void()>& start, const Enough& enough)
{
    Watched w;
    const PlayerSnapshot at = h.player.snapshot();
    w.before = at.shownFrames;
    start();
    const bool done = h.waitFor([&](const PlayerSnapshot&) {
        PlayerSnapshot s;
        for (;;) {
            const PicturePtr first = h.player.picture();
            s = h.player.snapshot();
            if (h.player.picture() == first)
                break;
        }
        if (s.shownFrames > w.before && (w.seen.empty() || s.shownFrames != w.seen.back().shown))
            w.seen.push_back({h.pictureNumber(), s.shownFrames});
        return enough(w.seen, s);
    });
    EXPECT_TRUE(done) << "still playing after the time limit; " << w.seen.size() << " pictures seen";
    w.dropped = h.player.snapshot().droppedFrames - at.droppedFrames;
    return w;
}

// Checks the pictures against the path, the first one published being `firstFrame` (pinned when
// the watch saw it only after the next).
std::string check(const PlayPath& path, int64_t firstFrame, const Watched& w)
{
    std::vector<Sighting> seen = w.seen;
    if (seen.empty())
        return "no picture was seen";
    if (seen.front().shown == w.before + 1 && seen.front().frame != firstFrame)
        return "the first picture is frame " + std::to_string(seen.front().frame) + ", not " + std::to_string(firstFrame);
    if (seen.front().shown != w.before + 1)
        seen.insert(seen.begin(), Sighting{firstFrame, w.before + 1});
    return testsupport::checkSightings(path, seen, w.dropped);
}

auto sightings(size_t n)
{
    return [n](const std::vector<Sighting>& seen, const PlayerSnapshot&) { return seen.size() >= n; };
}

bool stopped(const std::vector<Sighting>&, const PlayerSnapshot& s)
{
    return s.state == PlayState::Stopped;
}

// A clip of `frames` frames in `format` with key frames every `keyInterval`.
testclips::ClipSpec clipIn(const char* format, int keyInterval, int frames)
{
    testclips::ClipSpec recipe = quickClip(frames);
    recipe.format = format;
    recipe.keyInterval = keyInterval;
    return recipe;
}

TEST(PlayRange, LoopsOverTheSelectionWithoutARepeatOrSkipAtTheSeam)
{
    struct Case {
        double rate;      // 1× and 4 fps
        int64_t from;     // where it rests before Run
        int64_t first, last;
        int64_t expectedStart; // the first new picture
    };
    const Case cases[] = {
        {1.0, 0, 10, 17, 10},       // outside: from the selection's start
        {4.0 / 25.0, 14, 10, 14, 10}, // on its last frame: from its start again
        {1.0, 12, 10, 17, 13},      // inside: on from the frame on screen
        {1.0, 30, 30, 39, 31},      // up to the clip's last frame
        {4.0 / 25.0, 20, 20, 20, 20}, // a single frame
    };
    // Intra-only MJPEG takes every case; in H.264 and MPEG-2 the seam lands inside a group.
    struct Clip {
        testclips::ClipSpec recipe;
        size_t cases;
    };
    const Clip clips[] = {
        {quickClip(40), std::size(cases)}, {clipIn("mp4-h264", 25, 40), 2}, {clipIn("mpg-mpeg2", 12, 40), 2}};
    for (const Clip& clip : clips) {
        SCOPED_TRACE(clip.recipe.format);
        Harness h;
        ASSERT_TRUE(h.openAndWait(testclips::fixtureClip(clip.recipe)));
        h.player.setPlayCount(0);
        for (size_t k = 0; k < clip.cases; ++k) {
            const Case& c = cases[k];
            SCOPED_TRACE(testing::Message() << c.first << "…" << c.last << " at " << c.rate << "×");
            h.player.stop();
            h.player.seekToFrame(c.from);
            ASSERT_TRUE(h.waitForPicture(c.from));
            h.player.setRate(c.rate);
            h.player.setSelection(c.first, c.last);
            const size_t span = static_cast<size_t>(c.last - c.first + 1);
            const Watched w = playAndWatch(h, [&] { h.player.run(); }, sightings(c.rate < 1.0 ? span * 2 + 2 : span * 3 + 2));
            EXPECT_EQ(h.player.snapshot().state, PlayState::Running);
            EXPECT_EQ(check({c.first, c.last, 1, false}, c.expectedStart, w), "");
        }
        // No state change at any seam: one run per case, and the stops between them.
        const auto changes = h.takeChanges();
        EXPECT_EQ(std::count(changes.begin(), changes.end(), std::make_pair(1, 2)) +
                      std::count(changes.begin(), changes.end(), std::make_pair(0, 2)),
                  static_cast<long>(clip.cases));
    }
}

TEST(PlayRange, PlayedOnceItStopsOnTheLastMarkedFrameAndClearingPlaysTheWholeClip)
{
    Harness h;
    ASSERT_TRUE(h.openAndWait(testclips::fixtureClip(quickClip(30))));
    h.player.setSelection(5, 12);
    h.takeChanges();
    const Watched w = playAndWatch(h, [&] { h.player.run(); }, stopped);
    EXPECT_EQ(h.takeChanges(), (Changes{{0, 2}, {2, 0}}));
    EXPECT_EQ(h.player.snapshot().position, 12);
    EXPECT_EQ(h.pictureNumber(), 12);
    EXPECT_EQ(check({5, 12, 1, false}, 5, w), "");
    ASSERT_FALSE(w.seen.empty());
    EXPECT_EQ(w.seen.back().frame, 12);

    // Steps are not limited by the selection.
    h.player.seekToFrame(20);
    ASSERT_TRUE(h.waitForPicture(20));

    // Run again from inside, then clear the marks while it plays: it goes on to the clip's end.
    h.player.seekToFrame(8);
    ASSERT_TRUE(h.waitForPicture(8));
    h.player.run();
    h.player.setSelection(-1, -1);
    ASSERT_TRUE(h.waitFor([](const PlayerSnapshot& s) { return s.state == PlayState::Stopped; }));
    EXPECT_EQ(h.player.snapshot().position, 29);
    EXPECT_EQ(h.pictureNumber(), 29);
}

TEST(PingPong, TurnsExactlyAtBothEnds)
{
    struct Case {
        testclips::ClipSpec recipe;
        int64_t first, last; // -1: the whole clip
        double rate;
        int direction;       // the way play() starts
        int64_t expectedStart; // the first new picture: frame 0 is on screen
    };
    const Case cases[] = {
        {quickClip(20), 4, 10, 1.0, 1, 4},
        {quickClip(20), -1, -1, 1.0, 1, 1},
        {quickClip(20), 3, 7, 4.0 / 25.0, -1, 7},
        // Both turns inside groups of pictures: the way back decodes the group behind.
        {clipIn("mp4-h264", 25, 60), 10, 40, 1.0, 1, 10},
        {clipIn("mpg-mpeg2", 12, 40), -1, -1, 1.0, -1, 39},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.recipe.format << " " << c.first << "…" << c.last << " direction "
                                        << c.direction);
        Harness h;
        ASSERT_TRUE(h.openAndWait(testclips::fixtureClip(c.recipe)));
        h.player.setPlayCount(0);
        h.player.setPingPong(true);
        h.player.setSelection(c.first, c.last);
        h.player.setRate(c.rate);
        const int64_t first = c.first < 0 ? 0 : c.first;
        const int64_t last = c.last < 0 ? c.recipe.frames - 1 : c.last;
        const size_t span = static_cast<size_t>(last - first);
        const Watched w = playAndWatch(h, [&] { h.player.play(c.direction); }, sightings(span * 2 + 3));
        EXPECT_EQ(h.player.snapshot().state, PlayState::Running);
        EXPECT_EQ(check({first, last, c.direction, true}, c.expectedStart, w), "");
    }
    Harness h;
    ASSERT_TRUE(h.openAndWait(testclips::fixtureClip(quickClip(20))));
    h.player.setPingPong(true);
    // Played once, ping-pong does not turn: it stops at the end it runs to.
    h.player.stop();
    h.player.setSelection(2, 6);
    h.player.setRate(1.0);
    h.player.setPlayCount(1);
    h.player.run();
    ASSERT_TRUE(h.waitFor([](const PlayerSnapshot& s) { return s.state == PlayState::Stopped; }));
    EXPECT_EQ(h.player.snapshot().position, 6);
    // Twice: there and back, resting on the start.
    h.player.setPlayCount(2);
    h.player.seekToFrame(2);
    h.player.run();
    ASSERT_TRUE(h.waitFor([](const PlayerSnapshot& s) { return s.state == PlayState::Stopped; }));
    EXPECT_EQ(h.player.snapshot().position, 2);
    EXPECT_EQ(h.pictureNumber(), 2);
}

TEST(Backward, ShowsEveryFrameInDecreasingOrderAndStopsAtTheFirst)
{
    // Intra-only MJPEG, and H.264 and MPEG-2 with groups of pictures that backward play must
    // decode ahead of where it is.
    struct Case {
        const char* format;
        int keyInterval;
        int frames;
    };
    const Case cases[] = {{"avi-mjpeg", 1, 30}, {"mp4-h264", 25, 60}, {"mpg-mpeg2", 12, 40}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        testclips::ClipSpec recipe = quickClip(c.frames);
        recipe.format = c.format;
        recipe.keyInterval = c.keyInterval;
        Harness h;
        ASSERT_TRUE(h.openAndWait(testclips::fixtureClip(recipe)));
        h.takeChanges();
        // From the start (where it rests) backward play begins at the last frame.
        const Watched w = playAndWatch(h, [&] {
            h.player.play(-1);
            EXPECT_EQ(h.player.snapshot().state, PlayState::Running);
        }, stopped);
        const PlayerSnapshot s = h.player.snapshot();
        EXPECT_EQ(h.takeChanges(), (Changes{{0, 2}, {2, 0}}));
        EXPECT_EQ(s.position, 0);
        EXPECT_EQ(s.direction, -1);
        EXPECT_EQ(h.pictureNumber(), 0);
        ASSERT_FALSE(w.seen.empty());
        EXPECT_EQ(w.seen.back().frame, 0);
        for (size_t k = 1; k < w.seen.size(); ++k)
            EXPECT_LT(w.seen[k].frame, w.seen[k - 1].frame) << "sighting " << k;
        EXPECT_EQ(check({0, c.frames - 1, -1, false}, c.frames - 1, w), "");
    }
}

TEST(Backward, WrapsWithLoopTurnsOnRequestAndKeepsRunning)
{
    Harness h;
    ASSERT_TRUE(h.openAndWait(testclips::fixtureClip(quickClip(20))));
    h.player.setPlayCount(0);
    h.player.seekToFrame(5);
    ASSERT_TRUE(h.waitForPicture(5));
    h.takeChanges();
    // Frame 5 is on screen: it has its time there, then 4 comes.
    const Watched wrapped = playAndWatch(h, [&] { h.player.play(-1); }, sightings(30));
    EXPECT_EQ(check({0, 19, -1, false}, 4, wrapped), "");

    // Run while running backwards keeps it going backwards (a new rate calls it so).
    h.player.run();
    EXPECT_EQ(h.player.snapshot().direction, -1);
    // Forward from the frame shown, without a state change.
    int64_t turnedAt = -1;
    const Watched forward = playAndWatch(h, [&] {
        h.player.play(1);
        turnedAt = h.player.snapshot().position;
        EXPECT_EQ(h.player.snapshot().direction, 1);
    }, sightings(10));
    EXPECT_EQ(check({0, 19, 1, false}, (turnedAt + 1) % 20, forward), "");
    EXPECT_EQ(h.takeChanges(), (Changes{{0, 2}}));

    // Paused while backwards, the position is the frame on screen.
    playAndWatch(h, [&] { h.player.play(-1); }, sightings(3));
    h.player.pause();
    const PlayerSnapshot paused = h.player.snapshot();
    EXPECT_EQ(paused.state, PlayState::Paused);
    ASSERT_TRUE(h.waitForPicture(paused.position));
}

TEST(Backward, SoundIsMutedWhilePlayingBackwards)
{
    Harness h;
    ASSERT_TRUE(h.openAndWait(testclips::fixtureClip(quickClip(100, true))));
    h.player.setPlayCount(0);
    h.player.run();
    const bool deviceSounds = h.waitFor([](const PlayerSnapshot& s) { return s.soundOn; }, 5s);
    h.player.play(-1);
    ASSERT_TRUE(h.waitFor([](const PlayerSnapshot& s) { return s.direction < 0 && !s.soundOn; }));
    playAndWatch(h, [] {}, sightings(5));
    EXPECT_FALSE(h.player.snapshot().soundOn);
    h.player.play(1);
    if (deviceSounds) {
        EXPECT_TRUE(h.waitFor([](const PlayerSnapshot& s) { return s.soundOn; }, 5s));
    }
}

} // namespace
} // namespace velmora::media::test

namespace velmora::media::test {
namespace {

// Commands in any order, as fast as a user can press keys: the player stays consistent, and once
// the commands stop it plays within the range it was left with.
TEST(PlayRange, CommandsInAnyOrderLeaveAConsistentPlayer)
{
    Harness h;
    ASSERT_TRUE(h.openAndWait(testclips::fixtureClip(clipIn("mp4-h264", 12, 48))));
    std::mt19937 random(16);
    auto frame = [&] { return static_cast<int64_t>(random() % 60) - 6; }; // a few outside the clip
    for (int i = 0; i < 400; ++i) {
        switch (random() % 10) {
        case 0: h.player.play(1); break;
        case 1: h.player.play(-1); break;
        case 2: h.player.pause(); break;
        case 3: h.player.stop(); break;
        case 4: h.player.setSelection(frame(), frame()); break;
        case 5: h.player.setPingPong(random() % 2 == 0); break;
        case 6: h.player.setPlayCount(static_cast<int>(random() % 3)); break;
        case 7: h.player.seekToFrame(frame()); break;
        case 8: h.player.setRate(0.25 + (random() % 16) / 2.0); break;
        default: h.player.run(); break;
        }
        const PlayerSnapshot s = h.player.snapshot();
        ASSERT_GE(s.position, 0) << "command " << i;
        ASSERT_LT(s.position, 48) << "command " << i;
        ASSERT_TRUE(s.selectionFirst <= s.selectionLast) << "command " << i;
        if (i % 40 == 0)
            std::this_thread::sleep_for(20ms);
    }
    h.player.setSelection(8, 30);
    h.player.setPingPong(true);
    h.player.setPlayCount(0);
    h.player.setRate(1.0);
    h.player.stop();
    const Watched w = playAndWatch(h, [&] { h.player.play(-1); }, sightings(50));
    EXPECT_EQ(check({8, 30, -1, true}, 30, w), "");
    EXPECT_TRUE(h.player.snapshot().error.empty()) << h.player.snapshot().error;
}

} // namespace
} // namespace velmora::media::test
