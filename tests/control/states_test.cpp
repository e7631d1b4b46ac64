// States and their events: run, pause, stop, end of clip, loop; files refused, damaged, replaced.
#include "support.h"

#include "media/media_error.h"
#include "media/player.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>

using namespace control_test;
using velmora::media::MediaError;
using Events = std::vector<std::pair<int, int>>;

TEST(ControlStates, RunPauseStopEndAndRunAgainWithQueuedEvents)
{
    ShownControl shown;
    TActiveMovie& am = shown.am;
    shown.load(fixtureClip(quickClip(25)));
    ASSERT_TRUE(shown.waitForEvents(1));
    EXPECT_EQ(shown.events, (Events{{-1, 0}}));
    am.setDisplayMode(1);

    shown.call([&] { am.Run(); });
    EXPECT_EQ(am.CurrentState(), 2); // the state itself changes at once; its event follows queued
    ASSERT_TRUE(shown.waitForEvents(2));
    ASSERT_TRUE(waitUntil([&] { return am.CurrentPosition() >= 3; })); // under way
    shown.call([&] { am.Pause(); });
    EXPECT_EQ(am.CurrentState(), 1);
    const double pausedAt = am.CurrentPosition();
    ASSERT_TRUE(shown.waitForEvents(3));
    EXPECT_TRUE(waitUntil([&] { return frameOnScreen(am) == static_cast<int64_t>(pausedAt); }));
    // The player has made its still for the paused frame and everything it sent is in.
    ASSERT_TRUE(waitUntil([&] { return am.player().snapshot().stillFor == static_cast<int64_t>(pausedAt); }));
    ASSERT_TRUE(testsupport::settle());
    EXPECT_EQ(am.CurrentPosition(), pausedAt); // paused means still

    shown.call([&] { am.Run(); });
    ASSERT_TRUE(shown.waitForEvents(4));
    shown.call([&] { am.Stop(); });
    EXPECT_EQ(am.CurrentPosition(), 0.0);
    ASSERT_TRUE(shown.waitForEvents(5));
    EXPECT_TRUE(waitUntil([&] { return frameOnScreen(am) == 0; }));

    // Played once to the end: stopped on the last frame, which stays on screen.
    shown.call([&] { am.Run(); });
    ASSERT_TRUE(shown.waitForEvents(7, 10000));
    EXPECT_EQ(am.CurrentState(), 0);
    EXPECT_EQ(am.CurrentPosition(), 24.0);
    EXPECT_TRUE(waitUntil([&] { return frameOnScreen(am) == 24; }));

    // Run from there starts again at frame 0.
    shown.call([&] { am.Run(); });
    ASSERT_TRUE(shown.waitForEvents(8));
    EXPECT_LT(am.CurrentPosition(), 12.0);
    shown.call([&] { am.Stop(); });
    ASSERT_TRUE(shown.waitForEvents(9));

    EXPECT_EQ(shown.events, (Events{{-1, 0}, {0, 2}, {2, 1}, {1, 2}, {2, 0}, {0, 2}, {2, 0}, {0, 2}, {2, 0}}));
    EXPECT_FALSE(shown.eventInsideCall);
    ASSERT_TRUE(testsupport::settle());
    EXPECT_EQ(shown.events.size(), 9u); // once for each change, never twice
}

TEST(ControlStates, LoopRepeatsWithoutStateChangeOrBlackFrame)
{
    ShownControl shown;
    TActiveMovie& am = shown.am;
    shown.load(fixtureClip(quickClip(15)));
    am.setPlayCount(0);
    am.setDisplayMode(1);
    ASSERT_TRUE(waitUntil([&] { return frameOnScreen(am) == 0; })); // the first picture is up
    am.Run();
    int wraps = 0;
    double last = 0;
    bool black = false;
    // Three passes of the 0.6 s clip, watched all along.
    EXPECT_TRUE(waitUntil([&] {
        const double now = am.CurrentPosition();
        wraps += now < last ? 1 : 0;
        last = now;
        black = black || frameOnScreen(am) < 0;
        return wraps >= 3;
    }));
    EXPECT_FALSE(black);
    EXPECT_EQ(am.CurrentState(), 2);
    EXPECT_EQ(shown.events, (Events{{-1, 0}, {0, 2}}));

    // Back to once: the pass under way ends on the last frame.
    am.setPlayCount(1);
    EXPECT_TRUE(shown.waitForState(0, 5000));
    EXPECT_EQ(am.CurrentPosition(), 14.0);
}

TEST(ControlStates, AutoStartRunsAsSoonAsReady)
{
    ShownControl shown;
    shown.load(fixtureClip(quickClip(50)), /*autoStart=*/true);
    EXPECT_EQ(shown.am.CurrentState(), 2);
    ASSERT_TRUE(shown.waitForEvents(1));
    EXPECT_EQ(shown.events.back().second, 2);
}

TEST(ControlStates, LoadWaitWakesOnEngineNewsWithoutSpinning)
{
    // The load's wait: dispatch, read the state, repeat while not ready. It must end, and each
    // round must have waited for an event rather than spinning.
    TActiveMovie am;
    am.setFileName(QString::fromStdString(fixtureClip(quickClip(250))));
    int rounds = 0;
    const auto start = std::chrono::steady_clock::now();
    while (am.CurrentState() < 0) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        ++rounds;
        ASSERT_LT(secondsSince(start), 20.0);
    }
    EXPECT_LT(rounds, 20 + static_cast<int>(secondsSince(start) * 200));
}

TEST(ControlStates, RefusedFilesThrowAtOnceNamingFileAndReason)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.filePath("clips.avi");
    ASSERT_TRUE(QDir().mkdir(folder));
    const QString fifo = dir.filePath("pipe.avi");
    ASSERT_EQ(mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    const QString unreadable = dir.filePath("locked.avi");
    std::ofstream(unreadable.toStdString()) << "x";
    chmod(unreadable.toLocal8Bit().constData(), 0);

    ShownControl shown;
    TActiveMovie& am = shown.am;
    const std::string good = fixtureClip(quickClip(50));
    shown.load(good, /*autoStart=*/true);

    struct Case {
        QString path;
        const char* name;
        const char* reason;
    };
    std::vector<Case> cases = {
        {dir.filePath("missing.avi"), "missing.avi", "No such file"},
        {folder, "clips.avi", "It is a folder, not a file"},
        {fifo, "pipe.avi", "It is not a regular file"},
        {QString(), "", "No file name was given"},
    };
    if (geteuid() != 0) cases.push_back({unreadable, "locked.avi", "Permission denied"});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        try {
            am.setFileName(c.path);
            ADD_FAILURE() << "accepted";
        } catch (const MediaError& e) {
            const std::string text = e.what();
            EXPECT_NE(text.find(std::string("\"") + c.name + "\""), std::string::npos) << text;
            EXPECT_NE(text.find(c.reason), std::string::npos) << text;
        }
        // The clip that was playing goes on undisturbed.
        EXPECT_EQ(am.CurrentState(), 2);
        EXPECT_EQ(am.FileName().toStdString(), good);
    }
}

// While the clip named last could not be opened, every read of the state says why, as the same
// occurrence each time (the program reports an occurrence once); another file starts afresh.
TEST(ControlStates, DamagedFileReportsItsReasonAtEveryStateReadAsOneOccurrence)
{
    QTemporaryDir dir;
    const QString damaged = dir.filePath("damaged.avi");
    {
        std::ofstream out(damaged.toStdString(), std::ios::binary);
        for (int i = 0; i < 20000; ++i) out.put(static_cast<char>((i * 7919) % 251));
    }
    ShownControl shown;
    TActiveMovie& am = shown.am;
    // Reads the state until it fails; the failure's reason and occurrence.
    const auto failure = [&] {
        std::pair<std::string, uint64_t> seen;
        EXPECT_TRUE(waitUntil([&] {
            try {
                EXPECT_EQ(am.CurrentState(), -1);
                return false;
            } catch (const MediaError& e) {
                seen = {e.what(), e.occurrence()};
                return true;
            }
        }));
        return seen;
    };
    am.setFileName(damaged); // a readable file: judged by the engine, later
    const auto first = failure();
    EXPECT_NE(first.first.find("damaged.avi"), std::string::npos) << first.first;
    EXPECT_NE(first.second, 0u);
    EXPECT_EQ(failure(), first); // read again: the same failure, the same occurrence
    EXPECT_EQ(frameOnScreen(am), -1);

    // The same file set again is a new occurrence.
    am.setFileName(damaged);
    const auto again = failure();
    EXPECT_EQ(again.first, first.first);
    EXPECT_NE(again.second, first.second);

    // A good clip afterwards opens normally.
    shown.load(fixtureClip(quickClip(50)));
    EXPECT_EQ(am.CurrentState(), 0);
}

TEST(ControlStates, NewFileWhilePlayingReplacesTheOldCleanly)
{
    ShownControl shown;
    TActiveMovie& am = shown.am;
    shown.load(fixtureClip(quickClip(250)), /*autoStart=*/true);
    ASSERT_TRUE(waitUntil([&] { return am.player().snapshot().position >= 5; })); // under way
    auto small = quickClip(40);
    small.width = 160;
    small.height = 120;
    shown.load(fixtureClip(small), /*autoStart=*/false);
    EXPECT_EQ(am.ImageSourceWidth(), 160);
    EXPECT_EQ(am.ImageSourceHeight(), 120);
    ASSERT_TRUE(waitUntil([&] { return !shown.events.empty() && shown.events.back() == std::pair(-1, 0); }));
    EXPECT_EQ(shown.events, (Events{{-1, 2}, {2, -1}, {-1, 0}}));
    am.setDisplayMode(1);
    EXPECT_EQ(am.Duration(), 40.0);
    EXPECT_EQ(am.CurrentPosition(), 0.0);
    EXPECT_TRUE(waitUntil([&] { return frameOnScreen(am) == 0 && am.shownFrame() == 0; }));
    ASSERT_TRUE(testsupport::settle());
    EXPECT_EQ(am.CurrentState(), 0); // nothing of the old clip's running survives
    EXPECT_EQ(am.player().snapshot().position, 0);
}
