// The caption bar and placement store tests. Run under with_display.sh, which gives each run its
// own X server (and openbox for the window-manager runs).
//
// `velmora_caption_tests --child [--move X,Y] [--maximize] [--minimize] [--show-normal]` runs the
// main window once as a program run would (the restart tests start it on displays of other sizes
// and densities): it prints "shown x y w h state" once the window is up, applies the options,
// closes the window and ends.
#include "support.h"

#include "app/application.h"

#include <QTest>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

namespace {

void printPlace(const char* what, const QWidget* window)
{
    const QRect r = captiontest::outer(window);
    std::printf("%s %d %d %d %d %d\n", what, r.x(), r.y(), r.width(), r.height(), int(window->windowState()));
    std::fflush(stdout);
}

int runChild(const QStringList& arguments)
{
    auto window = captiontest::openMainWindow();
    printPlace("shown", window.get());
    for (int i = 0; i < arguments.size(); ++i) {
        const QString& option = arguments[i];
        if (option == "--move" && i + 1 < arguments.size()) {
            const QStringList xy = arguments[++i].split(u',');
            window->move(xy.value(0).toInt(), xy.value(1).toInt());
        } else if (option == "--maximize") {
            window->showMaximized();
        } else if (option == "--minimize") {
            window->showMinimized();
        } else if (option == "--show-normal") {
            window->showNormal();
            captiontest::waitUntilPlaced(window.get());
            printPlace("normal", window.get());
        }
        captiontest::waitUntilPlaced(window.get());
    }
    window->close();
    window.reset();
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--child") != 0) continue;
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "xcb");
        VelmoraApplication app(argc, argv);
        return runChild(QCoreApplication::arguments().mid(i + 1));
    }
    return testsupport::runWindowTests(argc, argv, [](int& count, char** arguments) {
        return std::make_unique<VelmoraApplication>(count, arguments);
    });
}
