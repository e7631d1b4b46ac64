/*
 * Turns the raw argument bytes into a StartRequest and supplies the texts and the demo clip path
 * used at start. The parser makes one pass from left to right and reports help, version or a bad
 * option through the request's action; it prints nothing and exits nowhere itself. The functions
 * share no state, but helpText ends both error texts, so a new option needs a branch in the parser
 * and a line there.
 */
#include "app/startup.h"

#include "control/paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cstring>

namespace velmora {

// An early return keeps what was gathered so far, so the file list covers the whole line only when
// the action is still Run. When both window options are given, the later one wins.
StartRequest parseStartArguments(const std::vector<QByteArray>& arguments, OptionCheck check)
{
    StartRequest request;
    bool optionsEnded = false;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const QByteArray& argument = arguments[i];
        if (!optionsEnded) {
            if (argument == "--") {
                optionsEnded = true;
                continue;
            }
            // The first of --help and --version wins; the rest of the line no longer matters.
            if (argument == "--help" || argument == "-h") {
                request.action = StartRequest::Action::Help;
                return request;
            }
            if (argument == "--version") {
                request.action = StartRequest::Action::Version;
                return request;
            }
            if (argument == "--maximized") {
                request.show = StartShow::Maximized;
                continue;
            }
            if (argument == "--minimized") {
                request.show = StartShow::Minimized;
                continue;
            }
            // With three arguments and the option at index 0, 0 + 2 is below 3 and both names
            // exist; at index 1 the sum is 3 and the option is refused. Adding to i avoids the
            // unsigned wrap that size() - 2 would have on a short list.
            if (argument == "--compare") {
                // The two names that follow are files, however they look.
                if (i + 2 >= arguments.size()) {
                    request.action = StartRequest::Action::MissingArgument;
                    request.unknownOption = argument;
                    return request;
                }
                request.compare = {pathFromBytes(arguments[i + 1]), pathFromBytes(arguments[i + 2])};
                request.files.append(request.compare);
                // Without this skip both names would be parsed again, and a file called "--help"
                // would act as the option.
                i += 2;
                continue;
            }
            const bool looksLikeOption = argument.startsWith("--") || (argument.startsWith('-') && argument.size() > 1);
            // Under LongOnly an unknown "-platform" falls through and lands in the files, as does
            // its value.
            if (looksLikeOption && (check == OptionCheck::Every || argument.startsWith("--"))) {
                request.action = StartRequest::Action::UnknownOption;
                request.unknownOption = argument;
                return request;
            }
        }
        request.files.append(pathFromBytes(argument));
    }
    return request;
}

// For "velmora -platform xcb -- a.mp4" this gives 3, the index of "--".
int qtArgumentCount(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--") == 0) return i;
    return argc;
}

QString versionText()
{
    return QStringLiteral("Velmora " VELMORA_VERSION);
}

QString helpText()
{
    return QStringLiteral(
        "Usage: velmora [options] [--] [file...]\n"
        "Plays video clips frame by frame. The files named go to the play list in order and the\n"
        "first one is opened; with no file the demo clip is opened.\n"
        "\n"
        "  --maximized   start with the main window maximized\n"
        "  --minimized   start minimized; the window appears when restored from the task bar\n"
        "  --compare FIRST SECOND\n"
        "                compare two clips in one video window, in step, paused on their first\n"
        "                frames (both go to the play list too)\n"
        "  --help        show this help and exit\n"
        "  --version     show the version and exit\n"
        "  --            end of options: every argument after it is a file\n");
}

QString unknownOptionText(const QByteArray& option)
{
    return QStringLiteral("Unknown option ") + QString::fromLocal8Bit(option) + u'\n' + helpText();
}

QString missingArgumentText(const QByteArray& option)
{
    return QStringLiteral("The option ") + QString::fromLocal8Bit(option) + QStringLiteral(" needs two files\n") + helpText();
}

QString demoClipPath()
{
    const QString programDir = QCoreApplication::applicationDirPath();
    const QStringList folders = {
        programDir,                                     // a build or a portable copy
        programDir + QStringLiteral("/../share/velmora"), // an installed tree moved as a whole
        QStringLiteral(VELMORA_DATADIR),                  // the installed tree
        QStringLiteral(VELMORA_BUILD_DATADIR),            // the build that made this program
    };
    // The folder outranks the name: demo.avi beside the program is taken before demo.mp4 in a
    // later folder.
    for (const QString& folder : folders) {
        for (const char* name : {"demo.mp4", "demo.avi"}) {
            const QFileInfo candidate(QDir(folder).filePath(QLatin1String(name)));
            if (candidate.isFile()) return QDir::cleanPath(candidate.absoluteFilePath());
        }
    }
    return {};
}

} // namespace velmora
