/*
 * Turns Ozon search results and product pages into records. FirstUrl and PageUrl build the search
 * address from the engine's search text. ParseOzonList reads the hit total and page size off a
 * result page and queues each detail address. ParseOzonBook fills one record per product page and
 * hands pages without the older title heading to ParseOzonBookNewLayout. Both layouts find the
 * cover first and search most values from S, the position just past the cover address, so a value
 * above the cover is found only by a row marked fromTop.
 */
#include "engine/ParserOzon.h"

#include "engine/EngineText.h"
#include "platform/core/HttpClient.h"
#include "engine/ParserRows.h"

#include <iterator>

using namespace EngineText;
using namespace ParserRows;

namespace {

// Put between rows of a contents table, and used as the end of the per-page figure on a result
// page.
const QString kCrLf = QStringLiteral("\r\n");
// End marker of most newer-layout property rows, so the cut runs up to the start of the next
// property line.
const QString kLineDiv = QStringLiteral("<div class=\"eItemProperties_line\">");

// Root address that both the search address and every detail link found on a result page start
// with.
QString OzonBase()
{
    return MParserDll::RequestBase(MParserDll::kStoreOzon);
}

// Takes the engine only to fit the Cleaning signature of a marker row.
QString Norm(const MParserDll&, const QString& v)
{
    return NormalizeSpaces(v);
}

// Older layout.
QString OldAuthor(const MParserDll& e, const QString& v)
{
    // Both label forms are removed before the tags are stripped, so only the author text inside
    // the paragraph is left.
    return NormalizeSpaces(e.StripTags(Replace(Replace(v, QStringLiteral("Автор:"), QString()), QStringLiteral("Авторы:"), QString()), false));
}
QString OldLanguage(const MParserDll&, const QString& v)
{
    return NormalizeSpaces(Replace(Replace(v, QStringLiteral("Языки:"), QString()), QStringLiteral("Язык:"), QString()));
}
QString OldContent(const MParserDll& e, const QString& v)
{
    // Row ends become line breaks and paragraph starts become a run of seven dots before the
    // remaining tags go and the ends are trimmed.
    return Trim(e.StripTags(Replace(Replace(v, QStringLiteral("</tr>"), kCrLf), QStringLiteral("<p>"), QStringLiteral(".......")), false));
}

// Newer layout.
QString NewAuthor(const MParserDll& e, const QString& v)
{
    // "Авторы" must be removed before "Автор". In the other order the plural would leave a stray
    // "ы" behind.
    const QString t = Replace(Replace(v, QStringLiteral("Авторы"), QString()), QStringLiteral("Автор"), QString());
    // Line breaks are removed after the tags are stripped, and a comma left after the last author
    // is dropped.
    return DropFinalComma(NormalizeSpaces(Replace(e.StripTags(t, false), kCrLf, QString())));
}
QString StripNormComma(const MParserDll& e, const QString& v)
{
    return DropFinalComma(NormalizeSpaces(e.StripTags(v, false)));
}
QString NewYear(const MParserDll& e, const QString& v)
{
    // The digits of the stripped cell go through SixDigitYear, so a cell reading "112015" gives
    // "2015".
    return ParserOzon::SixDigitYear(e.ExtractNumber(e.StripTags(v, false), false));
}
QString NewContent(const MParserDll& e, const QString& v)
{
    // Line breaks in the source are removed first, so that only paragraph ends become line breaks
    // in the result.
    QString t = Replace(v, kCrLf, QString());
    t = Replace(t, QStringLiteral("</p>"), kCrLf);
    t = Replace(t, QStringLiteral("<p>"), QStringLiteral("......."));
    return NormalizeSpaces(e.StripTags(t, false));
}
// Each crumb's name gets the sign in front of it.
QString NewCrumbs(const MParserDll& e, const QString& v)
{
    // Replacing the end of each "name" attribute with a tag end keeps the tag closed and makes "»"
    // and two blanks the first text of the crumb. After StripTags the sign stands before each
    // name.
    const QString t = NormalizeSpaces(e.StripTags(Replace(v, QStringLiteral("\"name\">"), QStringLiteral(">»  ")), false));
    // After spacing is normalized, a sign standing between single blanks is rewritten as "»  ",
    // the separator form used for crumbs.
    return Replace(t, QStringLiteral(" » "), QStringLiteral("»  "));
}

// The values of the older layout that are one cut and one cleaning each, searched from the end
// of the cover address.
const MarkerRow kOldRows[] = {
    {"author", QStringLiteral("<p itemprop=\"author\">"), QStringLiteral("</p>"), &OldAuthor},
    {"language", QStringLiteral("<p itemprop=\"inLanguage\">"), QStringLiteral("</p>"), &OldLanguage},
    {"series", QStringLiteral("<p>Серия:"), QStringLiteral("</p>"), &StripNorm},
    {"pages", QStringLiteral("<span itemprop=\"numberOfPages\">"), QStringLiteral("<"), &Digits},
    {"format", QStringLiteral(">Формат</span></div><div class=\"bTechDescr\"><span>"), QStringLiteral("</span>"), &Norm},
    {"circulation", QStringLiteral(">Тираж</span></div><div class=\"bTechDescr\"><span>"), QStringLiteral("</span>"), &Digits},
    {"pereplet", QStringLiteral(">Переплет</span></div><div class=\"bTechDescr\"><span itemprop=\"bookFormat\">"),
     QStringLiteral("</span>"), &Norm},
    {"content", QStringLiteral("<h3>Содержание</h3><table id=\"js_specs\"><tbody>"), QStringLiteral("</tbody>"), &OldContent},
    {"annotation", QStringLiteral("От производителя</div>"), QStringLiteral("</td>"), &StripTrim},
    {"tags", QStringLiteral("<div class=\"eDetail_SectionHeader\">Каталог</div>"), QStringLiteral("</ul>"), &StripTrim},
};

// The same for the newer layout; the crumbs are searched from the top of the page.
const MarkerRow kNewRows[] = {
    {"author", QStringLiteral("itemprop=\"author\">"), QStringLiteral("</div>"), &NewAuthor},
    {"language", QStringLiteral("itemprop=\"inLanguage\">"), QStringLiteral("<"), &Norm},
    {"publisher", QStringLiteral("itemprop=\"publisher\">"), QStringLiteral("</div>"), &StripNormComma},
    {"series", QStringLiteral("\"eItemProperties_name\">Серия"), kLineDiv, &StripNormComma},
    {"isbn", QStringLiteral("itemprop=\"isbn\">"), QStringLiteral("<"), &Norm},
    {"year", QStringLiteral("class=\"eItemProperties_name\">Год выпуска"), kLineDiv, &NewYear},
    {"pages", QStringLiteral("itemprop=\"numberOfPages\">"), QStringLiteral("<"), &Digits},
    {"format", QStringLiteral("\"eItemProperties_name\">Формат издания"), kLineDiv, &StripNorm},
    {"circulation", QStringLiteral("\"eItemProperties_name\">Тираж"), kLineDiv, &StripDigits},
    {"pereplet", QStringLiteral("\"eItemProperties_name\">Переплет"), kLineDiv, &StripNorm},
    {"content", QStringLiteral("<h3>Содержание</h3>"), QStringLiteral("</tbody>"), &NewContent},
    {"annotation", QStringLiteral("\"eItemDescription_text\">"), QStringLiteral("</div>"), &StripTrim},
    {"tags", QStringLiteral("itemprop=\"name\">Книги</span>"), QStringLiteral("<div id=\"PageContainer\">"), &NewCrumbs, true},
};

}  // namespace

QString ParserOzon::SixDigitYear(const QString& digits)
{
    // Only a six-character value starting with "11" can change. Any other length or start is
    // returned as given.
    if (digits.size() != 6 || !digits.startsWith(QLatin1String("11")))
        return digits;
    // Every character must be an ASCII digit, so for example "11201a" is returned unchanged.
    for (QChar c : digits)
        if (c.unicode() < '0' || c.unicode() > '9')
            return digits;
    // For example, "112012" gives "2012".
    return digits.right(4);
}

// One search form for ISBN and title queries.
QString ParserOzon::FirstUrl(const MParserDll& e)
{
    // The search text is encoded as a URL parameter and appended to the store root.
    return OzonBase() + QStringLiteral("/?context=search&text=") + HttpClient::ParamsEncode(e.m_sSearchText);
}

QString ParserOzon::PageUrl(const MParserDll& e, int p)
{
    // Result page p is the first address plus a page parameter. For example, p = 3 appends
    // "&page=3".
    return FirstUrl(e) + QStringLiteral("&page=") + QString::number(p);
}

void MParserDll::SearchOzon()
{
    RunSearchStep(Store(kStoreOzon));
}

void MParserDll::ParseOzonList(MVector<QString*>& list, const QString& page)
{
    // A page with the empty-search marker yields no links and leaves the store's total untouched.
    if (page.contains(QLatin1String("bZeroSearch")))
        return;
    // Without the tiles block the page is no result list. The searches that follow start from this
    // block.
    const int tiles = Pos(QStringLiteral("id=\"bTilesModeShow\""), page, 1);
    if (tiles == 0)
        return;
    const QString totalMarker = QStringLiteral("tilesTotalCount:");
    const int total = Pos(totalMarker, page, tiles);
    if (total == 0)
        return;
    const int comma = Pos(QStringLiteral(","), page, total + int(totalMarker.size()));
    // The total is the text between the label and the next comma, and it is 0 when no comma
    // follows. For example, "tilesTotalCount: 37," gives 37.
    const int n = comma ? ToInt(ExtractNumber(Mid(page, total + int(totalMarker.size()), comma), false)) : 0;
    // The total is recorded before the per-page figure is read, so a page without "itemsOnPage:"
    // still sets it.
    TakeStoreTotal(m_OzoneData, n);

    const QString perMarker = QStringLiteral("itemsOnPage:");
    const int per = Pos(perMarker, page, comma);
    if (per == 0)
        return;
    const int lineBreak = Pos(kCrLf, page, per + int(perMarker.size()));
    // The per-page figure runs to the end of its line. Without a line break it is 0, and then the
    // loop below takes no links.
    m_OzoneData.m_iPerPage = lineBreak ? ToInt(ExtractNumber(Mid(page, per + int(perMarker.size()), lineBreak), false)) : 0;

    const QString link = QStringLiteral("/context/detail/id/");
    const QString base = OzonBase();
    QString last;
    int c = 0;
    int s = lineBreak;
    // Takes at most one page's worth of links and never more than the total. For example, a total
    // of 3 with 24 per page stops after three links.
    while (c < m_OzoneData.m_iPerPage && c < m_OzoneData.m_iTotal) {
        const int a = Pos(link, page, s);
        if (a == 0)
            break;
        const int q = Pos(QStringLiteral("\""), page, a + int(link.size()));
        if (q == 0)
            break;
        // s moves past each link before the checks, so a skipped link is never read again and the
        // loop always advances.
        s = q;
        const QString addr = link + Mid(page, a + int(link.size()), q);
        // Only addresses ending in '/' count. A link equal to the one just taken is skipped, but a
        // repeat further back is not caught.
        if (!addr.endsWith(QLatin1Char('/')) || addr == last)
            continue;
        // Each address is allocated, made absolute and appended to list, and only these are
        // counted.
        list.push_back(new QString(base + addr));
        last = addr;
        ++c;
    }
}

void MParserDll::ParseOzonBook()
{
    QString w = m_sHtml;
    // Blanks around '>' and the doubled blank after "<p" are removed from a copy of the page, so
    // markers written without those blanks match.
    w = Replace(w, QStringLiteral("<p  "), QStringLiteral("<p "));
    w = Replace(w, QStringLiteral("> "), QStringLiteral(">"));
    w = Replace(w, QStringLiteral(" >"), QStringLiteral(">"));

    const QString titleMarker = QStringLiteral("<h1 class=\"fn\" itemprop=\"name\">");
    const int title = Pos(titleMarker, w, 1);
    if (title == 0) {
        // There is no older title heading, so the newer-layout parser gets the already normalized
        // text.
        ParseOzonBookNewLayout(w);
        return;
    }
    const int titleEnd = Pos(QStringLiteral("</h1>"), w, title + int(titleMarker.size()));
    // A title heading without its closing tag gives no record.
    if (titleEnd == 0)
        return;
    MRecord& r = NewRecord(NormalizeSpaces(Mid(w, title + int(titleMarker.size()), titleEnd)));

    // Cover; every later marker is searched from the end of its address.
    int S = 1;
    const QString coverMarker = QStringLiteral("<img class=\"eMicroGallery_fullImage\" src=\"");
    const int cover = Pos(coverMarker, w, 1);
    if (cover) {
        const int q = Pos(QStringLiteral("\""), w, cover + int(coverMarker.size()));
        // S becomes the position of the quote that closes the cover address. Without a cover it
        // stays 1, and every search runs from the top of the page.
        S = q;
        if (q)
            FetchCover(QStringLiteral("http:") + Trim(Mid(w, cover + int(coverMarker.size()), q)), r);
    }

    // The flag is set to true only when the marker is found after S. Otherwise it is not set at
    // all.
    if (Pos(QStringLiteral("<p>Авторский сборник"), w, S))
        r.Set(QStringLiteral("auth_collection"), new QVariant(true));

    // Every old row found after S is stored, empty values included, unlike the SetIfNotEmpty of
    // the other stores.
    SetMarkerRows(*this, r, w, S, kOldRows, std::size(kOldRows));

    const QString pubMarker = QStringLiteral("<p itemprop=\"publisher\">Издательство:");
    const int pub = Pos(pubMarker, w, S);
    if (pub) {
        // The publisher comes from the link's title attribute after the label, not from the link
        // text.
        const Cut c = Between(w, QStringLiteral("title='"), QStringLiteral("'>"), pub + int(pubMarker.size()));
        if (c.found())
            SetText(r, "publisher", NormalizeSpaces(c.value));
    }

    Cut c = Between(w, QStringLiteral("<p itemprop=\"isbn\">ISBN "), QStringLiteral(";"), S);
    if (c.found()) {
        QString t = NormalizeSpaces(c.value);
        // A '<' in the cut means no ';' closed the paragraph, so the cut ran into markup.
        if (t.contains(QLatin1Char('<'))) {
            // The paragraph ended before any ";": keep the ISBN only.
            qsizetype cut = t.indexOf(kCrLf);
            // The cut is made at the first line break, or at the first '<' when there is none.
            if (cut < 0)
                cut = t.indexOf(QLatin1Char('<'));
            SetText(r, "isbn", t.left(cut));
        } else {
            SetText(r, "isbn", t);
            // When a ';' follows the ISBN, the year is read from two positions past the cut's end
            // up to the next blank, then run through SixDigitYear.
            const int from = c.end + 2;
            const int blank = Pos(QStringLiteral(" "), w, from);
            if (blank) {
                const QString year = ExtractNumber(Trim(Mid(w, from, blank)), false);
                SetText(r, "year", ParserOzon::SixDigitYear(year));
            }
        }
    }

    c = Between(w, QStringLiteral("<span class=\"eOzonPrice_main\">"), QStringLiteral("</span>"), S);
    if (c.found()) {
        const Cut sub = Between(w, QStringLiteral("<span class=\"eOzonPrice_submain\">"), QStringLiteral("</span>"), c.end);
        if (sub.found()) {
            // The main and sub parts are joined with a dot, so "349" and "90" give "349.90".
            // Without a sub part, neither price nor currency is stored.
            SetText(r, "price", ExtractNumber(c.value + QStringLiteral(".") + sub.value, true));
            SetText(r, "currency", QStringLiteral("руб"));
        }
    }

    // The record is delivered even when only its title was found.
    DeliverRecord(r);
}

void MParserDll::ParseOzonBookNewLayout(const QString& w)
{
    const QString titleMarker = QStringLiteral("id=\"jsItemName\" itemprop=\"name\">");
    // The title runs from the marker to the next '<'. Without it there is no record.
    const Cut title = Between(w, titleMarker, QStringLiteral("<"), 1);
    if (!title.found())
        return;
    MRecord& r = NewRecord(NormalizeSpaces(title.value));

    // S works as in the older layout: the end of the cover address, or 1 without a cover.
    int S = 1;
    const QString galleryMarker = QStringLiteral("\"eMicroGallery_fullImage");
    const QString srcMarker = QStringLiteral(" src=\"");
    const int gallery = Pos(galleryMarker, w, 1);
    // src is looked for only after the gallery class, so an earlier image's src is never taken.
    const int src = gallery ? Pos(srcMarker, w, gallery + int(galleryMarker.size())) : 0;
    if (gallery && src) {
        const int q = Pos(QStringLiteral("\""), w, src + int(srcMarker.size()));
        S = q;
        if (q) {
            QString addr = QStringLiteral("http:") + Trim(Mid(w, src + int(srcMarker.size()), q));
            // Ask for the 300-pixel picture.
            if (!addr.contains(QLatin1String("/c300/"))) {
                if (addr.contains(QLatin1String("/books_covers/")))
                    addr = Replace(addr, QStringLiteral("/books_covers/"), QStringLiteral("/books_covers/c300/"));
                else
                    addr = Replace(addr, QStringLiteral("/multimedia/"), QStringLiteral("/multimedia/c300/"));
            }
            FetchCover(addr, r);
        }
    }

    if (Pos(QStringLiteral("Авторский сборник"), w, S))
        r.Set(QStringLiteral("auth_collection"), new QVariant(true));

    // Rows search from S, except the crumb row, which starts at the top of the page.
    SetMarkerRows(*this, r, w, S, kNewRows, std::size(kNewRows));

    // The newer price is a single figure that runs to the next tag, with no sub part.
    const Cut c = Between(w, QStringLiteral("\"eOzonPrice_main\">"), QStringLiteral("<"), S);
    if (c.found()) {
        SetText(r, "price", ExtractNumber(c.value, false));
        SetText(r, "currency", QStringLiteral("руб"));
    }

    DeliverRecord(r);
}
