// Ghosts of the neighbouring frames (onion skin) through the real windows: the G key and the
// picture's menu switch them, and the screen shows the frame with its neighbours' ghosts as a
// reference composed from FFmpeg's own decode of the same frames says (the same weights and tint);
// nothing where the camera and the subject stand still; the exact frame again once off.
#include "keys_support.h"

#include "clipdecode.h"
#include "view/picture_view.h"

#include <QAction>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>

#include <cmath>
#include <map>

namespace panel_test {
namespace {

using velmora::testsupport::Rgb32Image;
using velmora::view::GhostSettings;

// Every frame of the clip as FFmpeg decodes it on its own.
std::map<int64_t, Rgb32Image> referenceFrames(const QString& path)
{
    std::map<int64_t, Rgb32Image> frames;
    velmora::testsupport::decodeClip(path.toStdString(), [&](const velmora::testsupport::DecodedFrame& decoded) {
        frames[decoded.position] = decoded.image;
    });
    return frames;
}

int channel(uint32_t p, int c) { return int((p >> (8 * c)) & 0xff); }

// The onion skin as its description reads, in floating point: a ghost d steps away of the n on
// its side counts opacity × (n − d + 1) / n, times its motion mask (the largest channel
// difference to the frame shown, nothing up to 16 levels, fully from 48); tinted halfway to red
// (earlier) or green (later); the ghosts' colours averaged by weight and laid over the frame with
// the largest weight. Differences only: darkened by the largest mask.
Rgb32Image composed(const std::map<int64_t, Rgb32Image>& frames, int64_t at, const GhostSettings& s,
                    bool tintsSwapped = false)
{
    const Rgb32Image& shown = frames.at(at);
    struct Ghost {
        const Rgb32Image* image;
        double strength;
        uint32_t tint;
    };
    std::vector<Ghost> ghosts;
    for (int side : {-1, 1}) {
        const int count = side < 0 ? s.before : s.after;
        for (int d = 1; d <= count; ++d) {
            const int64_t n = at + side * d * s.every;
            if (!frames.count(n)) continue;
            ghosts.push_back({&frames.at(n), s.opacity / 100.0 * (count - d + 1) / count,
                              (side < 0) != tintsSwapped ? 0xffff0000u : 0xff00ff00u});
        }
    }
    Rgb32Image out(shown.width, shown.height, 0xff000000u);
    for (int y = 0; y < shown.height; ++y)
        for (int x = 0; x < shown.width; ++x) {
            const uint32_t own = shown.pixel(x, y);
            double sum = 0, strongest = 0, strongestMask = 0, acc[3] = {0, 0, 0};
            for (const Ghost& g : ghosts) {
                const uint32_t p = g.image->pixel(x, y);
                int most = 0;
                for (int c = 0; c < 3; ++c) most = std::max(most, std::abs(channel(p, c) - channel(own, c)));
                const double mask = std::clamp((most - 16) / 32.0, 0.0, 1.0);
                strongestMask = std::max(strongestMask, mask);
                const double w = g.strength * mask;
                for (int c = 0; c < 3; ++c)
                    acc[c] += w * (s.tint ? (channel(p, c) + channel(g.tint, c)) / 2.0 : channel(p, c));
                sum += w;
                strongest = std::max(strongest, w);
            }
            uint32_t pixel = 0xff000000u;
            for (int c = 0; c < 3; ++c) {
                double v = channel(own, c);
                if (sum > 0) v = v * (1 - strongest) + acc[c] / sum * strongest;
                if (s.differencesOnly) v *= strongestMask;
                pixel |= uint32_t(std::clamp(int(std::lround(v)), 0, 255)) << (8 * c);
            }
            std::memcpy(out.bytes.data() + size_t(y) * size_t(out.stride) + size_t(x) * 4, &pixel, 4);
        }
    return out;
}

struct Difference {
    double rms = 0;      // over every colour channel
    double farShare = 0; // share of pixels with a channel off by more than 48 levels
};

Difference differenceFrom(const QImage& picture, const Rgb32Image& reference)
{
    double sum = 0;
    int64_t far = 0;
    for (int y = 0; y < reference.height; ++y)
        for (int x = 0; x < reference.width; ++x) {
            const uint32_t a = picture.pixel(x, y), b = reference.pixel(x, y);
            bool isFar = false;
            for (int c = 0; c < 3; ++c) {
                const int d = channel(a, c) - channel(b, c);
                sum += double(d) * d;
                isFar = isFar || std::abs(d) > 48;
            }
            far += isFar;
        }
    const double pixels = double(reference.width) * reference.height;
    return {std::sqrt(sum / (3 * pixels)), double(far) / pixels};
}

class GhostsTest : public PanelTest {
protected:
    void open(const ClipSpec& clip)
    {
        path = clipPath(clip);
        ASSERT_FALSE(path.isEmpty());
        loadPlaying(path);
        am().Pause();
        activate(fVideo, nullptr);
    }

    velmora::view::PictureView& view() { return am().view(); }

    void goTo(int64_t n)
    {
        am().goToFrame(n);
        ASSERT_TRUE(waitUntil([&] { return am().stillSettled() && am().shownFrame() == n; }, 10000));
    }

    // Waits until the picture on screen carries every ghost its settings ask for.
    bool ghostsComplete(int expected)
    {
        return waitUntil([&] { return view().ghostsWanted() == expected && view().ghostsShown() == expected; }, 10000);
    }

    // The picture as the screen shows it, pixel for pixel (the view shows it at its own size).
    QImage pictureOnScreen()
    {
        EXPECT_TRUE(settle());
        const auto map = view().mapping();
        EXPECT_DOUBLE_EQ(map.scale(), 1.0);
        const QImage screen = testsupport::onScreen(&view()).convertToFormat(QImage::Format_RGB32);
        return screen.copy(map.target().toAlignedRect());
    }

    QString path;
    KeyReleaseSpy spy;
};

// Only a square moves over a still background, with the frame number's band above it.
ClipSpec squareClip()
{
    ClipSpec clip = clipOf("mp4-h264", 60);
    clip.movingSquare = true;
    clip.keyInterval = 12;
    clip.bFrames = 2;
    return clip;
}

struct GhostCase {
    const char* what;
    GhostSettings settings;
    int ghosts;
};

TEST_F(GhostsTest, TheScreenShowsTheGhostsAsComposedFromFFmpegsOwnDecode)
{
    open(squareClip());
    const auto frames = referenceFrames(path);
    ASSERT_EQ(frames.size(), 60u);
    const int64_t at = 30;
    goTo(at);
    const QImage plain = pictureOnScreen();

    auto settings = [](int before, int after, int every, int opacity, bool tint, bool differences) {
        GhostSettings s;
        s.on = true;
        s.before = before;
        s.after = after;
        s.every = every;
        s.opacity = opacity;
        s.tint = tint;
        s.differencesOnly = differences;
        return s;
    };
    const GhostCase cases[] = {
        {"two and two, tinted", settings(2, 2, 1, 50, true, false), 4},
        {"five and five", settings(5, 5, 1, 50, true, false), 10},
        {"every fourth, earlier only, untinted", settings(3, 0, 4, 80, false, false), 3},
        {"differences only", settings(2, 2, 3, 50, true, true), 4},
    };
    // G switches them on with the settings at first (2 and 2), the view composes them.
    pressKeys(spy, "g");
    ASSERT_TRUE(view().ghosts().on);
    for (const GhostCase& c : cases) {
        SCOPED_TRACE(c.what);
        view().setGhosts(c.settings);
        ASSERT_TRUE(ghostsComplete(c.ghosts));
        EXPECT_EQ(am().shownFrame(), at);
        const QImage screen = pictureOnScreen();
        const Difference right = differenceFrom(screen, composed(frames, at, c.settings));
        // The engine's colour conversion and the reference's agree within a level or so; where a
        // mask's ramp meets an edge, a little more.
        EXPECT_LT(right.rms, 2.0);
        EXPECT_LT(right.farShare, 0.001);
        // The comparison tells the right ghosts from their neighbours' and the tint's sides.
        GhostSettings shifted = c.settings;
        shifted.every += 1;
        const Difference otherFrames = differenceFrom(screen, composed(frames, at, shifted));
        EXPECT_GT(otherFrames.rms, 1.5 * right.rms + 1.0) << otherFrames.rms << " against " << right.rms;
        if (c.settings.tint) {
            const Difference otherTint = differenceFrom(screen, composed(frames, at, c.settings, true));
            EXPECT_GT(otherTint.rms, 1.5 * right.rms + 1.0) << otherTint.rms << " against " << right.rms;
        }
        // Where no ghost differs (the still background beside the square's path and below it),
        // the picture is the frame itself, untinted.
        if (!c.settings.differencesOnly) {
            const QRect still(0, 200, 320, 40);
            EXPECT_EQ(screen.copy(still), plain.copy(still));
        }
    }
}

TEST_F(GhostsTest, DifferencesOnlyOnAStillRangeIsBlank)
{
    // The square comes to rest at frame 19; without the band nothing changes after that.
    ClipSpec clip = squareClip();
    clip.squareMoves = 20;
    clip.unmarked = true;
    open(clip);
    GhostSettings s;
    s.on = true;
    s.before = 3;
    s.after = 3;
    s.differencesOnly = true;
    view().setGhosts(s);

    goTo(40);
    ASSERT_TRUE(ghostsComplete(6));
    const QImage still = pictureOnScreen();
    int lit = 0;
    for (int y = 0; y < still.height(); ++y)
        for (int x = 0; x < still.width(); ++x) lit += (still.pixel(x, y) & 0xffffffu) != 0;
    EXPECT_EQ(lit, 0) << "pixels not black where nothing moved";

    // While the square moves, what lights up is the square's path and nothing else.
    goTo(10);
    ASSERT_TRUE(ghostsComplete(6));
    const QImage moving = pictureOnScreen();
    QRect squarePath;
    for (int64_t n = 7; n <= 13; ++n) {
        const auto place = velmora::testclips::squareAt(clip, n);
        squarePath |= QRect(place.x, place.y, place.side, place.side);
    }
    // H.264 codes the picture in blocks of 16 × 16 pixels: a moving edge changes a little of the
    // blocks it passes through, which is a difference too.
    squarePath.adjust(-16, -16, 16, 16);
    int inside = 0, outside = 0;
    for (int y = 0; y < moving.height(); ++y)
        for (int x = 0; x < moving.width(); ++x)
            if ((moving.pixel(x, y) & 0xffffffu) != 0) (squarePath.contains(x, y) ? inside : outside)++;
    EXPECT_GT(inside, 200);
    EXPECT_EQ(outside, 0);
}

TEST_F(GhostsTest, SwitchedOffTheScreenShowsTheExactFrameAgain)
{
    open(squareClip());
    goTo(25);
    const QImage plain = pictureOnScreen();
    const auto frames = referenceFrames(path);
    EXPECT_LT(differenceFrom(plain, frames.at(25)).rms, 6.0);

    // From the picture's menu, in step with the key.
    QAction* ghosts = am().pictureMenu()->findChild<QAction*>("ghosts");
    ASSERT_TRUE(ghosts);
    ASSERT_TRUE(ghosts->isCheckable());
    ghosts->trigger();
    ASSERT_TRUE(view().ghosts().on);
    ASSERT_TRUE(ghostsComplete(4));
    EXPECT_NE(pictureOnScreen(), plain);
    pressKeys(spy, "g");
    EXPECT_FALSE(view().ghosts().on);
    EXPECT_FALSE(ghosts->isChecked());
    EXPECT_EQ(view().ghostsShown(), 0);
    EXPECT_EQ(pictureOnScreen(), plain);

    // Stepping with ghosts on and off again lands on the exact frame too.
    pressKeys(spy, "g");
    EXPECT_TRUE(ghosts->isChecked());
    pressKeys(spy, "Right Right Left");
    ASSERT_TRUE(waitUntil([&] { return am().stillSettled() && am().shownFrame() == 26; }, 10000));
    ASSERT_TRUE(ghostsComplete(4));
    pressKeys(spy, "g");
    EXPECT_LT(differenceFrom(pictureOnScreen(), frames.at(26)).rms, 6.0);

    // The key is one of the table that serves both windows: in the control panel too.
    activate(main, main->findChild<QWidget*>("btnOpen"));
    pressKeys(spy, "g");
    EXPECT_TRUE(view().ghosts().on);
    pressKeys(spy, "g");
    EXPECT_FALSE(view().ghosts().on);
}

// The settings dialog sets what the view shows, and switches the ghosts on.
TEST_F(GhostsTest, SettingsDialogSetsTheGhosts)
{
    open(squareClip());
    goTo(20);
    withDialog(
        QStringLiteral("ghostSettingsDialog"), [&] { triggerFromEventLoop(am().pictureMenu()->findChild<QAction*>("ghostSettings")); },
        [](QDialog* dialog) {
            dialog->findChild<QSpinBox*>("before")->setValue(4);
            dialog->findChild<QSpinBox*>("after")->setValue(0);
            dialog->findChild<QSpinBox*>("every")->setValue(3);
            dialog->findChild<QSpinBox*>("opacity")->setValue(70);
            dialog->findChild<QCheckBox*>("tint")->setChecked(false);
            dialog->findChild<QCheckBox*>("whilePlaying")->setChecked(true);
            dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        });
    const GhostSettings s = view().ghosts();
    EXPECT_TRUE(s.on);
    EXPECT_EQ(s.before, 4);
    EXPECT_EQ(s.after, 0);
    EXPECT_EQ(s.every, 3);
    EXPECT_EQ(s.opacity, 70);
    EXPECT_FALSE(s.tint);
    EXPECT_FALSE(s.differencesOnly);
    EXPECT_TRUE(s.whilePlaying);
    EXPECT_TRUE(ghostsComplete(4));
}

} // namespace
} // namespace panel_test
