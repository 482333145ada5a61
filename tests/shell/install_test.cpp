/*
 * Tests installing a new distribution that waits in the home's new_distr folder. With no catalogue
 * made beforehand, everything is copied in and the folder is removed. With an old catalogue, only
 * readme.rtf, attr_types.ini and info/info_import.rtf are taken, and the user's params.ini stays.
 * The grid layout and search sources are migrated, and the catalogue is backed up and upgraded.
 * The tests expect false from an empty or successful run and true when a copy fails and an error
 * is shown; the scripted answers prove no question is ever asked.
 */
#include "ShellFixtures.h"

#include "platform/core/Clock.h"
#include "platform/ui/Dialogs.h"
#include "platform/core/MemIniFile.h"
#include "platform/core/SystemSettings.h"
#include "shell/Unit_dmData.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace ShellFixtures;

namespace {

// Sections of data/f_main.ini2 for the two grids. Each key there is the section name followed by a
// column name.
const QString kBook = "m_cxGrid_BookDBTableView1";
const QString kHist = "m_cxGrid_BookHistoryDBTableView1";

// Lays out the upgrade's files. Passing withReadme false leaves out readme.rtf, so the copy fails
// before the catalogue is touched.
void MakeUpgradeDistribution(bool withReadme = true)
{
    if (withReadme)
        TestEnv::WriteFile("new_distr/readme.rtf", "{\\rtf1 new readme}");
    TestEnv::WriteFile("new_distr/attr_types.ini", "[attr]\n");
    TestEnv::WriteFile("new_distr/info/info_import.rtf", "{\\rtf1 import}");
    // Files other than these three are taken only by a fresh installation.
    TestEnv::WriteFile("new_distr/params.ini", "[Main]\nauto_update=0\n");
}

QString ReadFile(const QString& rel)
{
    return QString::fromUtf8(FileBytes(TestEnv::Home() + rel));
}

}

TEST(InstallNewDistribution, NothingToDoWithoutTheFolder)
{
    // No answers are scripted here; Asked() counts the questions the code put, so 0 shows that
    // none was asked.
    Dialogs::ScriptedAnswers answers;
    EXPECT_FALSE(InstallNewDistribution());
    EXPECT_EQ(answers.Asked(), 0);
}

TEST(InstallNewDistribution, FreshInstallationTakesEverything)
{
    // No catalogue is made first, so this is the fresh case, and even data/upd1.ver is copied.
    TestEnv::WriteFile("new_distr/main.sflr", "db");
    TestEnv::WriteFile("new_distr/data/upd1.ver", "4");
    Dialogs::ScriptedAnswers answers;
    EXPECT_FALSE(InstallNewDistribution());
    EXPECT_EQ(ReadFile("main.sflr"), QString("db"));
    EXPECT_EQ(ReadFile("data/upd1.ver"), QString("4"));
    EXPECT_FALSE(QDir(TestEnv::Home() + "new_distr").exists());
    EXPECT_EQ(answers.Asked(), 0);
}

TEST(InstallNewDistribution, UpgradeMigratesSettingsBacksUpAndUpgradesTheCatalogue)
{
    SystemSettings::Set(SystemSetting::StoreHostStoreZ, "storez.test");
    SystemSettings::Set(SystemSetting::StoreHostYakaboo, "yakaboo.test");
    // The fixed clock gives the backup its name in the form yyyy-MM-dd_hh-mm-ss.sflr, as the path
    // checked below shows.
    Clock::SetFixed(QDateTime(QDate(2026, 12, 15), QTime(9, 5, 7)));
    MakeOldCatalogue();
    TestEnv::WriteFile("params.ini", "[Main]\nauto_update=2\n");
    // Book grid: name 3, price 5, author 6, year 7; history grid: price 1, name 2. The expected
    // result puts a currency key right after price and moves every key behind price on by one.
    // That gives author 7, year 8 and currency 6 in the book grid, and name 3 and currency 2 in
    // the history grid.
    TestEnv::WriteFile("data/f_main.ini2", QString("[%1]\n%1name=3\n%1price=5\n%1author=6\n%1year=7\n[%2]\n%2price=1\n%2name=2\n")
                                               .arg(kBook, kHist)
                                               .toUtf8());
    TestEnv::WriteFile("SetupBookWebSearch.ini",
                       "[SetupBookWebSearch]\nk_book_search_source_urls=2\nbook_search_source_url0=http://ozon.ru\n"
                       "book_enabled_search_source_url0=1\nbook_search_source_url1=http://storeb.ru\nbook_enabled_search_source_url1=0\n");
    MakeUpgradeDistribution();

    Dialogs::ScriptedAnswers answers;
    ASSERT_FALSE(InstallNewDistribution());
    EXPECT_EQ(answers.Asked(), 0);

    EXPECT_EQ(ReadFile("readme.rtf"), QString("{\\rtf1 new readme}"));
    EXPECT_TRUE(QFile::exists(TestEnv::Home() + "attr_types.ini"));
    EXPECT_TRUE(QFile::exists(TestEnv::Home() + "info/info_import.rtf"));
    EXPECT_EQ(ReadFile("params.ini"), QString("[Main]\nauto_update=2\n")); // the user's settings stay

    MemIniFile layout(TestEnv::Home() + "data/f_main.ini2");
    EXPECT_EQ(layout.ReadInteger(kBook, kBook + "name", 0), 3);
    EXPECT_EQ(layout.ReadInteger(kBook, kBook + "price", 0), 5);
    EXPECT_EQ(layout.ReadInteger(kBook, kBook + "author", 0), 7);
    EXPECT_EQ(layout.ReadInteger(kBook, kBook + "year", 0), 8);
    EXPECT_EQ(layout.ReadInteger(kBook, kBook + "currency", 0), 6);
    EXPECT_EQ(layout.ReadInteger(kHist, kHist + "price", 0), 1);
    EXPECT_EQ(layout.ReadInteger(kHist, kHist + "name", 0), 3);
    EXPECT_EQ(layout.ReadInteger(kHist, kHist + "currency", 0), 2);

    MemIniFile src(TestEnv::Home() + "SetupBookWebSearch.ini");
    const QString s = "SetupBookWebSearch";
    EXPECT_EQ(src.ReadInteger(s, "k_book_search_source_urls", 0), 4);
    EXPECT_EQ(src.ReadString(s, "book_search_source_url2", ""), QString("http://storez.test"));
    EXPECT_EQ(src.ReadInteger(s, "book_enabled_search_source_url2", 0), 1);
    EXPECT_EQ(src.ReadString(s, "book_search_source_url3", ""), QString("http://yakaboo.test"));
    EXPECT_EQ(src.ReadString(s, "book_search_source_url1", ""), QString("http://storeb.ru"));

    // The backup keeps the old catalogue at version 0, while the catalogue in use is upgraded to
    // 3.
    const QString backup = TestEnv::Home() + "backup/2026-12-15_09-05-07.sflr";
    ASSERT_TRUE(QFile::exists(backup));
    EXPECT_EQ(GetDatabaseVersion(backup), 0);
    EXPECT_EQ(GetDatabaseVersion(TestEnv::Home() + "main.sflr"), 3);
    EXPECT_FALSE(QDir(TestEnv::Home() + "new_distr").exists());

    // A second run with a new distribution changes nothing more: every step tests first.
    MakeUpgradeDistribution();
    const QString layoutBefore = ReadFile("data/f_main.ini2");
    const QString sourcesBefore = ReadFile("SetupBookWebSearch.ini");
    // A minute later a second backup would get a new name, so its absence shows the catalogue was
    // not copied again.
    Clock::SetFixed(QDateTime(QDate(2026, 12, 15), QTime(9, 6, 0)));
    ASSERT_FALSE(InstallNewDistribution());
    EXPECT_EQ(ReadFile("data/f_main.ini2"), layoutBefore);
    EXPECT_EQ(ReadFile("SetupBookWebSearch.ini"), sourcesBefore);
    EXPECT_FALSE(QFile::exists(TestEnv::Home() + "backup/2026-12-15_09-06-00.sflr"));
    // Passes an empty time to undo the fixed clock set above.
    Clock::SetFixed(QDateTime());
}

TEST(InstallNewDistribution, WithoutLayoutFileWritesOnlyTheCurrencyKeys)
{
    MakeOldCatalogue();
    ASSERT_EQ(UpgradeDatabase(TestEnv::Home() + "main.sflr"), 0);
    MakeUpgradeDistribution();
    Dialogs::ScriptedAnswers answers;
    ASSERT_FALSE(InstallNewDistribution());
    MemIniFile layout(TestEnv::Home() + "data/f_main.ini2");
    // With no layout file, the book section holds only the new currency key; the test expects 101
    // for it in both grids.
    EXPECT_EQ(layout.ReadSection(kBook), QStringList{kBook + "currency"});
    EXPECT_EQ(layout.ReadInteger(kBook, kBook + "currency", 0), 101);
    EXPECT_EQ(layout.ReadInteger(kHist, kHist + "currency", 0), 101);
    // A catalogue already at version 3 is neither copied nor upgraded.
    EXPECT_FALSE(QDir(TestEnv::Home() + "backup").exists() && !QDir(TestEnv::Home() + "backup").isEmpty());
}

TEST(InstallNewDistribution, MissingPieceStopsBeforeTheCatalogueAndKeepsTheFolder)
{
    const QString cat = MakeOldCatalogue();
    // The catalogue's bytes from before the run, to show that the failed install left it
    // unchanged.
    const QByteArray before = FileBytes(cat);
    MakeUpgradeDistribution(false);
    Dialogs::ClearRecorded();
    Dialogs::ScriptedAnswers answers;
    EXPECT_TRUE(InstallNewDistribution());
    ASSERT_EQ(Dialogs::Recorded().size(), 1u);
    // The single recorded message starts with the fixed update-error prefix and names the file
    // that could not be copied.
    EXPECT_TRUE(Dialogs::Recorded()[0].text.startsWith(QString("Ошибка обновления! Невозможно скопировать '")));
    EXPECT_TRUE(Dialogs::Recorded()[0].text.contains("readme.rtf"));
    EXPECT_EQ(FileBytes(cat), before);
    EXPECT_TRUE(QDir(TestEnv::Home() + "new_distr").exists());
}
