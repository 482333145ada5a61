// The single-instance guard and the number format of the start, in this process.
#include "platform/core/AppPaths.h"
#include "platform/ui/Dialogs.h"
#include "platform/core/NamedMutex.h"
#include "shell/Unit_WinMain.h"

#include <QCalendarWidget>
#include <QDir>
#include <QLocale>
#include <gtest/gtest.h>

#include <cstdio>

namespace {

// Where the lock files of a name live: made once through the mutex itself.
QStringList LockFiles(const QString& name)
{
    NamedMutex::Handle h = NamedMutex::Create(name, false);
    NamedMutex::Close(h);
    const QString prefix = QStringLiteral("shelfora-mutex-") + name + '.';
    QStringList out;
    for (const QString& f : QDir(AppPaths::RuntimeDir()).entryList(QDir::Files))
        if (f.startsWith(prefix))
            out << AppPaths::RuntimeDir() + f;
    return out;
}

}

TEST(SingleInstance, ALockThatCannotBeMadeLetsTheStartGoOn)
{
    // Every lock file of the first name is a folder: it cannot be opened, not even by root.
    const QStringList files = LockFiles(QStringLiteral("Shelfora_unic_mutex"));
    ASSERT_FALSE(files.isEmpty());
    for (const QString& f : files) {
        ASSERT_TRUE(QFile::remove(f));
        ASSERT_TRUE(QDir().mkpath(f));
    }
    Dialogs::ClearRecorded();
    Dialogs::ScriptedAnswers answers;
    EXPECT_TRUE(TakeSingleInstance());
    EXPECT_EQ(g_hUnicMutex, nullptr);
    EXPECT_EQ(answers.Asked(), 0);  // no "уже запущено"
}

TEST(SingleInstance, TheFirstCopyHoldsTheMutexAndASecondIsTurnedAway)
{
    Dialogs::ScriptedAnswers answers;
    ASSERT_TRUE(TakeSingleInstance());
    ASSERT_NE(g_hUnicMutex, nullptr);
    EXPECT_TRUE(NamedMutex::Owns(g_hUnicMutex));
    NamedMutex::Handle mine = g_hUnicMutex;
    g_hUnicMutex = nullptr;
    // Another handle in this process stands for a second copy: the owner lock is taken.
    EXPECT_FALSE(TakeSingleInstance());
    EXPECT_EQ(answers.Asked(), 1);
    EXPECT_EQ(Dialogs::Recorded().back().text, QString::fromUtf8("Приложение Shelfora уже запущено!"));
    // Released by its holder (a copy that restarts): the next start takes it.
    NamedMutex::Release(mine);
    EXPECT_TRUE(TakeSingleInstance());
    EXPECT_TRUE(NamedMutex::Owns(g_hUnicMutex));
    ReleaseUnicMutex();
    NamedMutex::Close(mine);
}

TEST(NumberFormat, OnlyTheDecimalSeparatorIsAFullStop)
{
    SetNumberFormat();
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f", 1234.5);
    EXPECT_STREQ(buf, "1234.50");
    EXPECT_EQ(QString::number(12.5), QStringLiteral("12.5"));
    // Month and day names stay Russian.
    EXPECT_EQ(QLocale().language(), QLocale::Russian);
    QCalendarWidget calendar;
    EXPECT_EQ(calendar.locale().standaloneMonthName(3), QString::fromUtf8("март"));
    QLocale::setDefault(QLocale::c());
}
