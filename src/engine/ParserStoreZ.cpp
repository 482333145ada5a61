/*
 * Turns StoreZ search results and product pages into records. The list parser reads the hit count
 * from the results heading, takes at most 96 links per page and uses the first link inside each
 * item card. The product parser searches the crumbs, the parameters table and the cover from the
 * top of the page. It searches price, annotation and author from a cursor moved past each block
 * found, so the author is looked for only after the table. Only values that are not empty are
 * stored.
 */
#include "engine/ParserStoreZ.h"

#include "engine/EngineText.h"
#include "platform/core/HttpClient.h"
#include "engine/ParserRows.h"

using namespace EngineText;
using namespace ParserRows;

namespace {

// Both the stored per-page value and the cap on links taken from one page.
constexpr int kPerPage = 96;
// No-break space that separates the price figure from the currency.
constexpr ushort kNbsp = 0x00A0;

// Rows of the details table: label, then the cell from the next "<td" to "</td>" (the rest of
// the cell's opening tag included).
const Row kDetailRows[] = {
    {"publisher", QStringLiteral("Издательство</td>"), &StripNorm},
    {"series", QStringLiteral("Серия</td>"), &StripNorm},
    {"year", QStringLiteral("Год издания</td>"), &StripDigits},
    {"isbn", QStringLiteral("ISBN</td>"), &StripInsideNorm},
    {"pages", QStringLiteral("Страниц</td>"), &StripDigits},
    {"format", QStringLiteral("Формат</td>"), &StripNorm},
    {"pereplet", QStringLiteral("Переплет</td>"), &StripNorm},
};

QString Base()
{
    return MParserDll::RequestBase(MParserDll::kStoreStoreZ);
}

}  // namespace

QString ParserStoreZ::FirstUrl(const MParserDll& e)
{
    const QString q = HttpClient::ParamsEncode(e.m_sSearchText);
    if (e.m_iSearchType == stIsbn)
        return Base() + QStringLiteral("/search/?c=1101523&q=") + q;
    return Base() + QStringLiteral("/search/?q=") + q;
}

QString ParserStoreZ::PageUrl(const MParserDll& e, int p)
{
    return FirstUrl(e) + QStringLiteral("&page=") + QString::number(p);
}

void MParserDll::SearchStoreZ()
{
    RunSearchStep(Store(kStoreStoreZ));
}

void MParserDll::ParseStoreZList(MVector<QString*>& list, const QString& page)
{
    const Cut heading = Between(page, QStringLiteral("itemprop=\"name\">Найден"), QStringLiteral(" товар"), 1);
    if (!heading.found())
        return;
    // The count is the number between "Найден" and " товар". For example, "Найдено 12 товаров"
    // gives 12.
    TakeStoreTotal(m_StoreZData, ToInt(ExtractNumber(Trim(heading.value), false)));
    m_StoreZData.m_iPerPage = kPerPage;

    const QString card = QStringLiteral("<div class=\"item-type-card__inner\">");
    const QString link = QStringLiteral("<a href=\"");
    const QString base = Base();
    QString last;
    int c = 0;
    int s = heading.end;
    while (c < kPerPage && c < m_StoreZData.m_iTotal) {
        const int k = Pos(card, page, s);
        if (k == 0)
            break;
        // Each link is the first "<a href=" after the next item card, so links outside cards are
        // passed over.
        const int a = Pos(link, page, k);
        if (a == 0)
            break;
        const int q = Pos(QStringLiteral("\""), page, a + int(link.size()));
        if (q == 0)
            break;
        s = q;
        const QString addr = Mid(page, a + int(link.size()), q);
        // An empty link would fetch the store's front page in place of a book.
        if (addr.isEmpty() || base + addr == last)
            continue;
        last = base + addr;
        list.push_back(new QString(last));
        ++c;
    }
}

void MParserDll::ParseStoreZBook()
{
    const QString& h = m_sHtml;
    const Cut title = Between(h, QStringLiteral("<h1 itemprop=\"name\">"), QStringLiteral("</h1>"), 1);
    if (!title.found())
        return;
    const QString name = NormalizeSpaces(StripTags(title.value, false));
    if (name.isEmpty())
        return;
    MRecord& r = NewRecord(name);
    int cursor = title.end;

    Cut c = Between(h, QStringLiteral("<ul class=\"breadcrumbs__list\""), QStringLiteral("</ul>"), 1);
    if (c.found()) {
        QString tags;
        int p = 1;
        for (;;) {
            const Cut crumb = Between(c.value, QStringLiteral("itemprop=\"name\">"), QStringLiteral("</span>"), p);
            if (!crumb.found())
                break;
            p = crumb.end;
            tags += Trim(StripTags(crumb.value, false)) + kCrumbSeparator;
        }
        // The last crumb is the book itself: cut behind the separator before it. With fewer
        // than two crumbs there is no such separator and the trail stays whole.
        const int cut = PosNth(kCrumbSeparator, tags, 1, true, 1);
        if (cut > 0)
            tags = tags.left(cut - 1 + kCrumbSeparator.size());
        SetIfNotEmpty(r, "tags", tags);
        cursor = c.end;
    }

    c = Between(h, QStringLiteral("b-product-control__text_main"), QStringLiteral("<"), cursor);
    if (c.found()) {
        // The text begins inside the tag that carries the class name.
        const QString text = StripTags(c.value, true);
        // The text before the no-break space is the figure and the text after it is the currency.
        const qsizetype k = text.indexOf(QChar(kNbsp));
        if (k >= 0) {
            QString currency = text.mid(k + 1);
            // A trailing dot is dropped, so "1250", a no-break space and "руб." give the figure
            // "1250" and the currency "руб".
            if (currency.endsWith(QLatin1Char('.')))
                currency.chop(1);
            const QString price = ExtractNumber(text.left(k), true);
            if (!price.isEmpty()) {
                SetText(r, "price", price);
                // Stored with every price, also when the page names no currency.
                SetText(r, "currency", currency == QStringLiteral("руб") ? QStringLiteral("б.руб") : currency);
            }
            // The cursor moves only when a no-break space is found.
            cursor = c.end;
        }
    }

    c = Between(h, QStringLiteral("<!-- Annotation-->"), QStringLiteral("</div>"), cursor);
    if (c.found()) {
        // Paragraph ends become line breaks before the tags are removed.
        const QString v = Replace(c.value, QStringLiteral("</p>"), QStringLiteral("\r\n"));
        SetIfNotEmpty(r, "annotation", Trim(StripTags(v, false)));
        cursor = c.end;
    }

    // The table is searched from the top of the page, and the cursor then moves past it, so the
    // author is read after the table.
    c = Between(h, QStringLiteral("<!-- Parametres-->"), QStringLiteral("</table>"), 1);
    if (c.found()) {
        const QString& table = c.value;
        SetText(r, "language", QStringLiteral("Русский"));
        cursor = c.end;
        for (const Row& row : kDetailRows) {
            const int label = Pos(row.label, table, 1);
            if (label == 0)
                continue;
            // The cut starts at "<td", so it begins inside the cell's opening tag. The value is
            // the first cell after the label.
            const Cut cell = Between(table, QStringLiteral("<td"), QStringLiteral("</td>"), label);
            if (cell.found())
                SetIfNotEmpty(r, row.key, row.clean(*this, cell.value));
        }
    }

    // The author is searched from the cursor, which is the end of the last block found.
    c = Between(h, QStringLiteral("class=\"b-description__picture-name\">"), QStringLiteral("<"), cursor);
    if (c.found())
        SetIfNotEmpty(r, "author", NormalizeSpaces(StripTags(c.value, false)));

    c = Between(h, QStringLiteral("class=\"b-product-photo__picture-self\">"), QStringLiteral("</div>"), 1);
    if (c.found()) {
        // The cover block is searched from the top of the page, and its first src attribute is
        // fetched.
        const Cut src = Between(c.value, QStringLiteral("src=\""), QStringLiteral("\""), 1);
        if (src.found())
            FetchCover(Trim(src.value), r);
    }

    DeliverRecord(r);
}
