/*
 * Fetches store pages over HTTP, parses them into records and hands each record to a waiting
 * window. The constructor builds the entity map and sets up the client, with its timeouts, size
 * cap and cancel flag, and the process-wide default proxy. BookWebSearch walks the enabled sources
 * and calls each store's search through the descriptor table. RunSearchStep is the shared paging
 * step, and it resumes where the store's paging state left off. DeliverRecord, which ends each
 * product page parse, raises m_bResultReady and blocks until the window clears it or the worker
 * stops.
 */
#include "engine/MParserDll.h"

#include "engine/EngineText.h"
#include "platform/core/HttpClient.h"
#include "platform/core/Jpeg.h"
#include "platform/core/Thread.h"

#include <climits>
#include <mutex>

using namespace EngineText;

namespace {

// Process-wide default proxy; the mutex lets the settings side write it while workers construct
// engines that read it.
std::mutex g_proxyMutex;
SEngineProxy g_defaultProxy;

const char* const kUserAgent = "Mozilla/5.0 (Windows NT 5.1; rv:44.0) Gecko/20100101 Firefox/44.0";
// Used for both the connect and the read timeout; the total time of a request has its own cap.
constexpr int kTimeoutMs = 14000;

struct EntityEntry {
    const char* name;
    int code;
};
// Named references that DecodeHtmlEntities recognises; names are matched case-sensitively, so
// "prime" and "Prime" are separate entries.
const EntityEntry kEntities[] = {
    {"apos", 39},     {"quot", 34},     {"amp", 38},      {"lt", 60},       {"gt", 62},
    {"bull", 8226},   {"hellip", 8230}, {"prime", 8242},  {"Prime", 8243},  {"oline", 8254},
    {"frasl", 8260},  {"ndash", 8211},  {"mdash", 8212},  {"lsquo", 8216},  {"rsquo", 8217},
    {"sbquo", 8218},  {"ldquo", 8220},  {"rdquo", 8221},  {"bdquo", 8222},  {"nbsp", 160},
    {"laquo", 171},   {"raquo", 187},
};

}  // namespace

MParserDll::MParserDll()
{
    // The set of characters that ExtractNumber keeps as digits.
    m_sDigits = QStringLiteral("1234567890");
    for (const EntityEntry& e : kEntities)
        m_mapHtmlEntities.emplace(QString::fromLatin1(e.name), e.code);
    m_iSearchMode = smAddBook;
    m_bResultReady.store(false, std::memory_order_release);
    m_iFoundCount.store(0);
    m_iTotalCount = 0;

    m_pHttp = new HttpClient();
    m_pHttp->SetHandleRedirects(true);
    m_pHttp->SetUserAgent(QString::fromLatin1(kUserAgent));
    m_pHttp->SetConnectTimeout(kTimeoutMs);
    m_pHttp->SetReadTimeout(kTimeoutMs);
    m_pHttp->SetTotalTimeout(kTotalTimeoutMs);
    m_pHttp->SetMaxResponseBytes(kMaxPageBytes);
    // The client reads this member flag, so CancelRequests can cut short a request in flight; the
    // destructor deletes the client before the flag goes.
    m_pHttp->SetCancelFlag(&m_bCancel);
    SetProxy(DefaultProxy());
}

MParserDll::~MParserDll()
{
    // The client goes first, then the records; the rest goes with the members.
    delete m_pHttp;
    m_pHttp = nullptr;
    m_vResults.DeleteAll();
}

void MParserDll::SetDefaultProxy(const SEngineProxy& proxy)
{
    std::lock_guard<std::mutex> lock(g_proxyMutex);
    g_defaultProxy = proxy;
}

SEngineProxy MParserDll::DefaultProxy()
{
    std::lock_guard<std::mutex> lock(g_proxyMutex);
    return g_defaultProxy;
}

void MParserDll::SetProxy(const SEngineProxy& proxy)
{
    // An empty host counts as no proxy even when m_bUseProxy is set.
    if (proxy.m_bUseProxy && !proxy.m_strProxyHost.isEmpty())
        m_pHttp->SetProxy(proxy.m_strProxyHost, proxy.m_iProxyPort);
    else
        m_pHttp->SetProxy(QString(), 0);
}

QString MParserDll::StoreKeyOzon() { return StoreKey(kStoreOzon); }
QString MParserDll::StoreKeyStoreB() { return StoreKey(kStoreStoreB); }
QString MParserDll::StoreKeyStoreZ() { return StoreKey(kStoreStoreZ); }
QString MParserDll::StoreKeyYakaboo() { return StoreKey(kStoreYakaboo); }

void MParserDll::CancelRequests()
{
    m_bCancel.store(true, std::memory_order_release);
}

bool MParserDll::CancelRequested() const
{
    return m_bCancel.load(std::memory_order_acquire);
}

bool MParserDll::StopRequested() const
{
    return m_pThread != nullptr && m_pThread->Terminated();
}

int MParserDll::RunLimit() const
{
    if (!m_pSearchSetup)
        return 0;
    return m_iSearchMode == smPriceComparison ? m_pSearchSetup->m_iMaxResultsForBuy : m_pSearchSetup->m_iMaxResults;
}

// m_bConnected starts false and is set only by RunSearchStep once a store page has been fetched.
// Store keys are built once per run, and a source is matched when its address equals a key
// exactly.
void MParserDll::BookWebSearch()
{
    m_bConnected = false;
    if (!m_pSearchSetup)
        return;
    QString keys[kStoreCount];
    for (int k = 0; k < kStoreCount; ++k)
        keys[k] = StoreKey(EStore(k));
    const size_t n = m_pSearchSetup->m_vSources.size();
    for (size_t i = 0; i < n && i < m_pSearchSetup->m_vSources.size(); ++i) {
        // A stopped worker takes no further source.
        if (StopRequested())
            break;
        const SBookSourceUrl* src = m_pSearchSetup->m_vSources[i];
        if (src && src->m_iEnabled != 0) {
            for (int k = 0; k < kStoreCount; ++k) {
                if (src->m_sUrl == keys[k]) {
                    (this->*Store(EStore(k)).search)();
                    break;
                }
            }
        }
        // The limit is checked after every source, including disabled ones. Example: with a limit
        // of 5, if the first store delivers 5 records, no further source is asked; in batch mode
        // one record is enough.
        const int found = m_iFoundCount.load();
        if (found >= RunLimit() || (m_iSearchMode == smBatch && found >= 1))
            break;
    }
}

bool MParserDll::GetHtml(const QString& url, QString& out)
{
    QString body;
    if (m_pHttp->GetText(url, body)) {
        out = body;
        // The address after redirects is kept so that a search which lands directly on a product
        // page can use it as the detail address.
        m_sLastFetchedUrl = m_pHttp->FinalUrl();
        return true;
    }
    // Only a 302 answer leads here: a failed hop after a redirect keeps that redirect's
    // status, and it must not be asked for twice.
    if (m_pHttp->ErrorAnswerCode() == 302) {
        const QString location = m_pHttp->Location();
        if (!location.isEmpty() && m_pHttp->GetText(location, body)) {
            out = body;
            m_sLastFetchedUrl = m_pHttp->FinalUrl();
            return true;
        }
    }
    return false;
}

QString MParserDll::StripTags(const QString& html, bool insideTag) const
{
    QString out;
    out.reserve(html.size());
    QString tag;
    // insideTag true makes the text up to the first '>' count as tag text and drop.
    bool inTag = insideTag;
    for (QChar c : html) {
        if (c == QLatin1Char('<')) {
            tag.clear();
            inTag = true;
        } else if (c == QLatin1Char('>')) {
            inTag = false;
            // Only a tag whose text is exactly the two letters "br", in any case, gives a line
            // break; "<br/>" has a third character and gives none.
            if (tag.size() == 2 && tag.toUpper() == QLatin1String("BR"))
                out.append(QLatin1String("\r\n"));
            tag.clear();
        } else if (inTag) {
            // Only the first characters matter for the line-break test; keep the tag text small.
            if (tag.size() < 3)
                tag.append(c);
        } else {
            out.append(c);
        }
    }
    // Entities are decoded after the tags are removed, so a decoded "<" can never start a tag.
    return DecodeHtmlEntities(out);
}

QString MParserDll::DecodeHtmlEntities(const QString& text) const
{
    QString out;
    out.reserve(text.size());
    QString ref;
    bool open = false;
    for (QChar c : text) {
        if (c == QLatin1Char('&')) {
            ref.clear();
            open = true;
        } else if (c == QLatin1Char(';') && open) {
            open = false;
            const qsizetype n = ref.size();
            if (n < 1 || n > 8)
                continue;
            if (ref.at(0) == QLatin1Char('#')) {
                // Example: "#65" gives 65 and "#x41" goes through the "x" prefix to 65; both
                // append the same character. A reference that does not convert gives 0, and
                // nothing is appended.
                const int v = TextToIntDef(ref.mid(1), 0);
                if (v != 0)
                    out.append(QChar(ushort(quint32(v) & 0xFFFF)));
            } else {
                // An unknown name is dropped together with its '&' and ';'.
                auto it = m_mapHtmlEntities.find(ref);
                if (it != m_mapHtmlEntities.end())
                    out.append(QChar(ushort(it->second)));
            }
        } else if (open) {
            // A reference longer than 8 characters is dropped anyway; do not let it grow.
            if (ref.size() <= 8)
                ref.append(c);
        } else {
            out.append(c);
        }
    }
    return out;
}

QString MParserDll::ExtractNumber(const QString& text, bool allowSeparator) const
{
    QString out;
    bool separatorLeft = allowSeparator;
    // Example: "1 234,50" gives "1234.50" with allowSeparator, or "123450" without it; only the
    // first separator becomes '.', and a sign counts only as the very first character.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (i == 0 && (c == QLatin1Char('-') || c == QLatin1Char('+'))) {
            out.append(c);
        } else if (m_sDigits.contains(c)) {
            out.append(c);
        } else if (c == QLatin1Char('.') || c == QLatin1Char(',')) {
            if (separatorLeft) {
                out.append(QLatin1Char('.'));
                separatorLeft = false;
            }
        }
    }
    return out;
}

void MParserDll::FetchCover(const QString& url, MRecord& record)
{
    QByteArray bytes;
    // The cover cap applies to this fetch alone; the limit is restored before any return, so later
    // page fetches keep the page cap.
    m_pHttp->SetMaxResponseBytes(kMaxCoverBytes);
    if (!m_pHttp->GetBytes(url, bytes) && m_pHttp->ErrorAnswerCode() == 302) {
        const QString location = m_pHttp->Location();
        if (!location.isEmpty())
            m_pHttp->GetBytes(location, bytes);  // a failure here only loses the cover
    }
    m_pHttp->SetMaxResponseBytes(kMaxPageBytes);
    // The header is checked before re-encoding, so data that is not JPEG never reaches the
    // encoder.
    if (bytes.isEmpty() || !Jpeg::IsJpegHeaderReadable(bytes))
        return;
    const QByteArray jpeg = Jpeg::ReencodeJpeg(bytes);
    if (jpeg.isEmpty())
        return;
    record.Set(QStringLiteral("cover"), new QVariant(jpeg));
}

MRecord& MParserDll::NewRecord(const QString& name)
{
    // The record joins m_vResults before any field is set.
    auto* record = new MRecord();
    m_vResults.push_back(record);
    record->Set(QStringLiteral("name"), new QVariant(name));
    return *record;
}

void MParserDll::DeliverRecord(MRecord& record)
{
    // The count rises and the flag is raised with release only after the record's fields are
    // written, so a window that loads the flag with acquire sees the complete record.
    record.Set(QStringLiteral("url_description"), new QVariant(m_sDetailUrl));
    m_iFoundCount.fetch_add(1);
    m_bResultReady.store(true, std::memory_order_release);
    SignalHandOver();
    // Nobody waits for the record when no worker drives this engine.
    while (m_pThread != nullptr && m_bResultReady.load(std::memory_order_acquire)) {
        Thread::Sleep(1);
        if (StopRequested())
            break;
    }
}

void MParserDll::SignalHandOver()
{
    // Taking the lock orders the flag stored before it with a waiter's check of it.
    { std::lock_guard<std::mutex> lock(m_handOverMutex); }
    m_handOver.notify_all();
}

void MParserDll::WaitHandOver(int ms, const std::function<bool()>& done)
{
    std::unique_lock<std::mutex> lock(m_handOverMutex);
    // The predicate is tested before waiting and after each wake, so a done condition that already
    // holds returns at once.
    m_handOver.wait_for(lock, std::chrono::milliseconds(ms), done);
}

void MParserDll::TakeStoreTotal(MParser_BaseData& b, int n)
{
    // Example: if the run's sum is 10, the store's total is 0 and n is 25, the sum becomes 35. A
    // later page that reports 25 again leaves the sum at 35.
    if (b.m_iTotal == 0 && n > 0)
        m_iTotalCount = m_iTotalCount > INT_MAX - n ? INT_MAX : m_iTotalCount + n;
    b.m_iTotal = n;
}

void MParserDll::RunSearchStep(const SStoreDescriptor& st)
{
    MParser_BaseData& b = st.state(*this);
    // Item k is on page k / per page + first page. Example: with 20 items per page, a first page
    // of 1 and 45 items processed, the step is on page 3 at place 45 % 20 = 5. With an unknown
    // per-page count it stays on the first page.
    const auto pageOf = [&](int k) { return b.m_iPerPage > 0 ? k / b.m_iPerPage + st.firstPage : st.firstPage; };

    if (b.m_bFirstSearch) {
        QString page;
        // If this fetch fails, m_bFirstSearch stays true, so the next step asks for the first page
        // again.
        if (!GetHtml(st.firstUrl(*this), page))
            return;
        b.m_bFirstSearch = false;
        b.m_sPageHtml = page;
    } else {
        m_bConnected = true;
        // The step ends if every counted item is processed or the per-page figure is unknown.
        if (b.m_iProcessed >= b.m_iTotal || b.m_iPerPage <= 0)
            return;
        const int p = pageOf(b.m_iProcessed);
        // A page is fetched again only when the item falls outside the page held in m_sPageHtml.
        if (p != b.m_iPage) {
            QString page;
            if (!GetHtml(st.pageUrl(*this, p), page))
                return;
            b.m_sPageHtml = page;
            b.m_iPage = p;
        }
    }
    m_bConnected = true;

    MVector<QString*> list;
    (this->*st.listParser)(list, b.m_sPageHtml);

    if (!list.empty()) {
        int pos = (b.m_iProcessed > 0 && b.m_iPerPage > 0) ? b.m_iProcessed % b.m_iPerPage : 0;
        // The limit may come from anywhere; twice INT_MAX does not fit an int.
        const qint64 turns = m_pSearchSetup ? 2 * qint64(m_pSearchSetup->m_iMaxResults) : 0;
        for (qint64 turn = 0; turn < turns; ++turn) {
            const int p = pageOf(b.m_iProcessed);
            // Crossing a page boundary fetches and parses the next page, and the place restarts at
            // 0.
            if (p != b.m_iPage) {
                QString page;
                if (!GetHtml(st.pageUrl(*this, p), page))
                    return;
                b.m_sPageHtml = page;
                b.m_iPage = p;
                list.Clear();
                (this->*st.listParser)(list, b.m_sPageHtml);
                pos = 0;
            }
            // The step ends if the page lists fewer items than expected or the store's total is
            // reached.
            if (pos >= int(list.size()) || b.m_iProcessed >= b.m_iTotal)
                break;
            m_sDetailUrl = *list[size_t(pos)];
            // The count rises before the detail fetch, so a detail page that fails is not tried
            // again on the next step.
            ++b.m_iProcessed;
            ++pos;
            QString html;
            if (!GetHtml(m_sDetailUrl, html))
                break;
            m_sHtml = html;
            (this->*st.bookParser)();
            const int found = m_iFoundCount.load();
            if (found >= RunLimit())
                break;
            if (m_iSearchMode == smBatch && found >= 1)
                break;
            if (StopRequested())
                break;
        }
    } else if (b.m_iProcessed == 0) {
        // The search answered with the book itself.
        m_sDetailUrl = m_sLastFetchedUrl;
        // m_iProcessed is set to 1 so that the first page is taken as a book at most once.
        m_sHtml = b.m_sPageHtml;
        (this->*st.bookParser)();
        b.m_iProcessed = 1;
    }
}

