/*
 * Parses Ozon pages for the search engine: it builds the search and page addresses, reads a result
 * list for product links and counts, and turns a product page into a record. ParseOzonList adds
 * product addresses to the list and updates the engine's totals. ParseOzonBook tidies the HTML and
 * then reads the older layout, or hands the page to ParseOzonBookNewLayout when the older title
 * marker is missing. Each field is cut between two markers searched from S, the end of the cover
 * address, and every record is passed on through DeliverRecord.
 */
#include "ParserOzon.h"

#include "EngineText.h"
#include "HttpClient.h"

using namespace EngineText;

namespace {

// Line separator: it ends the per-page count and becomes line breaks in contents.
const QString kCrLf = QStringLiteral("\r\n");
// Each property row of the newer layout opens with this div, so it ends the value of the row
// before it.
const QString kLineDiv = QStringLiteral("<div class=\"eItemProperties_line\">");

QString OzonBase()
{
    return MParserDll::RequestBase(MParserDll::kStoreOzon);
}

void SetText(MRecord& r, const char* key, const QString& value)
{
    r.Set(QString::fromLatin1(key), new QVariant(value));
}

}  // namespace

QString ParserOzon::SixDigitYear(const QString& digits)
{
    // Only a six-character value beginning with "11" is changed: "112012" becomes "2012"; any
    // non-digit or any other length returns the input as it is.
    if (digits.size() != 6 || !digits.startsWith(QLatin1String("11")))
        return digits;
    for (QChar c : digits)
        if (c.unicode() < '0' || c.unicode() > '9')
            return digits;
    return digits.right(4);
}

// One search form for ISBN and title queries.
QString ParserOzon::FirstUrl(const MParserDll& e)
{
    return OzonBase() + QStringLiteral("/?context=search&text=") + HttpClient::ParamsEncode(e.m_sSearchText);
}

QString ParserOzon::PageUrl(const MParserDll& e, int p)
{
    // The page number is appended to the first page's address.
    return FirstUrl(e) + QStringLiteral("&page=") + QString::number(p);
}

void MParserDll::SearchOzon()
{
    RunSearchStep(Store(kStoreOzon));
}

void MParserDll::ParseOzonList(MVector<QString*>& list, const QString& page)
{
    // A page with the zero-results marker adds no links and changes no count.
    if (page.contains(QLatin1String("bZeroSearch")))
        return;
    const int tiles = Pos(QStringLiteral("id=\"bTilesModeShow\""), page, 1);
    if (tiles == 0)
        return;
    const QString totalMarker = QStringLiteral("tilesTotalCount:");
    const int total = Pos(totalMarker, page, tiles);
    if (total == 0)
        return;
    const int comma = Pos(QStringLiteral(","), page, total + int(totalMarker.size()));
    // The number between "tilesTotalCount:" and the next comma; "tilesTotalCount: 57," gives 57,
    // and no comma gives 0.
    const int n = comma ? ToInt(ExtractNumber(Mid(page, total + int(totalMarker.size()), comma), false)) : 0;
    // Only the first list page, while m_iTotal is still 0, adds to m_iTotalCount; later pages only
    // refresh m_iTotal.
    if (m_OzoneData.m_iTotal == 0)
        m_iTotalCount += n;
    m_OzoneData.m_iTotal = n;

    const QString perMarker = QStringLiteral("itemsOnPage:");
    // Searched from the comma; a comma of 0 finds nothing, since a start below 1 never matches.
    const int per = Pos(perMarker, page, comma);
    if (per == 0)
        return;
    const int lineBreak = Pos(kCrLf, page, per + int(perMarker.size()));
    m_OzoneData.m_iPerPage = lineBreak ? ToInt(ExtractNumber(Mid(page, per + int(perMarker.size()), lineBreak), false)) : 0;

    const QString link = QStringLiteral("/context/detail/id/");
    const QString base = OzonBase();
    QString last;
    int c = 0;
    int s = lineBreak;
    // Collects at most the smaller of the per-page count and the total.
    while (c < m_OzoneData.m_iPerPage && c < m_OzoneData.m_iTotal) {
        const int a = Pos(link, page, s);
        if (a == 0)
            break;
        const int q = Pos(QStringLiteral("\""), page, a + int(link.size()));
        if (q == 0)
            break;
        // The next search starts at the closing quote, so each link is read once.
        s = q;
        const QString addr = link + Mid(page, a + int(link.size()), q);
        // Only addresses ending in '/' count, and one equal to the link just taken is skipped, so
        // back-to-back links to one product add one entry.
        if (!addr.endsWith(QLatin1Char('/')) || addr == last)
            continue;
        list.push_back(new QString(base + addr));
        last = addr;
        ++c;
    }
}

void MParserDll::ParseOzonBook()
{
    QString w = m_sHtml;
    // Blanks around tags are removed so that markers such as "<p>Серия:" match however the page
    // spaces its tags.
    w = Replace(w, QStringLiteral("<p  "), QStringLiteral("<p "));
    w = Replace(w, QStringLiteral("> "), QStringLiteral(">"));
    w = Replace(w, QStringLiteral(" >"), QStringLiteral(">"));

    const QString titleMarker = QStringLiteral("<h1 class=\"fn\" itemprop=\"name\">");
    const int title = Pos(titleMarker, w, 1);
    // Without the older title marker, the already tidied text goes to the newer-layout parser.
    if (title == 0) {
        ParseOzonBookNewLayout(w);
        return;
    }
    const int titleEnd = Pos(QStringLiteral("</h1>"), w, title + int(titleMarker.size()));
    // A title with no closing tag gives no record at all.
    if (titleEnd == 0)
        return;
    MRecord& r = NewRecord(NormalizeSpaces(Mid(w, title + int(titleMarker.size()), titleEnd)));

    // Cover; every later marker is searched from the end of its address.
    int S = 1;
    const QString coverMarker = QStringLiteral("<img class=\"eMicroGallery_fullImage\" src=\"");
    const int cover = Pos(coverMarker, w, 1);
    if (cover) {
        const int q = Pos(QStringLiteral("\""), w, cover + int(coverMarker.size()));
        // When there is no cover, S stays 1 and every field is searched from the start of the
        // page.
        S = q;
        if (q)
            FetchCover(QStringLiteral("http:") + Trim(Mid(w, cover + int(coverMarker.size()), q)), r);
    }

    // The flag is set only when the phrase occurs; otherwise the key is absent.
    if (Pos(QStringLiteral("<p>Авторский сборник"), w, S))
        r.Set(QStringLiteral("auth_collection"), new QVariant(true));

    Cut c = Between(w, QStringLiteral("<p itemprop=\"author\">"), QStringLiteral("</p>"), S);
    if (c.found()) {
        // Both the singular and the plural label go, leaving only the names.
        QString v = Replace(c.value, QStringLiteral("Автор:"), QString());
        v = Replace(v, QStringLiteral("Авторы:"), QString());
        SetText(r, "author", NormalizeSpaces(StripTags(v, false)));
    }

    c = Between(w, QStringLiteral("<p itemprop=\"inLanguage\">"), QStringLiteral("</p>"), S);
    if (c.found()) {
        QString v = Replace(c.value, QStringLiteral("Языки:"), QString());
        v = Replace(v, QStringLiteral("Язык:"), QString());
        SetText(r, "language", NormalizeSpaces(v));
    }

    const QString pubMarker = QStringLiteral("<p itemprop=\"publisher\">Издательство:");
    const int pub = Pos(pubMarker, w, S);
    if (pub) {
        // The publisher name comes from the single-quoted title attribute after the label.
        c = Between(w, QStringLiteral("title='"), QStringLiteral("'>"), pub + int(pubMarker.size()));
        if (c.found())
            SetText(r, "publisher", NormalizeSpaces(c.value));
    }

    c = Between(w, QStringLiteral("<p>Серия:"), QStringLiteral("</p>"), S);
    if (c.found())
        SetText(r, "series", NormalizeSpaces(StripTags(c.value, false)));

    c = Between(w, QStringLiteral("<p itemprop=\"isbn\">ISBN "), QStringLiteral(";"), S);
    if (c.found()) {
        QString t = NormalizeSpaces(c.value);
        // A '<' means the cut ran past the paragraph into later markup; the text is cut at the
        // first line break, or else at the first '<'.
        if (t.contains(QLatin1Char('<'))) {
            // The paragraph ended before any ";": keep the ISBN only.
            qsizetype cut = t.indexOf(kCrLf);
            if (cut < 0)
                cut = t.indexOf(QLatin1Char('<'));
            SetText(r, "isbn", t.left(cut));
        } else {
            SetText(r, "isbn", t);
            // Skips the ';' and the character after it; from "; 2012 ..." the number up to the
            // next blank gives the year 2012.
            const int from = c.end + 2;
            const int blank = Pos(QStringLiteral(" "), w, from);
            if (blank) {
                const QString year = ExtractNumber(Trim(Mid(w, from, blank)), false);
                SetText(r, "year", ParserOzon::SixDigitYear(year));
            }
        }
    }

    c = Between(w, QStringLiteral("<span itemprop=\"numberOfPages\">"), QStringLiteral("<"), S);
    if (c.found())
        SetText(r, "pages", ExtractNumber(c.value, false));

    c = Between(w, QStringLiteral(">Формат</span></div><div class=\"bTechDescr\"><span>"), QStringLiteral("</span>"), S);
    if (c.found())
        SetText(r, "format", NormalizeSpaces(c.value));

    c = Between(w, QStringLiteral(">Тираж</span></div><div class=\"bTechDescr\"><span>"), QStringLiteral("</span>"), S);
    if (c.found())
        SetText(r, "circulation", ExtractNumber(c.value, false));

    c = Between(w, QStringLiteral(">Переплет</span></div><div class=\"bTechDescr\"><span itemprop=\"bookFormat\">"),
                QStringLiteral("</span>"), S);
    if (c.found())
        SetText(r, "pereplet", NormalizeSpaces(c.value));

    c = Between(w, QStringLiteral("<span class=\"eOzonPrice_main\">"), QStringLiteral("</span>"), S);
    if (c.found()) {
        // The fractional part is searched after the main price, and the price is set only when
        // both are found: "349" and "00" go in as "349.00".
        const Cut sub = Between(w, QStringLiteral("<span class=\"eOzonPrice_submain\">"), QStringLiteral("</span>"), c.end);
        if (sub.found()) {
            SetText(r, "price", ExtractNumber(c.value + QStringLiteral(".") + sub.value, true));
            SetText(r, "currency", QStringLiteral("руб"));
        }
    }

    c = Between(w, QStringLiteral("<h3>Содержание</h3><table id=\"js_specs\"><tbody>"), QStringLiteral("</tbody>"), S);
    if (c.found()) {
        // Table rows become lines, and each paragraph start becomes a dotted leader.
        QString v = Replace(c.value, QStringLiteral("</tr>"), kCrLf);
        v = Replace(v, QStringLiteral("<p>"), QStringLiteral("......."));
        SetText(r, "content", Trim(StripTags(v, false)));
    }

    c = Between(w, QStringLiteral("От производителя</div>"), QStringLiteral("</td>"), S);
    if (c.found())
        SetText(r, "annotation", Trim(StripTags(c.value, false)));

    c = Between(w, QStringLiteral("<div class=\"eDetail_SectionHeader\">Каталог</div>"), QStringLiteral("</ul>"), S);
    if (c.found())
        SetText(r, "tags", Trim(StripTags(c.value, false)));

    // Fields whose markers were not found are simply absent from the record.
    DeliverRecord(r);
}

void MParserDll::ParseOzonBookNewLayout(const QString& w)
{
    const QString titleMarker = QStringLiteral("id=\"jsItemName\" itemprop=\"name\">");
    // The title runs up to the next '<'.
    const Cut title = Between(w, titleMarker, QStringLiteral("<"), 1);
    if (!title.found())
        return;
    MRecord& r = NewRecord(NormalizeSpaces(title.value));

    int S = 1;
    const QString galleryMarker = QStringLiteral("\"eMicroGallery_fullImage");
    const QString srcMarker = QStringLiteral(" src=\"");
    const int gallery = Pos(galleryMarker, w, 1);
    // The src attribute is searched only after the gallery marker, and only when that marker was
    // found.
    const int src = gallery ? Pos(srcMarker, w, gallery + int(galleryMarker.size())) : 0;
    if (gallery && src) {
        const int q = Pos(QStringLiteral("\""), w, src + int(srcMarker.size()));
        S = q;
        if (q) {
            QString addr = QStringLiteral("http:") + Trim(Mid(w, src + int(srcMarker.size()), q));
            // Ask for the 300-pixel picture.
            if (!addr.contains(QLatin1String("/c300/"))) {
                // ".../books_covers/1.jpg" becomes ".../books_covers/c300/1.jpg"; any other
                // address gets c300 after /multimedia/, and an address with neither part stays as
                // it is.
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

    Cut c = Between(w, QStringLiteral("itemprop=\"author\">"), QStringLiteral("</div>"), S);
    if (c.found()) {
        // "Авторы" goes before "Автор", because removing "Автор" first would leave a stray "ы".
        QString v = Replace(c.value, QStringLiteral("Авторы"), QString());
        v = Replace(v, QStringLiteral("Автор"), QString());
        v = Replace(StripTags(v, false), kCrLf, QString());
        // Line breaks are dropped along with the comma that ends the list of names.
        SetText(r, "author", DropFinalComma(NormalizeSpaces(v)));
    }

    c = Between(w, QStringLiteral("itemprop=\"inLanguage\">"), QStringLiteral("<"), S);
    if (c.found())
        SetText(r, "language", NormalizeSpaces(c.value));

    c = Between(w, QStringLiteral("itemprop=\"publisher\">"), QStringLiteral("</div>"), S);
    if (c.found())
        SetText(r, "publisher", DropFinalComma(NormalizeSpaces(StripTags(c.value, false))));

    c = Between(w, QStringLiteral("\"eItemProperties_name\">Серия"), kLineDiv, S);
    if (c.found())
        SetText(r, "series", DropFinalComma(NormalizeSpaces(StripTags(c.value, false))));

    c = Between(w, QStringLiteral("itemprop=\"isbn\">"), QStringLiteral("<"), S);
    if (c.found())
        SetText(r, "isbn", NormalizeSpaces(c.value));

    // The year is the number in the row's text, passed through SixDigitYear.
    c = Between(w, QStringLiteral("class=\"eItemProperties_name\">Год выпуска"), kLineDiv, S);
    if (c.found())
        SetText(r, "year", ParserOzon::SixDigitYear(ExtractNumber(StripTags(c.value, false), false)));

    c = Between(w, QStringLiteral("itemprop=\"numberOfPages\">"), QStringLiteral("<"), S);
    if (c.found())
        SetText(r, "pages", ExtractNumber(c.value, false));

    c = Between(w, QStringLiteral("\"eItemProperties_name\">Формат издания"), kLineDiv, S);
    if (c.found())
        SetText(r, "format", NormalizeSpaces(StripTags(c.value, false)));

    c = Between(w, QStringLiteral("\"eItemProperties_name\">Тираж"), kLineDiv, S);
    if (c.found())
        SetText(r, "circulation", ExtractNumber(StripTags(c.value, false), false));

    c = Between(w, QStringLiteral("\"eItemProperties_name\">Переплет"), kLineDiv, S);
    if (c.found())
        SetText(r, "pereplet", NormalizeSpaces(StripTags(c.value, false)));

    c = Between(w, QStringLiteral("\"eOzonPrice_main\">"), QStringLiteral("<"), S);
    if (c.found()) {
        // The newer layout gives whole units only, with no fractional part.
        SetText(r, "price", ExtractNumber(c.value, false));
        SetText(r, "currency", QStringLiteral("руб"));
    }

    c = Between(w, QStringLiteral("<h3>Содержание</h3>"), QStringLiteral("</tbody>"), S);
    if (c.found()) {
        // The page's own line breaks are dropped first, so that only paragraph ends make lines.
        QString v = Replace(c.value, kCrLf, QString());
        v = Replace(v, QStringLiteral("</p>"), kCrLf);
        v = Replace(v, QStringLiteral("<p>"), QStringLiteral("......."));
        SetText(r, "content", NormalizeSpaces(StripTags(v, false)));
    }

    c = Between(w, QStringLiteral("\"eItemDescription_text\">"), QStringLiteral("</div>"), S);
    if (c.found())
        SetText(r, "annotation", Trim(StripTags(c.value, false)));

    // Searched from the page start, not from S, so the trail is found wherever it stands relative
    // to the cover.
    c = Between(w, QStringLiteral("itemprop=\"name\">Книги</span>"), QStringLiteral("<div id=\"PageContainer\">"), 1);
    if (c.found()) {
        // Each crumb's name gets the sign in front of it.
        QString v = Replace(c.value, QStringLiteral("\"name\">"), QStringLiteral(">»  "));
        v = NormalizeSpaces(StripTags(v, false));
        // The blank-surrounded separators left by normalizing are turned into the shared crumb
        // form.
        SetText(r, "tags", Replace(v, QStringLiteral(" » "), QStringLiteral("»  ")));
    }

    DeliverRecord(r);
}
