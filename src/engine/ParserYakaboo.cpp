/*
 * Builds the Yakaboo search addresses and reads the store's pages. The search step takes this
 * store's row of the store table, which ties these addresses to two parsers. ParseYakabooList
 * counts the products and gathers their links. ParseYakabooBook turns the product page in m_sHtml
 * into one record. Pos returns 0 for no match, so each position is tested before use.
 */
#include "engine/ParserYakaboo.h"

#include "engine/EngineText.h"
#include "platform/core/HttpClient.h"
#include "engine/ParserRows.h"

using namespace EngineText;
using namespace ParserRows;

namespace {

// The most links taken from one list page, and the page size stored in the paging state.
constexpr int kPerPage = 32;

// Rows of the characteristics table: label, then the cell up to the next "</td>".
const Row kDetailRows[] = {
    {"author", QStringLiteral("Автор:</td>"), &StripNorm},
    {"publisher", QStringLiteral("Издательство:</td>"), &StripNorm},
    {"series", QStringLiteral("Серия книг:</td>"), &StripNorm},
    {"language", QStringLiteral("Язык:</td>"), &StripNorm},
    {"year", QStringLiteral("Год издания:</td>"), &StripDigits},
    {"format", QStringLiteral("Формат:</td>"), &StripNorm},
    {"pereplet", QStringLiteral("Переплет:</td>"), &StripNorm},
    {"pages", QStringLiteral("Количество страниц:</td>"), &StripDigits},
    {"circulation", QStringLiteral("Тираж:</td>"), &StripDigits},
    {"isbn", QStringLiteral("ISBN:</td>"), &StripNorm},
};

QString Base()
{
    return MParserDll::RequestBase(MParserDll::kStoreYakaboo);
}

// The category of the query kind: books for an ISBN, none for words.
QString Category(const MParserDll& e)
{
    return e.m_iSearchType == stIsbn ? QStringLiteral("4723") : QString();
}

}  // namespace

QString ParserYakaboo::FirstUrl(const MParserDll& e)
{
    return Base() + QStringLiteral("/search/?cat=") + Category(e) + QStringLiteral("&q=") + HttpClient::ParamsEncode(e.m_sSearchText);
}

// On later pages the page key stands before the query.
QString ParserYakaboo::PageUrl(const MParserDll& e, int p)
{
    return Base() + QStringLiteral("/search/?cat=") + Category(e) + QStringLiteral("&p=") + QString::number(p) + QStringLiteral("&q=")
           + HttpClient::ParamsEncode(e.m_sSearchText);
}

void MParserDll::SearchYakaboo()
{
    RunSearchStep(Store(kStoreYakaboo));
}

void MParserDll::ParseYakabooList(MVector<QString*>& list, const QString& page)
{
    const QString gridMarker = QStringLiteral("<ul class=\"products-grid");
    // With no grid, or no "</ul>" after it, the page adds nothing and the paging state is left as
    // it was.
    const int grid = Pos(gridMarker, page, 1);
    if (grid == 0)
        return;
    const int gridEnd = Pos(QStringLiteral("</ul>"), page, grid + int(gridMarker.size()));
    if (gridEnd == 0)
        return;
    // The store's total is the number of products on this page.
    const QString item = QStringLiteral("<li ");
    int n = 0;
    // Counting stops at the first "<li " at or past gridEnd.
    for (int p = Pos(item, page, grid); p != 0 && p < gridEnd; p = Pos(item, page, p + 1))
        ++n;
    TakeStoreTotal(m_YakabooData, n);
    m_YakabooData.m_iPerPage = kPerPage;

    // Each product's link is the last href=" that lies before its picture anchor. The hrefs are
    // followed forward once over the page, so the list stays linear in the page.
    const QString anchor = QStringLiteral("class=\"thumbnail product-image\"");
    const QString href = QStringLiteral("href=\"");
    int nextHref = Pos(href, page, 1);
    int linkStart = 0;
    QString last;
    int c = 0;
    int s = grid;
    // Capped by the page size and by the paging state's total.
    while (c < kPerPage && c < m_YakabooData.m_iTotal) {
        const int h = Pos(anchor, page, s);
        if (h == 0)
            break;
        // linkStart becomes the last href=" whose marker ends at or before the anchor; for <a
        // href="/b" class="thumbnail product-image"> that is the href of the same tag. nextHref
        // only moves forward, so each href is passed once for the whole page.
        while (nextHref != 0 && nextHref + int(href.size()) <= h) {
            linkStart = nextHref;
            nextHref = Pos(href, page, nextHref + 1);
        }
        if (linkStart == 0)
            break;
        const int q = Pos(QStringLiteral("\""), page, linkStart + int(href.size()));
        if (q == 0)
            break;
        // Moved past the anchor before the checks below, so a skipped link cannot find the same
        // anchor again.
        s = h + int(anchor.size());
        // Two anchors with no href between them share linkStart and give the same address. Only
        // the address taken just before is compared, so such a repeat is skipped.
        const QString addr = Mid(page, linkStart + int(href.size()), q);
        // An empty link is no product.
        if (addr.isEmpty() || addr == last)
            continue;
        list.push_back(new QString(addr));
        last = addr;
        ++c;
    }
}

// Each section is searched from the end of the one found before. The page must therefore give
// title, description, crumbs, picture, characteristics and price block in that order. A section
// not found leaves the cursor where it was.
void MParserDll::ParseYakabooBook()
{
    const QString& h = m_sHtml;
    const Cut title = Between(h, QStringLiteral("<h1 itemprop=\"description\" itemprop=\"name\">"), QStringLiteral("<"), 1);
    // A missing or empty title makes no record. Once a record is made it is always delivered,
    // whatever follows.
    if (!title.found())
        return;
    const QString name = NormalizeSpaces(StripTags(title.value, false));
    if (name.isEmpty())
        return;
    MRecord& r = NewRecord(name);
    int cursor = title.end;

    Cut c = Between(h, QStringLiteral("<h2 class=\"title\">Описание</h2>"), QStringLiteral("</span>"), cursor);
    if (c.found()) {
        // Line breaks become CRLF before the tags are stripped, so they outlast StripTags.
        const QString v = Replace(c.value, QStringLiteral("<br />"), QStringLiteral("\r\n"));
        SetIfNotEmpty(r, "annotation", Trim(StripTags(v, false)));
        cursor = c.end;
    }

    // The crumbs after the home crumb; the last one stays.
    c = Between(h, QStringLiteral("<span itemprop=\"title\">Главная</span>"), QStringLiteral("</ul>"), cursor);
    if (c.found()) {
        QString tags;
        int p = 1;
        for (;;) {
            const Cut crumb = Between(c.value, QStringLiteral("itemprop=\"title\">"), QStringLiteral("<"), p);
            if (!crumb.found())
                break;
            p = crumb.end;
            // Every crumb, the last included, is followed by kCrumbSeparator. The home crumb lies
            // before the section and is never taken.
            tags += Trim(StripTags(crumb.value, false)) + kCrumbSeparator;
        }
        SetIfNotEmpty(r, "tags", tags);
        cursor = c.end;
    }

    c = Between(h, QStringLiteral("<img id=\"image\" itemprop=\"image\" src=\""), QStringLiteral("\""), cursor);
    if (c.found()) {
        cursor = c.end;
        FetchCover(Trim(c.value), r);
    }

    c = Between(h, QStringLiteral("<h2 class=\"title\">Характеристики</h2>"), QStringLiteral("</table>"), cursor);
    if (c.found()) {
        cursor = c.end;
        const QString& table = c.value;
        for (const Row& row : kDetailRows) {
            // Each label is searched from the table's start, so the rows may stand in any order. A
            // missing label leaves its key unset.
            const int label = Pos(row.label, table, 1);
            if (label == 0)
                continue;
            const int valueStart = label + int(row.label.size());
            const int end = Pos(QStringLiteral("</td>"), table, valueStart);
            if (end != 0)
                SetIfNotEmpty(r, row.key, row.clean(*this, Mid(table, valueStart, end)));
        }
    }

    // Only a product block behind the cursor carries the price.
    if (Pos(QStringLiteral("currentProduct:"), h, cursor) != 0) {
        c = Between(h, QStringLiteral("price:"), QStringLiteral("}"), cursor);
        if (c.found()) {
            QString price = ExtractNumber(c.value, true);
            const qsizetype dot = price.indexOf(QLatin1Char('.'));
            // A number with a dot and at least 3 characters loses its decimals: "125.50" becomes
            // "125".
            if (price.size() >= 3 && dot >= 0)
                price.truncate(dot);
            if (!price.isEmpty()) {
                SetText(r, "price", price);
                SetText(r, "currency", QStringLiteral("грн"));
            }
        }
    }

    DeliverRecord(r);
}
