#pragma once
// The lookup engine: one object per lookup worker. It holds the request of a run, the HTTP
// client, the records found, the counters and one paging state per store.
#include "platform/core/MContainers.h"
#include "engine/SearchSetup.h"
#include "platform/core/SystemSettings.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>

class HttpClient;
class Thread;

// Paging state of one store, kept between the runs of one engine.
struct MParser_BaseData {
    bool m_bFirstSearch = true;
    int m_iProcessed = 0;
    int m_iPerPage = 0;
    int m_iTotal = 0;
    int m_iPage = 0;
    QString m_sPageHtml;
};

// Ozon counts its result pages from 0.
struct MParser_OzoneData : MParser_BaseData {
};
// The other stores count from 1.
struct MParser_StoreBData : MParser_BaseData {
    MParser_StoreBData() { m_iPage = 1; }
};
struct MParser_StoreZData : MParser_BaseData {
    MParser_StoreZData() { m_iPage = 1; }
};
struct MParser_YakabooData : MParser_BaseData {
    MParser_YakabooData() { m_iPage = 1; }
};

// What the query is (m_iSearchType); every value other than stIsbn selects a store's title search.
enum ESearchType : int { stIsbn = 1, stTitle = 2 };
// What a lookup is for (m_iSearchMode): adding a book, the batch completion (one record is
// enough), the price comparison (its own result limit).
enum ESearchMode : int { smAddBook = 1, smBatch = 2, smPriceComparison = 3 };

class MParserDll
{
public:
    MParserDll();
    ~MParserDll();
    MParserDll(const MParserDll&) = delete;
    MParserDll& operator=(const MParserDll&) = delete;

    // The proxy every engine made afterwards takes (the data module sets it at load and
    // whenever the user changes it). Default: no proxy.
    static void SetDefaultProxy(const SEngineProxy& proxy);
    static SEngineProxy DefaultProxy();
    // Replaces this engine's proxy (an empty host or m_bUseProxy false: none).
    void SetProxy(const SEngineProxy& proxy);

    // The stores in the dispatcher's order; each is one row of the store table.
    enum EStore { kStoreOzon, kStoreStoreB, kStoreStoreZ, kStoreYakaboo, kStoreCount };
    // What the dispatcher and the common search step know of one store.
    struct SStoreDescriptor {
        EStore store;
        SystemSetting hostSetting;    // the system setting that holds the store's host
        SystemSetting suffixSetting;  // the link suffix RewriteStoreUrl appends to its addresses
        bool oldSite;                 // its links open on the old site: "old." + host
        const char* requestScheme;  // request base = this + host ("http://www.", "https://", ...)
        int firstPage;              // number of the first result page: item k is on k / per page + it
        MParser_BaseData& (*state)(MParserDll&);
        QString (*firstUrl)(const MParserDll&);     // first result page of the request's query
        QString (*pageUrl)(const MParserDll&, int);  // result page p of it
        void (MParserDll::*listParser)(MVector<QString*>&, const QString&);
        void (MParserDll::*bookParser)();
        void (MParserDll::*search)();
    };
    static const SStoreDescriptor& Store(EStore store);
    // The host setting of a store, its key ("http://" + host) and its request base.
    static QString StoreHost(EStore store);
    static QString StoreKey(EStore store);
    static QString RequestBase(EStore store);

    // The store keys: "http://" + the host setting of each store.
    static QString StoreKeyOzon();
    static QString StoreKeyStoreB();
    static QString StoreKeyStoreZ();
    static QString StoreKeyYakaboo();

    // One run over the enabled sources (worker thread only).
    void BookWebSearch();

    // Page fetch and text extraction.
    bool GetHtml(const QString& url, QString& out);
    QString StripTags(const QString& html, bool insideTag) const;
    QString DecodeHtmlEntities(const QString& text) const;
    QString ExtractNumber(const QString& text, bool allowSeparator) const;

    // Search steps, one per store.
    void SearchOzon();
    void SearchStoreB();
    void SearchStoreZ();
    void SearchYakaboo();

    // Ozon page parsers.
    void ParseOzonList(MVector<QString*>& list, const QString& page);
    void ParseOzonBook();
    void ParseOzonBookNewLayout(const QString& page);

    // StoreB, StoreZ and Yakaboo page parsers.
    void ParseStoreBList(MVector<QString*>& list, const QString& page);
    void ParseStoreBBook();
    void ParseStoreZList(MVector<QString*>& list, const QString& page);
    void ParseStoreZBook();
    void ParseYakabooList(MVector<QString*>& list, const QString& page);
    void ParseYakabooBook();

    // Bestseller suggestions (Parserbestsellers): the store's list page, then each product page;
    // the records go to m_vResults under the suggestion card's row names, without hand-over.
    void BookBestSellersSearch();
    void ParseBestSellersList(const QString& page, MVector<QString*>& list);
    void ParseBestSellerBook();
    void ParseBestSellerBookNewLayout(const QString& page);

    // Fetches a cover and stores it re-encoded as JPEG under "cover"; any failure leaves
    // the record without it.
    void FetchCover(const QString& url, MRecord& record);

    // Cuts a request in flight short (the worker's stop request sets it).
    void CancelRequests();
    // The worker asked to stop (a null m_pThread counts as not asked).
    bool StopRequested() const;
    // CancelRequests was called.
    bool CancelRequested() const;

    // --- request, filled by the starter while the worker is suspended or idle ---
    // The worker the engine runs on (TThreadBookWebSearch), asked by StopRequested.
    Thread* m_pThread = nullptr;
    // Hand-over flag: raised (release) by the worker after a record is complete, cleared
    // (release) by the window after it copied it; both sides load with acquire.
    std::atomic<bool> m_bResultReady{false};
    // Wakes a window waiting in its poll loop: a record is ready or the run is over.
    void SignalHandOver();
    // Waits at most ms for SignalHandOver or until done() holds (checked first).
    void WaitHandOver(int ms, const std::function<bool()>& done);
    SWebSourceSearchSetup* m_pSearchSetup = nullptr;
    MVector<MRecord*> m_vResults;
    HttpClient* m_pHttp = nullptr;
    bool m_bConnected = false;
    QString m_sDetailUrl;
    int m_iSearchType = 0;           // ESearchType
    int m_iSearchMode = smAddBook;   // ESearchMode
    QString m_sSearchText;
    QString m_sHtml;
    // Read by the window while the worker runs, hence atomic.
    std::atomic<int> m_iFoundCount{0};
    int m_iTotalCount = 0;
    MParser_OzoneData m_OzoneData;
    MParser_StoreBData m_StoreBData;
    MParser_StoreZData m_StoreZData;
    MParser_YakabooData m_YakabooData;
    std::map<QString, int> m_mapHtmlEntities;
    QString m_sDigits;

    // Largest page and largest picture the engine takes (a bigger answer is a failed fetch),
    // and the longest a request may take in all (a store trickling its answer byte by byte).
    static constexpr qint64 kMaxPageBytes = 8LL * 1024 * 1024;
    static constexpr qint64 kMaxCoverBytes = 4LL * 1024 * 1024;
    static constexpr int kTotalTimeoutMs = 60000;

private:
    void RunSearchStep(const SStoreDescriptor& store);
    int RunLimit() const;
    // A list parser's hit figure: added to the run's sum while the store's own total is still
    // 0 (the sum saturates, a negative figure adds nothing), then the store's total.
    void TakeStoreTotal(MParser_BaseData& state, int n);
    // Appends a new record with its title (the record is in m_vResults from here on).
    MRecord& NewRecord(const QString& name);
    // Ends a product page parse: url_description, the count, the hand-over wait.
    void DeliverRecord(MRecord& record);

    std::atomic<bool> m_bCancel{false};
    // Address of the last page fetched, after redirects.
    QString m_sLastFetchedUrl;

private:
    std::mutex m_handOverMutex;
    std::condition_variable m_handOver;
};
