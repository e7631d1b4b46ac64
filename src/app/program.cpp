// The program body: the application object, the main window, the hidden video window, the loop.
#include "app/application.h"
#include "common/errorreport.h"
#include "app/main.h"
#include "app/startup.h"
#include "media/initialise.h"
#include "playback/videofrm.h"

#include <cstdio>
#include <exception>
#include <vector>

namespace {

std::vector<QByteArray> argumentBytes(int first, int end, char** argv)
{
    std::vector<QByteArray> arguments;
    for (int i = first; i < end; ++i)
        if (argv[i]) arguments.emplace_back(argv[i]);
    return arguments;
}

// Usage error: the option and the usage on standard error, exit status 2.
int reportUsageError(const velmora::StartRequest& request)
{
    const QString text = request.action == velmora::StartRequest::Action::MissingArgument
                             ? velmora::missingArgumentText(request.unknownOption)
                             : velmora::unknownOptionText(request.unknownOption);
    std::fputs(text.toLocal8Bit().constData(), stderr);
    return 2;
}

bool isUsageError(const velmora::StartRequest& request)
{
    return request.action == velmora::StartRequest::Action::UnknownOption
           || request.action == velmora::StartRequest::Action::MissingArgument;
}

} // namespace

int main(int argc, char** argv)
{
    velmora::media::initialise(); // the allocator, before any thread starts
    using velmora::StartRequest;
    // --help, --version and an unknown long option answer without a display.
    const StartRequest early =
        velmora::parseStartArguments(argumentBytes(1, velmora::qtArgumentCount(argc, argv), argv), velmora::OptionCheck::LongOnly);
    if (early.action == StartRequest::Action::Help) {
        std::fputs(velmora::helpText().toLocal8Bit().constData(), stdout);
        return 0;
    }
    if (early.action == StartRequest::Action::Version) {
        std::printf("%s\n", velmora::versionText().toLocal8Bit().constData());
        return 0;
    }
    if (isUsageError(early)) return reportUsageError(early);

    // SDL's sound would otherwise turn SIGINT and SIGTERM into events that nobody reads, and the
    // program could not be stopped from outside (Ctrl+C, kill, the end of the session).
    if (qEnvironmentVariableIsEmpty("SDL_NO_SIGNAL_HANDLERS")) qputenv("SDL_NO_SIGNAL_HANDLERS", "1");

    // Qt takes its own options (-platform, -display, ...) from the arguments before "--" only, so
    // that a file named like one of them still reaches the play list.
    const int optionsEnd = velmora::qtArgumentCount(argc, argv);
    int qtArgc = optionsEnd;
    // Made before the application object, whose last net reports through it, and kept until the
    // windows are gone.
    velmora::ErrorReport errors;
    VelmoraApplication app(qtArgc, argv, &errors);
    // Closing the main window ends the program (TfMain::closeEvent), whatever else is open.
    QApplication::setQuitOnLastWindowClosed(false);

    std::vector<QByteArray> arguments = argumentBytes(1, qtArgc, argv);
    for (QByteArray& rest : argumentBytes(optionsEnd, argc, argv))
        arguments.push_back(std::move(rest));
    const StartRequest request = velmora::parseStartArguments(arguments);
    if (isUsageError(request)) return reportUsageError(request);

    int result = 0;
    TfMain* mainWindow = nullptr;
    try {
        mainWindow = new TfMain(errors);
        fVideo = new TfVideo(errors); // hidden until a clip is loaded or a transport button is pressed
        mainWindow->attachVideoWindow(*fVideo);
        mainWindow->commandLineFiles = request.files;
        mainWindow->commandLineCompare = request.compare;
        if (request.files.isEmpty()) {
            const QString demo = velmora::demoClipPath();
            if (!demo.isEmpty()) mainWindow->commandLineFiles = {demo};
        }
        switch (request.show) {
        case velmora::StartShow::Maximized:
            mainWindow->showMaximized();
            break;
        case velmora::StartShow::Minimized:
            // Only the task-bar entry shows; the show event's work runs on the first restore.
            mainWindow->setAttribute(Qt::WA_ShowWithoutActivating);
            mainWindow->showMinimized();
            break;
        case velmora::StartShow::Normal:
            mainWindow->show();
            break;
        }
        result = QApplication::exec();
    } catch (const std::exception& e) {
        // Only the windows' construction runs outside the loop's own error report.
        if (!mainWindow) fMain = nullptr; // set by a constructor that did not finish
        errors.report(e);
        result = 1;
    }
    // The video window goes first, then the main window with the help window it owns.
    delete fVideo;
    fVideo = nullptr;
    delete mainWindow;
    return result;
}
