#include "media/initialise.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

int main(int argc, char** argv)
{
    velmora::media::initialise();
    // No sound card here: SDL's dummy driver plays to nowhere at the real pace.
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    ::testing::InitGoogleTest(&argc, argv);
    // The frame indexes the player keeps go to a cache folder of this run's own: never the
    // user's, and every run starts without any, as on a fresh machine.
    std::string cache = (std::filesystem::temp_directory_path() / "velmora-player-tests-XXXXXX").string();
    if (!mkdtemp(cache.data())) return 1;
    setenv("XDG_CACHE_HOME", cache.c_str(), 1);
    const int rc = RUN_ALL_TESTS();
    std::error_code ignored;
    std::filesystem::remove_all(cache, ignored);
    return rc;
}
