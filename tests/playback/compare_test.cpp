// Two clips compared in one video window, through the real windows: the frame numbers read from
// both pictures on the screen after real key presses, for a table of rate pairs (H.264 with
// B-frames, MPEG-2, MJPEG, a variable rate); pairs read off the screen while both play; the
// difference of a clip with itself; the title, the menu entries, the layout key; a clip that
// cannot be opened, named in the error while the other stays open.
#include "keys_support.h"

#include "compare/session.h"
#include "control/frame_pictures.h"
#include "media/player.h"
#include "view/picture_view.h"

#include <QAction>
#include <QClipboard>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLineEdit>
#include <QTest>
#include <QListWidget>
#include <QMenu>

#include <array>
#include <chrono>
#include <cmath>
#include <fstream>
#include <set>

namespace panel_test {
namespace {

using velmora::compare::CompareSession;
using velmora::compare::Layout;
using velmora::testclips::frameStartSeconds;

// Adds to clipOf the two properties the tests vary beside the rate. The rate is num / den frames
// per second: 30000 and 1001 give 29.97, while a whole rate such as 25 leaves den at 1.
ClipSpec recipe(const std::string& format, int frames, int num, int den = 1, int bFrames = 0, bool variable = false)
{
    ClipSpec clip = clipOf(format, frames, num, den);
    clip.bFrames = bFrames;
    clip.variableRate = variable;
    return clip;
}

// The shared time line worked out again from the clip maker's own frame times, in seconds: each
// side shows its frame whose span holds its sync frame's start + t, held at its ends; joint steps
// are the faster clip's frames, continued beyond its ends by its first and last frames' lengths.
class Expected {
public:
    Expected(const ClipSpec& first, const ClipSpec& second) : clips_{first, second}
    {
        // Rates are frames over length, an average that also serves a variable-rate clip. The
        // second counts as faster only when it leads by more than a millionth, so rates that
        // differ by rounding alone fall to the first: 25 against 25 gives 0, 29.97 against 30
        // gives 1.
        const double a = first.frames / length(0), b = second.frames / length(1);
        faster_ = b > a * (1 + 1e-6) ? 1 : 0;
    }

    // Turns shared time into the side's own time by adding its sync frame's start, then walks to
    // the last frame that has begun. The walk starts at 0 and stops at the last frame, which is
    // what holds a clip at its ends. At 60 frames a second, sync frame 0 and t = 0.04, frame 2 has
    // begun at 0.0333 and frame 3 begins at 0.05, so the answer is 2.
    int64_t frame(int side, double t) const
    {
        // The added nanosecond makes a t that falls on a frame's start count as inside that frame
        // when rounding left it a hair short.
        const double at = start(side, sync_[side]) + t + 1e-9;
        int64_t n = 0;
        while (n + 1 < clips_[side].frames && start(side, n + 1) <= at) ++n;
        return n;
    }
    std::array<int64_t, 2> frames() const { return {frame(0, t_), frame(1, t_)}; }
    // Whether the two frames are shown at one t.
    bool together(int64_t a, int64_t b) const
    {
        // Intersects the spans of t in which the two sides show their frames. A first frame has no
        // lower bound and a last frame no upper one, since they are held there. With both sync
        // frames at 0, frame 1 at 25 a second spans 0.04 to 0.08 and frame 2 at 60 spans 0.0333 to
        // 0.05, so they meet; frame 5 at 60 begins at 0.0833 and misses frame 1.
        double from = -1e9, to = 1e9;
        const int64_t f[2] = {a, b};
        for (int side = 0; side < 2; ++side) {
            if (f[side] > 0) from = std::max(from, start(side, f[side]) - start(side, sync_[side]));
            if (f[side] < clips_[side].frames - 1) to = std::min(to, start(side, f[side] + 1) - start(side, sync_[side]));
        }
        // Spans that merely touch share no moment, so the overlap has to exceed the rounding
        // margin.
        return from < to - 1e-9;
    }

    void joint(int steps)
    {
        // The list depends on the clips and their sync frames, which joint steps leave untouched,
        // so one list serves the whole run.
        const std::vector<double> times = jointTimes();
        for (; steps > 0; --steps) {
            // Finds the first entry clearly later than t_, so t_ need not be in the list itself,
            // as can happen after a side has moved alone. With no later entry t_ stays where it
            // is.
            const auto next = std::upper_bound(times.begin(), times.end(), t_ + 1e-9);
            if (next != times.end()) t_ = *next;
        }
        for (; steps < 0; ++steps) {
            // The mirror image: takes the entry before the first one that is not earlier than t_,
            // and stays put at the front.
            auto before = std::lower_bound(times.begin(), times.end(), t_ - 1e-9);
            if (before != times.begin()) t_ = *std::prev(before);
        }
    }
    // The front entry is the moment the earlier clip starts; it lies below 0 when a sync frame
    // comes after its clip's first frame.
    void home() { t_ = jointTimes().front(); }
    // One side alone, `frames` on from what it shows (constant-rate clips: its sync frame moves).
    void side(int side, int frames)
    {
        // Moves the sync frame by as much as the shown frame has to move and leaves t_ alone, so
        // the other side keeps its picture. The clamp keeps the shown frame within the clip, yet
        // the sync frame may go below 0: a side showing 13 with sync frame 2, taken five back,
        // shows 8 with sync frame -3.
        const int64_t shown = frame(side, t_);
        const int64_t wanted = std::clamp<int64_t>(shown + frames, 0, clips_[side].frames - 1);
        sync_[side] += static_cast<int>(wanted - shown);
    }

private:
    double start(int side, int64_t n) const
    {
        const ClipSpec& c = clips_[side];
        // A sync frame outside the clip still needs a start. With 40 frames at 25 a second, frame
        // -3 starts at -0.12 and frame 42 at 1.6 + 2 * 0.04 = 1.68.
        if (n < 0) return frameStartSeconds(c, 0) + n * frameStartSeconds(c, 1);
        if (n >= c.frames) return length(side) + (n - c.frames) * (length(side) - frameStartSeconds(c, c.frames - 1));
        return frameStartSeconds(c, n);
    }
    // The start of the frame after the last one is where the clip ends.
    double length(int side) const { return frameStartSeconds(clips_[side], clips_[side].frames); }
    std::vector<double> jointTimes() const
    {
        // The shared line runs from the earlier start to the later end of the two clips, measured
        // from their sync frames.
        const double from = std::min(-start(0, sync_[0]), -start(1, sync_[1]));
        const double to = std::max(length(0) - start(0, sync_[0]), length(1) - start(1, sync_[1]));
        // The start of the line is an entry even if no frame of the faster clip begins there, and
        // the strict limits below keep it from being entered twice. Entries come out in rising
        // order, which the binary searches in joint() rely on.
        std::vector<double> times{from};
        const int f = faster_;
        // Runs far past both ends of the faster clip, as the slower one may start before it or end
        // after it. For 100 frames k goes from -400 to 499, and what falls outside the line is
        // dropped.
        for (int64_t k = -4 * clips_[f].frames; k < 5 * clips_[f].frames; ++k) {
            const double t = start(f, k) - start(f, sync_[f]);
            if (t > from + 1e-9 && t < to - 1e-9) times.push_back(t);
        }
        return times;
    }

    std::array<ClipSpec, 2> clips_;
    std::array<int, 2> sync_{0, 0};
    int faster_ = 0;
    double t_ = 0;
};

// Drives a comparison through the real windows and reads it back in two ways: session() for the
// frames the program says it shows, framesOnScreen() for the numbers in the pixels. The tests hold
// these against Expected or against numbers worked out by hand.
class CompareTest : public PanelTest {
protected:
    // Fetched afresh on each call, because starting and stopping a comparison changes it; null
    // while a clip is open alone.
    CompareSession* session() const { return fVideo->comparison.get(); }

    // Loads `first` alone, then compares it with `second` as the picture's menu does.
    void compare(const QString& first, const QString& second)
    {
        // Errors are checked after the load and again after the comparison starts, so a failure
        // points at the step that caused it.
        loadFromEventLoop(first);
        ASSERT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
        compareFromEventLoop(second);
        ASSERT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
        ASSERT_TRUE(session());
        ASSERT_TRUE(videoWindowSettled());
    }

    void compareFromEventLoop(const QString& second)
    {
        bool done = false;
        // Queues the call so that it runs from the event loop, as a menu choice would, while
        // waitUntil below waits for it.
        QMetaObject::invokeMethod(
            main, velmora::guard(report, [this, second, &done] {
                // The destructor sets the flag on a normal return and also while an exception
                // unwinds, so a clip that fails to open ends the wait at once instead of using up
                // its 60 seconds.
                struct Done { bool& flag; ~Done() { flag = true; } } mark{done};
                main->CompareWith(second);
            }),
            Qt::QueuedConnection);
        ASSERT_TRUE(waitUntil([&] { return done; }, 60000));
    }

    // Both pictures as the screen shows them, read at one moment (one read of the root window);
    // -1 for a side whose number cannot be read.
    std::array<int64_t, 2> framesOnScreen() const
    {
        velmora::view::PictureView* views[2] = {&session()->firstView(), &session()->secondView()};
        QRect rects[2];
        for (int side = 0; side < 2; ++side)
            rects[side] = QRect(views[side]->mapToGlobal(QPoint(0, 0)), views[side]->size());
        // The image covers both views, so their screen positions have to be moved by its top left
        // corner to index into it: with the image starting at x = 80, a view at x = 400 is found
        // at 320.
        const QRect both = rects[0].united(rects[1]);
        const QImage screen = testsupport::screenImage(both);
        std::array<int64_t, 2> frames{};
        for (int side = 0; side < 2; ++side)
            frames[side] = testsupport::numberOn(screen.copy(rects[side].translated(-both.topLeft())));
        return frames;
    }

    bool showsOnScreen(const std::array<int64_t, 2>& expected)
    {
        // The numbers alone could match for an instant while the pictures are still changing, so
        // the window has to be settled as well.
        return waitUntil([&] { return am().stillSettled() && framesOnScreen() == expected; }, 10000);
    }

    KeyReleaseSpy spy;
};

// Runs one list of key presses on each pair, moves the model by the same steps and wants both the
// screen and the session to agree with it. The moves build on one another, so one that goes wrong
// also upsets those after it.
TEST_F(CompareTest, BothPicturesFollowTheSharedPositionForEachPairOfRates)
{
    struct Pair {
        const char* name;
        ClipSpec first, second;
    };
    // Each row of moves: keys, then what the time line must give for them.
    const Pair pairs[] = {
        {"MPEG-2 and MJPEG at 25", recipe("mpg-mpeg2", 60, 25), recipe("avi-mjpeg", 60, 25)},
        {"MJPEG at 25, H.264 with B-frames at 60", recipe("avi-mjpeg", 40, 25), recipe("mp4-h264", 100, 60, 1, 2)},
        {"H.264 with B-frames at 29.97, MPEG-2 at 30", recipe("mp4-h264", 60, 30000, 1001, 2), recipe("mpg-mpeg2", 60, 30)},
        {"variable rate and MJPEG at 25", recipe("mp4-h264", 50, 25, 1, 0, true), recipe("avi-mjpeg", 50, 25)},
    };
    enum Move { Joint, FirstAlone, SecondAlone, Home };
    struct Step {
        const char* keys;
        Move move;
        int amount;
    };
    // Keys and amount state the same move twice and must be changed together. With both clips at
    // 25 the rows give 12 | 12, 12 | 14, 11 | 13, 11 | 8, 0 | 0, 3 | 0 and 0 | 0: after the five
    // back the second starts three frames later than the first. The rows move the second alone
    // because Expected::side needs a constant rate, which the first clip of the last pair lacks.
    const Step steps[] = {
        {"Right Right Right Right Right Right Right Right Right Right Right Right", Joint, 12},
        {"alt+Right alt+Right", SecondAlone, 2},
        {"Left", Joint, -1},
        {"alt+Left alt+Left alt+Left alt+Left alt+Left", SecondAlone, -5},
        // Backwards over the start of the second: it holds its first frame.
        {"Left Left Left Left Left Left Left Left Left Left Left Left Left Left Left Left", Joint, -16},
        {"Right Right Right", Joint, 3},
        {"Home", Home, 0},
    };
    for (const Pair& pair : pairs) {
        SCOPED_TRACE(pair.name);
        compare(clipPath(pair.first), clipPath(pair.second));
        activate(fVideo, nullptr);
        // The model starts with both sync frames and t at 0; the assertion below confirms that the
        // new pair opened there too.
        Expected expected(pair.first, pair.second);
        ASSERT_TRUE(showsOnScreen(expected.frames())) << framesOnScreen()[0] << " | " << framesOnScreen()[1];
        bool wentBeforeStart = false;
        for (const Step& step : steps) {
            SCOPED_TRACE(step.keys);
            pressKeys(spy, QString::fromLatin1(step.keys));
            switch (step.move) {
            case Joint: expected.joint(step.amount); break;
            case FirstAlone: expected.side(0, step.amount); break;
            case SecondAlone: expected.side(1, step.amount); break;
            case Home: expected.home(); break;
            }
            const auto want = expected.frames();
            EXPECT_TRUE(showsOnScreen(want)) << "want " << want[0] << " | " << want[1] << ", the screen shows "
                                             << framesOnScreen()[0] << " | " << framesOnScreen()[1];
            EXPECT_EQ(session()->framesShown(), want);
            // The second stands before its start in just some of the steps, so one notice among
            // them is enough.
            if (!session()->notice(1).isEmpty()) wentBeforeStart = true;
        }
        EXPECT_TRUE(wentBeforeStart) << "the second never said it holds its first frame";
        // Ends this pair, so that the next one starts from a single clip again.
        main->StopComparing();
    }
}

TEST_F(CompareTest, PairsOnTheScreenWhilePlayingBelongToOneTime)
{
    // One frame of the first goes with several of the second: frame 10 spans 0.40 to 0.44 and
    // belongs with 24, 25 and 26, but not with 23 or 27.
    const ClipSpec first = recipe("avi-mjpeg", 100, 25), second = recipe("mp4-h264", 240, 60, 1, 2);
    compare(clipPath(first), clipPath(second));
    activate(fVideo, nullptr);
    Expected expected(first, second);
    // Both clips last 4 seconds, 100 / 25 and 240 / 60. Looping keeps them playing should the
    // start and the 3 seconds of watching take longer than that.
    form(main)->cbLoop->setChecked(true);
    pressKeys(spy, QStringLiteral("space"));
    ASSERT_TRUE(waitUntil([&] { return am().CurrentState() == 2; }));
    int pairs = 0;
    std::set<int64_t> firstFrames;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (std::chrono::steady_clock::now() < deadline) {
        const auto seen = framesOnScreen();
        // A picture whose number could not be read says nothing about the pair, so it is passed
        // over and not counted.
        if (seen[0] < 0 || seen[1] < 0) continue;
        ++pairs;
        firstFrames.insert(seen[0]);
        EXPECT_TRUE(expected.together(seen[0], seen[1])) << "the screen shows " << seen[0] << " with " << seen[1];
        testsupport::settle(200);
    }
    // Without a least number of pairs the loop could pass having read nothing, and a frozen but
    // matching pair would satisfy together() each time, hence the second count.
    EXPECT_GT(pairs, 20);
    EXPECT_GT(firstFrames.size(), 10u) << "the pictures did not move";
    pressKeys(spy, QStringLiteral("space"));
    ASSERT_TRUE(waitUntil([&] { return am().CurrentState() == 1; }));
    // At rest four sources have to agree: the session, the screen, the model and the two players'
    // own positions.
    const auto rest = session()->framesShown();
    EXPECT_TRUE(showsOnScreen(rest));
    EXPECT_TRUE(expected.together(rest[0], rest[1]));
    EXPECT_EQ(session()->firstPlayer().snapshot().position, rest[0]);
    EXPECT_EQ(session()->secondPlayer().snapshot().position, rest[1]);
}

// The largest channel of any pixel of the first view as the screen shows it.
int brightest(const QImage& screen)
{
    // An image without pixels gives 0, just as a black one does.
    int most = 0;
    for (int y = 0; y < screen.height(); ++y)
        for (int x = 0; x < screen.width(); ++x) {
            const QRgb p = screen.pixel(x, y);
            most = std::max({most, qRed(p), qGreen(p), qBlue(p)});
        }
    return most;
}

TEST_F(CompareTest, TheDifferenceOfAClipWithItselfIsBlackAndWithAnOffsetIsNot)
{
    const QString clip = clipPath(recipe("mp4-h264", 40, 25, 1, 2));
    compare(clip, clip);
    activate(fVideo, nullptr);
    // The layout starts at side by side, so four presses of V end on the difference, which the
    // checks below need.
    for (Layout layout : {Layout::TopAndBottom, Layout::Overlay, Layout::Wipe, Layout::Difference}) {
        pressKeys(spy, QStringLiteral("v"));
        EXPECT_EQ(session()->look().layout, layout);
    }
    ASSERT_TRUE(videoWindowSettled());
    auto firstOnScreen = [&] { return testsupport::onScreen(&session()->firstView()); };
    // Exactly 0 can be asked even of a lossy format: both sides decode the same frame of the same
    // file, so the subtraction leaves nothing.
    EXPECT_TRUE(waitUntil([&] { return brightest(firstOnScreen()) == 0; }, 10000)) << brightest(firstOnScreen());
    // The second a frame on: where the pictures differ, the difference shows.
    pressKeys(spy, QStringLiteral("alt+Right"));
    // The session moves first and the screen follows, so the frames are awaited before the pixels
    // are judged.
    EXPECT_TRUE(waitUntil([&] { return session()->framesShown() == std::array<int64_t, 2>{0, 1}; }));
    EXPECT_TRUE(waitUntil([&] { return brightest(firstOnScreen()) > 100; }, 10000)) << brightest(firstOnScreen());
    // Back in step, black again; and a gain brings nothing out of nothing.
    pressKeys(spy, QStringLiteral("alt+Left"));
    // A gain of 16 would lift a difference of a single level to 16, so this is a stricter test for
    // black than the one above.
    session()->setGain(16);
    EXPECT_TRUE(waitUntil([&] { return brightest(firstOnScreen()) == 0; }, 10000)) << brightest(firstOnScreen());
}

TEST_F(CompareTest, TitleMenuEntriesLayoutKeyAndPanel)
{
    const QString first = clipPath(recipe("avi-mjpeg", 30, 25));
    const QString second = clipPath(recipe("mpg-mpeg2", 30, 25));
    main->AddToPlayList(first);
    // Waits until the first clip is loaded before the second joins the list, so that the first is
    // the one on show when the comparison starts.
    ASSERT_TRUE(waitUntil([&] { return am().CurrentState() >= 0; }));
    main->AddToPlayList(second);
    ASSERT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();

    // The play list's own menu keeps its single entry.
    ASSERT_EQ(main->PopupMenu1->actions().size(), 1);
    EXPECT_EQ(main->PopupMenu1->actions().front()->text(), QStringLiteral("Delete"));

    QMenu* picture = am().pictureMenu();
    auto* stop = picture->findChild<QAction*>(QStringLiteral("stopComparing"));
    ASSERT_TRUE(stop);
    // Emitting aboutToShow brings the entries up to date as opening the menu does, without putting
    // it on the screen. It has to come before their visibility is read.
    emit picture->aboutToShow();
    EXPECT_FALSE(stop->isVisible());
    // "Compare with…" offers the play list's other entry.
    auto* with = picture->findChild<QMenu*>(QStringLiteral("compareWithMenu"));
    ASSERT_TRUE(with);
    emit with->aboutToShow();
    QAction* entry = nullptr;
    // An entry of this name must carry the second clip, so the loop also fails if the clip already
    // loaded were offered for comparison with itself.
    for (QAction* a : with->actions())
        if (a->objectName() == QStringLiteral("compareWithEntry")) {
            EXPECT_EQ(a->data().toString(), second);
            entry = a;
        }
    ASSERT_TRUE(entry);
    triggerFromEventLoop(entry);
    ASSERT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    ASSERT_TRUE(session());
    EXPECT_EQ(fVideo->windowTitle(), QFileInfo(first).fileName() + QStringLiteral(" | ") + QFileInfo(second).fileName());
    emit picture->aboutToShow();
    EXPECT_TRUE(stop->isVisible());
    // Paused on both sync frames; the panel below the pictures, 83 pixels high, naming both.
    EXPECT_EQ(am().CurrentState(), 1);
    activate(fVideo, nullptr); // above the control panel, which the load raised over it
    EXPECT_TRUE(showsOnScreen({0, 0}));
    EXPECT_EQ(testsupport::panelHeight(am()), 83);
    EXPECT_TRUE(videoWindowSettled());
    EXPECT_EQ(fVideo->height(), testsupport::panelHeight(am()) + session()->firstView().height());

    // V steps through the layouts in their order, as the menu's entries do.
    const Layout order[] = {Layout::TopAndBottom, Layout::Overlay, Layout::Wipe, Layout::Difference, Layout::SideBySide};
    const char* names[] = {"layoutTopAndBottom", "layoutOverlay", "layoutWipe", "layoutDifference", "layoutSideBySide"};
    for (int i = 0; i < 5; ++i) {
        pressKeys(spy, QStringLiteral("v"));
        EXPECT_EQ(session()->look().layout, order[i]);
        auto* action = picture->findChild<QAction*>(QString::fromLatin1(names[i]));
        ASSERT_TRUE(action);
        EXPECT_TRUE(action->isChecked()) << names[i];
    }
    triggerFromEventLoop(picture->findChild<QAction*>(QStringLiteral("layoutTopAndBottom")));
    EXPECT_EQ(session()->look().layout, Layout::TopAndBottom);
    // A layout changes no frame.
    pressKeys(spy, QStringLiteral("Right Right Right ctrl+Right"));
    // Three joint steps give 3 | 3, then ctrl+Right takes the first alone to 4. The offset is the
    // second less the first, 3 - 4 = -1 frame, which at 25 a second is -40 ms.
    EXPECT_TRUE(showsOnScreen({4, 3}));
    EXPECT_EQ(session()->positionText(), QStringLiteral("Frames 4 | 3   offset -1 frames, -40 ms"));
    // Two presses lead from top and bottom over overlay to wipe, the layout expected back at the
    // end of this test.
    pressKeys(spy, QStringLiteral("v v"));
    EXPECT_EQ(session()->framesShown(), (std::array<int64_t, 2>{4, 3}));
    // Sync here: the frames shown are the new sync point, the shared position 0 there.
    triggerFromEventLoop(picture->findChild<QAction*>(QStringLiteral("syncHere")));
    // A new sync point moves the origin and not the pictures: the position becomes zero while 4 |
    // 3 stay on show as the sync frames.
    EXPECT_EQ(session()->position(), velmora::media::ExactTime());
    EXPECT_EQ(session()->framesShown(), (std::array<int64_t, 2>{4, 3}));
    EXPECT_EQ(session()->timeline().syncFrame(0), 4);
    EXPECT_EQ(session()->timeline().syncFrame(1), 3);

    // Stop comparing: the first alone again, where it was; comparing the same two again comes
    // back as they were left.
    triggerFromEventLoop(stop);
    EXPECT_FALSE(session());
    EXPECT_EQ(am().comparison(), nullptr);
    EXPECT_EQ(fVideo->windowTitle(), QFileInfo(first).fileName());
    EXPECT_TRUE(waitUntil([&] { return frameOnScreen(am()) == 4; }));
    compareFromEventLoop(second);
    ASSERT_TRUE(session());
    EXPECT_EQ(session()->look().layout, Layout::Wipe);
    EXPECT_EQ(session()->timeline().syncFrame(0), 4);
    EXPECT_EQ(session()->timeline().syncFrame(1), 3);
    EXPECT_TRUE(waitUntil([&] { return session()->framesShown() == std::array<int64_t, 2>{4, 3}; }));
}

// Takes one pair, 2 | 3, through the three ways out of the program, a saved file, the clipboard
// and an export, and reads the frame numbers back from the halves of each result.
TEST_F(CompareTest, SavedCopiedAndExportedPicturesAreThePairLaidOut)
{
    const QString first = clipPath(recipe("avi-mjpeg", 30, 25)), second = clipPath(recipe("mp4-h264", 30, 25, 1, 2));
    compare(first, second);
    activate(fVideo, nullptr);
    pressKeys(spy, QStringLiteral("Right Right alt+Right"));
    ASSERT_TRUE(showsOnScreen({2, 3}));

    const QString folder = QString::fromStdString(::testing::TempDir()) + QStringLiteral("/compare pictures");
    // Clears what an earlier run left, or an old picture could pass for one written now.
    QDir(folder).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(folder));
    QString suggested;
    // Stands in for the dialogs so that no one has to answer them. Replacing is agreed to because
    // both layouts save to the same saved.png.
    velmora::frames::Choosers choosers;
    choosers.pictureFile = [&](QWidget*, const QString& name) {
        suggested = QFileInfo(name).fileName();
        return folder + QStringLiteral("/saved.png");
    };
    choosers.folder = [&](QWidget*, const QString&) { return folder; };
    choosers.confirmReplace = [](QWidget*, const QString&) { return true; };
    am().setChoosers(choosers);
    const QString a = QFileInfo(first).completeBaseName(), b = QFileInfo(second).completeBaseName();

    // Each side as its clip displays it, at its own size: side by side, then one above the other.
    struct Case {
        Layout layout;
        QSize size;
        QRect firstPart, secondPart;
    };
    // Both clips are 320 by 240, so the pair is 640 by 240 side by side and 320 by 480 stacked.
    // The second part starts where the first one ends.
    const Case cases[] = {
        {Layout::SideBySide, {640, 240}, {0, 0, 320, 240}, {320, 0, 320, 240}},
        {Layout::TopAndBottom, {320, 480}, {0, 0, 320, 240}, {0, 240, 320, 240}},
    };
    for (const Case& c : cases) {
        session()->setLayout(c.layout);
        am().saveFrameAs();
        ASSERT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
        EXPECT_EQ(suggested, a + QStringLiteral(" frame 2 vs ") + b + QStringLiteral(" frame 3.png"));
        const QImage saved(folder + QStringLiteral("/saved.png"));
        EXPECT_EQ(saved.size(), c.size);
        EXPECT_EQ(testsupport::numberOn(saved.copy(c.firstPart)), 2);
        EXPECT_EQ(testsupport::numberOn(saved.copy(c.secondPart)), 3);
    }
    // Still stacked from the last case, so the second clip's half begins at y = 240.
    am().copyFrame();
    const QImage copied = QGuiApplication::clipboard()->image();
    EXPECT_EQ(copied.size(), QSize(320, 480));
    EXPECT_EQ(testsupport::numberOn(copied.copy(0, 240, 320, 240)), 3);

    // An export writes the pair of every joint step of the selection: from the one on screen on.
    session()->setLayout(Layout::SideBySide);
    // Selections and exported file names count joint steps, not frames, so the number is asked of
    // the timeline.
    const int64_t here = session()->timeline().jointAt(session()->position());
    // Both ends belong to the selection, so it covers three steps. At equal rates a step moves
    // both sides by one frame, giving 2 | 3, 3 | 4 and 4 | 5.
    am().setSelection(here, here + 2);
    am().exportSelection();
    ASSERT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    for (int64_t i = 0; i < 3; ++i) {
        const QImage exported(folder + QStringLiteral("/%1 vs %2 %3.png").arg(a, b).arg(here + i));
        ASSERT_FALSE(exported.isNull()) << here + i;
        EXPECT_EQ(testsupport::numberOn(exported.copy(0, 0, 320, 240)), 2 + i);
        EXPECT_EQ(testsupport::numberOn(exported.copy(320, 0, 320, 240)), 3 + i);
    }
}

TEST_F(CompareTest, PicturesOfTwoSizesShareAHeightAndTheViewKeysActOnBoth)
{
    // At a shared height of 240, a 480 by 270 picture is about 427 wide against 320 for the other.
    // That is why the heights are compared for equality and the widths for order.
    ClipSpec wide = recipe("mp4-h264", 30, 25, 1, 2);
    wide.width = 480;
    wide.height = 270;
    compare(clipPath(recipe("avi-mjpeg", 30, 25)), clipPath(wide));
    activate(fVideo, nullptr);
    velmora::view::PictureView& first = session()->firstView();
    velmora::view::PictureView& second = session()->secondView();
    auto shownHeight = [](velmora::view::PictureView& v) { return v.mapping().target().height(); };
    auto shownWidth = [](velmora::view::PictureView& v) { return v.mapping().target().width(); };
    EXPECT_NEAR(shownHeight(first), shownHeight(second), 1.0);
    EXPECT_GT(shownWidth(second), shownWidth(first)); // its proportions kept
    EXPECT_TRUE(showsOnScreen({0, 0}));

    // Magnified, mirrored and whole again, both alike.
    auto zoom = [](velmora::view::PictureView& v) {
        // Measures magnification against the fitted size. The two pictures differ in size, so
        // their plain scales need not match even when both are doubled.
        return v.viewState().fitted() ? 1.0 : v.viewState().scale / v.mapping().fittedScale();
    };
    pressKeys(spy, QStringLiteral("plus"));
    EXPECT_NEAR(zoom(first), 2.0, 1e-6);
    EXPECT_NEAR(zoom(second), 2.0, 1e-6);
    pressKeys(spy, QStringLiteral("m"));
    EXPECT_TRUE(first.mirrored());
    EXPECT_TRUE(second.mirrored());
    // The 0 key fits the pictures again, and the second press of m undoes the first.
    pressKeys(spy, QStringLiteral("0 m"));
    EXPECT_TRUE(second.viewState().fitted());
    EXPECT_FALSE(second.mirrored());

    // One above the other: one width.
    session()->setLayout(Layout::TopAndBottom);
    EXPECT_NEAR(shownWidth(first), shownWidth(second), 1.0);
    EXPECT_TRUE(showsOnScreen({0, 0}));
}

TEST_F(CompareTest, ALeftDragMovesTheWipeDividerElsePansBoth)
{
    compare(clipPath(recipe("avi-mjpeg", 30, 25)), clipPath(recipe("mpg-mpeg2", 30, 25)));
    activate(fVideo, nullptr);
    velmora::view::PictureView& first = session()->firstView();
    // Uses the real pointer, so the points are turned from view to screen coordinates first. The
    // button goes down before the moves and up after them, and the stop halfway gives the view
    // motion in between.
    auto drag = [&](QPointF from, QPointF to) {
        const QPoint a = first.mapToGlobal(from.toPoint()), b = first.mapToGlobal(to.toPoint());
        xdotool({"mousemove", QString::number(a.x()), QString::number(a.y())});
        xdotool({"mousedown", "1"});
        xdotool({"mousemove", QString::number((a.x() + b.x()) / 2), QString::number(a.y())});
        xdotool({"mousemove", QString::number(b.x()), QString::number(b.y())});
        xdotool({"mouseup", "1"});
        testsupport::settle();
    };
    session()->setLayout(Layout::Wipe);
    const QRectF t = first.mapping().target();
    // The divider is a share of the picture's width, so a drag from the middle to a quarter takes
    // it to 0.25. The margin allows for whole screen pixels.
    drag(QPointF(t.left() + t.width() / 2, t.center().y()), QPointF(t.left() + t.width() / 4, t.center().y()));
    EXPECT_NEAR(session()->look().divider, 0.25, 0.02);
    EXPECT_TRUE(first.viewState().fitted());

    // Side by side and magnified, the drag pans, both pictures alike.
    session()->setLayout(Layout::SideBySide);
    // Magnified pictures reach beyond their fitted size, which gives the drag something to pan.
    pressKeys(spy, QStringLiteral("plus plus"));
    const QPointF before[2] = {first.viewState().centre, session()->secondView().viewState().centre};
    const QRectF shown = first.rect();
    drag(shown.center(), shown.center() + QPointF(40, 0));
    // Dragging to the right pulls the picture along, so the point at the view's centre lies
    // further left in it and x falls.
    EXPECT_LT(first.viewState().centre.x(), before[0].x());
    EXPECT_LT(session()->secondView().viewState().centre.x(), before[1].x());
    EXPECT_NEAR(session()->look().divider, 0.25, 0.02);
}

TEST_F(CompareTest, TheTransportKeysActOnTheSharedPosition)
{
    const ClipSpec first = recipe("avi-mjpeg", 50, 25), second = recipe("mp4-h264", 120, 60, 1, 2);
    compare(clipPath(first), clipPath(second));
    activate(fVideo, nullptr);
    Expected expected(first, second);
    // Marks in joint steps, and back to them.
    pressKeys(spy, QStringLiteral("Right Right Right i Right Right Right o Home"));
    // Three steps before i and three more before o put the marks at 3 and 6. Home then leaves the
    // start mark, so shift+i has a way to go.
    EXPECT_EQ(am().SelectionStart(), 3);
    EXPECT_EQ(am().SelectionEnd(), 6);
    pressKeys(spy, QStringLiteral("shift+i"));
    // The model is still at 0, as it followed none of the keys above. Three steps of the 60 a
    // second clip make 0.05 s: frame 1 of the first and 3 of the second.
    expected.joint(3);
    EXPECT_TRUE(showsOnScreen(expected.frames()));
    // Played forwards and backwards, paused on a pair of one time.
    for (const char* play : {"l", "j"}) {
        pressKeys(spy, QString::fromLatin1(play));
        EXPECT_TRUE(waitUntil([&] { return am().CurrentState() == 2; }));
        testsupport::settle(300);
        pressKeys(spy, QStringLiteral("k"));
        EXPECT_TRUE(waitUntil([&] { return am().CurrentState() == 1 && am().stillSettled(); }));
        // Where the pause falls depends on timing, so the test asks whether the pair belongs to
        // one time and not for fixed frames.
        const auto rest = session()->framesShown();
        EXPECT_TRUE(expected.together(rest[0], rest[1])) << rest[0] << " with " << rest[1];
        EXPECT_TRUE(showsOnScreen(rest));
    }
    // Go to frame asks for a frame of the first clip.
    withDialog(QStringLiteral("goToFrameDialog"), [&] { pressKeys(spy, QStringLiteral("ctrl+g")); },
               [](QDialog* dialog) {
                   auto* entry = dialog->findChild<QLineEdit*>("frameEntry");
                   ASSERT_TRUE(entry);
                   // Clears whatever the entry holds, which the digits typed next might otherwise
                   // join.
                   entry->selectAll();
                   QTest::keyClick(entry, Qt::Key_Backspace);
                   QTest::keyClicks(entry, QStringLiteral("10"));
                   QTest::keyClick(entry, Qt::Key_Return);
               });
    // Frame 10 of the first starts at 10 / 25 = 0.4 s, where the second has reached 0.4 * 60 = 24.
    EXPECT_TRUE(showsOnScreen({10, 24}));
    pressKeys(spy, QStringLiteral("End"));
    // Both clips last 2 seconds, so the end of the shared line shows the last frame of each, 49 of
    // 50 and 119 of 120.
    EXPECT_TRUE(showsOnScreen({49, 119}));
}

TEST_F(CompareTest, AClipThatCannotBeOpenedIsNamedAndTheOtherStaysOpen)
{
    const QString good = clipPath(recipe("avi-mjpeg", 30, 25));
    const QString dir = QString::fromStdString(::testing::TempDir());
    const QString missing = dir + QStringLiteral("/no such clip.avi");
    // Two ways to fail: the first path has no file, while this one is created below with no bytes
    // in it.
    const QString empty = dir + QStringLiteral("/empty clip.mp4");
    { std::ofstream(empty.toStdString()); }

    loadFromEventLoop(good);
    for (const QString& bad : {missing, empty}) {
        SCOPED_TRACE(bad.toStdString());
        // Emptied for each bad clip, so that the count of one below belongs to this attempt.
        errors.clear();
        compareFromEventLoop(bad);
        ASSERT_EQ(errors.size(), 1);
        EXPECT_TRUE(errors.front().contains(QFileInfo(bad).fileName())) << errors.front().toStdString();
        EXPECT_FALSE(session());
        // A refused comparison must leave the loaded clip as it was: same file, same title and a
        // picture still readable on the screen.
        EXPECT_EQ(am().FileName(), good);
        EXPECT_EQ(fVideo->windowTitle(), QFileInfo(good).fileName());
        EXPECT_GE(frameOnScreen(am()), 0);
    }

    // From the command line: the first cannot be opened, so the second is opened alone.
    errors.clear();
    // Sets the lists as a command line would and runs FormShow from the event loop, in place of a
    // fresh start of the program.
    main->commandLineFiles = {missing, good};
    main->commandLineCompare = {missing, good};
    QMetaObject::invokeMethod(main, velmora::guard(report, [this] { main->FormShow(main); }), Qt::QueuedConnection);
    ASSERT_TRUE(waitUntil([&] { return !errors.isEmpty(); }, 60000));
    EXPECT_TRUE(errors.front().contains(QFileInfo(missing).fileName())) << errors.front().toStdString();
    // The error is awaited first and the good clip after it, since the good one may still be
    // loading when the message arrives.
    EXPECT_TRUE(waitUntil([&] { return am().FileName() == good && am().CurrentState() >= 0; }));
    EXPECT_FALSE(session());
    EXPECT_EQ(form(main)->lbPlayList->count(), 2);
}

} // namespace
} // namespace panel_test
