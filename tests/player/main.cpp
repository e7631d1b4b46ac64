#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    // No sound card here: SDL's dummy driver plays to nowhere at the real pace.
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
