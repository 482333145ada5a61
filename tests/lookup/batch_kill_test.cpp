// The program killed or quit in the middle of a batch by ISBN: the catalogue opens, and every
// card the batch changed has its history row.
#include "../engine/FixtureStore.h"

#include "ops/CatalogueOperations.h"
#include "platform/ui/Dialogs.h"
#include "platform/core/MemIniFile.h"
#include "platform/core/SqlConnection.h"
#include "TestEnv.h"
#include "platform/core/Thread.h"
#include "shell/Unit_dmData.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

constexpr int kCards = 40;

QString OneText(SqlConnection& con, const QString& sql)
{
    SqlQuery q(&con);
    q.SetSQL(sql);
    q.Open();
    return q.Eof() ? QString() : q.Fields(0).AsString();
}

// A program folder whose catalogue holds `cards` cards by ISBN, each found by the store.
void PrepareCatalogue(fixture::Store& store, int cards)
{
    // The program reads the store's host from its own settings file.
    TestEnv::WriteFile("system.ini", "[System]\nstore_host_ozon=" + store.host.toUtf8() + "\n");
    {
        MemIniFile src(TestEnv::Home() + "SetupBookWebSearch.ini");
        src.Clear();
        src.WriteInteger("SetupBookWebSearch", "k_book_search_source_urls", 1);
        src.WriteString("SetupBookWebSearch", "book_search_source_url0", store.Key());
        src.WriteInteger("SetupBookWebSearch", "book_enabled_search_source_url0", 1);
        src.WriteInteger("SetupBookWebSearch", "max_book_search_result_items", 3);
        src.UpdateFile();
    }
    dmData = new TdmData;
    dmData->DataModuleCreate();
    dmData->m_conShelfora.ExecSQL(QStringLiteral("DELETE FROM books"));
    dmData->m_cdsBooks->Refresh();
    for (int i = 1; i <= cards; ++i) {
        const QString isbn = QStringLiteral("5%1").arg(i, 4, 10, QLatin1Char('0'));
        dmData->Operations().AddBook({{QStringLiteral("name"), QStringLiteral("Книга %1").arg(i)}, {QStringLiteral("isbn"), isbn}});
        store.AddBook(i, false, QStringLiteral("Книга %1").arg(i));
        store.AddSearch(isbn, 1, 36, {{i}});
    }
    delete dmData;
    dmData = nullptr;
}

// Starts the program on it, running the batch by ISBN at once; more environment in `extra`.
void StartBatch(QProcess& p, const std::vector<std::pair<QString, QString>>& extra = {})
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("SHELFORA_HOME", TestEnv::Home());
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("SHELFORA_RUN_BATCH_BY_ISBN", "1");
    env.remove("http_proxy");
    env.remove("HTTP_PROXY");
    for (const auto& kv : extra)
        env.insert(kv.first, kv.second);
    p.setProcessEnvironment(env);
    p.setProgram(QStringLiteral(SHELFORA_DIST_DIR) + "/shelfora");
    p.start();
}

// Every card the batch changed has exactly its one history row; the file is sound.
void ExpectChangedCardsWithHistory(int cards, int& changed)
{
    SqlConnection con;
    con.Open(TestEnv::Home() + "main.sflr", true);
    EXPECT_EQ(OneText(con, QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));
    changed = OneText(con, QStringLiteral("SELECT COUNT(*) FROM books WHERE url_description <> ''")).toInt();
    const QString batch = QString::fromUtf8("operation_comment = 'Автопоиск описания в интернете'");
    const int historyRows = OneText(con, "SELECT COUNT(*) FROM h_books WHERE " + batch).toInt();
    const int unmatched = OneText(con, "SELECT COUNT(*) FROM books b WHERE b.url_description <> '' AND NOT EXISTS "
                                       "(SELECT 1 FROM h_books h WHERE h.book_id = b.id AND h." + batch + ")")
                              .toInt();
    EXPECT_EQ(unmatched, 0);
    EXPECT_EQ(historyRows, changed);
    EXPECT_EQ(OneText(con, QStringLiteral("SELECT COUNT(*) FROM books")).toInt(), cards);
}

TEST(BatchKill, AKilledBatchLeavesEveryChangedCardWithItsHistoryRow)
{
    TestEnv::CopyDistToHome();
    fixture::Store store(15);
    PrepareCatalogue(store, kCards);
    QProcess p;
    StartBatch(p);
    ASSERT_TRUE(p.waitForStarted(10000));
    // A few cards in (three requests each), kill it without warning.
    QElapsedTimer t;
    t.start();
    while (store.server->RequestCount() < 3 * 5 + 1 && t.elapsed() < 20000 && p.state() == QProcess::Running)
        Thread::Sleep(5);
    ASSERT_EQ(p.state(), QProcess::Running) << "the program ended before it was killed";
    EXPECT_GT(store.server->RequestCount(), 3 * 5) << "the batch did not get under way in time";
    // The cards are written on the program's main thread, which may be behind the requests on a
    // loaded machine: the kill comes once the file holds a few of them.
    {
        SqlConnection con;
        con.Open(TestEnv::Home() + "main.sflr", true);
        int written = 0;
        while (written < 4 && t.elapsed() < 20000 && p.state() == QProcess::Running) {
            try {
                written = OneText(con, QStringLiteral("SELECT COUNT(*) FROM books WHERE url_description <> ''")).toInt();
            } catch (const std::exception&) {
                // the program holds the write lock just now
            }
            if (written < 4)
                Thread::Sleep(5);
        }
    }
    ASSERT_EQ(p.state(), QProcess::Running) << "the program ended before it was killed";

    p.kill();  // SIGKILL
    ASSERT_TRUE(p.waitForFinished(10000));

    int changed = 0;
    ExpectChangedCardsWithHistory(kCards, changed);
    EXPECT_GE(changed, 4);
    EXPECT_LT(changed, kCards);
}

TEST(BatchKill, QuittingTheProgramEndsTheBatchAfterTheCardInHand)
{
    constexpr int kMany = 400;  // far more than the time before the quit allows
    TestEnv::CopyDistToHome();
    fixture::Store store(15);
    PrepareCatalogue(store, kMany);
    QProcess p;
    // The main window is closed 2.5 s after the start, in the middle of the batch.
    StartBatch(p, {{QStringLiteral("SHELFORA_QUIT_AFTER_MS"), QStringLiteral("2500")}});
    ASSERT_TRUE(p.waitForStarted(10000));
    QElapsedTimer t;
    t.start();
    while (store.server->RequestCount() == 0 && t.elapsed() < 20000 && p.state() == QProcess::Running)
        Thread::Sleep(5);
    const qint64 firstRequest = t.elapsed();
    ASSERT_TRUE(p.waitForFinished(30000)) << "the program did not end";
    // The quit came at most 2.5 s after the first request; the card in hand and the way out
    // take well under two seconds more.
    EXPECT_LT(t.elapsed() - firstRequest, 2500 + 2000);
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0);
    const int requests = store.server->RequestCount();
    Thread::Sleep(100);
    EXPECT_EQ(store.server->RequestCount(), requests);

    int changed = 0;
    ExpectChangedCardsWithHistory(kMany, changed);
    EXPECT_GE(changed, 1);
    EXPECT_LT(changed, kMany);
}

} // namespace
