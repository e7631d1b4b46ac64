// The capture rates the user sets, kept per file by its identity: found again, and nothing lost
// where the store's file is foreign, damaged, hostile or cannot be read.
#include "control/rate_store.h"
#include "engine_support.h"
#include "media/media_error.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using velmora::frames::RateStore;

const std::string kClipA(32, 'a');
const std::string kClipB = "0123456789abcdef0123456789abcdef";
const std::string kClipC(32, 'c');

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

TEST(RateStore, KeepsEachFilesRateAndForgetsOnAsking)
{
    QTemporaryDir home;
    const QString file = QDir(home.path()).filePath("data/velmora/capture-rates");
    const RateStore store(RateStore::kCaptureRates, file);
    EXPECT_EQ(store.rateFor(kClipA), 0.0) << "nothing kept yet";
    store.setRate(kClipA, 240);
    store.setRate(kClipB, 119.88);
    EXPECT_EQ(store.rateFor(kClipA), 240.0);
    EXPECT_EQ(store.rateFor(kClipB), 119.88);
    EXPECT_EQ(store.rateFor(kClipC), 0.0);
    // Another program's store on the same file sees them, and its change keeps them.
    const RateStore other(RateStore::kCaptureRates, file);
    other.setRate(kClipC, 960);
    EXPECT_EQ(store.rateFor(kClipA), 240.0);
    EXPECT_EQ(store.rateFor(kClipC), 960.0);
    store.setRate(kClipA, 0);
    EXPECT_EQ(other.rateFor(kClipA), 0.0);
    EXPECT_EQ(readAll(file), "Velmora capture rates 1\n" + QByteArray::fromStdString(kClipB) + " 119.88\n"
                                 + QByteArray::fromStdString(kClipC) + " 960\n");
    // Nothing that is no rate, and no clip without an identity, is kept.
    EXPECT_THROW(store.setRate(kClipA, 0.5), velmora::media::MediaError);
    EXPECT_THROW(store.setRate(kClipA, 1e9), velmora::media::MediaError);
    EXPECT_THROW(store.setRate("", 240), velmora::media::MediaError);
    EXPECT_EQ(store.rateFor(""), 0.0);
}

TEST(RateStore, FollowsTheDataFolderOfTheEnvironment)
{
    const QByteArray data = qgetenv("XDG_DATA_HOME"), home = qgetenv("HOME");
    qputenv("XDG_DATA_HOME", "/somewhere/data");
    EXPECT_EQ(RateStore::defaultFile(RateStore::kCaptureRates), "/somewhere/data/velmora/capture-rates");
    qputenv("XDG_DATA_HOME", "relative/data"); // not absolute: ignored, as XDG base directories are
    qputenv("HOME", "/home/someone");
    EXPECT_EQ(RateStore::defaultFile(RateStore::kCaptureRates), "/home/someone/.local/share/velmora/capture-rates");
    qunsetenv("XDG_DATA_HOME");
    qunsetenv("HOME");
    EXPECT_EQ(RateStore::defaultFile(RateStore::kCaptureRates), "");
    EXPECT_THROW(RateStore(RateStore::kCaptureRates, QString()).setRate(kClipA, 240), velmora::media::MediaError);
    qputenv("XDG_DATA_HOME", data);
    qputenv("HOME", home);
}

// The frame rates of picture series keep a file of their own, filed by the series: one store's
// entries are never taken for the other's, and the error names what could not be kept.
TEST(RateStore, SeriesRatesKeepAFileOfTheirOwn)
{
    QTemporaryDir folder;
    const QString captureFile = folder.filePath("velmora/capture-rates");
    const QString seriesFile = folder.filePath("velmora/series-rates");
    const RateStore capture(RateStore::kCaptureRates, captureFile);
    const RateStore series(RateStore::kSeriesRates, seriesFile);
    const std::string shots = RateStore::seriesKey("/renders/take 2/shot_####.png");
    EXPECT_EQ(shots.size(), 32u);
    EXPECT_EQ(RateStore::seriesKey("/renders/take 2/shot_####.png"), shots);
    EXPECT_NE(RateStore::seriesKey("/renders/take 3/shot_####.png"), shots);
    EXPECT_EQ(RateStore::seriesKey(""), "");
    series.setRate(shots, 12);
    capture.setRate(shots, 240);
    EXPECT_EQ(series.rateFor(shots), 12);
    EXPECT_EQ(capture.rateFor(shots), 240);
    QFile file(seriesFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().startsWith("Velmora series rates 1\n"));
    // A capture-rate file put in the series' place is foreign there.
    file.close();
    QFile::remove(seriesFile);
    ASSERT_TRUE(QFile::copy(captureFile, seriesFile));
    EXPECT_EQ(series.rateFor(shots), 0);
    try {
        series.setRate(shots, 2000000);
        ADD_FAILURE() << "no error";
    } catch (const velmora::media::MediaError& e) {
        EXPECT_NE(std::string(e.what()).find("frame rate of the series"), std::string::npos) << e.what();
    }
}

// A file that is not (all) ours: what reads still counts; the first change keeps the file as it
// was beside the new one, which holds the readable entries and the change.
TEST(RateStore, ForeignOrDamagedFileIsNotTrustedAndNothingIsLost)
{
    const QByteArray a = QByteArray::fromStdString(kClipA), b = QByteArray::fromStdString(kClipB);
    struct Case {
        const char* what;
        QByteArray bytes;
        double rateOfA; // what the damaged file still gives for clip A
    };
    QByteArray huge = "Velmora capture rates 1\n" + a + " 240\n";
    huge += QByteArray(2 << 20, 'x');
    const Case cases[] = {
        {"random bytes", QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), 0},
        {"another program's file", "[Settings]\nrate=240\n", 0},
        {"a later version", "Velmora capture rates 2\n" + a + " 240\n", 0},
        {"bad lines among good ones",
         "Velmora capture rates 1\n" + a + " 240\nnonsense\n" + b + " -5\n" + b + " nan\n" + b.left(31) + " 30\n"
             + a.toUpper() + " 60\n" + b + " 30 extra\n",
         240},
        {"a rate beyond any camera", "Velmora capture rates 1\n" + a + " 1e300\n", 0},
        {"no end of line", "Velmora capture rates 1\n" + a + " 480", 480},
        {"Windows line ends", "Velmora capture rates 1\r\n" + a + " 240\r\n", 0},
        {"larger than any store", huge, 0},
        {"empty", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir home;
        const QString file = QDir(home.path()).filePath("capture-rates");
        writeAll(file, c.bytes);
        const RateStore store(RateStore::kCaptureRates, file);
        EXPECT_EQ(store.rateFor(kClipA), c.rateOfA);
        EXPECT_EQ(store.rateFor(kClipB), 0.0);
        store.setRate(kClipB, 120);
        EXPECT_EQ(store.rateFor(kClipB), 120.0);
        EXPECT_EQ(store.rateFor(kClipA), c.rateOfA);
        const bool allOurs = QByteArray(c.what) == "no end of line";
        if (allOurs) {
            EXPECT_FALSE(QFile::exists(file + ".unreadable"));
        } else {
            EXPECT_EQ(readAll(file + ".unreadable"), c.bytes) << "the file as it was, beside the new one";
        }
        // A second change finds nothing foreign and keeps nothing more aside.
        store.setRate(kClipC, 60);
        EXPECT_FALSE(QFile::exists(file + ".unreadable-2"));
    }
}

TEST(RateStore, FileThatCannotBeReadIsNotWrittenOver)
{
    QTemporaryDir home;
    // A folder in the file's place cannot be opened as a file, by root either.
    const QString file = QDir(home.path()).filePath("capture-rates");
    ASSERT_TRUE(QDir().mkpath(file + "/inside"));
    const RateStore store(RateStore::kCaptureRates, file);
    EXPECT_EQ(store.rateFor(kClipA), 0.0);
    try {
        store.setRate(kClipA, 240);
        ADD_FAILURE() << "kept a rate in a file it cannot read";
    } catch (const velmora::media::MediaError& e) {
        EXPECT_NE(std::string(e.what()).find("Cannot keep the capture rate in \"" + file.toStdString() + "\": "),
                  std::string::npos)
            << e.what();
    }
    EXPECT_TRUE(QDir(file + "/inside").exists()) << "nothing was moved or removed";
    // A named pipe in the file's place holds no rates, is not written over, and reading it waits
    // for no writer: the clip's load reads the store on the window's thread.
    const QString pipe = QDir(home.path()).filePath("series-rates");
    const RateStore piped(RateStore::kSeriesRates, pipe);
    const auto readAndWrite = [&] {
        EXPECT_EQ(piped.rateFor(kClipA), 0.0);
        EXPECT_THROW(piped.setRate(kClipA, 12), velmora::media::MediaError);
        EXPECT_FALSE(QFile::exists(pipe + ".unreadable"));
    };
    EXPECT_TRUE(testsupport::returnsWithAPipeAt(pipe.toStdString(), readAndWrite)) << "waited for a writer";
    // A folder that cannot be made: a file where it should be.
    writeAll(QDir(home.path()).filePath("plain"), "x");
    const RateStore blocked(RateStore::kCaptureRates, QDir(home.path()).filePath("plain/velmora/capture-rates"));
    EXPECT_THROW(blocked.setRate(kClipA, 240), velmora::media::MediaError);
    EXPECT_EQ(readAll(QDir(home.path()).filePath("plain")), "x");
}

} // namespace
