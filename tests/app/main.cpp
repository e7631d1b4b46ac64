// The program body and main window tests. CTest runs them through on_display.sh, which gives each
// run its own X server, with or without openbox.
#include "app/errorreport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace apptest {
void recordErrorBox(const QString& text);
}

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "xcb");
    if (qEnvironmentVariableIsEmpty("SDL_AUDIODRIVER")) qputenv("SDL_AUDIODRIVER", "dummy");
    // The placement store writes its file into a folder of this run's own.
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    VelmoraApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    setErrorSinkForTests(&apptest::recordErrorBox);
    return RUN_ALL_TESTS();
}
