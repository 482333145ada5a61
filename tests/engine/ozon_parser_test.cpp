// Ozon result list and both product page layouts, read straight from fixture pages.
#include "FixtureStore.h"
#include "platform/core/Jpeg.h"
#include "engine/MParserDll.h"

#include <QStringList>
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

using namespace fixture;

namespace {

// Every Cyrillic expectation in these tests is a UTF-8 literal, so it is turned into QString
// through fromUtf8 before being compared with parsed text.
QString U(const char* s) { return QString::fromUtf8(s); }

// Each test gets a fresh Store and a fresh parser, so the served pages, the per-path hit counts
// and the parser's result list all start empty.
class OzonParser : public ::testing::Test
{
protected:
    Store store;
    // The parser under test keeps every record it produces in m_vResults across calls, so one test
    // can parse many pages in a row.
    MParserDll e;

    // Parses one product page; returns the record it gave, or null.
    MRecord* Parse(const QByteArray& page, const QString& url = U("http://x/detail/"))
    {
        // Records pile up in m_vResults, so success is detected by growth past the size taken
        // before this call, not by the vector being non-empty.
        const size_t before = e.m_vResults.size();
        e.m_sHtml = QString::fromUtf8(page);
        e.m_sDetailUrl = url;
        e.ParseOzonBook();
        if (e.m_vResults.size() == before)
            return nullptr;
        // One product page may add at most one record; a larger jump means one page produced
        // several records.
        EXPECT_EQ(e.m_vResults.size(), before + 1);
        return e.m_vResults.back();
    }
    // The default older title holds a double space; the first test expects the parsed name with a
    // single space, so inner runs of blanks are collapsed.
    QByteArray Old(const char* title = "Мастер  и Маргарита") const { return store.BookPage(1, false, U(title)); }
    QByteArray New(const char* title = "Пикник на обочине") const { return store.BookPage(2, true, U(title)); }
};

TEST_F(OzonParser, OlderLayoutGivesEveryKey)
{
    store.AddBook(1, false);
    MRecord* r = Parse(Old(), U("http://www.shop/context/detail/id/1/"));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(Text(*r, "name"), U("Мастер и Маргарита"));
    ASSERT_TRUE(Has(*r, "cover"));
    // The cover is downloaded during parsing and kept as raw bytes, which must start with a
    // readable JPEG header.
    EXPECT_TRUE(Jpeg::IsJpegHeaderReadable(r->Get("cover")->toByteArray()));
    EXPECT_EQ(r->Get("cover")->typeId(), QMetaType::QByteArray);
    // A count of exactly 1 shows the cover address was requested once, with no retry or second
    // fetch.
    EXPECT_EQ(store.server->Hits(Store::CoverKey(1, false)), 1);
    ASSERT_TRUE(Has(*r, "auth_collection"));
    EXPECT_EQ(r->Get("auth_collection")->typeId(), QMetaType::Bool);
    EXPECT_TRUE(r->Get("auth_collection")->toBool());
    EXPECT_EQ(Text(*r, "author"), U("Михаил Булгаков"));
    EXPECT_EQ(Text(*r, "language"), U("Русский"));
    EXPECT_EQ(Text(*r, "publisher"), U("Азбука-Аттикус"));
    EXPECT_EQ(Text(*r, "series"), U("Азбука-классика"));
    EXPECT_EQ(Text(*r, "isbn"), U("978-5-389-01686-6"));
    EXPECT_EQ(Text(*r, "year"), U("2011"));
    EXPECT_EQ(Text(*r, "pages"), U("480"));
    EXPECT_EQ(Text(*r, "format"), U("84x108/32 (130х200 мм)"));
    EXPECT_EQ(Text(*r, "circulation"), U("5000"));
    EXPECT_EQ(Text(*r, "pereplet"), U("Твердый переплет"));
    // Price is the main span and the submain span joined with a dot, for example "1234" and "50"
    // give "1234.50".
    EXPECT_EQ(Text(*r, "price"), U("1234.50"));
    EXPECT_EQ(Text(*r, "currency"), U("руб"));
    // Each contents line gets seven leading dots, and lines are joined with CRLF.
    EXPECT_EQ(Text(*r, "content"), U(".......Часть первая\r\n.......Часть вторая"));
    EXPECT_EQ(Text(*r, "annotation"), U("Роман о любви «и» о зле.\r\nВторая строка."));
    // In the older layout the crumbs are concatenated with no separator between them.
    EXPECT_EQ(Text(*r, "tags"), U("КнигиХудожественная литература"));
    EXPECT_EQ(Text(*r, "url_description"), U("http://www.shop/context/detail/id/1/"));
    // The nineteen keys checked above are the whole record; any additional key would fail this
    // count.
    EXPECT_EQ(r->size(), 19u);
    // The found counter and the ready flag are atomics that the parse updates as soon as a record
    // is stored.
    EXPECT_EQ(e.m_iFoundCount.load(), 1);
    EXPECT_TRUE(e.m_bResultReady.load());
}

TEST_F(OzonParser, NewerLayoutGivesItsKeys)
{
    store.AddBook(2, true);
    MRecord* r = Parse(New());
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(Text(*r, "name"), U("Пикник на обочине"));
    EXPECT_TRUE(Has(*r, "cover"));
    EXPECT_EQ(store.server->Hits(Store::CoverKey(2, true)), 1);  // the c300 picture
    // The newer layout never sets auth_collection, so the key is absent rather than false.
    EXPECT_FALSE(Has(*r, "auth_collection"));
    // The newer author text keeps the leading ": " that follows its marker.
    EXPECT_EQ(Text(*r, "author"), U(": Аркадий Стругацкий, Борис Стругацкий"));
    EXPECT_EQ(Text(*r, "language"), U("Русский"));
    EXPECT_EQ(Text(*r, "publisher"), U("АСТ"));
    EXPECT_EQ(Text(*r, "series"), U("Эксклюзивная классика"));
    EXPECT_EQ(Text(*r, "isbn"), U("978-5-17-090324-6"));
    EXPECT_EQ(Text(*r, "year"), U("2015"));
    EXPECT_EQ(Text(*r, "pages"), U("256"));
    EXPECT_EQ(Text(*r, "format"), U("76x100/32 (115x180 мм)"));
    EXPECT_EQ(Text(*r, "circulation"), U("3000"));
    EXPECT_EQ(Text(*r, "pereplet"), U("Мягкая обложка"));
    EXPECT_EQ(Text(*r, "price"), U("199"));
    EXPECT_EQ(Text(*r, "currency"), U("руб"));
    EXPECT_EQ(Text(*r, "content"), U(".......Пикник на обочине\r\n.......Трудно быть богом"));
    EXPECT_EQ(Text(*r, "annotation"), U("Одна из лучших книг.\r\nНовая строка — конец."));
    // The newer layout puts "» " before each crumb.
    EXPECT_EQ(Text(*r, "tags"), U("» Художественная литература» Фантастика"));
    EXPECT_EQ(Text(*r, "url_description"), U("http://x/detail/"));
}

TEST_F(OzonParser, CrumbRuleSeparatesCrumbsWithBlanks)
{
    const QByteArray page = "<div id=\"jsItemName\" itemprop=\"name\">T</h1>"
                            "<a><span itemprop=\"name\">Книги</span></a> <span> </span> <b itemprop=\"name\">Проза </b> "
                            "<span> </span> <b itemprop=\"name\">Детектив</b><div id=\"PageContainer\">";
    MRecord* r = Parse(page);
    ASSERT_NE(r, nullptr);
    // The comparison is exact: the first name, "Книги", is left out, and blanks inside crumbs and
    // from the blank spans between them are kept, not trimmed.
    EXPECT_EQ(Text(*r, "tags"), U("» Проза»  Детектив"));
}

TEST_F(OzonParser, TitleRules)
{
    // Empty old title: a record with an empty name.
    MRecord* r = Parse("<h1 class=\"fn\" itemprop=\"name\"></h1>");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(Text(*r, "name"), U(""));
    EXPECT_TRUE(Has(*r, "name"));
    // An empty title still yields a record, but it holds only name and url_description.
    EXPECT_EQ(r->size(), 2u);  // name and url_description only
    // Both title markers: the older rules only.
    r = Parse("<h1 class=\"fn\" itemprop=\"name\">Old</h1><div id=\"jsItemName\" itemprop=\"name\">New</div>"
              "<div itemprop=\"isbn\">123</div>");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(Text(*r, "name"), U("Old"));
    // With both title markers present, only the older rules run, so the ISBN written in the newer
    // div form is not read.
    EXPECT_FALSE(Has(*r, "isbn"));
    // Old title without its end: no record, the newer layout is not tried.
    EXPECT_EQ(Parse("<h1 class=\"fn\" itemprop=\"name\">Old <div id=\"jsItemName\" itemprop=\"name\">New</div>"), nullptr);
    // Neither title: nothing.
    EXPECT_EQ(Parse("<html><body>nothing</body></html>"), nullptr);
    // New title without "<" after it: nothing.
    EXPECT_EQ(Parse("<div id=\"jsItemName\" itemprop=\"name\">New"), nullptr);
    // Only the two pages that produced records are counted; the three failed parses leave the
    // counter alone.
    EXPECT_EQ(e.m_iFoundCount.load(), 2);
}

// Attribute search starts at the cover image marker. The language paragraph before it is missed
// and the series after it is found. The cover address points at port 1, where nothing answers, so
// no cover key is set.
TEST_F(OzonParser, AttributesBeforeTheCoverAreNotFound)
{
    const QByteArray page = "<h1 class=\"fn\" itemprop=\"name\">T</h1><p itemprop=\"inLanguage\">Язык: Русский</p>"
                            "<img class=\"eMicroGallery_fullImage\" src=\"//127.0.0.1:1/none.jpg\">"
                            "<p>Серия: S</p>";
    MRecord* r = Parse(page);
    ASSERT_NE(r, nullptr);
    EXPECT_FALSE(Has(*r, "language"));
    EXPECT_FALSE(Has(*r, "cover"));
    EXPECT_EQ(Text(*r, "series"), U("S"));
}

TEST_F(OzonParser, CoverMarkerWithoutClosingQuoteHidesTheRest)
{
    const QByteArray page = "<h1 class=\"fn\" itemprop=\"name\">T</h1><p>Серия: S</p>"
                            "<img class=\"eMicroGallery_fullImage\" src=\"//host/x.jpg";
    MRecord* r = Parse(page);
    ASSERT_NE(r, nullptr);
    EXPECT_FALSE(Has(*r, "series"));
    EXPECT_FALSE(Has(*r, "cover"));
}

// The ISBN is the text after "ISBN " up to ";". The year comes after ";" and before " г.". Worked
// cases: "112001 г." gives "2001", while "11200 г." stays "11200". A ";" in a later paragraph
// gives no year, and so does a missing " г.". In the last case the blanks are trimmed and inner
// runs collapsed ("978  5" gives "978 5"), and the year key is present but empty.
TEST_F(OzonParser, IsbnParagraphRule)
{
    struct C {
        const char* para;
        const char* isbn;
        const char* year;  // null: no year key
    };
    const C cases[] = {
        {"<p itemprop=\"isbn\">ISBN 978-5-0; 2001 г.</p>", "978-5-0", "2001"},
        {"<p itemprop=\"isbn\">ISBN 978-5-0; 112001 г.</p>", "978-5-0", "2001"},
        {"<p itemprop=\"isbn\">ISBN 978-5-0; 11200 г.</p>", "978-5-0", "11200"},
        {"<p itemprop=\"isbn\">ISBN 978-5-0\r\n</p><p>x; y z</p>", "978-5-0", nullptr},
        {"<p itemprop=\"isbn\">ISBN 978-5-0</p><p>x; y z</p>", "978-5-0", nullptr},
        {"<p itemprop=\"isbn\">ISBN 978-5-0; 2001", "978-5-0", nullptr},
        {"<p itemprop=\"isbn\">ISBN   978  5 ;  2001 г.", "978 5", ""},
    };
    for (const C& c : cases) {
        // Each case is prefixed with a minimal older title so that a record always exists to
        // inspect.
        MRecord* r = Parse(QByteArray("<h1 class=\"fn\" itemprop=\"name\">T</h1>") + c.para);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(Text(*r, "isbn"), U(c.isbn)) << c.para;
        EXPECT_EQ(Has(*r, "year"), c.year != nullptr) << c.para;
        if (c.year) {
            EXPECT_EQ(Text(*r, "year"), U(c.year)) << c.para;
        }
    }
}

TEST_F(OzonParser, PriceNeedsBothSpans)
{
    MRecord* r = Parse("<h1 class=\"fn\" itemprop=\"name\">T</h1><span class=\"eOzonPrice_main\">250</span> руб.");
    ASSERT_NE(r, nullptr);
    // A main price span with no submain span gives neither price nor currency; they are set
    // together or not at all.
    EXPECT_FALSE(Has(*r, "price"));
    EXPECT_FALSE(Has(*r, "currency"));
    r = Parse("<h1 class=\"fn\" itemprop=\"name\">T</h1><span class=\"eOzonPrice_main\">1 250</span>"
              "<span class=\"eOzonPrice_submain\">9</span>");
    ASSERT_NE(r, nullptr);
    // The blank inside "1 250" is removed before the dot and the submain figure are appended.
    EXPECT_EQ(Text(*r, "price"), U("1250.9"));
}

// In the newer layout the cover path gets "c300/" inserted after its first segment when it
// contains "multimedia" and no "c300" yet. For example, "/books_covers/multimedia/b.jpg" becomes
// "/books_covers/c300/multimedia/b.jpg", while "/pics/d.jpg" is left as it is.
TEST_F(OzonParser, NewerLayoutCoverAddressRewrite)
{
    const QByteArray jpeg = store.jpeg;
    const std::pair<const char*, const char*> cases[] = {
        {"/multimedia/a.jpg", "/multimedia/c300/a.jpg"},
        {"/books_covers/multimedia/b.jpg", "/books_covers/c300/multimedia/b.jpg"},
        {"/multimedia/c300/c.jpg", "/multimedia/c300/c.jpg"},
        {"/pics/d.jpg", "/pics/d.jpg"},
    };
    for (const auto& c : cases) {
        // Only the rewritten path is served, so a single hit on it proves the rewritten address
        // was the one requested.
        store.server->AddPage(U(c.second), jpeg, "image/jpeg");
        const QByteArray page = "<div id=\"jsItemName\" itemprop=\"name\">T</div><img class=\"eMicroGallery_fullImage\" src=\"//www."
                                + store.host.toUtf8() + c.first + "\">";
        MRecord* r = Parse(page);
        ASSERT_NE(r, nullptr);
        EXPECT_TRUE(Has(*r, "cover")) << c.first;
        EXPECT_EQ(store.server->Hits(U(c.second)), 1) << c.second;
    }
}

// Each broken cover (PNG bytes, an empty body, a four-byte JPEG, an unregistered path) drops only
// the cover key. A redirect is followed to a real JPEG.
TEST_F(OzonParser, BadCoversCostOnlyTheCover)
{
    store.server->AddPage(U("/multimedia/png.jpg"), QByteArray("\x89PNG\r\n\x1a\n0000", 12), "image/png");
    store.server->AddPage(U("/multimedia/empty.jpg"), QByteArray(), "image/jpeg");
    store.server->AddPage(U("/multimedia/trunc.jpg"), store.jpeg.left(4), "image/jpeg");
    store.server->AddRedirect(U("/multimedia/moved.jpg"), store.Base() + U("/multimedia/real.jpg"));
    store.server->AddPage(U("/multimedia/real.jpg"), store.jpeg, "image/jpeg");
    const std::pair<const char*, bool> cases[] = {
        {"png.jpg", false}, {"empty.jpg", false}, {"trunc.jpg", false}, {"missing.jpg", false}, {"moved.jpg", true},
    };
    for (const auto& c : cases) {
        QByteArray page = Old();
        // Only the cover file name inside the older fixture page changes; everything else stays as
        // served.
        page.replace("/multimedia/1.jpg", QByteArray("/multimedia/") + c.first);
        MRecord* r = Parse(page);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(Has(*r, "cover"), c.second) << c.first;
        EXPECT_EQ(Text(*r, "pages"), U("480")) << c.first;  // the keys after the cover are still read
    }
}

// The result list.
class OzonList : public OzonParser
{
protected:
    MVector<QString*> list;
    QStringList Addresses() const
    {
        QStringList out;
        for (const QString* s : list)
            out << *s;
        return out;
    }
    // Builds a list page: the bTilesModeShow container with a script in which tilesTotalCount ends
    // at a comma and itemsOnPage ends at CRLF.
    static QByteArray ListPage(const QByteArray& items, const char* total = "5", const char* per = "3")
    {
        return QByteArray("<div id=\"bTilesModeShow\"><script>x = { tilesTotalCount: ") + total + ", a: 1,\r\nitemsOnPage: " + per
               + "\r\n};</script>" + items + "</div>";
    }
};

TEST_F(OzonList, LinksFiguresAndRepeats)
{
    const QByteArray items = "<a href=\"/context/detail/id/1/\"></a><a href=\"/context/detail/id/1/\"></a>"
                             "<a href=\"/context/detail/id/7\"></a><a href=\"/context/detail/id/2/\"></a>"
                             "<a href=\"/context/detail/id/1/\"></a><a href=\"/context/detail/id/3/\"></a>";
    e.ParseOzonList(list, QString::fromUtf8(ListPage(items)));
    const QString b = store.Base();
    // The second of two adjacent identical links is dropped, while the later repeat of /id/1/ is
    // kept. The link without a trailing slash is skipped, and the list stops at itemsOnPage (3),
    // so /id/3/ is left out. Each address gets the store base prepended.
    EXPECT_EQ(Addresses(), QStringList({b + "/context/detail/id/1/", b + "/context/detail/id/2/", b + "/context/detail/id/1/"}));
    EXPECT_EQ(e.m_OzoneData.m_iTotal, 5);
    EXPECT_EQ(e.m_OzoneData.m_iPerPage, 3);
    EXPECT_EQ(e.m_iTotalCount, 5);
    // A later page: the total is taken again, but the sum grows only once.
    list.Clear();
    e.ParseOzonList(list, QString::fromUtf8(ListPage(items, "2", "36")));
    EXPECT_EQ(list.size(), 2u);  // limited by the total
    EXPECT_EQ(e.m_OzoneData.m_iTotal, 2);
    // The second page's total of 2 replaces m_iTotal but is not added to m_iTotalCount.
    EXPECT_EQ(e.m_iTotalCount, 5);
}

TEST_F(OzonList, TheRunningTotalHoldsAtTheLimit)
{
    // Another store's hits already counted; this page claims the most an int holds.
    e.m_iTotalCount = 10;
    e.ParseOzonList(list, QString::fromUtf8(ListPage("<a href=\"/context/detail/id/1/\"></a>", "2147483647")));
    EXPECT_EQ(e.m_OzoneData.m_iTotal, 2147483647);
    // Adding 10 to INT_MAX would overflow; the running total holds at INT_MAX instead.
    EXPECT_EQ(e.m_iTotalCount, 2147483647);
    EXPECT_EQ(list.size(), 1u);
}

TEST_F(OzonList, MissingMarkersChangeNothing)
{
    const QByteArray items = "<a href=\"/context/detail/id/1/\"></a>";
    // The pages are, in order: a zero-search marker before a valid list, no container, no total, a
    // total placed before the container, and an empty page. Each leaves the list and all three
    // figures at zero.
    const QByteArray pages[] = {
        "<div class=\"bZeroSearch\"></div>" + ListPage(items),
        QByteArray("tilesTotalCount: 5,\r\nitemsOnPage: 3\r\n") + items,
        "<div id=\"bTilesModeShow\">itemsOnPage: 3\r\n" + items,
        "tilesTotalCount: 5, <div id=\"bTilesModeShow\">itemsOnPage: 3\r\n" + items,
        QByteArray(),
    };
    for (const QByteArray& p : pages) {
        e.ParseOzonList(list, QString::fromUtf8(p));
        EXPECT_TRUE(list.empty()) << p.constData();
        EXPECT_EQ(e.m_OzoneData.m_iTotal, 0);
        EXPECT_EQ(e.m_OzoneData.m_iPerPage, 0);
        EXPECT_EQ(e.m_iTotalCount, 0);
    }
}

TEST_F(OzonList, TotalWithoutItemsOnPage)
{
    e.ParseOzonList(list, U("<div id=\"bTilesModeShow\">tilesTotalCount: 1 234,"
                            "<a href=\"/context/detail/id/1/\"></a>"));
    EXPECT_TRUE(list.empty());
    // A blank inside the total is removed ("1 234" gives 1234). With no itemsOnPage the per-page
    // figure is 0, so no links are taken.
    EXPECT_EQ(e.m_OzoneData.m_iTotal, 1234);
    EXPECT_EQ(e.m_OzoneData.m_iPerPage, 0);
    // No comma: the total reads as 0; no line break: items per page 0.
    MParserDll f;
    f.ParseOzonList(list, U("<div id=\"bTilesModeShow\">tilesTotalCount: 12"));
    EXPECT_EQ(f.m_OzoneData.m_iTotal, 0);
    f.ParseOzonList(list, U("<div id=\"bTilesModeShow\">tilesTotalCount: 12, itemsOnPage: 3"));
    EXPECT_EQ(f.m_OzoneData.m_iTotal, 12);
    EXPECT_EQ(f.m_OzoneData.m_iPerPage, 0);
    EXPECT_TRUE(list.empty());
    // A figure too big for an integer is 0.
    f.ParseOzonList(list, U("<div id=\"bTilesModeShow\">tilesTotalCount: 99999999999999, itemsOnPage: 3\r\n"));
    // A total too large for an int reads as 0 rather than as a wrapped value.
    EXPECT_EQ(f.m_OzoneData.m_iTotal, 0);
}

// Hostile input: truncated and shuffled pages, broken entities, a huge page.
TEST_F(OzonParser, TruncatedPagesNeverBreak)
{
    store.AddBook(1, false);
    store.AddBook(2, true);
    for (const QByteArray& full : {Old(), New()}) {
        // Every prefix in 13-byte steps goes through both the product parser and the list parser,
        // which must return normally on each.
        for (int n = 0; n < full.size(); n += 13) {
            Parse(full.left(n));
            MVector<QString*> list;
            e.ParseOzonList(list, QString::fromUtf8(full.left(n)));
        }
    }
    for (MRecord* r : e.m_vResults) {
        EXPECT_TRUE(Has(*r, "name"));
        EXPECT_TRUE(Has(*r, "url_description"));
    }
    // More than a hundred prefixes still hold a complete title and produce records.
    EXPECT_GT(e.m_vResults.size(), 100u);
}

TEST_F(OzonParser, ShuffledLinesKeepNameAndDropWhatIsNotFound)
{
    // A fixed seed keeps the shuffles the same on every run.
    std::mt19937 rng(7);
    for (const QByteArray& full : {Old(), New()}) {
        QList<QByteArray> lines = full.split('\n');
        for (int round = 0; round < 20; ++round) {
            std::shuffle(lines.begin(), lines.end(), rng);
            MRecord* r = Parse(lines.join('\n'));
            // Moving lines around can hide the title and give no record; any record that does come
            // out must still hold name and url_description.
            if (r) {
                EXPECT_TRUE(Has(*r, "name"));
                EXPECT_TRUE(Has(*r, "url_description"));
            }
        }
    }
}

TEST_F(OzonParser, BrokenEntitiesAndHugePages)
{
    MRecord* r = Parse("<h1 class=\"fn\" itemprop=\"name\">A &amp B &#99999999999; &#x; &;&&&</h1>");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(Text(*r, "name"), U("A &amp B &#99999999999; &#x; &;&&&"));  // the title is not decoded
    QByteArray huge = "<h1 class=\"fn\" itemprop=\"name\">Big</h1><p itemprop=\"author\">";
    // The author paragraph is 5 MiB of bare '<' and '&' characters. Parsing must finish and leave
    // the author empty.
    huge += QByteArray(4 * 1024 * 1024, '<') + QByteArray(1024 * 1024, '&') + "</p>";
    r = Parse(huge);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(Text(*r, "author"), U(""));
}

}  // namespace
