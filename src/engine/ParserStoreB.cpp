/*
 * Turns StoreB search results and product pages into records. FirstUrl chooses an exact ISBN
 * search or a text search limited to books. ParseStoreBList reads the hit total and queues up to
 * 25 absolute product addresses per page. ParseStoreBBook reads one product page block by block,
 * each block searched from the end of the last block found, so a missing block leaves the cursor
 * where it was. Only values that are not empty are stored, and price and currency are stored
 * together.
 */
#include "engine/ParserStoreB.h"

#include "engine/EngineText.h"
#include "platform/core/HttpClient.h"
#include "engine/ParserRows.h"

using namespace EngineText;
using namespace ParserRows;

namespace {

// The result page states no page size, so 25 is both the stored per-page value and the cap on
// links taken from one page.
constexpr int kPerPage = 25;

// Rows of the details table: label, then the cell between the next "<td>" and "</td>".
const Row kDetailRows[] = {
    {"publisher", QStringLiteral("Издательство:</td>"), &StripNorm},
    {"series", QStringLiteral("Серия:</td>"), &StripNorm},
    {"year", QStringLiteral("Дата выхода:</td>"), &Digits},
    {"isbn", QStringLiteral("ISBN:</td>"), &StripNorm},
    {"pages", QStringLiteral("Объём:</td>"), &Digits},
    {"format", QStringLiteral("см:</td>"), &StripNorm},
    {"circulation", QStringLiteral("Тираж:</td>"), &Digits},
    {"pereplet", QStringLiteral("Обложка:</td>"), &StripNorm},
};

QString Base()
{
    return MParserDll::RequestBase(MParserDll::kStoreStoreB);
}

}  // namespace

QString ParserStoreB::FirstUrl(const MParserDll& e)
{
    const QString q = HttpClient::ParamsEncode(e.m_sSearchText);
    // ISBN searches ask for an exact match over the whole store. Other searches are limited to
    // books.
    if (e.m_iSearchType == stIsbn)
        return Base() + QStringLiteral("/search.php?s[scope]=everywhere&s[isbn]=") + q
               + QStringLiteral("&s[presence]=all&s[exact]=Y&x=0&y=0&s[go]=1&passing=1");
    return Base() + QStringLiteral("/search.php?s[query]=") + q + QStringLiteral("&x=0&y=0&s[go]=1&s[type_of_addon]=books");
}

QString ParserStoreB::PageUrl(const MParserDll& e, int p)
{
    // For example, p = 2 appends "&page=2" to the first address.
    return FirstUrl(e) + QStringLiteral("&page=") + QString::number(p);
}

void MParserDll::SearchStoreB()
{
    RunSearchStep(Store(kStoreStoreB));
}

void MParserDll::ParseStoreBList(MVector<QString*>& list, const QString& page)
{
    const int block = Pos(QStringLiteral("class=\"middle-block\""), page, 1);
    if (block == 0)
        return;
    const Cut heading = Between(page, QStringLiteral("<h1 "), QStringLiteral("</h1>"), block);
    if (!heading.found())
        return;
    // A results heading that does not name the store is no result list.
    if (!heading.value.contains(StoreHost(kStoreStoreB), Qt::CaseSensitive))
        return;
    // The total is the bold figure after the heading, so ": <strong>42</strong>" gives 42.
    const Cut figure = Between(page, QStringLiteral(": <strong>"), QStringLiteral("</strong>"), heading.end);
    if (!figure.found())
        return;
    TakeStoreTotal(m_StoreBData, ToInt(ExtractNumber(Trim(figure.value), false)));
    m_StoreBData.m_iPerPage = kPerPage;

    const QString link = QStringLiteral("class=\"title\"><a href=\"");
    const QString base = Base();
    QString last;
    int c = 0;
    int s = figure.end;
    // Takes at most 25 links and never more than the total.
    while (c < kPerPage && c < m_StoreBData.m_iTotal) {
        const int a = Pos(link, page, s);
        if (a == 0)
            break;
        const int q = Pos(QStringLiteral("\""), page, a + int(link.size()));
        if (q == 0)
            break;
        // s advances before the checks, so a skipped link is not read again.
        s = q;
        const QString addr = Mid(page, a + int(link.size()), q);
        // An empty link would fetch the store's front page in place of a book.
        if (addr.isEmpty() || addr == last)
            continue;
        // Links are relative and are joined to the store root. Only a repeat of the link just
        // taken is skipped.
        list.push_back(new QString(base + addr));
        last = addr;
        ++c;
    }
}

void MParserDll::ParseStoreBBook()
{
    const QString& h = m_sHtml;
    const Cut title = Between(h, QStringLiteral("var product_title = \""), QStringLiteral("\""), 1);
    if (!title.found())
        return;
    const QString name = NormalizeSpaces(StripTags(title.value, false));
    if (name.isEmpty())
        return;
    MRecord& r = NewRecord(name);
    // Each block is searched from the end of the one found before it.
    int R = title.end;

    Cut c = Between(h, QStringLiteral("<div class=\"breadcrumbs\">"), QStringLiteral("</ul>"), R);
    if (c.found()) {
        QString tags;
        int p = 1;
        for (;;) {
            const Cut crumb = Between(c.value, QStringLiteral("ListItem\">"), QStringLiteral("</li>"), p);
            if (!crumb.found())
                break;
            p = crumb.end;
            // Each trimmed crumb is followed by the separator, the last one too. For example,
            // crumbs "Книги" and "Проза" give "Книги»  Проза»  ".
            tags += Trim(StripTags(crumb.value, false)) + kCrumbSeparator;
        }
        SetIfNotEmpty(r, "tags", tags);
        // R moves past the crumbs only when their block exists.
        R = c.end;
    }

    c = Between(h, QStringLiteral("<div class=\"cover\" id=\"product_preview_big\">"), QStringLiteral("</div>"), R);
    if (c.found()) {
        const Cut img = Between(c.value, QStringLiteral("<img src=\""), QStringLiteral("\""), 1);
        if (img.found()) {
            // R moves only when an image is found inside the cover block.
            R = c.end;
            const QString addr = Trim(img.value);
            // The store's picture for a book without a cover.
            if (addr != QLatin1String("/static/images/item_no_image.png"))
                FetchCover(addr, r);
        }
    }

    c = Between(h, QStringLiteral("<p class=\"author\">"), QStringLiteral("</p>"), R);
    if (c.found()) {
        SetIfNotEmpty(r, "author", NormalizeSpaces(StripTags(c.value, false)));
        R = c.end;
    }

    c = Between(h, QStringLiteral("<table cellspacing=\"0\" class=\"book-info\">"), QStringLiteral("</table>"), R);
    if (c.found()) {
        R = c.end;
        const QString& table = c.value;
        // Language is fixed to Russian whenever the details table is found.
        SetText(r, "language", QStringLiteral("Русский"));
        for (const Row& row : kDetailRows) {
            // Each label is searched from the start of the table, so rows may come in any order.
            // The value is the first cell after its label.
            const int label = Pos(row.label, table, 1);
            if (label == 0)
                continue;
            const Cut cell = Between(table, QStringLiteral("<td>"), QStringLiteral("</td>"), label);
            if (cell.found())
                SetIfNotEmpty(r, row.key, row.clean(*this, cell.value));
        }
    }

    c = Between(h, QStringLiteral("class=\"note\" itemprop=\"description\">"), QStringLiteral("</div>"), R);
    if (c.found()) {
        SetIfNotEmpty(r, "annotation", Trim(StripTags(c.value, false)));
        R = c.end;
    }

    // The marker ends inside the span's class value; the figure follows its tag.
    c = Between(h, QStringLiteral("<div class=\"yprice price\"><span class=\"yspan"), QStringLiteral("<span "), R);
    if (c.found()) {
        // Tags are stripped and the figure is taken with ExtractNumber's flag set. With no figure,
        // neither price nor currency is stored.
        const QString price = ExtractNumber(StripTags(c.value, false), true);
        if (!price.isEmpty()) {
            SetText(r, "price", price);
            SetText(r, "currency", QStringLiteral("руб"));
        }
    }

    // The record is delivered with whatever values were found.
    DeliverRecord(r);
}
