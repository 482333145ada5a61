// The engine through BookWebSearch and GetHtml against the fixture store.
#include "FixtureStore.h"
#include "platform/core/HttpClient.h"
#include "engine/MParserDll.h"

#include <QElapsedTimer>
#include <climits>
#include <QStringDecoder>
#include <QStringEncoder>
#include <gtest/gtest.h>

using namespace fixture;

namespace {

// Turns a UTF-8 literal into a QString so Cyrillic titles and queries compare correctly.
QString U(const char* s) { return QString::fromUtf8(s); }

class EngineSearch : public ::testing::Test
{
protected:
    Store store;
    SWebSourceSearchSetup setup;
    MParserDll e;

    void SetUp() override
    {
        // One source, the fixture store's key, enabled with 1; tests that call SetSources later
        // replace this list.
        SetSources(setup, {{store.Key(), 1}});
        // The engine holds a pointer to the fixture's setup, so changes a test makes to it, such
        // as m_iMaxResults or the sources, reach the next search.
        e.m_pSearchSetup = &setup;
        e.m_sSearchText = U("978-5-389");
        e.m_iSearchType = 1;
    }
    // Ten hits, four a page: ids 101..110.
    void TenHits(const QString& query = U("978-5-389"))
    {
        // AddSearch takes the query, the total hit count, the hits per page and the ids on each
        // page. Even ids use the store's other product page layout.
        store.AddSearch(query, 10, 4, {{101, 102, 103, 104}, {105, 106, 107, 108}, {109, 110}});
        for (int id = 101; id <= 110; ++id)
            store.AddBook(id, id % 2 == 0);
    }
    QStringList Names() const
    {
        QStringList out;
        for (const MRecord* r : e.m_vResults)
            out << Text(*r, "name");
        return out;
    }
    // What a show-more handler does before the next run.
    void ClearResults()
    {
        e.m_iFoundCount = 0;
        e.m_vResults.DeleteAll();
        e.m_vResults.clear();
    }
};

// GetHtml fills out only on success. A 404, a 500, a refused port and an unparsable address all
// return false and leave the previous text in place.
TEST_F(EngineSearch, GetHtmlAnswers)
{
    store.server->AddPage(U("/ok"), "<p>ok</p>");
    store.server->AddPage(U("/missing"), "gone", "text/html", 404);
    store.server->AddPage(U("/error"), "bad", "text/html", 500);
    QString out = U("before");
    EXPECT_TRUE(e.GetHtml(store.Base() + U("/ok"), out));
    EXPECT_EQ(out, U("<p>ok</p>"));
    out = U("before");
    EXPECT_FALSE(e.GetHtml(store.Base() + U("/missing"), out));
    EXPECT_EQ(out, U("before"));
    EXPECT_FALSE(e.GetHtml(store.Base() + U("/error"), out));
    EXPECT_FALSE(e.GetHtml(U("http://127.0.0.1:1/refused"), out));
    EXPECT_FALSE(e.GetHtml(U("not an address"), out));
    EXPECT_EQ(out, U("before"));
}

TEST_F(EngineSearch, GetHtmlFollowsA302Once)
{
    // The client follows redirects itself; a 302 that reaches the engine (here: the client's
    // own following switched off) is followed once more.
    e.m_pHttp->SetHandleRedirects(false);
    // /b is one hop from /c and succeeds. /a is two hops and fails, because the engine adds only
    // one. /dead ends at a 404, and the 301 from /moved comes back as a failure.
    store.server->AddRedirect(U("/a"), store.Base() + U("/b"));
    store.server->AddRedirect(U("/b"), store.Base() + U("/c"));
    store.server->AddPage(U("/c"), "end");
    store.server->AddRedirect(U("/dead"), store.Base() + U("/missing"));
    store.server->AddRedirect(U("/moved"), store.Base() + U("/c"), 301);
    QString out = U("before");
    EXPECT_TRUE(e.GetHtml(store.Base() + U("/b"), out));
    EXPECT_EQ(out, U("end"));
    out = U("before");
    EXPECT_FALSE(e.GetHtml(store.Base() + U("/a"), out));  // once only
    EXPECT_FALSE(e.GetHtml(store.Base() + U("/dead"), out));
    EXPECT_FALSE(e.GetHtml(store.Base() + U("/moved"), out));  // only 302 is followed by hand
    EXPECT_EQ(out, U("before"));
}

TEST_F(EngineSearch, GetHtmlAfterTheClientsOwnRedirectLimit)
{
    // A chain longer than the client follows: the 302 it stops at is followed once more.
    for (int i = 0; i < 16; ++i)
        store.server->AddRedirect(U("/r%1").arg(i), store.Base() + U("/r%1").arg(i + 1));
    store.server->AddPage(U("/r16"), "far");
    QString out;
    EXPECT_TRUE(e.GetHtml(store.Base() + U("/r0"), out));
    EXPECT_EQ(out, U("far"));
}

TEST_F(EngineSearch, GetHtmlDecodesWindows1251)
{
    const QString title = U("Война и мир — том 1");
    // The body is sent as windows-1251 bytes with the charset named in the header, so the check
    // shows GetHtml decodes by that charset.
    QStringEncoder enc("windows-1251");
    const QByteArray body = enc(U("<h1 class=\"fn\" itemprop=\"name\">") + title + U("</h1>"));
    ASSERT_FALSE(enc.hasError());
    store.server->AddPage(U("/context/detail/id/5/"), body, "text/html; charset=windows-1251");
    QString out;
    ASSERT_TRUE(e.GetHtml(store.Base() + U("/context/detail/id/5/"), out));
    EXPECT_TRUE(out.contains(title));
    // Through the search step: the exact hit read as a product page.
    store.server->AddRedirect(Store::SearchKey(U("война")), store.Base() + U("/context/detail/id/5/"));
    e.m_sSearchText = U("война");
    e.BookWebSearch();
    ASSERT_EQ(e.m_vResults.size(), 1u);
    EXPECT_EQ(Text(*e.m_vResults[0], "name"), title);
}

TEST_F(EngineSearch, GetHtmlTimesOut)
{
    store.server->AddSlowRoute(U("/slow"), 3000);
    e.m_pHttp->SetReadTimeout(300);  // the real 14 s would make a slow test
    QString out = U("before");
    EXPECT_FALSE(e.GetHtml(store.Base() + U("/slow"), out));
    // TimedOut tells the timeout apart from other failures.
    EXPECT_TRUE(e.m_pHttp->TimedOut());
    EXPECT_EQ(out, U("before"));
}

TEST_F(EngineSearch, SecondRequestToAStallingRouteTimesOut)
{
    store.server->AddPage(U("/ok"), "<p>ok</p>");
    store.server->AddSlowRoute(U("/stall"), 8000);
    e.m_pHttp->SetReadTimeout(300);
    QString out;
    // The first request leaves a connection to reuse. The stalled second request must still end
    // well before the 8 s route answers, and the single hit shows it is not retried.
    ASSERT_TRUE(e.GetHtml(store.Base() + U("/ok"), out));
    QElapsedTimer timer;
    timer.start();
    out = U("before");
    EXPECT_FALSE(e.GetHtml(store.Base() + U("/stall"), out));
    EXPECT_LT(timer.elapsed(), 4000);
    EXPECT_EQ(out, U("before"));
    EXPECT_EQ(store.server->Hits(U("/stall")), 1);
}

TEST_F(EngineSearch, ASwollenPageOrCoverIsAFailedFetch)
{
    // The engine sets its client's total timeout and page size limit from its own constants.
    EXPECT_EQ(e.m_pHttp->TotalTimeout(), MParserDll::kTotalTimeoutMs);
    EXPECT_EQ(e.m_pHttp->MaxResponseBytes(), MParserDll::kMaxPageBytes);
    TenHits();
    // Product page 101 swells past the page limit, the cover of 102 past the cover limit.
    QByteArray page = store.BookPage(101, false, U("Книга 101"));
    // Appending kMaxPageBytes spaces puts the page past the page limit whatever its original size.
    // The cover gets the same treatment against kMaxCoverBytes.
    page.append(QByteArray(int(MParserDll::kMaxPageBytes), ' '));
    store.server->AddPage(Store::BookKey(101), page);
    QByteArray cover = store.jpeg;
    cover.append(QByteArray(int(MParserDll::kMaxCoverBytes), '\0'));
    store.server->AddPage(Store::CoverKey(102, true), cover, "image/jpeg");
    e.BookWebSearch();
    // The failed product page ends the store's call; the next run goes on after it.
    EXPECT_TRUE(e.m_vResults.empty());
    // The second run starts after book 101. Book 102's cover exceeds its limit, so that record is
    // kept without a cover.
    e.BookWebSearch();
    ASSERT_FALSE(e.m_vResults.empty());
    EXPECT_EQ(Text(*e.m_vResults[0], "name"), U("Книга 102"));
    EXPECT_EQ(e.m_vResults[0]->Get(QStringLiteral("cover")), nullptr);
    ASSERT_GE(e.m_vResults.size(), 2u);
    EXPECT_NE(e.m_vResults[1]->Get(QStringLiteral("cover")), nullptr);  // the page limit is back
}

TEST_F(EngineSearch, AHugeResultLimitStillFinds)
{
    TenHits();
    // Each limit runs on a fresh engine, so no resume state carries over. Even at INT_MAX the run
    // gives exactly the ten hits there are.
    for (int limit : {1 << 30, INT_MAX}) {
        MParserDll engine;
        engine.m_pSearchSetup = &setup;
        engine.m_sSearchText = U("978-5-389");
        engine.m_iSearchType = 1;
        setup.m_iMaxResults = limit;
        engine.BookWebSearch();
        EXPECT_EQ(engine.m_vResults.size(), 10u) << limit;
    }
}

TEST_F(EngineSearch, A302WhoseTargetFailsIsNotAskedTwice)
{
    store.server->AddRedirect(U("/to-stall"), store.Base() + U("/stall"));
    store.server->AddSlowRoute(U("/stall"), 8000);
    int refused;
    {
        // The server is destroyed at the end of this block, so its port is closed by the time the
        // redirect points at it.
        TestServer gone;
        refused = gone.Port();
    }
    store.server->AddRedirect(U("/to-refused"), U("http://127.0.0.1:%1/x").arg(refused));
    e.m_pHttp->SetReadTimeout(300);
    QString out = U("before");
    EXPECT_FALSE(e.GetHtml(store.Base() + U("/to-stall"), out));
    EXPECT_FALSE(e.GetHtml(store.Base() + U("/to-refused"), out));
    EXPECT_EQ(out, U("before"));
    // Each route is hit once: a redirect whose target times out or refuses is not requested again.
    EXPECT_EQ(store.server->Hits(U("/to-stall")), 1);
    EXPECT_EQ(store.server->Hits(U("/stall")), 1);
    EXPECT_EQ(store.server->Hits(U("/to-refused")), 1);
}

TEST_F(EngineSearch, EmptyDisabledAndUnknownSources)
{
    TenHits();
    // An empty source list gives no connection and no records.
    SetSources(setup, {});
    e.BookWebSearch();
    EXPECT_FALSE(e.m_bConnected);
    EXPECT_TRUE(e.m_vResults.empty());
    const QString key = store.Key();
    SetSources(setup, {{key, 0},
                       {U("HTTP://") + store.host, 1},
                       {U("http://www.") + store.host, 1},
                       {key + U("/"), 1},
                       {U("http://www.livelib.ru"), 1}});
    e.BookWebSearch();
    EXPECT_FALSE(e.m_bConnected);
    EXPECT_EQ(store.server->RequestCount(), 0);
    // No setup at all: nothing happens.
    MParserDll lone;
    lone.BookWebSearch();
    EXPECT_FALSE(lone.m_bConnected);
}

TEST_F(EngineSearch, ResumesFromThePageHeld)
{
    TenHits();
    e.BookWebSearch();
    EXPECT_TRUE(e.m_bConnected);
    // The first run stops at three records. m_iProcessed counts the hits used so far, and m_iPage
    // the result page held.
    EXPECT_EQ(Names(), QStringList({U("Книга 101"), U("Книга 102"), U("Книга 103")}));
    EXPECT_EQ(e.m_iTotalCount, 10);
    EXPECT_EQ(e.m_OzoneData.m_iProcessed, 3);
    EXPECT_EQ(e.m_OzoneData.m_iPage, 0);
    EXPECT_EQ(store.server->Hits(Store::SearchKey(e.m_sSearchText)), 1);
    for (const MRecord* r : e.m_vResults) {
        EXPECT_TRUE(Has(*r, "cover"));
        EXPECT_EQ(Text(*r, "url_description").left(store.Base().size()), store.Base());
    }

    // Show more: item 3 is the last of page 0, held in the cache; then page 1.
    ClearResults();
    // This run takes item 104 from page 0, which is still held, then fetches page 1 for 105 and
    // 106. The search page is not requested again.
    e.BookWebSearch();
    EXPECT_EQ(Names(), QStringList({U("Книга 104"), U("Книга 105"), U("Книга 106")}));
    EXPECT_EQ(store.server->Hits(Store::SearchKey(e.m_sSearchText)), 1);
    EXPECT_EQ(store.server->Hits(Store::PageKey(e.m_sSearchText, 1)), 1);

    // Resume on page 1: no request for it; then page 2.
    ClearResults();
    // Page 1 is held, so only page 2 is fetched, for item 109.
    e.BookWebSearch();
    EXPECT_EQ(Names(), QStringList({U("Книга 107"), U("Книга 108"), U("Книга 109")}));
    EXPECT_EQ(store.server->Hits(Store::PageKey(e.m_sSearchText, 1)), 1);
    EXPECT_EQ(store.server->Hits(Store::PageKey(e.m_sSearchText, 2)), 1);

    ClearResults();
    e.BookWebSearch();
    EXPECT_EQ(Names(), QStringList({U("Книга 110")}));

    // Used up: no request, but connected.
    ClearResults();
    const int before = store.server->RequestCount();
    // With all ten hits used, the run makes no request, yet reports itself connected and keeps the
    // total of 10.
    e.BookWebSearch();
    EXPECT_TRUE(e.m_vResults.empty());
    EXPECT_TRUE(e.m_bConnected);
    EXPECT_EQ(store.server->RequestCount(), before);
    EXPECT_EQ(e.m_iTotalCount, 10);
}

TEST_F(EngineSearch, IsbnAndTitleQueriesUseTheSameAddress)
{
    TenHits(U("Мастер и Маргарита"));
    e.m_sSearchText = U("Мастер и Маргарита");
    e.m_iSearchType = 2;
    e.BookWebSearch();
    // A title search (type 2) and an ISBN search (type 1) for the same text request the same
    // search address, hence two hits on it.
    EXPECT_EQ(e.m_vResults.size(), 3u);
    MParserDll f;
    f.m_pSearchSetup = &setup;
    f.m_sSearchText = e.m_sSearchText;
    f.m_iSearchType = 1;
    f.BookWebSearch();
    EXPECT_EQ(f.m_vResults.size(), 3u);
    EXPECT_EQ(store.server->Hits(Store::SearchKey(e.m_sSearchText)), 2);
}

TEST_F(EngineSearch, PagesWithoutTitleCountAsTurns)
{
    // Ten hits on a single page of ten, each product page without a title.
    store.AddSearch(e.m_sSearchText, 10, 10, {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}});
    for (int id = 1; id <= 10; ++id)
        store.server->AddPage(Store::BookKey(id), "<html>no title here</html>");
    e.BookWebSearch();
    EXPECT_TRUE(e.m_vResults.empty());
    EXPECT_EQ(e.m_OzoneData.m_iProcessed, 6);  // 2 x the limit of 3
    // Book 6 is the last page asked for and book 7 never is, so each title-less page counts toward
    // the run's turns.
    EXPECT_EQ(store.server->Hits(Store::BookKey(6)), 1);
    EXPECT_EQ(store.server->Hits(Store::BookKey(7)), 0);
}

TEST_F(EngineSearch, PriceComparisonTakesSixPerCallUpToFifteen)
{
    std::vector<int> ids;
    for (int id = 1; id <= 20; ++id) {
        ids.push_back(id);
        store.AddBook(id);
    }
    store.AddSearch(e.m_sSearchText, 20, 36, {ids});
    e.m_iSearchMode = 3;
    SetSources(setup, {{store.Key(), 1}});
    // In mode 3 one source entry gives six records, even though the page holds twenty.
    e.BookWebSearch();
    EXPECT_EQ(e.m_vResults.size(), 6u);
    // The same key three times: each entry continues; the run ends at 15.
    ClearResults();
    SetSources(setup, {{store.Key(), 1}, {store.Key(), 1}, {store.Key(), 1}});
    e.BookWebSearch();
    // Each entry continues where the previous one left off, so m_iProcessed reaches 20, the whole
    // hit list.
    EXPECT_EQ(e.m_vResults.size(), 14u);  // 6 + 6 + the 2 left of 20
    EXPECT_EQ(e.m_OzoneData.m_iProcessed, 20);
    MParserDll f;
    f.m_pSearchSetup = &setup;
    f.m_sSearchText = e.m_sSearchText;
    f.m_iSearchMode = 3;
    // A fresh engine with three entries reaches the cap. Six from each entry would make 18, but
    // the run ends at 15, and m_iFoundCount agrees.
    f.BookWebSearch();
    EXPECT_EQ(f.m_vResults.size(), 15u);
    EXPECT_EQ(f.m_iFoundCount.load(), 15);
}

TEST_F(EngineSearch, BatchModeStopsAtTheFirstRecord)
{
    TenHits();
    store.server->AddPage(Store::BookKey(101), "<html>no title</html>");
    SetSources(setup, {{store.Key(), 1}, {store.Key(), 1}});
    e.m_iSearchMode = 2;
    // In mode 2, book 101's title-less page gives nothing and book 102 gives the record. The run
    // then stops without searching the second entry.
    e.BookWebSearch();
    EXPECT_EQ(Names(), QStringList({U("Книга 102")}));
    EXPECT_EQ(e.m_OzoneData.m_iProcessed, 2);  // the second entry was not searched
}

TEST_F(EngineSearch, ExactHitIsReadAsProductPage)
{
    store.AddBook(900);
    store.server->AddRedirect(Store::SearchKey(U("exact")), store.Base() + Store::BookKey(900));
    e.m_sSearchText = U("exact");
    // The exact hit counts as one processed item.
    e.BookWebSearch();
    ASSERT_EQ(e.m_vResults.size(), 1u);
    EXPECT_EQ(Text(*e.m_vResults[0], "url_description"), store.Base() + Store::BookKey(900));
    EXPECT_TRUE(Has(*e.m_vResults[0], "cover"));
    EXPECT_EQ(e.m_OzoneData.m_iProcessed, 1);
    ClearResults();
    const int before = store.server->RequestCount();
    // The single hit is used up, so a second run sends no request.
    e.BookWebSearch();
    EXPECT_TRUE(e.m_vResults.empty());
    EXPECT_EQ(store.server->RequestCount(), before);
}

TEST_F(EngineSearch, FailedSearchPageIsTriedAgain)
{
    // The failed search leaves m_bFirstSearch set, so once the pages exist the next run asks for
    // the search page again.
    e.BookWebSearch();  // 404
    EXPECT_FALSE(e.m_bConnected);
    EXPECT_TRUE(e.m_OzoneData.m_bFirstSearch);
    TenHits();
    e.BookWebSearch();
    EXPECT_TRUE(e.m_bConnected);
    EXPECT_EQ(e.m_vResults.size(), 3u);
}

TEST_F(EngineSearch, FailedProductPageEndsTheCallAndIsPassedOver)
{
    TenHits();
    store.server->RemoveRoute(Store::BookKey(102));
    // Book 102's page is gone: the first run yields 101 and stops at the failure. The next run
    // passes over 102 and goes on with 103.
    e.BookWebSearch();
    EXPECT_EQ(Names(), QStringList({U("Книга 101")}));
    ClearResults();
    e.BookWebSearch();
    EXPECT_EQ(Names(), QStringList({U("Книга 103"), U("Книга 104"), U("Книга 105")}));
}

TEST_F(EngineSearch, FailedLaterResultPageIsRequestedAgain)
{
    TenHits();
    store.server->RemoveRoute(Store::PageKey(e.m_sSearchText, 1));
    e.BookWebSearch();
    ClearResults();
    e.BookWebSearch();  // 104, then page 1 fails
    EXPECT_EQ(Names(), QStringList({U("Книга 104")}));
    // m_iPage stays 0 because page 1 never arrived.
    EXPECT_EQ(e.m_OzoneData.m_iPage, 0);
    ClearResults();
    e.BookWebSearch();  // page 1 missing again: the resume itself fails
    EXPECT_TRUE(e.m_vResults.empty());
    EXPECT_TRUE(e.m_bConnected);
    // The search page itself is still fetched only once across the three runs.
    EXPECT_EQ(store.server->Hits(Store::SearchKey(e.m_sSearchText)), 1);
}

TEST_F(EngineSearch, ZeroHits)
{
    // A page reporting zero hits counts as connected, with a total of 0.
    store.server->AddPage(Store::SearchKey(e.m_sSearchText), Load(U("ozon_zero.html")));
    e.BookWebSearch();
    EXPECT_TRUE(e.m_bConnected);
    EXPECT_TRUE(e.m_vResults.empty());
    EXPECT_EQ(e.m_iTotalCount, 0);
    e.m_bConnected = false;
    const int before = store.server->RequestCount();
    // With the result known to be empty, the next run sends no request but sets m_bConnected
    // again.
    e.BookWebSearch();
    EXPECT_TRUE(e.m_bConnected);
    EXPECT_EQ(store.server->RequestCount(), before);
}

TEST_F(EngineSearch, HostileResultPages)
{
    // A total far above the pages, items per page 1, links that repeat: bounded work.
    QByteArray items;
    for (int i = 0; i < 50; ++i)
        items += "<a href=\"/context/detail/id/1/\"></a>";
    store.server->AddPage(Store::SearchKey(e.m_sSearchText),
                          "<div id=\"bTilesModeShow\">tilesTotalCount: 2000000000,\r\nitemsOnPage: 1\r\n" + items);
    // Every other address on the server answers with the same one-link page claiming the same huge
    // total.
    store.server->AddHandler(U("/"), [](const TestServer::Request&) {
        TestServer::Response r;
        r.body = "<div id=\"bTilesModeShow\">tilesTotalCount: 2000000000,\r\nitemsOnPage: 1\r\n<a href=\"/context/detail/id/1/\"></a>";
        return r;
    });
    store.AddBook(1);
    for (int run = 0; run < 3; ++run) {
        ClearResults();
        e.BookWebSearch();
        EXPECT_EQ(e.m_vResults.size(), 3u);
    }
    // The bound works out to 3 * (4 + 3 * 2) + 1, that is 31 requests across the three runs,
    // however large the claimed total.
    EXPECT_LE(store.server->RequestCount(), 3 * (4 + 3 * 2) + 1);
}

}  // namespace
