// Yakaboo: search addresses, result list and product page, against its fixture store.
#include "FixtureStores.h"
#include "StoreParserFixture.h"
#include "engine/ParserYakaboo.h"

#include <QStringEncoder>
#include <QStringList>
#include <gtest/gtest.h>

using namespace fixture;

namespace {

QString U(const char* s) { return QString::fromUtf8(s); }

class Yakaboo : public StoreParserFixture<YakabooStore>
{
protected:
    void SetUp() override { Prepare(U("978-966")); }
    MRecord* Parse(const QByteArray& page) { return ParseWith(&MParserDll::ParseYakabooBook, page, U("http://www.x/ru/book-1.html")); }
    static QByteArray Title() { return "<h1 itemprop=\"description\" itemprop=\"name\">T</h1>"; }
};

TEST_F(Yakaboo, ProductPageGivesItsKeys)
{
    store.AddBook(1);
    MRecord* r = Parse(store.BookPage(1, U("Майстер і Маргарита")));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(Text(*r, "name"), U("Майстер і Маргарита"));
    EXPECT_EQ(Text(*r, "annotation"), U("Первая строка.\r\nВторая «строка»."));
    EXPECT_EQ(Text(*r, "tags"), U("Книги»  Проза»  "));
    ASSERT_TRUE(Has(*r, "cover"));
    EXPECT_TRUE(Jpeg::IsJpegHeaderReadable(r->Get("cover")->toByteArray()));
    EXPECT_EQ(Text(*r, "author"), U("Михаил Булгаков"));
    EXPECT_EQ(Text(*r, "publisher"), U("Фолио"));
    EXPECT_EQ(Text(*r, "series"), U("Шедеври"));
    EXPECT_EQ(Text(*r, "language"), U("Украинский"));
    EXPECT_EQ(Text(*r, "year"), U("2016"));
    EXPECT_EQ(Text(*r, "format"), U("84x108/32"));
    EXPECT_EQ(Text(*r, "pereplet"), U("Твердый"));
    EXPECT_EQ(Text(*r, "pages"), U("416"));
    EXPECT_EQ(Text(*r, "circulation"), U("3000"));
    EXPECT_EQ(Text(*r, "isbn"), U("978-966-03-7374-3"));
    EXPECT_EQ(Text(*r, "price"), U("1234"));
    EXPECT_EQ(Text(*r, "currency"), U("грн"));
    EXPECT_EQ(Text(*r, "url_description"), U("http://www.x/ru/book-1.html"));
    EXPECT_EQ(r->size(), 17u);
    EXPECT_FALSE(Has(*r, "content"));
    EXPECT_FALSE(Has(*r, "auth_collection"));
}

TEST_F(Yakaboo, TitleRules)
{
    EXPECT_EQ(Parse("<h1 itemprop=\"name\">T</h1>"), nullptr);
    EXPECT_EQ(Parse("<h1 itemprop=\"description\" itemprop=\"name\">T"), nullptr);
    EXPECT_EQ(Parse("<h1 itemprop=\"description\" itemprop=\"name\">  </h1>"), nullptr);
    EXPECT_EQ(e.m_iFoundCount.load(), 0);
    MRecord* r = Parse(Title());
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->size(), 2u);
}

TEST_F(Yakaboo, PriceRule)
{
    struct C {
        const char* price;   // the text between "price:" and "}"
        const char* stored;  // null: neither key
    };
    const C cases[] = {{" 1 234.50 ", "1234"}, {" 99", "99"}, {"9.5", "9"}, {".5", ".5"}, {" \"\" ", nullptr}, {"12,75", "12"}};
    for (const C& c : cases) {
        MRecord* r = Parse(Title() + "<script>{ currentProduct: { price:" + c.price + "} }</script>");
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(Has(*r, "price"), c.stored != nullptr) << c.price;
        EXPECT_EQ(Has(*r, "currency"), c.stored != nullptr) << c.price;
        if (c.stored) {
            EXPECT_EQ(Text(*r, "price"), U(c.stored)) << c.price;
            EXPECT_EQ(Text(*r, "currency"), U("грн"));
        }
    }
    // "currentProduct:" before the cursor: the price that follows the cursor is not read.
    MRecord* r = Parse("<script>{ currentProduct: 1 }</script>" + Title() + "<h2 class=\"title\">Характеристики</h2><table></table>"
                       "{ price: 250 }");
    ASSERT_NE(r, nullptr);
    EXPECT_FALSE(Has(*r, "price"));
}

TEST_F(Yakaboo, WithoutTheTableTheOtherBlocksStay)
{
    MRecord* r = Parse(Title() + "<span itemprop=\"title\">Главная</span></a></li><li><span itemprop=\"title\">Книги</span></li></ul>"
                                 "<script>{ currentProduct: { price: 75 } }</script>");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(Text(*r, "tags"), U("Книги»  "));
    EXPECT_EQ(Text(*r, "price"), U("75"));
    EXPECT_FALSE(Has(*r, "author"));
    EXPECT_FALSE(Has(*r, "language"));
    EXPECT_EQ(r->size(), 5u);
}

TEST_F(Yakaboo, ResultList)
{
    const QByteArray b = store.Base().toUtf8();
    auto item = [&](const char* path) {
        return "<li class=\"item\"><a href=\"" + b + path + "\" class=\"thumbnail product-image\"></a>"
               "<a href=\"" + b + path + "\">t</a></li>";
    };
    // The first two products share an address; a footer link follows the grid.
    const QByteArray page = "<a href=\"" + b + "/top/\">top</a><ul class=\"products-grid x\">" + item("/ru/a.html") + item("/ru/a.html")
                            + item("/ru/b.html") + "<li class=\"ad\"><span>no anchor</span></li></ul>"
                            + "<a href=\"" + b + "/footer/\">f</a>";
    e.ParseYakabooList(list, QString::fromUtf8(page));
    EXPECT_EQ(Addresses(), QStringList({store.Base() + "/ru/a.html", store.Base() + "/ru/b.html"}));
    EXPECT_EQ(e.m_YakabooData.m_iTotal, 4);  // every list item counts
    EXPECT_EQ(e.m_YakabooData.m_iPerPage, 32);
    EXPECT_EQ(e.m_iTotalCount, 4);
    list.Clear();
    e.ParseYakabooList(list, QString::fromUtf8("<ul class=\"products-grid\">" + item("/ru/c.html") + "</ul>"));
    EXPECT_EQ(e.m_YakabooData.m_iTotal, 1);
    EXPECT_EQ(e.m_iTotalCount, 4);

    // The link is the last href before the anchor class, never one that follows it.
    MParserDll f;
    list.Clear();
    f.ParseYakabooList(list, QString::fromUtf8("<ul class=\"products-grid\"><li class=\"item\"><a href=\"" + b
                                                 + "/ru/d.html\" title=\"x\" class=\"thumbnail product-image\"></a></li></ul>"
                                                 + "<div><a href=\"" + b + "/footer/\">f</a></div>"));
    EXPECT_EQ(Addresses(), QStringList({store.Base() + "/ru/d.html"}));

    // An empty grid, a grid without its end, no grid: no address.
    MParserDll g;
    for (const char* p : {"<ul class=\"products-grid\"></ul>", "<ul class=\"products-grid\"><li class=\"item\">", "<ul class=\"x\"></ul>"}) {
        list.Clear();
        g.ParseYakabooList(list, QString::fromUtf8(p));
        EXPECT_TRUE(list.empty()) << p;
    }
    EXPECT_EQ(g.m_YakabooData.m_iPerPage, 32);  // the empty grid was a list of 0
    EXPECT_EQ(g.m_YakabooData.m_iTotal, 0);
}

TEST_F(Yakaboo, ListParseIsLinear)
{
    // Many cards without a link of their own: each looks back only to the href it has not passed.
    QByteArray page = "<ul class=\"products-grid\"><a href=\"/only.html\"></a>";
    for (int i = 0; i < 20000; ++i)
        page += "<li class=\"thumbnail product-image\"></li>";
    page += "</ul>";
    e.ParseYakabooList(list, QString::fromUtf8(page));
    EXPECT_EQ(Addresses(), QStringList({U("/only.html")}));  // the repeats are dropped
    EXPECT_EQ(e.m_YakabooData.m_iTotal, 20000);
}

TEST_F(Yakaboo, SearchAddressesAndPaging)
{
    // A title query with 40 products: 32 on page 1, 8 on page 2.
    e.m_sSearchText = U("Майстер і Маргарита");
    e.m_iSearchType = 2;
    std::vector<int> first, second;
    for (int id = 1; id <= 40; ++id) {
        (id <= 32 ? first : second).push_back(id);
        store.AddBook(id);
    }
    store.AddSearch(e.m_sSearchText, false, 0, {first, second});
    e.BookWebSearch();
    EXPECT_EQ(Names(), QStringList({U("yakaboo 1"), U("yakaboo 2"), U("yakaboo 3")}));
    EXPECT_EQ(e.m_iTotalCount, 32);
    EXPECT_EQ(store.server->Hits(store.SearchKey(e.m_sSearchText, false)), 1);
    // The last item of page 1 from the page held; page 2 counts 8 products, below the 32
    // already taken, so the store is used up there.
    e.m_YakabooData.m_iProcessed = 31;
    e.m_iFoundCount = 0;
    e.m_vResults.Clear();
    e.BookWebSearch();
    EXPECT_EQ(Names(), QStringList({U("yakaboo 32")}));
    EXPECT_EQ(store.server->Hits(store.SearchKey(e.m_sSearchText, false, 2)), 1);
    EXPECT_EQ(e.m_YakabooData.m_iTotal, 8);
    EXPECT_EQ(store.server->RequestLog().filter(U("&p=2&q=")).size(), 1);

    // The addresses of both query kinds; on later pages the page key stands before the query.
    const QString b = store.Base();
    const QString q = HttpClient::ParamsEncode(e.m_sSearchText);
    EXPECT_EQ(ParserYakaboo::FirstUrl(e), b + "/search/?cat=&q=" + q);
    EXPECT_EQ(ParserYakaboo::PageUrl(e, 3), b + "/search/?cat=&p=3&q=" + q);
    e.m_iSearchType = 1;
    EXPECT_EQ(ParserYakaboo::FirstUrl(e), b + "/search/?cat=4723&q=" + q);
    EXPECT_EQ(ParserYakaboo::PageUrl(e, 3), b + "/search/?cat=4723&p=3&q=" + q);
}

}  // namespace
