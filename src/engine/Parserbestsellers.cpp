/*
 * Builds the Ozon bestseller suggestions. BookBestSellersSearch fetches the list page,
 * ParseBestSellersList gathers up to kMaxBooks detail addresses, and each fetched page goes
 * through the Ozon product parser. ParseAsBestSeller wraps that parser and renames the new
 * records' keys to card row names. CardRowKey and WishColumnOfRow map between record keys and card
 * rows through the one kRows table.
 */
#include "engine/Parserbestsellers.h"

#include "engine/EngineText.h"
#include "engine/Unit_thThreadBookWebSearch.h"

using namespace EngineText;

namespace {

struct KeyRow {
    const char* key;
    const char* row;
};
// Lookup record key -> suggestion card row (after the common prefix).
const KeyRow kRows[] = {
    {"name", "Name"},          {"cover", "Cover"},
    {"auth_collection", "auth_collection"},
    {"author", "Author"},      {"language", "language"},
    {"publisher", "publisher"}, {"series", "Seria"},
    {"isbn", "isbn"},          {"year", "year"},
    {"pages", "pages"},        {"format", "format"},
    {"circulation", "circulation"},
    {"pereplet", "pereplet"},  {"price", "Price"},
    {"currency", "Currency"},  {"content", "content"},
    {"annotation", "Annotation"},
    {"tags", "tags"},          {"url_description", "DetailUrl"},
};

QString OzonRequestBase()
{
    return MParserDll::RequestBase(MParserDll::kStoreOzon);
}

}  // namespace

QString Parserbestsellers::RowPrefix()
{
    return QStringLiteral("m_cxGrid_WhatReadCardView1Row_");
}

// A linear search of kRows: "series" gives RowPrefix() + "Seria", and a key with no row comes back
// unchanged.
QString Parserbestsellers::CardRowKey(const QString& lookupKey)
{
    for (const KeyRow& k : kRows)
        if (lookupKey == QLatin1String(k.key))
            return RowPrefix() + QLatin1String(k.row);
    return lookupKey;
}

// The reverse of CardRowKey: RowPrefix() + "DetailUrl" gives "url_description". A name without the
// prefix, or with an unknown end, gives an empty string.
QString Parserbestsellers::WishColumnOfRow(const QString& rowName)
{
    if (!rowName.startsWith(RowPrefix()))
        return QString();
    const QString end = rowName.mid(RowPrefix().size());
    for (const KeyRow& k : kRows)
        if (end == QLatin1String(k.row))
            return QString::fromLatin1(k.key);
    return QString();
}

QString Parserbestsellers::ListUrl()
{
    return OzonRequestBase() + QStringLiteral("/context/best_books/");
}

void MParserDll::BookBestSellersSearch()
{
    QString page;
    if (!GetHtml(Parserbestsellers::ListUrl(), page))
        return;
    MVector<QString*> list;
    ParseBestSellersList(page, list);
    for (size_t i = 0; i < list.size() && i < size_t(Parserbestsellers::kMaxBooks); ++i) {
        if (CancelRequested())
            break;
        m_sDetailUrl = *list[i];
        QString html;
        // A failed fetch ends the loop only when cancelling; otherwise that book is skipped.
        if (!GetHtml(m_sDetailUrl, html)) {
            if (CancelRequested())
                break;
            continue;
        }
        m_sHtml = html;
        ParseBestSellerBook();
    }
    list.Clear();
}

void MParserDll::ParseBestSellersList(const QString& page, MVector<QString*>& list)
{
    const int p = Pos(QStringLiteral("id=\"bTilesModeShow\""), page, 1);
    if (p == 0)
        return;
    const QString totalMarker = QStringLiteral("tilesTotalCount:");
    const int q = Pos(totalMarker, page, p);
    if (q == 0)
        return;
    const int from = q + int(totalMarker.size());
    const int c = Pos(QStringLiteral(","), page, from);
    // The count runs up to the next comma: "tilesTotalCount:25," gives 25, capped to 10. With no
    // comma the text is empty, hence 0, and no links are read.
    const int n = std::min(TextToIntDef(c ? Mid(page, from, c) : QString(), 0), Parserbestsellers::kMaxBooks);

    const QString link = QStringLiteral("/context/detail/id/");
    const QString base = OzonRequestBase();
    QString last;
    int accepted = 0;
    int s = c;
    while (accepted < n) {
        const int a = Pos(link, page, s);
        if (a == 0)
            break;
        const int b = Pos(QStringLiteral("\""), page, a + int(link.size()));
        if (b == 0)
            break;
        s = b;
        const QString path = link + Mid(page, a + int(link.size()), b);
        // Only paths ending in "/" count, and a repeat of the path taken just before is skipped. s
        // has already moved past the quote, so the loop does not stall.
        if (!path.endsWith(QLatin1Char('/')) || path == last)
            continue;
        list.push_back(new QString(base + path));
        last = path;
        ++accepted;
    }
}

namespace {

// The product page parsers of the store deliver a lookup record; a suggestion keeps the same
// values under the card's row names, and nobody waits for it.
template <class Parse>
void ParseAsBestSeller(MParserDll& e, Parse parse)
{
    // The count and the thread pointer are saved so the suggestion leaves the lookup's state as it
    // was, on the normal and the exception path alike.
    const size_t before = e.m_vResults.size();
    const int found = e.m_iFoundCount.load();
    Thread* thread = e.m_pThread;
    e.m_pThread = nullptr;
    try {
        parse();
    } catch (...) {
        e.m_pThread = thread;
        e.m_iFoundCount.store(found);
        e.m_bResultReady.store(false, std::memory_order_release);
        throw;
    }
    e.m_pThread = thread;
    e.m_iFoundCount.store(found);
    e.m_bResultReady.store(false, std::memory_order_release);
    // Only records added by this parse are converted; null slots are left as they are.
    for (size_t k = before; k < e.m_vResults.size(); ++k) {
        MRecord* r = e.m_vResults[k];
        if (!r)
            continue;
        auto* card = new MRecord();
        for (auto& kv : *r) {
            card->Set(Parserbestsellers::CardRowKey(kv.first), kv.second);
            // The value moves to the card and is nulled in the old record. That record is then
            // deleted, and the card takes its slot.
            kv.second = nullptr;
        }
        delete r;
        e.m_vResults[k] = card;
    }
}

}  // namespace

void MParserDll::ParseBestSellerBook()
{
    ParseAsBestSeller(*this, [this] { ParseOzonBook(); });
}

void MParserDll::ParseBestSellerBookNewLayout(const QString& page)
{
    ParseAsBestSeller(*this, [this, &page] { ParseOzonBookNewLayout(page); });
}
