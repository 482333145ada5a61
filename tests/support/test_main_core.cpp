/*
 * Sets up this process's own folders before Qt starts, then runs every registered test.
 */
#include <QCoreApplication>
#include <gtest/gtest.h>

#include "TestEnv.h"

int main(int argc, char** argv)
{
    TestEnv::Init();
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
