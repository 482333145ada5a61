#include "platform/ui/Application.h"
#include <gtest/gtest.h>

#include "platform/ui/Dialogs.h"
#include "TestEnv.h"

int main(int argc, char** argv)
{
    TestEnv::Init();
    // The program's own application object: what a handler lets escape is shown, not fatal.
    Application app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    // A scripted answer gone wrong fails the test that pushed it, at the line that pushed it;
    // after a fatal failure the answers left are its consequence, not news.
    Dialogs::SetScriptFaultReporter([](const char* file, int line, const QString& what) {
        if (!::testing::Test::HasFatalFailure())
            ADD_FAILURE_AT(file, line) << what.toStdString();
    });
    return RUN_ALL_TESTS();
}
