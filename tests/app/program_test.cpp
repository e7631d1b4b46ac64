// The program's command line, and the program itself started as a user starts it.
#include "screen_watch.h"
#include "support.h"

#include "control/paths.h"
#include "app/startup.h"

#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <vector>

namespace {

using velmora::StartRequest;
using velmora::StartShow;

TEST(StartArguments, OptionsAndFiles)
{
    const struct {
        std::vector<QByteArray> arguments;
        StartRequest::Action action;
        StartShow show;
        QList<QByteArray> files;
        QByteArray unknown = {};
    } cases[] = {
        {{}, StartRequest::Action::Run, StartShow::Normal, {}},
        {{"a.avi", "b.mpg"}, StartRequest::Action::Run, StartShow::Normal, {"a.avi", "b.mpg"}},
        {{"--maximized", "a.avi"}, StartRequest::Action::Run, StartShow::Maximized, {"a.avi"}},
        {{"a.avi", "--minimized"}, StartRequest::Action::Run, StartShow::Minimized, {"a.avi"}},
        {{"--minimized", "--maximized"}, StartRequest::Action::Run, StartShow::Maximized, {}},
        // "--" ends the options: what follows is a file, however it looks.
        {{"--", "--maximized", "--help", "--"}, StartRequest::Action::Run, StartShow::Normal, {"--maximized", "--help", "--"}},
        {{"a.avi", "--", "-x.avi"}, StartRequest::Action::Run, StartShow::Normal, {"a.avi", "-x.avi"}},
        {{"--version", "--help"}, StartRequest::Action::Version, StartShow::Normal, {}},
        {{"a.avi", "--help"}, StartRequest::Action::Help, StartShow::Normal, {}},
        {{"-h"}, StartRequest::Action::Help, StartShow::Normal, {}},
        // An option that is none of ours ends the parse, wherever it stands before "--".
        {{"--bogus"}, StartRequest::Action::UnknownOption, StartShow::Normal, {}, "--bogus"},
        {{"a.avi", "--maximized", "-x.avi", "--help"}, StartRequest::Action::UnknownOption, StartShow::Normal, {}, "-x.avi"},
        {{"--maximized=1"}, StartRequest::Action::UnknownOption, StartShow::Normal, {}, "--maximized=1"},
        {{"--", "--bogus", "-x.avi"}, StartRequest::Action::Run, StartShow::Normal, {"--bogus", "-x.avi"}},
        // A dash alone is a name.
        {{"-"}, StartRequest::Action::Run, StartShow::Normal, {"-"}},
        // Not UTF-8: the bytes come through unchanged.
        {{"clip-\xE9t\xE9.avi", "\xFF\xFE"}, StartRequest::Action::Run, StartShow::Normal, {"clip-\xE9t\xE9.avi", "\xFF\xFE"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.files.size()) + " files, first argument " +
                     (c.arguments.empty() ? std::string("none") : c.arguments.front().toStdString()));
        const StartRequest request = velmora::parseStartArguments(c.arguments);
        EXPECT_EQ(request.action, c.action);
        EXPECT_EQ(request.unknownOption, c.unknown);
        if (c.action != StartRequest::Action::Run) continue;
        EXPECT_EQ(request.show, c.show);
        ASSERT_EQ(request.files.size(), c.files.size());
        for (qsizetype i = 0; i < c.files.size(); ++i) EXPECT_EQ(velmora::pathToBytes(request.files[i]), c.files[i]);
    }
}

TEST(StartArguments, CompareTakesTheTwoFilesAfterIt)
{
    const struct {
        std::vector<QByteArray> arguments;
        StartRequest::Action action;
        QList<QByteArray> compare;
        QList<QByteArray> files;
    } cases[] = {
        {{"--compare", "a.avi", "b.mp4"}, StartRequest::Action::Run, {"a.avi", "b.mp4"}, {"a.avi", "b.mp4"}},
        // The two are files however they look; other files keep their places.
        {{"x.avi", "--compare", "-a.avi", "--help"}, StartRequest::Action::Run, {"-a.avi", "--help"}, {"x.avi", "-a.avi", "--help"}},
        {{"--compare", "a.avi"}, StartRequest::Action::MissingArgument, {}, {}},
        {{"a.avi", "--compare"}, StartRequest::Action::MissingArgument, {}, {}},
        {{"--", "--compare", "a.avi", "b.avi"}, StartRequest::Action::Run, {}, {"--compare", "a.avi", "b.avi"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.size());
        const StartRequest request = velmora::parseStartArguments(c.arguments);
        EXPECT_EQ(request.action, c.action);
        if (c.action != StartRequest::Action::Run) {
            EXPECT_EQ(request.unknownOption, QByteArray("--compare"));
            EXPECT_TRUE(velmora::missingArgumentText(request.unknownOption).startsWith("The option --compare needs two files"));
            continue;
        }
        ASSERT_EQ(request.compare.size(), c.compare.size());
        for (qsizetype i = 0; i < c.compare.size(); ++i) EXPECT_EQ(velmora::pathToBytes(request.compare[i]), c.compare[i]);
        ASSERT_EQ(request.files.size(), c.files.size());
        for (qsizetype i = 0; i < c.files.size(); ++i) EXPECT_EQ(velmora::pathToBytes(request.files[i]), c.files[i]);
    }
}

TEST(Program, VersionAndHelpWithoutDisplay)
{
    int code = -1;
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DISPLAY")); // both answer without any X server
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(VELMORA_PROGRAM), {QStringLiteral("--version")});
    ASSERT_TRUE(process.waitForFinished(10000));
    EXPECT_EQ(process.exitCode(), 0);
    EXPECT_EQ(process.readAllStandardOutput(), QByteArray("Velmora 1.0.0.0\n"));

    const QString help = testsupport::runTool(QStringLiteral(VELMORA_PROGRAM), {QStringLiteral("--help")}, &code);
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(help.startsWith(QLatin1String("Usage: velmora")));
    for (const char* option : {"--maximized", "--minimized", "--version", "--"})
        EXPECT_TRUE(help.contains(QLatin1String(option))) << option;
}

// Before the application object exists only a long option can be called unknown: Qt takes its own
// ("-platform xcb") from the command line after that.
TEST(StartArguments, BeforeQtOnlyLongOptionsAreUnknown)
{
    using velmora::OptionCheck;
    EXPECT_EQ(velmora::parseStartArguments({"-platform", "xcb", "a.avi"}, OptionCheck::LongOnly).action,
              StartRequest::Action::Run);
    const StartRequest bogus = velmora::parseStartArguments({"-platform", "xcb", "--bogus"}, OptionCheck::LongOnly);
    EXPECT_EQ(bogus.action, StartRequest::Action::UnknownOption);
    EXPECT_EQ(bogus.unknownOption, QByteArray("--bogus"));
}

// An unknown option is a usage error: its name and the usage on standard error, status 2, with or
// without a display, and nothing on standard output.
TEST(Program, UnknownOptionIsAUsageError)
{
    const struct {
        QStringList arguments;
        bool display;
        const char* reported;
    } cases[] = {
        {{"--bogus"}, false, "Unknown option --bogus\n"},
        {{"--bogus"}, true, "Unknown option --bogus\n"},
        {{"clip.avi", "-z"}, true, "Unknown option -z\n"},
        {{"--maximized", "--bogus", "--", "a.avi"}, false, "Unknown option --bogus\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString() + (c.display ? " with a display" : " without a display"));
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        if (!c.display) environment.remove(QStringLiteral("DISPLAY"));
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(VELMORA_PROGRAM), c.arguments);
        ASSERT_TRUE(process.waitForFinished(20000));
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 2);
        EXPECT_EQ(process.readAllStandardOutput(), QByteArray());
        const QByteArray error = process.readAllStandardError();
        // (Qt may have warned about the environment before.)
        EXPECT_TRUE(error.contains(QByteArray(c.reported) + "Usage: velmora")) << error.constData();
        EXPECT_TRUE(error.contains("--minimized")) << error.constData();
    }
}

// Started without files, the program plays the demo clip (sound included, into SDL's dummy
// driver): its panel and video window come up and the picture moves; a termination request from
// outside still ends it.
TEST(Program, PlaysTheDemoAndEndsOnTermination)
{
    apptest::ScreenWatch screen;
    QProcess program;
    program.start(QStringLiteral(VELMORA_PROGRAM), {});
    ASSERT_TRUE(program.waitForStarted(5000));
    const auto running = [&] { return program.state() == QProcess::Running; };
    std::vector<apptest::ScreenWatch::Mapped> windows;
    while (windows.size() < 2) {
        const auto mapped = screen.nextMap(30000, running);
        ASSERT_TRUE(mapped) << "the program ended or showed no panel and video window: "
                            << program.readAllStandardError().constData();
        if (!mapped->dialog) windows.push_back(*mapped);
    }
    // The picture moves in whichever of the two is the video window.
    const QImage first[] = {screen.image(windows[0].client), screen.image(windows[1].client)};
    EXPECT_TRUE(testsupport::waitUntil([&] {
        return screen.image(windows[0].client) != first[0] || screen.image(windows[1].client) != first[1];
    }, 30000));
    EXPECT_TRUE(running()) << program.readAllStandardError().constData();
    program.terminate();
    EXPECT_TRUE(program.waitForFinished(10000));
    if (program.state() != QProcess::NotRunning) {
        program.kill();
        program.waitForFinished(2000);
    }
}

TEST(Program, DemoClipIsFound)
{
    const QString demo = velmora::demoClipPath();
    ASSERT_FALSE(demo.isEmpty());
    EXPECT_TRUE(QFileInfo(demo).size() > 10000) << qPrintable(demo);
}

} // namespace
