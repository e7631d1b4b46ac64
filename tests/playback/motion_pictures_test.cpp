// One picture of a stretch of motion, from the picture's menu through the real windows: the
// stroboscopic composite of a clip where only a square moves shows the square once for each k-th
// frame over the clean background; the sequence sheet's tiles are the frames it names (read back
// by their band); cancelled or failing exports leave nothing behind.
#include "keys_support.h"

#include "control/frame_pictures.h"
#include "control/motion_pictures.h"
#include "view/picture_view.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QMenu>
#include <QTemporaryDir>

#include <cmath>
#include <unistd.h>

namespace panel_test {
namespace {

using velmora::frames::SheetOptions;
using velmora::frames::StroboscopeOptions;
using velmora::testclips::squareAt;
using velmora::testclips::squareBackground;

// Colour channel `c` of a 0xAARRGGBB pixel: 0 is blue, 1 green, 2 red. For 0xfff0f0f0 each of the
// three gives 0xf0, that is 240.
int channel(uint32_t p, int c) { return int((p >> (8 * c)) & 0xff); }

// The worst of the three colour channels, not their sum, so one tolerance holds for any hue. Alpha
// is left out: `c` stops at 2.
int largestDifference(uint32_t a, uint32_t b)
{
    int most = 0;
    for (int c = 0; c < 3; ++c) most = std::max(most, std::abs(channel(a, c) - channel(b, c)));
    return most;
}

// Runs the exports from the picture's menu without a dialog: SetUp puts choosers in place that
// answer from the fixture's fields. A test sets `motion`, `sheet` and, if wanted, `saveTo` before
// it triggers an entry, and afterwards reads what the export offered from `suggestions`,
// `rangeFrames` and `offeredCrop`.
class MotionPicturesTest : public PanelTest {
protected:
    void SetUp() override
    {
        PanelTest::SetUp();
        ASSERT_TRUE(folder.isValid());
        velmora::frames::Choosers choosers;
        // With `saveTo` empty only the file name of the suggestion is kept and put into the
        // temporary folder, so an export never lands beside the clip. The suggestion is recorded
        // in both cases.
        choosers.exportFile = [this](QWidget*, const QString& suggested, const QString&) {
            suggestions << suggested;
            return saveTo.isEmpty() ? QDir(folder.path()).filePath(QFileInfo(suggested).fileName()) : saveTo;
        };
        // The options offered are ignored; the answer is whatever `motion` holds when the export
        // asks, so a test may change it between two exports.
        choosers.motionOptions = [this](QWidget*, const StroboscopeOptions&, int64_t frames) {
            rangeFrames = frames;
            return std::optional<StroboscopeOptions>(motion);
        };
        choosers.sheetOptions = [this](QWidget*, const SheetOptions&, int64_t frames, const QRect& crop) {
            rangeFrames = frames;
            offeredCrop = crop;
            return std::optional<SheetOptions>(sheet);
        };
        am().setChoosers(choosers);
    }

    // Loads the clip and leaves it paused on a settled picture, so that an export does not start
    // during play. A failed ASSERT in here ends only this helper, not the test that called it.
    void open(const ClipSpec& clip)
    {
        const QString path = clipPath(clip);
        ASSERT_FALSE(path.isEmpty());
        loadPlaying(path);
        am().Pause();
        ASSERT_TRUE(waitUntil([&] { return am().stillSettled(); }));
    }

    void fromMenu(const char* entry) { triggerFromEventLoop(am().pictureMenu()->findChild<QAction*>(entry)); }

    // The one picture written, and the name it was offered under.
    QImage written(const QString& expectedName)
    {
        // Hidden files are listed too, so a temporary file left beside the picture fails the
        // comparison just as a second picture would.
        const QStringList files = QDir(folder.path()).entryList(QDir::Files | QDir::Hidden);
        EXPECT_EQ(files, QStringList{expectedName});
        // value(0) gives an empty string when no name was ever offered; the check then fails
        // instead of reading past the end of the list.
        EXPECT_EQ(QFileInfo(suggestions.value(0)).fileName(), expectedName);
        return QImage(QDir(folder.path()).filePath(expectedName)).convertToFormat(QImage::Format_RGB32);
    }

    QTemporaryDir folder;
    // Empty: save in `folder` under the suggested name. Otherwise the full path the export is told
    // to write.
    QString saveTo;
    QStringList suggestions;
    StroboscopeOptions motion;
    SheetOptions sheet;
    // Stays -1 until one of the option choosers is asked, so an export that never asks cannot pass
    // the check of the range's length.
    int64_t rangeFrames = -1;
    QRect offeredCrop;
};

// A clip in which a square moves over a background that squareBackground() can give for each
// pixel, and squareAt() gives the square's place in each frame. That lets the tests work out the
// expected picture without decoding the clip.
ClipSpec squareClip(int frames)
{
    ClipSpec clip = clipOf("mp4-h264", frames);
    clip.movingSquare = true;
    clip.keyInterval = 25;
    return clip;
}

// One export: the range to mark, both ends included, and the options the chooser answers with.
struct StrobeCase {
    const char* what;
    int64_t first;
    int64_t last; // -1: nothing marked, the whole clip
    StroboscopeOptions options;
};

// Checks the composite in three parts: the squares that must be there, the background everywhere
// else, and a spot where a square would show if a frame between the copies had been drawn.
TEST_F(MotionPicturesTest, MotionPictureShowsTheSquareOncePerKthFrameOverTheCleanBackground)
{
    // The square comes into the picture at frame 21: the frames before are a clean plate.
    ClipSpec clip = squareClip(100);
    // Frames before this one hold no square, so the steps that fall on them leave no copy: 0 and
    // 20 in the first case, 20 in the second.
    clip.squareEnters = 21;
    open(clip);
    const QString name = QFileInfo(am().FileName()).completeBaseName();
    const StrobeCase cases[] = {
        {"whole clip, every 20th, median background", -1, -1, {20, 100, true}},
        {"a marked range from a clean plate, every 15th, its first frame as background", 20, 90, {15, 100, false}},
    };
    for (const StrobeCase& c : cases) {
        SCOPED_TRACE(c.what);
        // written() expects exactly one file and looks at the first suggestion, so the files and
        // names of the case before must go first.
        for (const QString& f : QDir(folder.path()).entryList(QDir::Files)) QFile::remove(QDir(folder.path()).filePath(f));
        suggestions.clear();
        am().setSelection(c.first, c.last);
        // An unmarked range stands for the whole clip of 100 frames, 0 to 99. Both ends count: the
        // first case has 100 frames, the second 90 - 20 + 1 = 71.
        const int64_t first = c.first < 0 ? 0 : c.first, last = c.last < 0 ? 99 : c.last;
        motion = c.options;
        fromMenu("exportMotionPicture");
        EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
        EXPECT_EQ(rangeFrames, last - first + 1);
        const QImage picture = written(QStringLiteral("%1 motion %2-%3.png").arg(name).arg(first).arg(last));
        ASSERT_EQ(picture.size(), QSize(clip.width, clip.height));

        // Each copy's square is there, whole.
        std::vector<QRect> copies;
        // Steps from the first frame of the range, not from frame 0: 20, 35, 50, 65, 80 in the
        // second case. Without those before the square enters, copies remain at 40, 60, 80 in the
        // first case and at 35, 50, 65, 80 in the second.
        for (int64_t n = first; n <= last; n += c.options.every) {
            if (n < clip.squareEnters) continue;
            const auto s = squareAt(clip, n);
            copies.emplace_back(s.x, s.y, s.side, s.side);
            // Three pixels along each edge are left out, as lossy coding blurs the border between
            // square and background. Inside, not one pixel may be off by more than 24 levels.
            const QRect inner = copies.back().adjusted(3, 3, -3, -3);
            int off = 0;
            for (int y = inner.top(); y <= inner.bottom(); ++y)
                for (int x = inner.left(); x <= inner.right(); ++x) off += largestDifference(picture.pixel(x, y), 0xfff0f0f0u) > 24;
            EXPECT_EQ(off, 0) << "frame " << n << "'s square";
        }
        // Everywhere else below the band: the clean background, no square of the frames between.
        const int bandBottom = clip.height * 21 / 100 + 2;
        int64_t offBackground = 0, pixels = 0;
        for (int y = bandBottom; y < clip.height; ++y)
            for (int x = 0; x < clip.width; ++x) {
                bool nearCopy = false;
                // Four pixels around each copy are skipped as well. With the three left out
                // inside, a seam of seven pixels along every edge is judged by neither check.
                for (const QRect& r : copies) nearCopy = nearCopy || r.adjusted(-4, -4, 4, 4).contains(x, y);
                if (nearCopy) continue;
                ++pixels;
                offBackground += largestDifference(picture.pixel(x, y), squareBackground(clip, x, y)) > 24;
            }
        // A share rather than zero: a few pixels may stray through coding, up to one in a
        // thousand.
        EXPECT_LT(double(offBackground) / double(pixels), 0.001) << offBackground << " of " << pixels;
        // The comparison sees a square where there is one: the frame between two copies is not.
        const auto between = squareAt(clip, first + c.options.every / 2);
        const QPoint middle(between.x + between.side / 2, between.y + between.side / 2);
        bool covered = false;
        for (const QRect& r : copies) covered = covered || r.contains(middle);
        // Where a copy happens to lie over this spot, the square's colour is right there and the
        // check would say nothing.
        if (!covered) {
            EXPECT_GT(largestDifference(picture.pixel(middle), 0xfff0f0f0u), 24);
        }
    }
}

// Each tile is identified by the frame number in its own picture, so a wrong order, a repeated
// frame or a shifted cell shows up as a wrong number.
TEST_F(MotionPicturesTest, SequenceSheetTilesAreTheFramesTheyName)
{
    open(squareClip(100));
    const QString name = QFileInfo(am().FileName()).completeBaseName();
    am().setSelection(10, 60);
    // `rows` and `columns` are the layout expected in the picture; `options` is what the chooser
    // answers.
    struct SheetCase {
        const char* what;
        SheetOptions options;
        int rows, columns;
        std::vector<int64_t> frames;
    };
    SheetOptions grid;
    grid.rows = 2;
    grid.columns = 3;
    SheetOptions step;
    step.every = 12;
    // Six tiles over 10 to 60 lie (60 - 10) / 5 = 10 frames apart and take in both ends. Every
    // twelfth frame gives 10, 22, 34, 46, 58; the next, 70, is past the range, so five tiles leave
    // the sixth cell empty.
    const SheetCase cases[] = {
        {"two rows of three spread over the range", grid, 2, 3, {10, 20, 30, 40, 50, 60}},
        {"every twelfth frame", step, 2, 3, {10, 22, 34, 46, 58}},
    };
    for (const SheetCase& c : cases) {
        SCOPED_TRACE(c.what);
        for (const QString& f : QDir(folder.path()).entryList(QDir::Files)) QFile::remove(QDir(folder.path()).filePath(f));
        suggestions.clear();
        sheet = c.options;
        fromMenu("exportSequenceSheet");
        EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
        // Both ends of the marked range count: 60 - 10 + 1.
        EXPECT_EQ(rangeFrames, 51);
        EXPECT_TRUE(offeredCrop.isEmpty()) << "the whole picture is in view";
        const QImage picture = written(QStringLiteral("%1 sheet 10-60.png").arg(name));
        ASSERT_FALSE(picture.isNull());
        // Cells of equal size, row after row; each shows its frame, read back by its band.
        ASSERT_EQ(picture.width() % c.columns, 0);
        ASSERT_EQ(picture.height() % c.rows, 0);
        const int w = picture.width() / c.columns, h = picture.height() / c.rows;
        EXPECT_GE(w, 320);
        for (int i = 0; i < c.rows * c.columns; ++i) {
            // Cell `i` counts along the rows: with three columns, cell 4 is column 4 % 3 = 1 of
            // row 4 / 3 = 1. The copy has its own bytesPerLine, which the reader needs.
            const QImage cell = picture.copy((i % c.columns) * w, (i / c.columns) * h, w, h);
            const int64_t read = velmora::testclips::readFrameNumber(cell.constBits(), cell.width(), cell.height(),
                                                                     int(cell.bytesPerLine()));
            // Cells after the last frame must read as -1, so a repeated or surplus tile there
            // fails.
            EXPECT_EQ(read, i < int(c.frames.size()) ? c.frames[size_t(i)] : -1) << "cell " << i;
        }
    }
}

// The sheet of a magnified picture offers the part in view, and its tiles show only that part.
TEST_F(MotionPicturesTest, SequenceSheetOfAMagnifiedPictureShowsThePartInView)
{
    ClipSpec clip = squareClip(40);
    clip.width = 640;
    clip.height = 480;
    open(clip);
    am().view().magnify(2.0);
    // The visible part is read only once the view's mapping is cropped; before that it would still
    // be the whole picture.
    ASSERT_TRUE(waitUntil([&] { return am().view().mapping().cropped(); }));
    // toAlignedRect() rounds outwards to whole pixels and may reach past the picture's edge; the
    // intersection cuts it back.
    const QRect inView =
        am().view().mapping().visiblePicture().toAlignedRect().intersected(QRect(0, 0, clip.width, clip.height));
    sheet = SheetOptions{};
    sheet.rows = 1;
    sheet.columns = 2;
    // The chooser returns this crop whatever it is offered, so the part the export offers is
    // checked on its own, through `offeredCrop`.
    sheet.crop = inView;
    fromMenu("exportSequenceSheet");
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    EXPECT_EQ(offeredCrop, inView);
    const QStringList files = QDir(folder.path()).entryList(QDir::Files);
    ASSERT_EQ(files.size(), 1);
    const QImage picture(QDir(folder.path()).filePath(files.front()));
    // Nothing is marked, so the layout covers all 40 frames, 0 to 39. A tile of the same size as
    // the crop means that it is neither enlarged nor reduced.
    const auto layout = velmora::frames::sheetLayout(0, 39, sheet, QSize(clip.width, clip.height));
    EXPECT_EQ(picture.size(), layout.sheet());
    EXPECT_EQ(layout.tile, inView.size());
}

// Cancelled, the export writes nothing; a file that cannot be written is reported with its name
// and the reason, and nothing of it stays.
TEST_F(MotionPicturesTest, CancelledAndFailingExportsLeaveNothingBehind)
{
    open(squareClip(300));
    // With a step of 1 over 300 unmarked frames the export has every frame to go through, which
    // leaves the cancel something to interrupt.
    motion = StroboscopeOptions{1, 100, true};
    for (const char* entry : {"exportMotionPicture", "exportSequenceSheet"}) {
        SCOPED_TRACE(entry);
        sheet = SheetOptions{};
        ASSERT_TRUE(cancelExportAfter(2, [&] { fromMenu(entry); }));
        EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
        EXPECT_TRUE(QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
    }

    // Permissions do not stop root; the kernel's own folders do.
    QTemporaryDir locked;
    ASSERT_TRUE(locked.isValid());
    // Read and execute without write: the folder can still be listed for the check at the end, but
    // no file can be created in it.
    QFile::setPermissions(locked.path(), QFile::ReadOwner | QFile::ExeOwner);
    const QString place = ::geteuid() == 0 ? QStringLiteral("/sys") : locked.path();
    motion = StroboscopeOptions{50, 100, false};
    sheet.every = 100;
    am().setSelection(0, 120);
    int reported = 0;
    for (const char* entry : {"exportMotionPicture", "exportSequenceSheet"}) {
        SCOPED_TRACE(entry);
        saveTo = QDir(place).filePath("motion.png");
        fromMenu(entry);
        // `errors` keeps growing through the loop, so the count shows that each attempt adds
        // exactly one message. The ASSERT also keeps back() from being called on an empty list.
        ASSERT_EQ(errors.size(), ++reported);
        EXPECT_TRUE(errors.back().startsWith(QStringLiteral("Cannot save \"%1\": ").arg(saveTo))) << errors.back().toStdString();
        EXPECT_TRUE(errors.back().contains("Permission denied")) << errors.back().toStdString();
        // This folder can be written to, so only the file's ending is left as a reason to fail.
        saveTo = QDir(folder.path()).filePath("motion.xyz");
        fromMenu(entry);
        ASSERT_EQ(errors.size(), ++reported);
        EXPECT_TRUE(errors.back().contains(saveTo) && errors.back().contains("\".xyz\" is not a picture type"))
            << errors.back().toStdString();
    }
    EXPECT_TRUE(QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
    EXPECT_TRUE(QDir(locked.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
    // The owner may write again before `locked` goes out of scope and removes its folder.
    QFile::setPermissions(locked.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

} // namespace
} // namespace panel_test
