// The bestseller suggestions: the list page rules, the product pages read with the store's own
// rules under the card-row keys, and the ends of the search.
#include "FixtureStore.h"
#include "platform/core/Jpeg.h"
#include "engine/MParserDll.h"
#include "engine/Parserbestsellers.h"
#include "platform/core/Thread.h"

#include <QStringList>
#include <gtest/gtest.h>

#include <thread>

using namespace fixture;

namespace {

// Tests the bestseller suggestions at three levels. ParseBestSellersList turns one list page into
// product links. BookBestSellersSearch fetches the list page and then each product page from the
// fixture store, building one record per readable page. The Parserbestsellers key helpers map
// wish-list columns to card-row names and back. The BestSellers fixture owns the Store, whose
// server the engine reads from, and the engine; each test registers its pages in the store before
// it starts a search.
QString U(const char* s) { return QString::fromUtf8(s); }
// Builds a card-row key as RowPrefix followed by the given ending, so the expectations hold
// whatever the prefix is.
QString Row(const char* end) { return Parserbestsellers::RowPrefix() + QString::fromLatin1(end); }

// Gives an empty string when the record lacks the row, so a missing key fails the comparison
// instead of dereferencing null.
QString RowText(const MRecord& r, const char* end)
{
    const QVariant* v = r.Get(Row(end));
    return v ? v->toString() : QString();
}

class BestSellers : public ::testing::Test
{
protected:
    Store store;
    MParserDll e;
    MVector<QString*> list;

    // Clears the link vector before each parse, so one case's links never add to the next. It also
    // cuts the store base from each link, leaving paths such as /context/detail/id/1/ to compare.
    QStringList Parse(const QString& page)
    {
        list.Clear();
        e.ParseBestSellersList(page, list);
        QStringList out;
        for (QString* s : list)
            out << s->mid(store.Base().size());
        return out;
    }
    // Builds the smallest list page these cases use: the tiles block, tilesTotalCount followed by
    // the raw count text, a fixed itemsOnPage of 36, then the links.
    static QString Page(const char* count, const QString& links)
    {
        return U("<div id=\"bTilesModeShow\"><script>var s = { tilesTotalCount:") + U(count) + U("\r\nitemsOnPage: 36\r\n") + links;
    }
    static QString Link(const char* path) { return U("<a href=\"") + U(path) + U("\">x</a>"); }
};

TEST_F(BestSellers, ListCountAndLinkRules)
{
    QString twelve;
    for (int i = 1; i <= 12; ++i)
        twelve += Link(QStringLiteral("/context/detail/id/%1/").arg(i).toLatin1().constData());
    // Each case pairs the text after tilesTotalCount with the links shown and the paths expected.
    // In the last case two links are dropped: the second of two adjacent /1/ links, and the /7
    // link without a closing slash. The /1/ after /2/ is kept again, so a count of five yields
    // three paths.
    struct Case {
        const char* count;
        QString links;
        QStringList want;
    } cases[] = {
        {" 0,", twelve, {}},
        {" 25,", twelve, {}},  // filled below: the first ten
        {" abc,", twelve, {}},
        {" 3", twelve, {}},    // no comma: the count reads as 0
        {" 5,",
         Link("/context/detail/id/1/") + Link("/context/detail/id/1/") + Link("/context/detail/id/7") +
             Link("/context/detail/id/2/") + Link("/context/detail/id/1/"),
         {"/context/detail/id/1/", "/context/detail/id/2/", "/context/detail/id/1/"}},
    };
    for (int i = 1; i <= 10; ++i)
        cases[1].want << QStringLiteral("/context/detail/id/%1/").arg(i);
    for (const Case& c : cases)
        EXPECT_EQ(Parse(Page(c.count, c.links)), c.want) << c.count;
    // Without the tiles block or the count marker there is nothing.
    EXPECT_TRUE(Parse(U("tilesTotalCount: 3,") + twelve).isEmpty());
    EXPECT_TRUE(Parse(U("<div id=\"bTilesModeShow\">") + twelve).isEmpty());
}

// Book 22 uses the store's other page layout, and both layouts must give cards. The search keeps
// the cards in m_vResults; it neither raises m_iFoundCount nor sets m_bResultReady.
TEST_F(BestSellers, ProductPagesBecomeCardRecordsWithoutHandOver)
{
    store.AddBestSellers(3, {21, 22, 23});
    store.AddBook(21, false, U("Мастер и Маргарита"));
    store.AddBook(22, true, U("Пикник на обочине"));
    // A page without either title marker gives no card; the next book still comes.
    store.server->AddPage(Store::BookKey(23), "<html><body>no title here</body></html>");

    e.BookBestSellersSearch();
    ASSERT_EQ(e.m_vResults.size(), 2u);
    EXPECT_EQ(e.m_iFoundCount.load(), 0);
    EXPECT_FALSE(e.m_bResultReady.load());

    const MRecord& a = *e.m_vResults[0];
    EXPECT_EQ(RowText(a, "Name"), U("Мастер и Маргарита"));
    EXPECT_EQ(RowText(a, "Author"), U("Михаил Булгаков"));
    EXPECT_EQ(RowText(a, "Seria"), U("Азбука-классика"));
    EXPECT_EQ(RowText(a, "isbn"), U("978-5-389-01686-6"));
    EXPECT_EQ(RowText(a, "Price"), U("1234.50"));
    EXPECT_EQ(RowText(a, "Currency"), U("руб"));
    EXPECT_EQ(RowText(a, "DetailUrl"), store.Base() + Store::BookKey(21));
    // The cover is kept as raw bytes whose JPEG header can be read.
    ASSERT_NE(a.Get(Row("Cover")), nullptr);
    EXPECT_EQ(a.Get(Row("Cover"))->typeId(), QMetaType::QByteArray);
    EXPECT_TRUE(Jpeg::IsJpegHeaderReadable(a.Get(Row("Cover"))->toByteArray()));
    ASSERT_NE(a.Get(Row("auth_collection")), nullptr);
    EXPECT_TRUE(a.Get(Row("auth_collection"))->toBool());
    // Every key is a card row's name.
    for (const MRecord* r : e.m_vResults)
        for (const auto& kv : *r)
            EXPECT_TRUE(kv.first.startsWith(Parserbestsellers::RowPrefix())) << kv.first.toStdString();

    const MRecord& b = *e.m_vResults[1];
    EXPECT_EQ(RowText(b, "Name"), U("Пикник на обочине"));
    EXPECT_EQ(RowText(b, "Price"), U("199"));
    EXPECT_NE(b.Get(Row("Cover")), nullptr);
    // The title-less page is asked for once and not retried.
    EXPECT_EQ(store.server->Hits(Store::BookKey(23)), 1);
}

// Before any list page exists the search yields nothing. A second engine then runs against a list
// in which one product page is missing.
TEST_F(BestSellers, UnreachableListOrProductPagesGiveNoCards)
{
    // 404 for the list page.
    e.BookBestSellersSearch();
    EXPECT_TRUE(e.m_vResults.empty());
    // Product pages that fail are skipped.
    store.AddBestSellers(2, {31, 32});
    // Book 31 has no page, so only book 32 becomes a card.
    store.AddBook(32);
    MParserDll f;
    f.BookBestSellersSearch();
    ASSERT_EQ(f.m_vResults.size(), 1u);
    EXPECT_EQ(RowText(*f.m_vResults[0], "Name"), U("Книга 32"));
}

TEST_F(BestSellers, AFollowUpOf302IsTakenOnce)
{
    // The list address answers with a 302 to /moved/. The page there is filled from the fixture
    // templates and lists one item, book 41.
    store.server->AddRedirect(Store::BestSellersKey(), store.server->Url("/moved/"));
    QByteArray items = Fill(Load(QStringLiteral("ozon_list_item.html")), {{"ID", "41"}, {"HOST", store.host.toUtf8()}});
    store.server->AddPage("/moved/", Fill(Load(QStringLiteral("ozon_list.html")), {{"TOTAL", "1"}, {"PERPAGE", "36"}, {"ITEMS", items}}));
    store.AddBook(41);
    e.BookBestSellersSearch();
    EXPECT_EQ(e.m_vResults.size(), 1u);
}

TEST_F(BestSellers, CancelEndsTheSearchDuringAFetch)
{
    store.server->AddSlowRoute(Store::BestSellersKey(), 20000);
    std::thread t([this] { e.BookBestSellersSearch(); });
    // Polls every 2 ms until the server has seen any request, so the cancel lands while the slow
    // fetch is open rather than before it starts.
    while (store.server->Hits(Store::BestSellersKey()) == 0 && store.server->RequestCount() == 0)
        Thread::Sleep(2);
    e.CancelRequests();
    t.join();  // returns long before the slow page would come
    EXPECT_TRUE(e.m_vResults.empty());
    // The cancel flag stays raised after the search returns.
    EXPECT_TRUE(e.CancelRequested());
}

TEST(BestSellerKeys, RowNamesAndWishColumns)
{
    // CardRowKey renames series and url_description, prefixes auth_collection without renaming it,
    // and returns any other name as given. WishColumnOfRow maps back, lowercases Annotation, and
    // gives an empty string for a row without a column.
    EXPECT_EQ(Parserbestsellers::CardRowKey("series"), Row("Seria"));
    EXPECT_EQ(Parserbestsellers::CardRowKey("url_description"), Row("DetailUrl"));
    EXPECT_EQ(Parserbestsellers::CardRowKey("auth_collection"), Row("auth_collection"));
    EXPECT_EQ(Parserbestsellers::CardRowKey("other"), QStringLiteral("other"));
    EXPECT_EQ(Parserbestsellers::WishColumnOfRow(Row("Seria")), QStringLiteral("series"));
    EXPECT_EQ(Parserbestsellers::WishColumnOfRow(Row("DetailUrl")), QStringLiteral("url_description"));
    EXPECT_EQ(Parserbestsellers::WishColumnOfRow(Row("Annotation")), QStringLiteral("annotation"));
    EXPECT_EQ(Parserbestsellers::WishColumnOfRow(Row("Empty")), QString());
}

}  // namespace
