#include "Application.h"
#include <gtest/gtest.h>

#include "TestEnv.h"

int main(int argc, char** argv)
{
    TestEnv::Init();
    // The program's own application object: what a handler lets escape is shown, not fatal.
    Application app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
