// Phone slow motion in real time, through the real windows: the capture rate read from a clip
// tagged with it, or set by the user for the file and found again by the file's identity; the
// media control's own display shows the capture clock and the speed as a share of real time,
// and the control panel stays as it is.
#include "keys_support.h"

#include "control/rate_store.h"
#include "media/player.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QInputDialog>
#include <QLabel>
#include <QMenu>
#include <QSlider>
#include <QTemporaryDir>

namespace panel_test {
namespace {

ClipSpec phoneClip(int captureFps)
{
    ClipSpec clip = clipOf("mp4-h264", 60, 30);
    clip.captureFps = captureFps;
    return clip;
}

class SlowMotionTest : public PanelTest {
protected:
    QString display() { return am().findChild<QLabel*>("display")->text(); }

    void loadPaused(const QString& path)
    {
        loadPlaying(path);
        am().Pause();
        am().goToFrame(24);
        ASSERT_TRUE(waitUntil([&] { return am().stillSettled() && am().shownFrame() == 24; }));
    }

    // The main window's controls that a load sets, as a person reads them.
    QStringList panelTexts()
    {
        return {form(main)->lTotalTime->text(), form(main)->cbFrames->currentText(), form(main)->fFrames->text(),
                QString::number(form(main)->tbFrameRate->value())};
    }

    // "Capture rate…" from the picture's menu, answered with `rate`.
    void setFromMenu(double rate)
    {
        withDialog(
            QStringLiteral("captureRateDialog"),
            [&] { triggerFromEventLoop(am().pictureMenu()->findChild<QAction*>("captureRate")); },
            [&](QDialog* dialog) {
                auto* input = qobject_cast<QInputDialog*>(dialog);
                ASSERT_TRUE(input);
                input->setDoubleValue(rate);
                input->accept();
            });
    }
};

TEST_F(SlowMotionTest, TaggedClipShowsRealTimeBesideThePosition)
{
    // The same clip without the tag: what the windows show without a capture rate.
    loadPaused(clipPath(phoneClip(0)));
    const QStringList plainPanel = panelTexts();
    am().setDisplayMode(1);
    EXPECT_TRUE(waitUntil([&] { return display() == "Frame 24 of 60"; })) << display().toStdString();

    loadPaused(clipPath(phoneClip(240)));
    EXPECT_EQ(am().TaggedCaptureRate(), 240.0);
    EXPECT_EQ(am().CaptureRate(), 240.0);
    EXPECT_EQ(panelTexts(), plainPanel) << "the control panel stays as it is";
    struct Case {
        int displayMode;
        int bar; // the frame-rate bar: frames a second of the clip's 30
        const char* text;
    };
    const Case cases[] = {
        {1, 30, "Frame 24 of 60   real time 0:00.100, playing at 12.5 %"},
        {0, 30, "0:00.80 / 0:02.00   real time 0:00.100, playing at 12.5 %"},
        {1, 15, "Frame 24 of 60   real time 0:00.100, playing at 6.25 %"},
        {1, 60, "Frame 24 of 60   real time 0:00.100, playing at 25.0 %"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        form(main)->tbFrameRate->setValue(c.bar);
        am().setDisplayMode(c.displayMode);
        EXPECT_TRUE(waitUntil([&] { return display() == c.text; })) << display().toStdString();
    }
    // The video window is wide enough for the display to show all of it.
    auto* label = am().findChild<QLabel*>("display");
    EXPECT_LE(label->fontMetrics().horizontalAdvance(display()), label->contentsRect().width()) << display().toStdString();
    // Stepping moves the capture clock by one filmed frame: 1/240 s.
    am().setDisplayMode(1);
    am().stepFrames(1);
    EXPECT_TRUE(waitUntil([&] { return display().startsWith("Frame 25 of 60   real time 0:00.104,"); }))
        << display().toStdString();

    // A phone tags clips filmed at the rate they play at too: nothing changes for those.
    loadPaused(clipPath(phoneClip(30)));
    am().setDisplayMode(1);
    EXPECT_EQ(am().TaggedCaptureRate(), 30.0);
    EXPECT_EQ(am().CaptureRate(), 0.0);
    EXPECT_TRUE(waitUntil([&] { return display() == "Frame 24 of 60"; })) << display().toStdString();
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

TEST_F(SlowMotionTest, UsersRateIsRememberedForTheFileUnderAnyName)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString first = QDir(folder.path()).filePath("jump take 1.mp4");
    ASSERT_TRUE(QFile::copy(clipPath(phoneClip(0)), first));
    loadPaused(first);
    am().setDisplayMode(1);
    EXPECT_EQ(am().CaptureRate(), 0.0);
    setFromMenu(120);
    EXPECT_EQ(am().CaptureRate(), 120.0);
    EXPECT_TRUE(waitUntil([&] { return display() == "Frame 24 of 60   real time 0:00.200, playing at 25.0 %"; }))
        << display().toStdString();
    // Kept in a file of its own under the data folder, not in the placement file.
    const QString store = velmora::frames::RateStore::defaultFile(velmora::frames::RateStore::kCaptureRates);
    EXPECT_TRUE(store.startsWith(qEnvironmentVariable("XDG_DATA_HOME"))) << store.toStdString();
    QFile kept(store);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_TRUE(kept.readAll().contains(QByteArray::fromStdString(am().player().snapshot().info.fileKey + " 120")));

    // Another clip knows nothing of it; the first one, renamed, still does.
    loadPaused(clipPath(phoneClip(240)));
    EXPECT_EQ(am().CaptureRate(), 240.0);
    const QString renamed = QDir(folder.path()).filePath("jump, best.mp4");
    ASSERT_TRUE(QFile::rename(first, renamed));
    loadPaused(renamed);
    EXPECT_EQ(am().CaptureRate(), 120.0);

    // The user's rate goes before the tag; 0 lets the tag count again.
    loadPaused(clipPath(phoneClip(240)));
    setFromMenu(480);
    EXPECT_EQ(am().CaptureRate(), 480.0);
    setFromMenu(0);
    EXPECT_EQ(am().CaptureRate(), 240.0);
    loadPaused(renamed);
    setFromMenu(0);
    am().setDisplayMode(1);
    EXPECT_EQ(am().CaptureRate(), 0.0);
    EXPECT_TRUE(waitUntil([&] { return display() == "Frame 24 of 60"; })) << display().toStdString();
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

// A numbered series of pictures plays at 25 frames a second until the user chooses another rate
// for it in the picture's menu: then it is loaded again at that rate (the labels, the rate bar
// and the time line follow), and the rate is kept for the series, not for other ones.
TEST_F(SlowMotionTest, AChosenRateForAPictureSeriesIsKeptForThatSeries)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const auto writeSeries = [&](const QString& name) {
        const QString dir = QDir(folder.path()).filePath(name);
        EXPECT_TRUE(QDir().mkpath(dir));
        for (int n = 1; n <= 30; ++n)
            velmora::testclips::writePicture(clipOf("avi-mjpeg", 100), n,
                                             QDir(dir).filePath(QString::asprintf("shot_%04d.png", n)).toStdString());
        return QDir(dir).filePath(QStringLiteral("shot_0005.png"));
    };
    const QString shots = writeSeries(QStringLiteral("take 1"));
    const QString others = writeSeries(QStringLiteral("take 2"));
    QAction* entry = am().pictureMenu()->findChild<QAction*>("seriesRate");
    ASSERT_TRUE(entry);

    loadFromEventLoop(shots);
    EXPECT_EQ(am().SeriesRate(), 25.0);
    EXPECT_EQ(panelTexts(), (QStringList{"00:00:01:05", "25", "25", "25"}));
    withDialog(
        QStringLiteral("seriesRateDialog"), [&] { triggerFromEventLoop(entry); },
        [&](QDialog* dialog) {
            auto* input = qobject_cast<QInputDialog*>(dialog);
            ASSERT_TRUE(input);
            EXPECT_EQ(input->doubleValue(), 25.0);
            input->setDoubleValue(12);
            input->accept();
        });
    // Loaded again by the main window: 30 frames at 12 a second last 2.5 s.
    ASSERT_TRUE(waitUntil([&] { return form(main)->fFrames->text() == "12" && am().CurrentState() >= 0; }));
    EXPECT_EQ(am().SeriesRate(), 12.0);
    EXPECT_EQ(panelTexts(), (QStringList{"00:00:01:05", "12", "12", "12"}));
    am().setDisplayMode(0);
    EXPECT_DOUBLE_EQ(am().Duration(), 2.5);

    // Another series plays at 25; the first, opened again, at its own 12.
    loadFromEventLoop(others);
    EXPECT_EQ(am().SeriesRate(), 25.0);
    loadFromEventLoop(shots);
    EXPECT_EQ(am().SeriesRate(), 12.0);
    // A clip is no series: the entry is not offered.
    loadPaused(clipPath(phoneClip(0)));
    EXPECT_EQ(am().SeriesRate(), 0.0);
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

// A store the program cannot read is left as it is: the clip plays, its tag still counts, and
// setting a rate says why it cannot be kept.
TEST_F(SlowMotionTest, UnreadableStoreIsLeftAloneAndTheRefusalNamesIt)
{
    const QString store = velmora::frames::RateStore::defaultFile(velmora::frames::RateStore::kCaptureRates);
    QFile::remove(store); // what an earlier case of this run kept
    ASSERT_TRUE(QDir().mkpath(store + "/in the way"));
    loadPaused(clipPath(phoneClip(240)));
    EXPECT_EQ(am().CaptureRate(), 240.0);
    setFromMenu(120);
    ASSERT_TRUE(waitUntil([&] { return errors.size() == 1; }));
    EXPECT_TRUE(errors.at(0).startsWith(QStringLiteral("Cannot keep the capture rate in \"%1\"").arg(store)))
        << errors.at(0).toStdString();
    EXPECT_EQ(am().CaptureRate(), 240.0);
    EXPECT_TRUE(QDir(store + "/in the way").exists());
    QDir(store).removeRecursively();
}

} // namespace
} // namespace panel_test
