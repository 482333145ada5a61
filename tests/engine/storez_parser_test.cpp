// StoreZ: search addresses, result list and product page, against its HTTPS fixture store.
#include "FixtureStores.h"
#include "StoreParserFixture.h"

#include <QStringEncoder>
#include <QStringList>
#include <gtest/gtest.h>

#include <climits>

using namespace fixture;

namespace {

// Wraps QString::fromUtf8 for the UTF-8 Cyrillic literals below.
QString U(const char* s) { return QString::fromUtf8(s); }

class StoreZ : public StoreParserFixture<StoreZStore>
{
protected:
    void SetUp() override { Prepare(U("978-5-17")); }
    // The fixed address is what url_description must hold.
    MRecord* Parse(const QByteArray& page) { return ParseWith(&MParserDll::ParseStoreZBook, page, U("https://x/product/1/")); }
    // Builds the smallest title the parser accepts: an h1 carrying itemprop="name".
    static QByteArray Title() { return "<h1 itemprop=\"name\">T</h1>"; }
};

TEST_F(StoreZ, ProductPageGivesItsKeys)
{
    store.AddBook(1);
    MRecord* r = Parse(store.BookPage(1, U("Пикник  на обочине")));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(Text(*r, "name"), U("Пикник на обочине"));
    EXPECT_EQ(Text(*r, "tags"), U("Книги»  Проза»  "));  // the last crumb (the book) is dropped
    EXPECT_EQ(Text(*r, "price"), U("1250.50"));
    EXPECT_EQ(Text(*r, "currency"), U("б.руб"));
    EXPECT_EQ(Text(*r, "annotation"), U("Одна из лучших книг.\r\nНовая строка — конец."));
    EXPECT_EQ(Text(*r, "language"), U("Русский"));
    EXPECT_EQ(Text(*r, "publisher"), U("АСТ"));
    EXPECT_EQ(Text(*r, "series"), U("Эксклюзивная классика"));
    EXPECT_EQ(Text(*r, "year"), U("2015"));
    EXPECT_EQ(Text(*r, "isbn"), U("978-5-17-090324-6"));
    EXPECT_EQ(Text(*r, "pages"), U("256"));
    EXPECT_EQ(Text(*r, "format"), U("76x100/32"));
    EXPECT_EQ(Text(*r, "pereplet"), U("Мягкая обложка"));
    // The two authors are joined with a comma and a space.
    EXPECT_EQ(Text(*r, "author"), U("Аркадий Стругацкий, Борис Стругацкий"));
    ASSERT_TRUE(Has(*r, "cover"));
    EXPECT_TRUE(Jpeg::IsJpegHeaderReadable(r->Get("cover")->toByteArray()));
    EXPECT_EQ(Text(*r, "url_description"), U("https://x/product/1/"));
    // The 16 keys are name, tags, price, currency, annotation, language, publisher, series, year,
    // isbn, pages, format, pereplet, author, cover and url_description.
    EXPECT_EQ(r->size(), 16u);
    for (const char* never : {"content", "auth_collection", "circulation"})
        EXPECT_FALSE(Has(*r, never)) << never;
    EXPECT_EQ(e.m_iFoundCount.load(), 1);
}

TEST_F(StoreZ, TitleRules)
{
    // Rejected here: an h1 without its closing tag, one holding only blanks and tags, and an h1
    // without itemprop="name".
    EXPECT_EQ(Parse("<h1 itemprop=\"name\">no end"), nullptr);
    EXPECT_EQ(Parse("<h1 itemprop=\"name\"> <span></span> </h1>"), nullptr);
    EXPECT_EQ(Parse("<h1 class=\"x\">T</h1>"), nullptr);
    EXPECT_EQ(e.m_iFoundCount.load(), 0);
    MRecord* r = Parse(Title());
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->size(), 2u);
}

// The last crumb is dropped unless it is the only one: three crumbs keep two, and one crumb keeps
// itself.
TEST_F(StoreZ, CrumbRule)
{
    struct C {
        const char* crumbs;
        const char* tags;  // null: no key
    };
    // In the last case, the blank first crumb stays as an empty entry and x, being last, is
    // dropped, which leaves »  alone.
    const C cases[] = {
        {"<span itemprop=\"name\">Книги</span><span itemprop=\"name\">Проза</span><span itemprop=\"name\">Роман</span>",
         "Книги»  Проза»  "},
        {"<span itemprop=\"name\">Книги</span>", "Книги»  "},  // one crumb keeps its separator
        {"<li>no crumbs</li>", nullptr},                     // nothing to cut
        {"<span itemprop=\"name\"> </span><span itemprop=\"name\">x</span>", "»  "},
    };
    for (const C& c : cases) {
        MRecord* r = Parse(Title() + "<ul class=\"breadcrumbs__list\">" + c.crumbs + "</ul>");
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(Has(*r, "tags"), c.tags != nullptr) << c.crumbs;
        if (c.tags) {
            EXPECT_EQ(Text(*r, "tags"), U(c.tags)) << c.crumbs;
        }
    }
}

// The figure must be followed by a no-break space, written as &nbsp; or as the raw UTF-8 bytes;
// its comma becomes a dot and its inner blanks go, so 1 250 gives 1250.
TEST_F(StoreZ, PriceRule)
{
    struct C {
        const char* text;      // the price text after the class name
        const char* price;     // null: neither key
        const char* currency;
    };
    // руб. and руб both become б.руб and р. becomes р, while other text such as USD stays; a
    // currency part that is empty or only a dot is stored as an empty value.
    const C cases[] = {
        {"\">12,50&nbsp;руб.<", "12.50", "б.руб"},
        {"\">12,50&nbsp;р.<", "12.50", "р"},
        {"\" data-x=\"1\">1 250&nbsp;руб<", "1250", "б.руб"},
        {"\">12,50 руб.<", nullptr, nullptr},       // no no-break space
        {"\">12,50&nbsp;<", "12.50", ""},            // the currency part is empty: stored empty
        {"\">12,50&nbsp;.<", "12.50", ""},           // a lone "."
        {"\">&nbsp;руб.<", nullptr, nullptr},       // no figure
        {"\">12,50\xC2\xA0USD<", "12.50", "USD"},
    };
    for (const C& c : cases) {
        // Attributes after the class name are skipped up to the closing >, as the data-x case
        // shows.
        MRecord* r = Parse(Title() + "<div class=\"b-product-control__text_main" + c.text + "/div>");
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(Has(*r, "price"), c.price != nullptr) << c.text;
        // The currency key exists exactly when the price does, even when its text is empty.
        EXPECT_EQ(Has(*r, "currency"), c.price != nullptr) << c.text;
        if (c.price) {
            EXPECT_EQ(Text(*r, "price"), U(c.price)) << c.text;
            EXPECT_EQ(Text(*r, "currency"), U(c.currency)) << c.text;
        }
    }
}

TEST_F(StoreZ, TableRowsAndCursor)
{
    // Cells with attributes: only the ISBN cell drops them; a table without known rows gives the language.
    MRecord* r = Parse(Title() + "<!-- Parametres--><table><tr><td>ISBN</td><td class=\"i\">978-1</td></tr>"
                                 "<tr><td>Издательство</td><td>АСТ</td></tr><tr><td>Серия</td><td class=\"s\">S</td></tr></table>");
    ASSERT_NE(r, nullptr);
    // The table is found after the <!-- Parametres--> comment, and the class attribute of the ISBN
    // cell is dropped, giving 978-1.
    EXPECT_EQ(Text(*r, "isbn"), U("978-1"));
    EXPECT_EQ(Text(*r, "publisher"), U("АСТ"));
    EXPECT_EQ(Text(*r, "series"), U("class=\"s\"S"));  // a cell's attributes stay outside the ISBN row
    r = Parse(Title() + "<!-- Parametres--><table><tr><td>Цвет</td><td>синий</td></tr></table>");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(Text(*r, "language"), U("Русский"));
    // A table with no known rows yields name, url_description and the language Русский: three
    // keys.
    EXPECT_EQ(r->size(), 3u);

    // The author is searched behind the table; an author before it is not found.
    r = Parse(Title() + "<span class=\"b-description__picture-name\">A</span><!-- Parametres--><table></table>");
    ASSERT_NE(r, nullptr);
    // Author markup ahead of the table comment is missed; the next page shows the same markup is
    // found when there is no table.
    EXPECT_FALSE(Has(*r, "author"));
    r = Parse(Title() + "<span class=\"b-description__picture-name\">A</span>");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(Text(*r, "author"), U("A"));

    // A zero-byte cover answer: no cover, no error.
    store.server->AddPage(U("/covers/empty.jpg"), QByteArray(), "image/jpeg");
    // The cover address is absolute, on the fixture server reached as localhost, and it answers
    // with zero bytes.
    r = Parse(Title() + "<div class=\"b-product-photo__picture-self\"><img src=\"" + store.server->BaseUrl(U("localhost")).toUtf8()
              + "/covers/empty.jpg\"></div>");
    ASSERT_NE(r, nullptr);
    EXPECT_FALSE(Has(*r, "cover"));
    EXPECT_EQ(store.server->Hits(U("/covers/empty.jpg")), 1);
}

TEST_F(StoreZ, ResultList)
{
    const QString base = store.Base();
    const QByteArray card = "<div class=\"item-type-card__inner\"><a href=\"";
    const QByteArray items = card + "/p/1/\">" + card + "/p/1/\">" + card + "\">" + card + "/p/2/\">";
    // The total comes from the h1 with itemprop="name" that reads Найдено 120 товаров.
    e.ParseStoreZList(list, QString::fromUtf8("<h1 itemprop=\"name\">Найдено 120 товаров</h1>" + items));
    QStringList got;
    for (const QString* s : list)
        got << *s;
    // The base address is prefixed to each href; the repeated link and the empty link are dropped.
    EXPECT_EQ(got, QStringList({base + "/p/1/", base + "/p/2/"}));
    EXPECT_EQ(e.m_StoreZData.m_iTotal, 120);
    EXPECT_EQ(e.m_StoreZData.m_iPerPage, 96);
    EXPECT_EQ(e.m_iTotalCount, 120);
    list.Clear();
    e.ParseStoreZList(list, QString::fromUtf8("<h1 itemprop=\"name\">Найдено 118 товаров</h1>" + items));
    EXPECT_EQ(e.m_StoreZData.m_iTotal, 118);
    // The second header replaces the page's total with 118, while the run's sum stays 120.
    EXPECT_EQ(e.m_iTotalCount, 120);

    // Zero hits: an empty list, 96 a page, total 0.
    MParserDll f;
    list.Clear();
    // Zero hits list nothing, although four cards follow, yet they still set the page size.
    f.ParseStoreZList(list, QString::fromUtf8("<h1 itemprop=\"name\">Найдено 0 товаров</h1>" + items));
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(f.m_StoreZData.m_iPerPage, 96);
    EXPECT_EQ(f.m_StoreZData.m_iTotal, 0);
    // No heading, or no " товар" after it: nothing set.
    for (const char* p : {"<h1>Найдено 5 товаров</h1>", "<h1 itemprop=\"name\">Найдено 5</h1>"}) {
        f.ParseStoreZList(list, QString::fromUtf8(QByteArray(p) + items));
        EXPECT_TRUE(list.empty());
        EXPECT_EQ(f.m_StoreZData.m_iPerPage, 96);  // from the parse above only
    }
    MParserDll g;
    // On a fresh engine the same header leaves the page size at 0, which shows that it sets
    // nothing.
    g.ParseStoreZList(list, QString::fromUtf8(QByteArray("<h1 itemprop=\"name\">Найдено 5</h1>") + items));
    EXPECT_EQ(g.m_StoreZData.m_iPerPage, 0);
}

TEST_F(StoreZ, TheRunsSumOfHitsSaturatesAndTakesNoNegativeFigure)
{
    // StoreB's list parser only accepts a heading that names its configured host, so the host is
    // set to match.
    SystemSettings::Set(SystemSetting::StoreHostStoreB, U("storeb.test"));
    e.ParseStoreZList(list, U("<h1 itemprop=\"name\">Найдено 2000000000 товаров</h1>"));
    e.ParseStoreBList(list, U("<div class=\"middle-block\"><h1 class=\"t\">storeb.test</h1>: <strong>2000000000</strong>"));
    e.ParseOzonList(list, U("<div id=\"bTilesModeShow\">tilesTotalCount: 2000000000,"));
    // Each store adds 2000000000; from the second one on the sum would pass INT_MAX, so it stays
    // at INT_MAX.
    EXPECT_EQ(e.m_iTotalCount, INT_MAX);
    MParserDll f;
    f.ParseStoreBList(list, U("<div class=\"middle-block\"><h1 class=\"t\">storeb.test</h1>: <strong>-5</strong>"));
    f.ParseStoreZList(list, U("<h1 itemprop=\"name\">Найден-7 товаров</h1>"));
    // A negative figure is still kept as the page's own total: -5 here, and -7 read from Найден-7
    // товаров.
    EXPECT_EQ(f.m_StoreBData.m_iTotal, -5);
    EXPECT_EQ(f.m_StoreZData.m_iTotal, -7);
    // Such a figure is never added to the run's sum, which stays 0, and these pages hold no list
    // item.
    EXPECT_EQ(f.m_iTotalCount, 0);
    EXPECT_TRUE(list.empty());
}

TEST_F(StoreZ, SearchAddressesAndPaging)
{
    // A title query; 120 hits, 96 a page. Resume on item 95: the page held, then page 2.
    e.m_sSearchText = U("Пикник на обочине");
    e.m_iSearchType = 2;
    std::vector<int> first, second;
    // Ids 1 to 96 fill page 1, and ids 97 to 120 fill page 2.
    for (int id = 1; id <= 120; ++id) {
        (id <= 96 ? first : second).push_back(id);
        store.AddBook(id);
    }
    store.AddSearch(e.m_sSearchText, false, 120, {first, second});
    e.BookWebSearch();
    EXPECT_EQ(Names(), QStringList({U("storez 1"), U("storez 2"), U("storez 3")}));
    EXPECT_EQ(store.server->Hits(store.SearchKey(e.m_sSearchText, false)), 1);
    // Setting m_iProcessed to 95 resumes at book 96, the last item of page 1; books 97 and 98 then
    // come from page 2.
    e.m_StoreZData.m_iProcessed = 95;
    e.m_iFoundCount = 0;
    e.m_vResults.Clear();
    e.BookWebSearch();
    EXPECT_EQ(Names(), QStringList({U("storez 96"), U("storez 97"), U("storez 98")}));
    // Page 1 is still fetched only once over both runs and page 2 once, and the page state now
    // reads 2.
    EXPECT_EQ(store.server->Hits(store.SearchKey(e.m_sSearchText, false)), 1);
    EXPECT_EQ(store.server->Hits(store.SearchKey(e.m_sSearchText, false, 2)), 1);
    EXPECT_EQ(e.m_StoreZData.m_iPage, 2);

    // An ISBN query asks with the category key.
    MParserDll f;
    f.m_pSearchSetup = &setup;
    f.m_sSearchText = U("978-5-17");
    f.m_iSearchType = 1;
    // true selects the ISBN form of the search address, answered here with book 7.
    store.AddSearch(f.m_sSearchText, true, 1, {{7}});
    f.BookWebSearch();
    EXPECT_EQ(f.m_vResults.size(), 1u);
    EXPECT_EQ(store.server->Hits(store.SearchKey(f.m_sSearchText, true)), 1);
}

TEST_F(StoreZ, Windows1251ProductPage)
{
    QStringEncoder enc("windows-1251");
    const QByteArray page = enc(QString::fromUtf8(store.BookPage(3, U("Трудно быть богом"))));
    // The book page is sent in windows-1251, as its header states; the cover, and a one-item list
    // for book 3 on the ISBN search address, are served alongside.
    store.server->AddPage(store.BookKey(3), page, "text/html; charset=windows-1251");
    store.server->AddPage(StoreZStore::CoverKey(3), store.jpeg, "image/jpeg");
    store.server->AddPage(store.SearchKey(e.m_sSearchText, true), store.ListPage(1, {3}));
    e.BookWebSearch();
    ASSERT_EQ(e.m_vResults.size(), 1u);
    const MRecord& r = *e.m_vResults[0];
    EXPECT_EQ(Text(r, "name"), U("Трудно быть богом"));
    EXPECT_EQ(Text(r, "currency"), U("б.руб"));
    EXPECT_EQ(Text(r, "annotation"), U("Одна из лучших книг.\r\nНовая строка — конец."));
    EXPECT_TRUE(Has(r, "cover"));
}

TEST_F(StoreZ, TruncatedPagesNeverBreak)
{
    store.AddBook(1);
    const QByteArray full = store.BookPage(1, U("Книга"));
    // Every 11th prefix, starting with the empty one, goes to the product parser and to the list
    // parser; neither may fail, and more than 50 must still yield a record.
    for (int n = 0; n < full.size(); n += 11) {
        Parse(full.left(n));
        list.Clear();
        e.ParseStoreZList(list, QString::fromUtf8(store.ListPage(3, {1, 2, 3}).left(n)));
    }
    for (const MRecord* r : e.m_vResults) {
        EXPECT_TRUE(Has(*r, "name"));
        EXPECT_TRUE(Has(*r, "url_description"));
    }
    EXPECT_GT(e.m_vResults.size(), 50u);
}

}  // namespace
