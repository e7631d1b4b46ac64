/*
 * Runs the window tests on a VelmoraApplication made by the lambda below.
 */
#include "window_support.h"

#include "app/application.h"

int main(int argc, char** argv)
{
    return testsupport::runWindowTests(argc, argv, [](int& count, char** arguments) {
        return std::make_unique<VelmoraApplication>(count, arguments);
    });
}
