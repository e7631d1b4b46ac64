#include "window_support.h"

// Under the leak checker: the session bus library keeps a buffer for the life of the process.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libdbus-1.so\n";
}

int main(int argc, char** argv)
{
    // Views alone: no window code, so a plain application object.
    return testsupport::runWindowTests(argc, argv, [](int& count, char** arguments) {
        return std::make_unique<QApplication>(count, arguments);
    });
}
