// StoreB: search addresses, result list and product page, against its HTTPS fixture store.
#include "FixtureStores.h"
#include "StoreParserFixture.h"

#include <QStringEncoder>
#include <QStringList>
#include <gtest/gtest.h>

using namespace fixture;

namespace {

// Wraps QString::fromUtf8 so the UTF-8 Cyrillic literals compare with the parser's QString output.
QString U(const char* s) { return QString::fromUtf8(s); }

class StoreB : public StoreParserFixture<StoreBStore>
{
protected:
    void SetUp() override { Prepare(U("978-5-389")); }
    // The default address is what the parser copies into url_description.
    MRecord* Parse(const QByteArray& page, const QString& url = U("https://www.x/product/1/"))
    {
        // A page without a usable title gives null; a returned record is also counted and kept in
        // e.m_vResults, which the truncation test reads back.
        return ParseWith(&MParserDll::ParseStoreBBook, page, url);
    }
    // Builds the smallest page the parser accepts: Title() gives var product_title = "T"; and a
    // record of two keys.
    static QByteArray Title(const char* t = "T") { return QByteArray("var product_title = \"") + t + "\";"; }
};

TEST_F(StoreB, ProductPageGivesItsKeys)
{
    store.AddBook(1, U("Мастер  и Маргарита"));
    // The double space in the title shows that the name comes out with single spaces.
    MRecord* r = Parse(store.BookPage(1, U("Мастер  и Маргарита")));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(Text(*r, "name"), U("Мастер и Маргарита"));
    // Each crumb, the last one included, is followed by »  ; the double space inside a crumb is
    // kept, unlike in the name.
    EXPECT_EQ(Text(*r, "tags"), U("Книги»  Художественная  литература»  "));
    ASSERT_TRUE(Has(*r, "cover"));
    EXPECT_EQ(r->Get("cover")->typeId(), QMetaType::QByteArray);
    EXPECT_TRUE(Jpeg::IsJpegHeaderReadable(r->Get("cover")->toByteArray()));
    EXPECT_EQ(store.server->Hits(StoreBStore::CoverKey(1)), 1);
    EXPECT_EQ(Text(*r, "author"), U("Михаил Булгаков"));
    EXPECT_EQ(Text(*r, "language"), U("Русский"));
    EXPECT_EQ(Text(*r, "publisher"), U("Азбука-Аттикус"));
    EXPECT_EQ(Text(*r, "series"), U("Азбука-классика"));
    EXPECT_EQ(Text(*r, "year"), U("2014"));
    EXPECT_EQ(Text(*r, "isbn"), U("978-5-389-01686-6"));
    EXPECT_EQ(Text(*r, "pages"), U("480"));
    EXPECT_EQ(Text(*r, "format"), U("20.5 x 13 x 2.5"));
    EXPECT_EQ(Text(*r, "circulation"), U("5000"));
    EXPECT_EQ(Text(*r, "pereplet"), U("твердая"));
    EXPECT_EQ(Text(*r, "annotation"), U("Роман о любви «и» о зле.\r\nВторая строка."));
    EXPECT_EQ(Text(*r, "price"), U("1250.50"));
    EXPECT_EQ(Text(*r, "currency"), U("руб"));
    EXPECT_EQ(Text(*r, "url_description"), U("https://www.x/product/1/"));
    // The 17 keys are name, tags, cover, author, language, publisher, series, year, isbn, pages,
    // format, circulation, pereplet, annotation, price, currency and url_description.
    EXPECT_EQ(r->size(), 17u);
    EXPECT_FALSE(Has(*r, "content"));
    EXPECT_FALSE(Has(*r, "auth_collection"));
    EXPECT_EQ(e.m_iFoundCount.load(), 1);
    EXPECT_TRUE(e.m_bResultReady.load());
}

TEST_F(StoreB, TitleRules)
{
    // Rejected here: a page with no script variable, then a value without its closing quote.
    EXPECT_EQ(Parse("<html>no title</html>"), nullptr);
    EXPECT_EQ(Parse("var product_title = \"unterminated"), nullptr);
    EXPECT_EQ(Parse("var product_title = \"  <b> </b> \";"), nullptr);  // empty after cleaning
    EXPECT_EQ(e.m_iFoundCount.load(), 0);
    EXPECT_FALSE(e.m_bResultReady.load());
    // Entities are decoded and tags dropped, so A &amp; <i>B</i> becomes A & B.
    MRecord* r = Parse(Title("A &amp; <i>B</i>"));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(Text(*r, "name"), U("A & B"));
    EXPECT_EQ(r->size(), 2u);  // name and url_description only
}

TEST_F(StoreB, BlocksAndRows)
{
    // No-image picture: no cover, no request, the record still comes.
    MRecord* r = Parse(Title() + "<div class=\"cover\" id=\"product_preview_big\"><img src=\"/static/images/item_no_image.png\"></div>");
    ASSERT_NE(r, nullptr);
    EXPECT_FALSE(Has(*r, "cover"));
    // RequestCount stays 0, so the placeholder address is recognised before any fetch.
    EXPECT_EQ(store.server->RequestCount(), 0);

    // A table without known rows still gives the language; a row of markup only gives nothing.
    r = Parse(Title() + "<table cellspacing=\"0\" class=\"book-info\"><tr><td>Цвет:</td><td>синий</td></tr>"
                        "<tr><td>Серия:</td><td><a href=\"/s/\"> </a></td></tr></table>");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(Text(*r, "language"), U("Русский"));
    EXPECT_FALSE(Has(*r, "series"));
    // The three keys are name, url_description and language.
    EXPECT_EQ(r->size(), 3u);

    // No table: no language.
    r = Parse(Title() + "<p class=\"author\">X</p>");
    ASSERT_NE(r, nullptr);
    EXPECT_FALSE(Has(*r, "language"));
    EXPECT_EQ(Text(*r, "author"), U("X"));

    // A price without digits: neither key.
    r = Parse(Title() + "<div class=\"yprice price\"><span class=\"yspan\">нет в наличии<span class=\"x\"></span>");
    ASSERT_NE(r, nullptr);
    EXPECT_FALSE(Has(*r, "price"));
    EXPECT_FALSE(Has(*r, "currency"));

    // Blocks out of the parser's order are not found: the author before the crumbs.
    r = Parse(Title() + "<p class=\"author\">X</p><div class=\"breadcrumbs\"><ul><li itemtype=\"ListItem\">A</li>"
                        "<li itemtype=\"ListItem\">B</li></ul></div><p>");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(Text(*r, "tags"), U("A»  B»  "));
    // The same author markup that is found when it stands alone after the title is missed when it
    // stands ahead of the crumbs.
    EXPECT_FALSE(Has(*r, "author"));

    // Blocks before the title variable are not found either.
    r = Parse("<p class=\"author\">X</p>" + Title());
    ASSERT_NE(r, nullptr);
    EXPECT_FALSE(Has(*r, "author"));
}

TEST_F(StoreB, ResultList)
{
    const QString base = store.Base();
    const QByteArray items = "<div class=\"title\"><a href=\"/p/1/\">a</a></div><div class=\"title\"><a href=\"/p/1/\">a</a></div>"
                             "<div class=\"title\"><a href=\"\">empty</a></div><div class=\"title\"><a href=\"/p/2/\">b</a></div>";
    // The header must be the middle block, then an h1 with an attribute naming the store's host,
    // then the total in bold.
    const QByteArray head = "<div class=\"middle-block\"><h1 class=\"t\">Поиск на " + store.host.toUtf8() + "</h1>Найдено: <strong> 1 234 </strong>";
    e.ParseStoreBList(list, QString::fromUtf8(head + items));
    // Links are the base address plus the href; the repeat of /p/1/ and the empty href are
    // dropped.
    EXPECT_EQ(Addresses(), QStringList({base + "/p/1/", base + "/p/2/"}));
    // Blanks inside the figure are ignored: " 1 234 " reads as 1234.
    EXPECT_EQ(e.m_StoreBData.m_iTotal, 1234);
    EXPECT_EQ(e.m_StoreBData.m_iPerPage, 25);
    EXPECT_EQ(e.m_iTotalCount, 1234);
    // A later page sets the total again but adds nothing; the total limits the links.
    list.Clear();
    e.ParseStoreBList(list, QString::fromUtf8(QByteArray(head).replace("1 234", "1") + items));
    // A total of 1 limits the list to the first link, although two distinct links are on the page.
    EXPECT_EQ(Addresses(), QStringList({base + "/p/1/"}));
    EXPECT_EQ(e.m_StoreBData.m_iTotal, 1);
    // The page's total became 1 while the run's sum stays 1234, neither lowered nor raised.
    EXPECT_EQ(e.m_iTotalCount, 1234);
}

TEST_F(StoreB, ListWithoutItsMarkersChangesNothing)
{
    const QByteArray items = "<div class=\"title\"><a href=\"/p/1/\">a</a></div>";
    const QByteArray host = store.host.toUtf8();
    // The fifth page names the host in capitals, so the host match is case-sensitive; the last
    // page is empty.
    const QByteArray pages[] = {
        "<h1 class=\"t\">" + host + "</h1>: <strong>5</strong>" + items,                          // no middle block
        "<div class=\"middle-block\"><h1>" + host + "</h1>: <strong>5</strong>" + items,          // "<h1 " without the blank
        "<div class=\"middle-block\"><h1 class=\"t\">other.shop</h1>: <strong>5</strong>" + items,  // heading names another store
        "<div class=\"middle-block\"><h1 class=\"t\">" + host + "</h1>Найдено <b>5</b>" + items,   // no bold figure
        "<div class=\"middle-block\"><h1 class=\"t\">" + host.toUpper() + "</h1>: <strong>5</strong>" + items,
        QByteArray(),
    };
    for (const QByteArray& p : pages) {
        e.ParseStoreBList(list, QString::fromUtf8(p));
        EXPECT_TRUE(list.empty()) << p.constData();
        // e is reused across the loop, so zeros after each page mean that no page changed
        // anything.
        EXPECT_EQ(e.m_StoreBData.m_iTotal, 0);
        EXPECT_EQ(e.m_StoreBData.m_iPerPage, 0);
        EXPECT_EQ(e.m_iTotalCount, 0);
    }
}

TEST_F(StoreB, IsbnAndTitleSearchesAndPaging)
{
    // 60 hits, 25 a page: item 25 is the first of page 2.
    std::vector<std::vector<int>> pages(3);
    // By (id - 1) / 25, ids 1 to 25 go on page 1, 26 to 50 on page 2 and 51 to 60 on page 3.
    for (int id = 1; id <= 60; ++id) {
        pages[size_t((id - 1) / 25)].push_back(id);
        store.AddBook(id);
    }
    store.AddSearch(e.m_sSearchText, true, 60, pages);
    setup.m_iMaxResults = 12;
    e.BookWebSearch();
    EXPECT_TRUE(e.m_bConnected);
    EXPECT_EQ(e.m_vResults.size(), 12u);
    EXPECT_EQ(e.m_iTotalCount, 60);
    // Between runs the count and the list are cleared; each run resumes after the items already
    // given.
    e.m_iFoundCount = 0;
    e.m_vResults.Clear();
    e.BookWebSearch();  // items 12..23, all on page 1
    setup.m_iMaxResults = 3;
    e.m_iFoundCount = 0;
    e.m_vResults.Clear();
    e.BookWebSearch();  // item 24 from the page held, then page 2
    // The third run takes book 25 from the held page 1, then books 26 and 27 from page 2.
    EXPECT_EQ(Names(), QStringList({U("storeb 25"), U("storeb 26"), U("storeb 27")}));
    // Over three runs, page 1 and page 2 were each fetched once, so the held page is not asked for
    // again.
    EXPECT_EQ(store.server->Hits(store.SearchKey(e.m_sSearchText, true)), 1);
    EXPECT_EQ(store.server->Hits(store.SearchKey(e.m_sSearchText, true, 2)), 1);
    EXPECT_EQ(e.m_StoreBData.m_iPage, 2);
    EXPECT_EQ(Text(*e.m_vResults[0], "url_description"), store.BookUrl(25));

    // A title query asks the other form.
    MParserDll f;
    f.m_pSearchSetup = &setup;
    f.m_sSearchText = U("Мастер и Маргарита");
    f.m_iSearchType = 2;
    store.AddSearch(f.m_sSearchText, false, 2, {{7, 8}});
    f.BookWebSearch();
    EXPECT_EQ(f.m_vResults.size(), 2u);
    EXPECT_EQ(store.server->Hits(store.SearchKey(f.m_sSearchText, false)), 1);
}

TEST_F(StoreB, ExactHitAndWindows1251)
{
    // The search answers with the book (after a redirect), sent in windows-1251.
    QStringEncoder enc("windows-1251");
    // The charset attribute is removed, so only the HTTP header declares windows-1251, and the
    // Cyrillic title must still decode.
    const QByteArray page = enc(QString::fromUtf8(store.BookPage(5, U("Война и мир")).replace("charset=\"utf-8\"", "")));
    store.server->AddPage(store.BookKey(5), page, "text/html; charset=windows-1251");
    // The ISBN search address redirects to book 5, so the search lands directly on a product page.
    store.server->AddRedirect(store.SearchKey(e.m_sSearchText, true), store.BookUrl(5));
    e.BookWebSearch();
    ASSERT_EQ(e.m_vResults.size(), 1u);
    EXPECT_EQ(Text(*e.m_vResults[0], "name"), U("Война и мир"));
    EXPECT_EQ(Text(*e.m_vResults[0], "author"), U("Михаил Булгаков"));
    EXPECT_EQ(Text(*e.m_vResults[0], "url_description"), store.BookUrl(5));
    EXPECT_EQ(e.m_StoreBData.m_iProcessed, 1);
}

TEST_F(StoreB, UntrustedCertificateIsAFailedFetch)
{
    store.AddSearch(e.m_sSearchText, true, 1, {{1}});
    store.AddBook(1);
    SystemSettings::Set(SystemSetting::CaBundle, QString());  // the system's roots do not know the test CA
    e.BookWebSearch();
    // The rejected certificate leaves no connection and no results, and the store's state is still
    // marked as before its first search.
    EXPECT_FALSE(e.m_bConnected);
    EXPECT_TRUE(e.m_vResults.empty());
    EXPECT_TRUE(e.m_StoreBData.m_bFirstSearch);
}

TEST_F(StoreB, TruncatedAndShuffledPagesNeverBreak)
{
    store.AddBook(1);
    const QByteArray full = store.BookPage(1, U("Книга"));
    // Every 11th prefix of the page, starting with the empty one, goes to both parsers; neither
    // may fail.
    for (int n = 0; n < full.size(); n += 11) {
        Parse(full.left(n));
        list.Clear();
        e.ParseStoreBList(list, QString::fromUtf8(store.ListPage(3, {1, 2, 3}).left(n)));
    }
    // Records that came must carry name and url_description; every other value, except language
    // and raw-byte covers, must not be empty.
    for (const MRecord* r : e.m_vResults) {
        EXPECT_TRUE(Has(*r, "name"));
        EXPECT_TRUE(Has(*r, "url_description"));
        for (const auto& kv : *r) {
            if (kv.first != QLatin1String("language") && kv.first != QLatin1String("url_description")) {
                EXPECT_FALSE(kv.second->toString().isEmpty() && kv.second->typeId() != QMetaType::QByteArray) << kv.first.toStdString();
            }
        }
    }
    EXPECT_GT(e.m_vResults.size(), 50u);
}

}  // namespace
