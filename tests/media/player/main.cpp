#include "engine_support.h"
#include "media/initialise.h"

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    velmora::media::initialise();
    // No sound card here: SDL's dummy driver plays to nowhere at the real pace.
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    ::testing::InitGoogleTest(&argc, argv);
    // The frame indexes the player keeps go to a cache folder of this run's own: never the
    // user's, and every run starts without any, as on a fresh machine.
    const testsupport::TempFolder cache;
    setenv("XDG_CACHE_HOME", cache.path().c_str(), 1);
    return RUN_ALL_TESTS();
}
