// Text operations of the engine: tag stripping, entity decoding, number extraction, spaces.
#include "engine/EngineText.h"
#include "platform/core/HttpClient.h"
#include "engine/MParserDll.h"
#include "engine/ParserOzon.h"

#include <gtest/gtest.h>

namespace {

struct Case {
    QString in;
    QString out;
};

QString U(const char* s) { return QString::fromUtf8(s); }

TEST(StripTags, Examples)
{
    MParserDll e;
    // Only a bare <br>, in any letter case, becomes \r\n; <br/> and <br /> vanish like other tags,
    // and a lone > is dropped.
    const Case cases[] = {
        {U("a<br>b"), U("a\r\nb")},
        {U("a<BR>b"), U("a\r\nb")},
        {U("a<Br>b"), U("a\r\nb")},
        {U("a<br/>b"), U("ab")},
        {U("a<br />b"), U("ab")},
        {U("x<b>y</b>z"), U("xyz")},
        {U(">Text"), U("Text")},
        {U("5 > 3"), U("5  3")},
        {U("5 < 3 and 4 > 2"), U("5  2")},
        {U("a<br>b>c"), U("a\r\nbc")},
        {U("abc<span"), U("abc")},
        {U(""), U("")},
        {U("&laquo;a<b>&amp;</b>&raquo;"), U("«a&»")},
    };
    // A < opens a tag that runs to the next >, so 5 < 3 and 4 > 2 loses everything between them
    // and gives 5  2; a tag left open at the end is dropped; entities are decoded after the tags.
    for (const Case& c : cases)
        EXPECT_EQ(e.StripTags(c.in, false), c.out) << c.in.toStdString();
}

// With true, the text up to the first > is taken as the rest of an open tag, yet a br> there still
// makes a line break.
TEST(StripTags, StartsInsideTag)
{
    MParserDll e;
    EXPECT_EQ(e.StripTags(U("span class=\"x\">12,50</span>"), true), U("12,50"));
    EXPECT_EQ(e.StripTags(U("br>x"), true), U("\r\nx"));
}

TEST(DecodeHtmlEntities, Examples)
{
    MParserDll e;
    // Entities are decoded only once, so &amp;lt; gives &lt;; numeric ones take x, X, $ or 0x for
    // hex, and &#0; or a non-number gives nothing.
    const Case cases[] = {
        {U("&laquo;Hi&raquo;"), U("«Hi»")},
        {U("&amp;lt;"), U("&lt;")},
        {U("&#39;"), U("'")},
        {U("&#x41;"), U("A")},
        {U("&#X41;"), U("A")},
        {U("&#$41;"), U("A")},
        {U("&#0x41;"), U("A")},
        {U("&#0;"), U("")},
        {U("&#abc;"), U("")},
        {U("&copy;"), U("")},
        {U("&PRIME;"), U("")},
        {U("&Prime;"), QString(QChar(0x2033))},
        {U("&prime;"), QString(QChar(0x2032))},
        {U("&abcdefghi;"), U("")},
        {U("&abcdefgh;"), U("")},
        {U("x;y"), U("x;y")},
        {U("&raquo;; z"), U("»; z")},
        {U("Tom & Jerry"), U("Tom ")},
        {U("A & B; C"), U("A  C")},
        {U("&;"), U("")},
        {U(""), U("")},
        {U("&nbsp;"), QString(QChar(0xA0))},
        {U("&#8212;"), QString(QChar(0x2014))},
        {U("&# 65;"), U("A")},
        {U("&#-1;"), QString(QChar(0xFFFF))},
    };
    // Unknown or wrongly cased names such as &copy; and &PRIME; are removed, and an & with no ;
    // after it removes the rest of the text, as Tom & Jerry shows.
    for (const Case& c : cases)
        EXPECT_EQ(e.DecodeHtmlEntities(c.in), c.out) << c.in.toStdString();
}

TEST(DecodeHtmlEntities, TableHasTheTwentyTwoNames)
{
    MParserDll e;
    // The table holds 22 names, and 19 of them are checked here with their code points.
    EXPECT_EQ(e.m_mapHtmlEntities.size(), 22u);
    const std::pair<const char*, int> some[] = {{"apos", 39}, {"quot", 34}, {"amp", 38}, {"lt", 60}, {"gt", 62},
                                                {"bull", 8226}, {"hellip", 8230}, {"oline", 8254}, {"frasl", 8260},
                                                {"ndash", 8211}, {"mdash", 8212}, {"lsquo", 8216}, {"rsquo", 8217},
                                                {"sbquo", 8218}, {"ldquo", 8220}, {"rdquo", 8221}, {"bdquo", 8222},
                                                {"laquo", 171}, {"raquo", 187}};
    for (const auto& s : some)
        EXPECT_EQ(e.m_mapHtmlEntities.at(QString::fromLatin1(s.first)), s.second) << s.first;
}

TEST(ExtractNumber, WithSeparator)
{
    MParserDll e;
    // Only ASCII digits count; the first . or , becomes the dot and later ones go, so 1.234,5
    // gives 1.2345 and 1 234,50 gives 1234.50.
    const Case cases[] = {
        {U("1 234,50 руб."), U("1234.50")},
        {U("1.234,5"), U("1.2345")},
        {U("-12,5"), U("-12.5")},
        {U(" -5"), U("5")},
        {U("+"), U("+")},
        {U(""), U("")},
        {U("١٢٣ 7"), U("7")},
    };
    // A minus is kept only as the first character: -12,5 keeps it, while after a leading blank, as
    // in " -5", it is dropped.
    for (const Case& c : cases)
        EXPECT_EQ(e.ExtractNumber(c.in, true), c.out) << c.in.toStdString();
}

TEST(ExtractNumber, WithoutSeparator)
{
    MParserDll e;
    // With false, every separator and every minus is dropped: 12,5 gives 125 and 1-2 gives 12.
    const Case cases[] = {
        {U("2001 г."), U("2001")},
        {U("12,5"), U("125")},
        {U("Тираж: 5000 экз."), U("5000")},
        {U("1-2"), U("12")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(e.ExtractNumber(c.in, false), c.out) << c.in.toStdString();
}

TEST(EngineText, NormalizeSpacesAndTrim)
{
    const QChar nb(0xA0);
    // A run of blanks that includes a no-break space becomes one ordinary space, while a lone
    // no-break space at either end is kept.
    EXPECT_EQ(EngineText::NormalizeSpaces(U("a ") + nb + U("b")), U("a b"));
    EXPECT_EQ(EngineText::NormalizeSpaces(nb + U("a  b") + nb), nb + U("a b") + nb);
    // CR, LF and blanks are trimmed at the ends, and a tab inside the text stays.
    EXPECT_EQ(EngineText::NormalizeSpaces(U("\r\n  a \t b  \r\n")), U("a \t b"));
    // Trim drops control characters and blanks, but not a leading no-break space.
    EXPECT_EQ(EngineText::Trim(U("\x01 x \x1f")), U("x"));
    EXPECT_EQ(EngineText::Trim(nb + U("x")), nb + U("x"));
}

TEST(EngineText, PositionsAreOneBased)
{
    // Positions and start offsets count from 1; 0 means not found, and a start of 0 or one past
    // the end finds nothing.
    EXPECT_EQ(EngineText::Pos(U("b"), U("abc"), 1), 2);
    EXPECT_EQ(EngineText::Pos(U("b"), U("abc"), 2), 2);
    EXPECT_EQ(EngineText::Pos(U("b"), U("abc"), 3), 0);
    EXPECT_EQ(EngineText::Pos(U("b"), U("abc"), 0), 0);
    EXPECT_EQ(EngineText::Pos(U("b"), U("abc"), 99), 0);
    const EngineText::Cut c = EngineText::Between(U("x<a>val</a>"), U("<a>"), U("</a>"), 1);
    EXPECT_TRUE(c.found());
    EXPECT_EQ(c.value, U("val"));
    // Between finds nothing when the closing marker is missing.
    EXPECT_FALSE(EngineText::Between(U("x<a>val"), U("<a>"), U("</a>"), 1).found());
}

TEST(Ozon, SixDigitYearRule)
{
    // Of these values only 112011 is cut, to its last four digits; 122011 and the five- and
    // seven-digit values pass unchanged.
    const Case cases[] = {
        {U("112011"), U("2011")}, {U("2011"), U("2011")}, {U("11201"), U("11201")},
        {U("1120111"), U("1120111")}, {U("122011"), U("122011")}, {U(""), U("")}, {U("+11201"), U("+11201")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParserOzon::SixDigitYear(c.in), c.out) << c.in.toStdString();
}

TEST(Engine, ConstructedState)
{
    MParserDll e;
    EXPECT_EQ(e.m_sDigits, U("1234567890"));
    EXPECT_EQ(e.m_iSearchMode, 1);
    EXPECT_EQ(e.m_iSearchType, 0);
    EXPECT_FALSE(e.m_bResultReady.load());
    EXPECT_FALSE(e.m_bConnected);
    EXPECT_EQ(e.m_iFoundCount.load(), 0);
    EXPECT_EQ(e.m_iTotalCount, 0);
    EXPECT_EQ(e.m_pThread, nullptr);
    EXPECT_EQ(e.m_pSearchSetup, nullptr);
    EXPECT_TRUE(e.m_vResults.empty());
    // Sized by the store count: a store without its paging state here leaves a null entry.
    const MParser_BaseData* states[MParserDll::kStoreCount] = {&e.m_OzoneData, &e.m_StoreBData, &e.m_StoreZData, &e.m_YakabooData};
    for (int i = 0; i < MParserDll::kStoreCount; ++i) {
        ASSERT_NE(states[i], nullptr) << i;
        EXPECT_EQ(&MParserDll::Store(MParserDll::EStore(i)).state(e), states[i]) << i;
        EXPECT_TRUE(states[i]->m_bFirstSearch);
        EXPECT_EQ(states[i]->m_iProcessed, 0);
        EXPECT_EQ(states[i]->m_iPerPage, 0);
        EXPECT_EQ(states[i]->m_iTotal, 0);
        // The store at kStoreOzon starts at page 0 and the others at page 1, matching each store's
        // firstPage.
        EXPECT_EQ(states[i]->m_iPage, i == MParserDll::kStoreOzon ? 0 : 1);
        EXPECT_EQ(states[i]->m_iPage, MParserDll::Store(MParserDll::EStore(i)).firstPage) << i;
        EXPECT_TRUE(states[i]->m_sPageHtml.isEmpty());
    }
    ASSERT_NE(e.m_pHttp, nullptr);
    EXPECT_TRUE(e.m_pHttp->HandleRedirects());
    EXPECT_EQ(e.m_pHttp->UserAgent(), U("Mozilla/5.0 (Windows NT 5.1; rv:44.0) Gecko/20100101 Firefox/44.0"));
    // Both timeouts are 14000, and redirects are followed.
    EXPECT_EQ(e.m_pHttp->ConnectTimeout(), 14000);
    EXPECT_EQ(e.m_pHttp->ReadTimeout(), 14000);
    EXPECT_TRUE(e.m_pHttp->ProxyHost().isEmpty());
}

TEST(Engine, ProxyComesFromTheDefaultAtConstruction)
{
    SEngineProxy p;
    p.m_bUseProxy = true;
    p.m_strProxyHost = U("proxy.example");
    p.m_iProxyPort = 3128;
    MParserDll::SetDefaultProxy(p);
    // The default proxy is read when an engine is built; resetting the default afterwards leaves
    // withProxy's host in place.
    MParserDll withProxy;
    MParserDll::SetDefaultProxy(SEngineProxy());
    MParserDll without;
    EXPECT_EQ(withProxy.m_pHttp->ProxyHost(), U("proxy.example"));
    EXPECT_EQ(withProxy.m_pHttp->ProxyPort(), 3128);
    EXPECT_TRUE(without.m_pHttp->ProxyHost().isEmpty());
    // Off, or on without a host: none.
    p.m_bUseProxy = false;
    withProxy.SetProxy(p);
    EXPECT_TRUE(withProxy.m_pHttp->ProxyHost().isEmpty());
}

}  // namespace
