// Looking closer through the real windows: the magnifying keys, the drag, Ctrl+wheel and the
// mirror, read back from the screen against FFmpeg's own decode of the same frame; the view kept
// across steps, play, loops and reverse play, and given up for the whole picture at a new clip.
#include "keys_support.h"

#include "clipdecode.h"
#include "combing.h"
#include "media/player.h"
#include "view/picture_view.h"

#include <QAction>
#include <QCheckBox>
#include <QMenu>

#include <cmath>
#include <map>

namespace panel_test {
namespace {

using velmora::testsupport::Rgb32Image;
using velmora::view::ViewState;

// Frame `n` of the clip as FFmpeg decodes it on its own.
Rgb32Image referenceFrame(const QString& path, int64_t n)
{
    Rgb32Image frame;
    velmora::testsupport::decodeClip(path.toStdString(), [&](const velmora::testsupport::DecodedFrame& decoded) {
        if (decoded.position == n) frame = decoded.image;
    });
    return frame;
}

// How far the screen is from what a view of `w` × `h` under `state` must show of `reference`:
// the picture point at the view's middle is state.centre, each screen pixel shows the picture
// pixel under its centre, leftwards from the middle in the mirror, black off the picture. The
// lower right sixth (the overview) is left out.
struct Difference {
    double rms = 0;        // over every colour channel
    double farShare = 0;   // share of pixels with a channel off by more than a quarter of the range
};

Difference differenceFrom(const QImage& screen, const Rgb32Image& reference, const ViewState& state,
                          QPointF shiftPictureBy = {})
{
    const int w = screen.width(), h = screen.height();
    const double sign = state.mirrored ? -1.0 : 1.0;
    double sum = 0;
    int64_t far = 0, pixels = 0;
    for (int y = 0; y < h; ++y) {
        const double py = state.centre.y() + shiftPictureBy.y() + (y + 0.5 - h / 2.0) / state.scale;
        for (int x = 0; x < w; ++x) {
            if (x >= w * 5 / 6 - 2 && y >= h * 5 / 6 - 2) continue;
            const double px = state.centre.x() + shiftPictureBy.x() + sign * (x + 0.5 - w / 2.0) / state.scale;
            const int ix = int(std::floor(px)), iy = int(std::floor(py));
            const bool inside = ix >= 0 && iy >= 0 && ix < reference.width && iy < reference.height;
            const uint32_t want = inside ? reference.pixel(ix, iy) : 0xff000000u;
            const uint32_t got = screen.pixel(x, y);
            bool isFar = false;
            for (int shift : {0, 8, 16}) {
                const int d = int((want >> shift) & 0xff) - int((got >> shift) & 0xff);
                sum += double(d) * d;
                isFar = isFar || std::abs(d) > 64;
            }
            far += isFar;
            ++pixels;
        }
    }
    return {std::sqrt(sum / (3.0 * double(pixels))), double(far) / double(pixels)};
}

class LookCloserTest : public PanelTest {
protected:
    void SetUp() override
    {
        PanelTest::SetUp();
        ClipSpec clip = clipOf("mp4-h264", 30, 30);
        clip.width = clipSize().width();
        clip.height = clipSize().height();
        clip.keyInterval = 10;
        clip.bFrames = 2;
        path = clipPath(clip);
        ASSERT_FALSE(path.isEmpty());
        loadPlaying(path);
        am().setDisplayMode(1);
        goTo(7);
        activate(fVideo, nullptr);
    }

    velmora::view::PictureView& view() { return am().view(); }
    virtual QSize clipSize() const { return {1920, 1080}; }

    void goTo(int64_t n)
    {
        am().goToFrame(n);
        ASSERT_TRUE(waitUntil([&] { return am().stillSettled() && am().shownFrame() == n; }, 10000));
    }

    // The screen shows the frame on screen under the view's state as FFmpeg decodes it; a
    // picture one pixel off would differ clearly more.
    void expectScreenMatches(const char* what)
    {
        SCOPED_TRACE(what);
        ASSERT_TRUE(waitUntil([&] { return am().stillSettled(); }, 10000));
        const int64_t frame = am().shownFrame();
        auto& reference = references[frame];
        if (reference.width == 0) reference = referenceFrame(path, frame);
        ASSERT_GT(reference.width, 0) << "frame " << frame;
        const ViewState state = view().mapping().state();
        ASSERT_FALSE(state.fitted());
        // What reaches the screen, once the view has drawn its newest state.
        ASSERT_TRUE(settle());
        const QImage screen = testsupport::onScreen(&view()).convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(screen.size(), view().size());
        const Difference shown = differenceFrom(screen, reference, state);
        const Difference offByOne = differenceFrom(screen, reference, state, {1.0, 0.0});
        // Two colour conversions differ by a few levels, most where colours meet.
        EXPECT_LT(shown.rms, 10.0) << "frame " << frame;
        EXPECT_LT(shown.farShare, 0.002) << "frame " << frame;
        EXPECT_GT(offByOne.farShare, 4 * shown.farShare + 0.001)
            << "the comparison cannot tell a pixel's shift: " << offByOne.farShare << " against " << shown.farShare;
    }

    // Drags the picture with the left button from `from` by `by` (view coordinates), through the
    // X server, in a few moves as a hand makes them.
    void drag(QPoint from, QPoint by)
    {
        const QPoint start = view().mapToGlobal(from);
        xdotool({"mousemove", "--sync", QString::number(start.x()), QString::number(start.y())});
        xdotool({"mousedown", "1"});
        for (int i = 1; i <= 4; ++i) {
            const QPoint at = start + by * i / 4;
            xdotool({"mousemove", "--sync", QString::number(at.x()), QString::number(at.y())});
        }
        xdotool({"mouseup", "1"});
    }

    QString path;
    std::map<int64_t, Rgb32Image> references;
    KeyReleaseSpy spy;
};

TEST_F(LookCloserTest, KeysMagnifyAndMirrorInBothWindows)
{
    const double fitted = view().mapping().scale();
    ASSERT_LT(fitted, 1.0) << "the test wants a picture larger than its view";
    struct Case {
        const char* focus; // objectName of the main window's focused control; nullptr: the video window
        const char* keys;
        double scale;      // 0: fitted
        bool mirrored;
    };
    const Case cases[] = {
        {nullptr, "1", 1.0, false},         {nullptr, "plus", 2.0, false},     {nullptr, "KP_Add", 4.0, false},
        {nullptr, "equal", 8.0, false},     {nullptr, "minus", 4.0, false},    {nullptr, "KP_Subtract", 2.0, false},
        {nullptr, "m", 2.0, true},          {nullptr, "minus", 1.0, true},     {nullptr, "minus", 0.0, true},
        {nullptr, "minus", 0.0, true},      {nullptr, "plus", 2 * fitted, true}, {nullptr, "0", 0.0, true},
        {"btnOpen", "1 plus", 2.0, true},   {"btnOpen", "m", 2.0, false},      {"btnOpen", "0", 0.0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.focus ? c.focus : "video window") + ": " + c.keys);
        if (c.focus)
            activate(main, main->findChild<QWidget*>(c.focus));
        else
            activate(fVideo, nullptr);
        pressKeys(spy, QString::fromLatin1(c.keys));
        const ViewState state = view().viewState();
        if (c.scale == 0.0)
            EXPECT_TRUE(state.fitted()) << state.scale;
        else
            EXPECT_DOUBLE_EQ(state.scale, c.scale);
        EXPECT_EQ(state.mirrored, c.mirrored);
        EXPECT_EQ(am().CurrentPosition(), 7.0);
    }
    // The picture's menu shows the mirror and switches it.
    QAction* mirror = am().pictureMenu()->findChild<QAction*>("mirror");
    ASSERT_TRUE(mirror);
    EXPECT_TRUE(mirror->isCheckable());
    EXPECT_FALSE(mirror->isChecked());
    activate(fVideo, nullptr);
    pressKeys(spy, "m");
    EXPECT_TRUE(mirror->isChecked());
    mirror->trigger();
    EXPECT_FALSE(view().mirrored());
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

// At 1080p and 4K.
class MagnifiedOnScreen : public LookCloserTest, public ::testing::WithParamInterface<QSize> {
protected:
    QSize clipSize() const override { return GetParam(); }
};

TEST_P(MagnifiedOnScreen, ShowsTheMagnifiedMirroredPartAsFFmpegDecodesIt)
{
    const QPointF middle(clipSize().width() / 2.0, clipSize().height() / 2.0);
    pressKeys(spy, "1 plus plus");
    ASSERT_EQ(view().viewState(), (ViewState{4.0, middle, false}));
    expectScreenMatches("4x about the middle");
    pressKeys(spy, "m");
    expectScreenMatches("4x mirrored");

    // Dragged left and down: in the mirror the picture's right part comes into view.
    drag({300, 200}, {-80, 40});
    ASSERT_TRUE(waitUntil([&] { return view().viewState().centre == middle + QPointF(-20, -10); }))
        << view().viewState().centre.x() << ", " << view().viewState().centre.y();
    expectScreenMatches("dragged");

    // Ctrl+wheel: 1.25 times about the pointer, the picture point under it staying there.
    const QPoint pointer(200, 150);
    const QPointF under = view().mapping().toPicture(pointer);
    const QPoint global = view().mapToGlobal(pointer);
    xdotool({"mousemove", "--sync", QString::number(global.x()), QString::number(global.y())});
    xdotool({"keydown", "ctrl"});
    xdotool({"click", "4"});
    xdotool({"keyup", "ctrl"});
    ASSERT_TRUE(waitUntil([&] { return view().viewState().scale == 5.0; })) << view().viewState().scale;
    const QPointF now = view().mapping().toPicture(pointer);
    EXPECT_NEAR(now.x(), under.x(), 1e-6);
    EXPECT_NEAR(now.y(), under.y(), 1e-6);
    expectScreenMatches("5x after the wheel");
    pressKeys(spy, "minus minus plus"); // 2.5, 1.25, 2.5
    ASSERT_EQ(view().viewState().scale, 2.5);
    // Squares of whole pixels again, on the frame band, whose edges show any shift.
    const ViewState kept{4.0, QPointF(middle.x(), clipSize().height() * 0.12), true};
    view().setViewState(kept);

    // Held across a step, a play, reverse play and a loop.
    pressKeys(spy, "Right");
    ASSERT_TRUE(waitUntil([&] { return am().stillSettled() && am().shownFrame() == 8; }));
    EXPECT_EQ(view().viewState(), kept);
    expectScreenMatches("stepped");

    auto* loop = main->findChild<QCheckBox*>("cbLoop");
    ASSERT_TRUE(loop);
    loop->setChecked(true);
    activate(fVideo, nullptr);
    int64_t highest = 0;
    bool wrapped = false;
    const auto watch = QObject::connect(&am(), &TActiveMovie::pictureShown, [&](qint64 f) {
        wrapped = wrapped || f < highest;
        highest = std::max<int64_t>(highest, f);
    });
    pressKeys(spy, "space");
    ASSERT_TRUE(waitUntil([&] { return wrapped; }, 20000)) << "the loop never came round";
    QObject::disconnect(watch);
    pressKeys(spy, "space");
    ASSERT_TRUE(waitUntil([&] { return am().CurrentState() == 1; }));
    EXPECT_EQ(view().viewState(), kept);
    expectScreenMatches("played round the loop");

    pressKeys(spy, "j");
    ASSERT_TRUE(waitUntil([&] { return am().CurrentState() == 2; }));
    const double before = am().CurrentPosition();
    ASSERT_TRUE(waitUntil([&] { return am().CurrentPosition() != before; }));
    pressKeys(spy, "k");
    ASSERT_TRUE(waitUntil([&] { return am().CurrentState() == 1; }));
    EXPECT_EQ(view().viewState(), kept);
    expectScreenMatches("played backwards");

    // The whole picture again; the mirror stays.
    pressKeys(spy, "0");
    EXPECT_EQ(view().viewState(), (ViewState{0.0, {}, true}));
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Sizes, MagnifiedOnScreen, ::testing::Values(QSize(1920, 1080), QSize(3840, 2160)),
                         [](const auto& test) { return test.param.width() == 1920 ? "At1080p" : "At2160p"; });

TEST_F(LookCloserTest, AnotherClipIsShownWholeInTheSameMirror)
{
    pressKeys(spy, "1 plus m");
    drag({300, 200}, {100, 0});
    ASSERT_TRUE(waitUntil([&] { return view().viewState().centre.x() != 960; }));
    ClipSpec other = clipOf("avi-mjpeg", 20);
    other.width = 640;
    other.height = 480;
    loadPlaying(clipPath(other));
    EXPECT_EQ(view().viewState(), (ViewState{0.0, {}, true}));
    // Magnifying starts afresh from the middle of the new picture.
    activate(fVideo, nullptr);
    pressKeys(spy, "1");
    EXPECT_EQ(view().mapping().state().centre, QPointF(320, 240));
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

// Deinterlacing from the picture's menu: off at first (the frame exactly as decoded, combing
// where the fields differ), then the screen shows each frame whole, with its own number, until
// the program ends, whichever clip is loaded.
class DeinterlaceTest : public PanelTest {
protected:
    double combingOnScreen()
    {
        const QImage shown = testsupport::onScreen(&am().view()).convertToFormat(QImage::Format_RGB32);
        return velmora::testsupport::combing(shown.constBits(), shown.width(), shown.height(), int(shown.bytesPerLine()));
    }

    void choose(const char* entry)
    {
        QAction* action = am().pictureMenu()->findChild<QAction*>(QString::fromLatin1(entry));
        ASSERT_TRUE(action);
        action->trigger();
        EXPECT_TRUE(action->isChecked());
    }

    // Half-frame fields comb by some 35 levels on the clip maker's bar; whole frames by a few.
    static constexpr double kCombed = 20.0;
    KeyReleaseSpy spy;
};

TEST_F(DeinterlaceTest, MenuChoiceShowsWholeFramesWithTheirNumbersForEveryClip)
{
    ClipSpec interlaced = clipOf("mkv-h264", 60);
    interlaced.width = 640;
    interlaced.height = 480;
    interlaced.keyInterval = 10;
    interlaced.interlaced = true;
    const QString path = clipPath(interlaced);
    loadPlaying(path);
    am().setDisplayMode(1);
    am().goToFrame(12);
    auto shows = [&](int64_t n, bool combed) {
        return waitUntil([&] {
            return am().stillSettled() && frameOnScreen(am()) == n && frameOnDisplay(am()) == n
                   && (combingOnScreen() > kCombed) == combed;
        });
    };
    EXPECT_TRUE(shows(12, true)) << "off at first: " << combingOnScreen();
    EXPECT_TRUE(am().pictureMenu()->findChild<QAction*>("deinterlaceOff")->isChecked());

    choose("deinterlaceAutomatic");
    EXPECT_TRUE(shows(12, false)) << combingOnScreen();
    activate(fVideo, nullptr);
    pressKeys(spy, "Right");
    EXPECT_TRUE(shows(13, false)) << combingOnScreen();
    EXPECT_EQ(am().Duration(), 60.0) << "the count stays";
    // Saved as shown.
    const QImage grabbed = am().grabFrame().image.convertToFormat(QImage::Format_RGB32);
    EXPECT_LT(velmora::testsupport::combing(grabbed.constBits(), grabbed.width(), grabbed.height(),
                                            int(grabbed.bytesPerLine())),
              kCombed);

    // Another clip, and this one again: the choice holds.
    loadPlaying(clipPath(clipOf("avi-mjpeg", 20)));
    loadPlaying(path);
    am().setDisplayMode(1);
    am().goToFrame(40);
    EXPECT_TRUE(shows(40, false)) << combingOnScreen();
    EXPECT_TRUE(am().pictureMenu()->findChild<QAction*>("deinterlaceAutomatic")->isChecked());
    choose("deinterlaceOff");
    EXPECT_TRUE(shows(40, true)) << combingOnScreen();
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

} // namespace
} // namespace panel_test
