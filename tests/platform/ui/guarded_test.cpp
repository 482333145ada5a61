// The one road of a command's error: caught, shown in the error box with its own text, and the
// caller told that the command did not finish.
#include "platform/ui/Guarded.h"
#include "platform/ui/Dialogs.h"
#include "platform/core/Errors.h"

#include <QAction>
#include <gtest/gtest.h>

#include <stdexcept>

using namespace Dialogs;

namespace {

struct Command
{
    int runs = 0;
    void Fail()
    {
        ++runs;
        throw ESqlError(QStringLiteral("database disk image is malformed"));
    }
};

} // namespace

TEST(Guarded, WhatACommandThrowsIsShownInTheErrorBox)
{
    ClearRecorded();
    ScriptedAnswers answers;
    struct Case
    {
        std::function<void()> run;
        QString shown;
    };
    const std::vector<Case> cases{
        {[] { throw EFileError(QStringLiteral("Нет доступа к файлу")); }, QStringLiteral("Нет доступа к файлу")},
        {[] { throw std::runtime_error("Сбой записи"); }, QStringLiteral("Сбой записи")},
        {[] { throw 42; }, QString()},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(Guarded(c.run));
    bool ran = false;
    EXPECT_TRUE(Guarded([&] { ran = true; }));
    EXPECT_TRUE(ran);

    ASSERT_EQ(Recorded().size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(Recorded()[i].kind, Kind::Message);
        EXPECT_EQ(Recorded()[i].text, cases[i].shown);
        EXPECT_EQ(Recorded()[i].icon, Icon::Error);
        EXPECT_EQ(Recorded()[i].caption, AppCaption());
    }
}

TEST(Guarded, AGuardedSlotShowsItsHandlersErrorAndTheActionStaysUsable)
{
    ClearRecorded();
    ScriptedAnswers answers;
    Command command;
    QAction action(QStringLiteral("Проверить"));
    QObject::connect(&action, &QAction::triggered, &action, GuardedSlot(&command, &Command::Fail));
    action.trigger();
    action.trigger();
    EXPECT_EQ(command.runs, 2);
    ASSERT_EQ(Recorded().size(), 2u);
    EXPECT_EQ(Recorded()[1].text, QStringLiteral("database disk image is malformed"));
    EXPECT_EQ(Recorded()[1].icon, Icon::Error);
}
