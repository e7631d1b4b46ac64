// Program runs in turn on displays of other sizes and densities, sharing one configuration folder:
// each run is this test program in its child mode (main.cpp) on its own X server.
#include "support.h"

#include "app/formstorage.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>

#include <gtest/gtest.h>

using namespace captiontest;

namespace {

struct ChildRun {
    QRect shown;
    int shownState = -1;
    QRect normal;
};

// One run of the main window on a display of the given size (and density, 0: the default).
ChildRun runOnDisplay(const ConfigFolder& config, const QString& size, int dpi, bool wm, const QStringList& options)
{
    QStringList arguments;
    arguments << (wm ? "--wm" : "--bare");
    arguments << "--size" << size;
    if (dpi) arguments << "--dpi" << QString::number(dpi);
    arguments << "--" << QCoreApplication::applicationFilePath() << "--child" << options;
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_CONFIG_HOME", config.path());
    environment.remove("DISPLAY");
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(VELMORA_ON_DISPLAY), arguments);
    ChildRun run;
    if (!process.waitForFinished(60000)) {
        ADD_FAILURE() << "the run did not end";
        process.kill();
        return run;
    }
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    for (const QByteArray& line : process.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> words = line.split(' ');
        if (words.size() != 6) continue;
        const QRect r(words[1].toInt(), words[2].toInt(), words[3].toInt(), words[4].toInt());
        if (words[0] == "shown") {
            run.shown = r;
            run.shownState = words[5].toInt();
        } else if (words[0] == "normal") {
            run.normal = r;
        }
    }
    return run;
}

QString iniOf(const ConfigFolder& config) { return QDir(config.path()).filePath(TFormStorage::iniFileName()); }

TEST(Restart, EachScreenSizeKeepsItsOwnPair)
{
    ConfigFolder config;
    runOnDisplay(config, "1280x1024", 0, false, {"--move", "100,110"});
    runOnDisplay(config, "1024x768", 0, false, {"--move", "200,210"});
    const QStringList lines = sectionLines(iniOf(config));
    ASSERT_EQ(lines.size(), 11) << lines.join(" | ").toStdString();
    EXPECT_TRUE(lines[4].startsWith("MinMaxPos(1280x1024)=")) << lines[4].toStdString();
    EXPECT_TRUE(lines[6].startsWith("NormPos(1280x1024)=100,110,"));
    EXPECT_TRUE(lines[7].startsWith("NormPos=200,210,"));
    EXPECT_EQ(lines[9], "MinMaxPos(1024x768)=-1,-1,-1,-1");
    EXPECT_TRUE(lines[10].startsWith("NormPos(1024x768)=200,210,"));

    // Each size finds its own place; a size met for the first time takes the plain keys.
    EXPECT_EQ(runOnDisplay(config, "1280x1024", 0, false, {}).shown.topLeft(), QPoint(100, 110));
    EXPECT_EQ(runOnDisplay(config, "1024x768", 0, false, {}).shown.topLeft(), QPoint(200, 210));
    EXPECT_EQ(runOnDisplay(config, "800x600", 0, false, {}).shown.topLeft(), QPoint(200, 210)); // written last by 1024x768
}

TEST(Restart, AnotherDensityIgnoresThePlaceButKeepsTheState)
{
    ConfigFolder config;
    runOnDisplay(config, "1280x1024", 0, true, {"--move", "100,110", "--maximize"});
    ASSERT_EQ(keyValue(iniOf(config), "ShowCmd"), "3");
    ASSERT_EQ(keyValue(iniOf(config), "PixelsPerInch"), "96");
    const ChildRun run = runOnDisplay(config, "1280x1024", 120, true, {"--show-normal"});
    EXPECT_TRUE(run.shownState & Qt::WindowMaximized) << run.shownState;
    EXPECT_NE(run.normal.topLeft(), QPoint(100, 110));
    EXPECT_EQ(keyValue(iniOf(config), "PixelsPerInch"), "120");
    // Back at the first density, the place of that last run applies again.
    const ChildRun back = runOnDisplay(config, "1280x1024", 0, true, {});
    EXPECT_EQ(back.shownState, int(Qt::WindowNoState));
}

} // namespace
