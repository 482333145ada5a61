/*
 * Tests TdmData's start-up and helpers: proxy text parsing, the system proxy taken from the
 * environment, and reading the version file, params.ini and the web-search setup. They also cover
 * opening the catalogue, reporting its failures as recorded dialogs, and reading the last inserted
 * id. The DataModule fixture constructs a TdmData and runs DataModuleCreate, which reads the
 * settings, so each test writes its files into the test home before calling Create. The fixture
 * holds one ScriptedAnswers for the whole test, so Asked() counts the notices from every Create in
 * that test.
 */
#include "ShellFixtures.h"

#include "platform/ui/Dialogs.h"
#include "shell/Unit_dmData.h"

#include <gtest/gtest.h>
#include <memory>

TEST(ProxyText, SplitsHostAndPort)
{
    struct Case {
        const char* text;
        const char* host;
        int port;
    };
    // Scheme and host letters come out lowercase. A missing or non-numeric port gives 80. Brackets
    // are stripped from IPv6 hosts, so "[::1]:3128" gives "::1" and 3128.
    const Case cases[] = {
        {"HTTP://Proxy.Example:3128", "proxy.example", 3128},
        {"proxy.example:abc", "proxy.example", 80},
        {"proxy.example", "proxy.example", 80},
        {"http=a.example:1;https=b.example:2", "a.example", 1},
        {"https=b.example:2;ftp=c.example:3", "b.example", 2},
        {"10.0.0.1:8080", "10.0.0.1", 8080},
        {"[::1]:3128", "::1", 3128},
        {"http://[FE80::2]:8080", "fe80::2", 8080},
        {"[::1]", "::1", 80},
    };
    for (const Case& c : cases) {
        QString host;
        int port = 0;
        ParseProxyText(QString::fromUtf8(c.text), host, port);
        EXPECT_EQ(host, QString::fromUtf8(c.host)) << c.text;
        EXPECT_EQ(port, c.port) << c.text;
    }
}

TEST(SystemProxy, ComesFromTheEnvironment)
{
    // The trailing slash and the scheme are dropped and the host is lowercased.
    qputenv("http_proxy", "http://Cache.Example:3128/");
    bool enabled = false;
    QString host;
    int port = 0;
    ASSERT_TRUE(GetSystemProxy(enabled, host, port));
    EXPECT_TRUE(enabled);
    EXPECT_EQ(host, QString("cache.example"));
    EXPECT_EQ(port, 3128);
    qunsetenv("http_proxy");
    // Both spellings are removed so no proxy is left in the environment. The call still succeeds,
    // reports the proxy as off and resets the port to 80.
    qunsetenv("HTTP_PROXY");
    ASSERT_TRUE(GetSystemProxy(enabled, host, port));
    EXPECT_FALSE(enabled);
    EXPECT_EQ(port, 80);
}

class DataModule : public ::testing::Test
{
protected:
    std::unique_ptr<TdmData> Create()
    {
        auto dm = std::make_unique<TdmData>();
        // DataModuleCreate is a separate step after construction; it is where settings are read
        // and the catalogue is opened.
        dm->DataModuleCreate();
        return dm;
    }
    Dialogs::ScriptedAnswers answers;
};

TEST_F(DataModule, ReadsSettingsSourcesAndOpensTheCatalogue)
{
    qunsetenv("http_proxy");
    qunsetenv("HTTP_PROXY");
    TestEnv::CopyDistToHome();
    // The leading blank and the newline are tolerated and the file reads as 7.
    TestEnv::WriteFile("data/upd1.ver", " 7\n");
    TestEnv::WriteFile("params.ini", "[Proxy]\nmode=System\nmanual_use_proxy=1\nmanual_proxy_name=p.example\nmanual_proxy_port=x\n");
    TestEnv::WriteFile("SetupBookWebSearch.ini", "[SetupBookWebSearch]\nk_book_search_source_urls=3\nbook_search_source_url0=http://ozon.ru\n"
                                                 "book_enabled_search_source_url0=1\nmax_book_search_result_items=5\n");
    auto dm = Create();
    EXPECT_EQ(answers.Asked(), 0);
    EXPECT_EQ(dm->m_strAppVersion, QString("Shelfora 1.18.3"));
    EXPECT_EQ(dm->m_iDataUpdateNum, 7);
    // "System" with a capital letter is not "system": the manual proxy is taken.
    EXPECT_TRUE(dm->m_bUseProxy);
    EXPECT_EQ(dm->m_strProxyHost, QString("p.example"));
    // The port "x" is not a number and falls back to 80.
    EXPECT_EQ(dm->m_iProxyPort, 80);
    ASSERT_EQ(dm->m_WebSearchSetup.m_vSources.size(), 3u);
    EXPECT_EQ(dm->m_WebSearchSetup.m_vSources[0]->m_sUrl, QString("http://ozon.ru"));
    EXPECT_EQ(dm->m_WebSearchSetup.m_vSources[0]->m_iEnabled, 1);
    // A source the count declares but the file does not list still exists, with an empty URL and
    // enabled set to 0.
    EXPECT_EQ(dm->m_WebSearchSetup.m_vSources[2]->m_sUrl, QString());
    EXPECT_EQ(dm->m_WebSearchSetup.m_vSources[2]->m_iEnabled, 0);
    EXPECT_EQ(dm->m_WebSearchSetup.m_iMaxResults, 5);
    // With no key in the file, this limit keeps its default of 15.
    EXPECT_EQ(dm->m_WebSearchSetup.m_iMaxResultsForBuy, 15);
    EXPECT_TRUE(dm->m_cdsBooks->Active());
    EXPECT_TRUE(dm->m_cdsWishList->Active());
    EXPECT_EQ(dm->m_strDbFile, TestEnv::Home() + "main.sflr");
    // A table that never received a row has no sequence entry, which gives -1.
    EXPECT_EQ(dm->GetLastInsertId("books"), -1); // the table never held a row
}

TEST_F(DataModule, MissingFilesGiveDefaultsAndANoticeForTheCatalogue)
{
    // Nothing is copied to home, so the catalogue file is absent.
    auto dm = Create();
    ASSERT_EQ(answers.Asked(), 1);
    // The message, then SQLite's cause on a line of its own.
    const QString text = Dialogs::Recorded().back().text;
    EXPECT_TRUE(text.startsWith(QString("Не удалось подключиться к файлу Базы Данных!\r\n"))) << text.toStdString();
    EXPECT_GT(text.size(), QString("Не удалось подключиться к файлу Базы Данных!\r\n").size()) << text.toStdString();
    EXPECT_FALSE(QFile::exists(TestEnv::Home() + "main.sflr")); // never created
    EXPECT_EQ(dm->m_iDataUpdateNum, 0);
    EXPECT_TRUE(dm->m_WebSearchSetup.m_vSources.empty());
    EXPECT_EQ(dm->m_WebSearchSetup.m_iMaxResults, 3);
    // The AutoUpdate parameter defaults to 1 when params.ini is missing.
    EXPECT_EQ(dm->m_iniParams->ReadInt(ProgramParam::AutoUpdate), 1);
    EXPECT_FALSE(dm->m_cdsBooks->Active());
}

// As at start: the rows are read while the window is built. Until FinishOpen nothing is said and
// the data sets are closed; FinishOpen takes the rows once, or says what a failed open says when
// the file opens but its tables cannot be read. A data module may go with its reads going.
TEST_F(DataModule, RowsReadLaterAreTakenOrReportedAtFinishOpen)
{
    TestEnv::CopyDistToHome();
    {
        SqlConnection con;
        con.Open(TestEnv::Home() + "main.sflr", false);
        // A recursive CTE inserts 30000 books, so the test can check later that the whole row set
        // arrives.
        con.ExecSQL("WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < 30000) "
                    "INSERT INTO books (name, author) SELECT 'Книга ' || i, 'Автор ' || (i % 70) FROM k");
    }
    {
        auto dm = std::make_unique<TdmData>();
        dm->DataModuleCreate(true);
        EXPECT_FALSE(dm->m_cdsBooks->Active());
        dm->FinishOpen();
        // A second FinishOpen must neither take the rows again nor raise a dialog.
        dm->FinishOpen();
        EXPECT_EQ(answers.Asked(), 0);
        for (ClientDataSet* ds : {dm->m_cdsBooks, dm->m_cdsHBooks, dm->m_cdsReaders, dm->m_cdsWishList})
            EXPECT_TRUE(ds->Active()) << ds->objectName().toStdString();
        EXPECT_EQ(dm->m_cdsBooks->RecordCount(), 30000);
    }
    {
        // Destroyed without FinishOpen, while its reads may still be running.
        auto dm = std::make_unique<TdmData>();
        dm->DataModuleCreate(true);
    }
    // SQLite opens an empty file as an empty database. The connection therefore succeeds, and the
    // missing books table is only reported at FinishOpen.
    TestEnv::WriteFile("main.sflr", QByteArray());
    auto dm = std::make_unique<TdmData>();
    dm->DataModuleCreate(true);
    EXPECT_EQ(answers.Asked(), 0);
    dm->FinishOpen();
    ASSERT_EQ(answers.Asked(), 1);
    EXPECT_EQ(Dialogs::Recorded().back().text, QString("Не удалось подключиться к файлу Базы Данных!\r\nno such table: books"));
    EXPECT_FALSE(dm->m_cdsBooks->Active());
}

TEST_F(DataModule, BlanksAroundTheEqualsSignAndByteOrderMarksAreNoText)
{
    qunsetenv("http_proxy");
    qunsetenv("HTTP_PROXY");
    TestEnv::CopyDistToHome();
    // The UTF-8 byte order mark and the CRLF ending are stripped, leaving 12.
    TestEnv::WriteFile("data/upd1.ver", "\xEF\xBB\xBF" "12\r\n");
    TestEnv::WriteFile("params.ini", "\xEF\xBB\xBF[Proxy]\nmode = manual\nmanual_use_proxy = 1\nmanual_proxy_name = p.example \n"
                                     "manual_proxy_port =3128\n");
    TestEnv::WriteFile("SetupBookWebSearch.ini", "\xEF\xBB\xBF[SetupBookWebSearch]\nk_book_search_source_urls = 1\n"
                                                 "book_search_source_url0 = http://ozon.ru\nbook_enabled_search_source_url0= 1\n");
    auto dm = Create();
    EXPECT_EQ(dm->m_iDataUpdateNum, 12);
    EXPECT_TRUE(dm->m_bUseProxy);
    // The trailing blank after the host name is trimmed.
    EXPECT_EQ(dm->m_strProxyHost, QString("p.example"));
    EXPECT_EQ(dm->m_iProxyPort, 3128);
    ASSERT_EQ(dm->m_WebSearchSetup.m_vSources.size(), 1u);
    EXPECT_EQ(dm->m_WebSearchSetup.m_vSources[0]->m_sUrl, QString("http://ozon.ru"));
    EXPECT_EQ(dm->m_WebSearchSetup.m_vSources[0]->m_iEnabled, 1);
}

TEST_F(DataModule, AGarbageSourceCountIsCapped)
{
    TestEnv::WriteFile("SetupBookWebSearch.ini", "[SetupBookWebSearch]\nk_book_search_source_urls=2147483647\n"
                                                 "book_search_source_url0=http://ozon.ru\n");
    auto dm = Create();
    // A count of 2147483647 that no entries back is capped at 1000 sources.
    ASSERT_EQ(dm->m_WebSearchSetup.m_vSources.size(), 1000u);
    EXPECT_EQ(dm->m_WebSearchSetup.m_vSources[0]->m_sUrl, QString("http://ozon.ru"));
    TestEnv::WriteFile("SetupBookWebSearch.ini", "[SetupBookWebSearch]\nk_book_search_source_urls=-5\n");
    // A negative count gives no sources.
    EXPECT_TRUE(Create()->m_WebSearchSetup.m_vSources.empty());
}

TEST_F(DataModule, LongSourceListsAreReadWholeAndTheResultLimitIsBounded)
{
    // 1500 entries: every one is read, by its count and also under a garbage count; the cap
    // only holds against a count no entry backs.
    for (const char* count : {"1500", "2147483647"}) {
        QByteArray ini = QByteArray("[SetupBookWebSearch]\nk_book_search_source_urls=") + count + "\n";
        for (int i = 0; i < 1500; ++i)
            ini += "book_search_source_url" + QByteArray::number(i) + "=http://s" + QByteArray::number(i) + "\n";
        ini += "max_book_search_result_items=2147483647\n";
        TestEnv::WriteFile("SetupBookWebSearch.ini", ini);
        auto dm = Create();
        ASSERT_EQ(dm->m_WebSearchSetup.m_vSources.size(), 1500u) << count;
        EXPECT_EQ(dm->m_WebSearchSetup.m_vSources[1499]->m_sUrl, QString("http://s1499"));
        // A huge result limit is bounded to kMaxResultLimit.
        EXPECT_EQ(dm->m_WebSearchSetup.m_iMaxResults, kMaxResultLimit);
    }
    // A smaller count still wins over entries left from before.
    TestEnv::WriteFile("SetupBookWebSearch.ini", "[SetupBookWebSearch]\nk_book_search_source_urls=1\n"
                                                 "book_search_source_url0=a\nbook_search_source_url1=b\n"
                                                 "max_book_search_result_items=0\n");
    auto dm = Create();
    // The count of 1 wins, so the second listed entry is ignored.
    EXPECT_EQ(dm->m_WebSearchSetup.m_vSources.size(), 1u);
    // A limit of 0 is raised to 1.
    EXPECT_EQ(dm->m_WebSearchSetup.m_iMaxResults, 1);
}

TEST_F(DataModule, LastInsertIdFollowsTheSequence)
{
    TestEnv::CopyDistToHome();
    auto dm = Create();
    dm->m_conShelfora.ExecSQL("INSERT INTO books (name) VALUES ('a')");
    dm->m_conShelfora.ExecSQL("INSERT INTO books (name) VALUES ('b')");
    dm->m_conShelfora.ExecSQL("DELETE FROM books");
    // The id comes from the table's sequence, so deleting the rows still leaves 2.
    EXPECT_EQ(dm->GetLastInsertId("books"), 2);
    // A name containing a quote, which has no sequence entry, also gives -1.
    EXPECT_EQ(dm->GetLastInsertId("no'such"), -1);
}

TEST_F(DataModule, AWriteProtectedCatalogueSaysAtStartThatItCanOnlyBeRead)
{
    TestEnv::CopyDistToHome();
    ShellFixtures::WriteProtected locked(TestEnv::Home() + "main.sflr");
    if (!locked.ok)
        GTEST_SKIP() << "cannot write-protect a file here";
    auto dm = Create();
    // The data sets still open; only a warning is shown, and it names the file's path.
    EXPECT_TRUE(dm->m_cdsBooks->Active());
    ASSERT_EQ(answers.Asked(), 1);
    EXPECT_EQ(Dialogs::Recorded().back().icon, Dialogs::Icon::Warning);
    EXPECT_EQ(Dialogs::Recorded().back().text,
              "Файл Базы Данных '" + TestEnv::Home() + "main.sflr' доступен только для чтения: каталог можно только "
                                                      "просматривать, изменения сохранить нельзя.");
}
