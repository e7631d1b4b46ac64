// The program body and main window tests: each case on an X server of its own (on_display.sh).
#include "support.h"

#include "app/application.h"
#include "common/errorreport.h"

int main(int argc, char** argv)
{
    return testsupport::runWindowTests(argc, argv, [](int& count, char** arguments) {
        auto application = std::make_unique<VelmoraApplication>(count, arguments);
        QApplication::setQuitOnLastWindowClosed(false);
        return application;
    });
}
