// Two clips in step: the shared time line's arithmetic on exact frame times (a table of rate
// pairs and steps), and two players playing together off one clock, every pair they publish one
// that the time line gives for one t.
#include "harness.h"

#include "media/lockstep.h"
#include "media/pair_timeline.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

namespace velmora::media::test {
namespace {

constexpr int kFirst = PairTimeline::kFirst;
constexpr int kSecond = PairTimeline::kSecond;

// `frames` frames at num/den frames per second, one tick of den/num seconds each.
FrameTimes constantRate(int64_t frames, int64_t num, int64_t den) { return FrameTimes::regular({den, num}, frames); }

// Variable rate as the clip maker writes it: even frames half a nominal frame long, odd ones one
// and a half, so every pair lasts two nominal frames (ticks of a 1/(2·rate) base).
FrameTimes variableRate(int64_t frames, int64_t rate)
{
    auto starts = std::make_shared<std::vector<int64_t>>();
    int64_t at = 0;
    for (int64_t n = 0; n < frames; ++n) {
        starts->push_back(at);
        at += n % 2 == 0 ? 1 : 3;
    }
    return FrameTimes({1, 2 * rate}, starts, at);
}

struct Pair {
    const char* name;
    FrameTimes first, second;
};

// One move on the time line and the frames both sides show after it.
struct Move {
    enum Kind { Joint, FirstAlone, SecondAlone, SyncFirstAt } kind;
    int64_t amount;
    int64_t first, second;
};

TEST(PairTimeline, StepsOnExactFrameTimes)
{
    struct Case {
        Pair pair;
        std::vector<Move> moves;
    };
    const Case cases[] = {
        {{"equal rates", constantRate(100, 25, 1), constantRate(80, 25, 1)},
         {{Move::Joint, 1, 1, 1}, {Move::Joint, 9, 10, 10}, {Move::SecondAlone, 3, 10, 13}, {Move::Joint, 1, 11, 14},
          {Move::FirstAlone, -2, 9, 14}, {Move::Joint, -9, 0, 5}, {Move::Joint, -5, 0, 0}}},
        // A joint step is one frame of the faster clip: twelve of them are a fifth of a second.
        {{"25 and 60", constantRate(100, 25, 1), constantRate(240, 60, 1)},
         {{Move::Joint, 12, 5, 12}, {Move::Joint, 1, 5, 13}, {Move::Joint, 2, 6, 15}, {Move::Joint, -15, 0, 0},
          {Move::FirstAlone, 1, 1, 0}, {Move::Joint, 12, 6, 12}}},
        {{"29.97 and 30", constantRate(300, 30000, 1001), constantRate(300, 30, 1)},
         {{Move::Joint, 30, 29, 30}, {Move::Joint, 240, 269, 270}, {Move::Joint, 29, 298, 299}}},
        {{"variable and 25", variableRate(100, 25), constantRate(100, 25, 1)},
         // Alike on average: the first's frames, short and long, are the joint steps.
         {{Move::Joint, 1, 1, 0}, {Move::Joint, 1, 2, 2}, {Move::Joint, 2, 4, 4}, {Move::SecondAlone, 1, 4, 5},
          {Move::Joint, 1, 5, 5}}},
        // Backwards over the start of one clip: the second's sync point 10 frames in, so 10 joint
        // steps back from there the first is before its start and holds frame 0.
        {{"backwards over a start", constantRate(50, 25, 1), constantRate(50, 25, 1)},
         {{Move::SyncFirstAt, 10, 10, 0}, {Move::Joint, -4, 6, 0}, {Move::Joint, -6, 0, 0}, {Move::Joint, 12, 12, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pair.name);
        PairTimeline line(c.pair.first, c.pair.second);
        ExactTime t;
        for (const Move& m : c.moves) {
            SCOPED_TRACE(testing::Message() << "move " << int(m.kind) << " by " << m.amount);
            switch (m.kind) {
            case Move::Joint:
                t = line.jointTime(line.jointAt(t) + m.amount);
                break;
            case Move::FirstAlone:
                line.stepSide(kFirst, m.amount, t);
                break;
            case Move::SecondAlone:
                line.stepSide(kSecond, m.amount, t);
                break;
            case Move::SyncFirstAt:
                line.setSyncTick(kFirst, line.times(kFirst).start(m.amount));
                break;
            }
            EXPECT_EQ(line.frameAt(kFirst, t), m.first);
            EXPECT_EQ(line.frameAt(kSecond, t), m.second);
            EXPECT_TRUE(line.together(m.first, m.second));
            // The pair's own start shows the same pair: a pause there stands still.
            const ExactTime at = line.pairStart(m.first, m.second, line.start());
            EXPECT_EQ(line.frameAt(kFirst, at), m.first);
            EXPECT_EQ(line.frameAt(kSecond, at), m.second);
        }
    }
}

TEST(PairTimeline, RangeSidesAndOffset)
{
    // The second starts half a second (12.5 frames at 25) after the first's sync point.
    PairTimeline line(constantRate(100, 25, 1), constantRate(50, 50, 1));
    line.setSyncTick(kFirst, 25);
    EXPECT_EQ(line.start(), ExactTime::ofTicks(-1, {1, 1}));
    EXPECT_EQ(line.end(), ExactTime::ofTicks(3, {1, 1}));
    EXPECT_EQ(line.faster(), kSecond);
    // Joint steps of 1/50 s from -1 s to 3 s.
    EXPECT_EQ(line.jointCount(), 200);
    EXPECT_EQ(line.jointTime(0), line.start());
    EXPECT_EQ(line.jointTime(199), ExactTime::ofTicks(149, {1, 50}));
    EXPECT_EQ(line.jointAt(ExactTime::ofTicks(0, {1, 1})), 50);

    EXPECT_EQ(line.placeAt(kSecond, ExactTime::ofTicks(-1, {1, 2})), PairTimeline::Place::Before);
    EXPECT_EQ(line.frameAt(kSecond, ExactTime::ofTicks(-1, {1, 2})), 0);
    EXPECT_EQ(line.placeAt(kSecond, ExactTime::ofTicks(3, {1, 2})), PairTimeline::Place::After);
    EXPECT_EQ(line.frameAt(kSecond, ExactTime::ofTicks(3, {1, 2})), 49);
    EXPECT_EQ(line.placeAt(kFirst, ExactTime::ofTicks(3, {1, 2})), PairTimeline::Place::Inside);

    EXPECT_DOUBLE_EQ(line.offsetSeconds(), -1.0);
    EXPECT_EQ(line.offsetFrames(), -50);
    // Held frames reach on without end: the first's frame 0 is shown with any of the second's
    // frames before the first starts.
    EXPECT_TRUE(line.together(0, 0));
    EXPECT_TRUE(line.together(99, 49));
    EXPECT_FALSE(line.together(30, 0));
    EXPECT_TRUE(line.together(25, 0));

    // Sync here: the frames shown become the sync points, t 0 shows them.
    const ExactTime t = ExactTime::ofTicks(1, {1, 5});
    const int64_t first = line.frameAt(kFirst, t), second = line.frameAt(kSecond, t);
    line.syncAt(t);
    EXPECT_EQ(line.frameAt(kFirst, {}), first);
    EXPECT_EQ(line.frameAt(kSecond, {}), second);
    EXPECT_EQ(line.syncFrame(kFirst), first);
    EXPECT_EQ(line.syncFrame(kSecond), second);
}

// Two players over one clip maker clip each, at different rates.
class TwoPlayers : public ::testing::Test {
protected:
    static testclips::ClipSpec recipe(int rate, int frames)
    {
        testclips::ClipSpec spec = quickClip(frames);
        spec.rateNum = rate;
        return spec;
    }

    void open(const testclips::ClipSpec& a, const testclips::ClipSpec& b)
    {
        ASSERT_TRUE(first.openAndWait(testclips::fixtureClip(a)));
        ASSERT_TRUE(second.openAndWait(testclips::fixtureClip(b)));
        line = PairTimeline(first.player.frameTimes(), second.player.frameTimes());
    }

    Lockstep::Play playFrom(ExactTime t, bool loop) const
    {
        Lockstep::Play play;
        play.timeline = line;
        play.from = t;
        play.rangeStart = line.start();
        play.rangeEnd = line.end();
        play.loop = loop;
        play.sound = -1;
        return play;
    }

    Harness first, second;
    PairTimeline line;
};

TEST_F(TwoPlayers, EveryPairPublishedBelongsToOneTime)
{
    open(recipe(25, 60), recipe(60, 150));
    Lockstep group(first.player, second.player);
    group.play(playFrom({}, true));
    // Both read Running at once, as one clip would.
    EXPECT_EQ(first.player.snapshot().state, PlayState::Running);
    EXPECT_EQ(second.player.snapshot().state, PlayState::Running);

    // Past a loop's seam (2.5 s): every pair the group says it shows is one of one t, and the
    // pictures are those frames.
    const auto start = std::chrono::steady_clock::now();
    uint64_t lastPairs = 0;
    int pairsSeen = 0;
    while (secondsSince(start) < 3.2) {
        const Lockstep::State s = group.state();
        ASSERT_TRUE(s.playing);
        if (s.pairsShown != lastPairs) {
            lastPairs = s.pairsShown;
            ++pairsSeen;
            EXPECT_TRUE(line.together(s.frames[0], s.frames[1])) << s.frames[0] << " with " << s.frames[1];
            EXPECT_EQ(line.frameAt(kFirst, s.at), s.frames[0]);
            EXPECT_EQ(line.frameAt(kSecond, s.at), s.frames[1]);
        }
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_GT(pairsSeen, 60);
    group.pause();
    const Lockstep::State rest = group.state();
    EXPECT_FALSE(rest.playing);
    ASSERT_TRUE(first.waitFor([&](const PlayerSnapshot& s) { return s.state == PlayState::Paused; }));
    ASSERT_TRUE(second.waitFor([&](const PlayerSnapshot& s) { return s.state == PlayState::Paused; }));
    EXPECT_EQ(first.player.snapshot().position, rest.frames[0]);
    EXPECT_EQ(second.player.snapshot().position, rest.frames[1]);
    EXPECT_TRUE(first.waitForPicture(rest.frames[0]));
    EXPECT_TRUE(second.waitForPicture(rest.frames[1]));

    // Back with their own commands: each steps alone again.
    second.player.stepFrames(1);
    EXPECT_TRUE(second.waitForPicture(rest.frames[1] + 1));
    EXPECT_EQ(first.player.snapshot().position, rest.frames[0]);
}

TEST_F(TwoPlayers, PlaysOnceToTheEndAndBackwards)
{
    open(recipe(25, 20), recipe(30, 30));
    first.takeChanges();
    Lockstep group(first.player, second.player);
    group.play(playFrom({}, false));
    ASSERT_TRUE(first.waitFor([](const PlayerSnapshot& s) { return s.state == PlayState::Stopped; }, 10s));
    ASSERT_TRUE(second.waitFor([](const PlayerSnapshot& s) { return s.state == PlayState::Stopped; }, 10s));
    EXPECT_FALSE(group.state().playing);
    EXPECT_EQ(first.player.snapshot().position, 19);
    EXPECT_EQ(second.player.snapshot().position, 29);
    EXPECT_TRUE(first.waitForPicture(19));
    EXPECT_TRUE(second.waitForPicture(29));
    // The states as a clip played once reports them.
    EXPECT_EQ(first.takeChanges(), (std::vector<std::pair<int, int>>{{0, 2}, {2, 0}}));

    // Backwards from the end to the start, the pairs going down.
    Lockstep::Play back = playFrom(line.jointTime(line.jointCount() - 1), false);
    back.direction = -1;
    group.play(back);
    int64_t lastFirst = 19, lastSecond = 29;
    bool down = true;
    ASSERT_TRUE(first.waitFor([&](const PlayerSnapshot& s) {
        const Lockstep::State g = group.state();
        down = down && g.frames[0] <= lastFirst && g.frames[1] <= lastSecond;
        lastFirst = g.frames[0];
        lastSecond = g.frames[1];
        return s.state == PlayState::Stopped;
    }, 10s));
    EXPECT_TRUE(down);
    EXPECT_EQ(group.state().frames[0], 0);
    EXPECT_EQ(group.state().frames[1], 0);
}

TEST_F(TwoPlayers, AnOpenDuringThePlayEndsIt)
{
    open(recipe(25, 60), recipe(25, 60));
    Lockstep group(first.player, second.player);
    group.play(playFrom({}, true));
    ASSERT_TRUE(first.waitFor([&](const PlayerSnapshot&) { return group.state().pairsShown > 3; }));
    // The second gets a clip of its own: the group lets go, the first rests paused.
    second.player.open(testclips::fixtureClip(recipe(25, 30)));
    ASSERT_TRUE(second.waitFor([](const PlayerSnapshot& s) { return s.state == PlayState::Stopped; }));
    EXPECT_EQ(second.player.snapshot().info.frameCount, 30);
    ASSERT_TRUE(first.waitFor([](const PlayerSnapshot& s) { return s.state == PlayState::Paused; }));
    EXPECT_FALSE(group.state().playing);
    second.player.seekToFrame(12);
    EXPECT_TRUE(second.waitForPicture(12));
}

// One clip's sound plays while the two play together: the one chosen, and none when none is.
class SoundOfAPair : public TwoPlayers {};

TEST_F(SoundOfAPair, TheChosenSidesSoundPlays)
{
    const char* driver = std::getenv("SDL_AUDIODRIVER");
    const bool device = driver && std::string(driver) == "dummy";
    testclips::ClipSpec a = recipe(25, 150), b = recipe(25, 150);
    a.audio = b.audio = true;
    b.frames = 160; // a clip of its own
    open(a, b);
    Lockstep group(first.player, second.player);
    for (int side : {PairTimeline::kFirst, PairTimeline::kSecond}) {
        SCOPED_TRACE(side);
        Lockstep::Play play = playFrom({}, true);
        play.sound = side;
        group.play(play);
        EXPECT_TRUE(first.waitFor([&](const PlayerSnapshot&) { return group.state().soundOn == device; }, 10s));
        group.pause();
        EXPECT_FALSE(group.state().soundOn);
    }
    group.play(playFrom({}, true));
    ASSERT_TRUE(first.waitFor([&](const PlayerSnapshot&) { return group.state().pairsShown > 5; }));
    group.setSound(-1);
    EXPECT_TRUE(first.waitFor([&](const PlayerSnapshot&) { return !group.state().soundOn; }, 10s));
    group.pause();
}

} // namespace
} // namespace velmora::media::test
