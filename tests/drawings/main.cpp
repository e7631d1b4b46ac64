// The drawings' tests run the engine in a process set up as the program sets up its own.
#include "media/initialise.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    velmora::media::initialise();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
