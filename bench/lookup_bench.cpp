// Lookup runs against the loopback store with a fixed latency per request: the wall time of a
// run beside the sum of the latencies it had to wait for (the bound of a sequential run), and
// the parse time of one product page beside a plain scan of it.
#include "../tests/engine/FixtureStores.h"
#include "engine/Unit_thThreadBookWebSearch.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>

using namespace fixture;

namespace {

constexpr int kLatencyMs = 20;

struct RunResult {
    double wallMs = 0;
    int requests = 0;
    int records = 0;
};

// One lookup through the worker; the window side either polls every 10 ms as the windows do,
// or takes each record at once (the engine's own cost without the window's polling interval).
RunResult Run(Store& store, SWebSourceSearchSetup& setup, int mode, bool windowPolling,
              const QString& query = QStringLiteral("978"))
{
    store.server->ClearLog();
    RunResult res;
    QElapsedTimer timer;
    timer.start();
    TThreadBookWebSearch* t = new TThreadBookWebSearch(true);
    t->m_pDll->m_sSearchText = query;
    t->m_pDll->m_iSearchType = 1;
    t->m_pDll->m_iSearchMode = mode;
    t->m_pDll->m_pSearchSetup = &setup;
    t->m_pDll->m_pThread = t;
    t->Start();
    auto take = [&](MRecord&) { ++res.records; };
    if (windowPolling) {
        TThreadBookWebSearch::PollLoop(t, take, [] { QCoreApplication::processEvents(); });
    } else {
        int i = 0;
        while (!t->IsIdle()) {
            if (!t->TakeResult(i, take))
                std::this_thread::yield();
        }
    }
    res.wallMs = double(timer.nsecsElapsed()) / 1e6;
    res.requests = store.server->RequestCount();
    TThreadBookWebSearch::StopAndFree(t);
    return res;
}

void Report(const char* name, const RunResult& r)
{
    const double latency = double(r.requests) * kLatencyMs;
    const double overhead = r.wallMs - latency;
    std::printf("%-44s records %2d  requests %2d  wall %8.1f ms  latency sum %6.0f ms  ratio %.3f  overhead %5.1f%% of wall\n",
                name, r.records, r.requests, r.wallMs, latency, r.wallMs / latency, 100.0 * overhead / r.wallMs);
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Every store on its own server with the same latency: Ozon keeps its figures below, the
    // four-store lookup takes two records from each store.
    StoreBStore storeB(kLatencyMs);
    StoreZStore storeZ(kLatencyMs);
    YakabooStore yakaboo(kLatencyMs);
    Store store(kLatencyMs);
    std::vector<int> ids;
    for (int id = 1; id <= 20; ++id) {
        ids.push_back(id);
        store.AddBook(id, id % 2 == 0);
    }
    store.AddSearch(QStringLiteral("978"), 20, 36, {ids});

    SWebSourceSearchSetup addBook;
    SetSources(addBook, {{store.Key(), 1}});
    SWebSourceSearchSetup compare;
    SetSources(compare, {{store.Key(), 1}, {store.Key(), 1}, {store.Key(), 1}});

    Run(store, addBook, 1, false);  // warm-up
    std::printf("latency per request: %d ms\n", kLatencyMs);
    Report("add-book run, 3 records (immediate take)", Run(store, addBook, 1, false));
    Report("add-book run, 3 records (10 ms window poll)", Run(store, addBook, 1, true));
    Report("price comparison, 15 records (immediate)", Run(store, compare, 3, false));
    Report("price comparison, 15 records (10 ms poll)", Run(store, compare, 3, true));

    // Four stores, two records each; the request count covers all four servers.
    const QString fourQuery = QStringLiteral("978-4");
    store.AddSearch(fourQuery, 2, 36, {{1, 2}});
    for (OtherStore* s : std::initializer_list<OtherStore*>{&storeB, &storeZ, &yakaboo}) {
        const int first = (int(s->store) + 1) * 100;
        s->AddSearch(fourQuery, true, 2, {{first, first + 1}});
        s->AddBook(first);
        s->AddBook(first + 1);
    }
    SWebSourceSearchSetup four;
    SetSources(four, {{store.Key(), 1}, {storeB.Key(), 1}, {storeZ.Key(), 1}, {yakaboo.Key(), 1}}, 8);
    auto runFour = [&](bool polling) {
        for (OtherStore* s : std::initializer_list<OtherStore*>{&storeB, &storeZ, &yakaboo})
            s->server->ClearLog();
        RunResult r = Run(store, four, 1, polling, fourQuery);
        for (OtherStore* s : std::initializer_list<OtherStore*>{&storeB, &storeZ, &yakaboo})
            r.requests += s->server->RequestCount();
        return r;
    };
    runFour(false);  // warm-up (TLS sessions, caches)
    // Each store alone, for the share of each in the four-store figure.
    const std::pair<const char*, QString> singles[] = {{"  Ozon alone, 2 records", store.Key()}, {"  StoreB alone (HTTPS)", storeB.Key()},
                                                       {"  StoreZ alone (HTTPS)", storeZ.Key()}, {"  Yakaboo alone", yakaboo.Key()}};
    for (const auto& single : singles) {
        SWebSourceSearchSetup one;
        SetSources(one, {{single.second, 1}}, 8);
        for (OtherStore* s : std::initializer_list<OtherStore*>{&storeB, &storeZ, &yakaboo})
            s->server->ClearLog();
        RunResult r = Run(store, one, 1, false, fourQuery);
        for (OtherStore* s : std::initializer_list<OtherStore*>{&storeB, &storeZ, &yakaboo})
            r.requests += s->server->RequestCount();
        Report(single.first, r);
    }
    Report("four stores, 8 records (immediate take)", runFour(false));
    Report("four stores, 8 records (10 ms window poll)", runFour(true));

    // Each product page without its cover (no request), parsed many times, beside a plain scan
    // of the same page; then the same page made ten times larger by neutral markup between its
    // blocks (the parse must stay linear: at most 12 times the cost).
    struct PageCase {
        const char* name;
        QByteArray page;
        QByteArray coverMarker;  // renamed so that no cover is fetched
        QByteArray fillAfter;    // the filler goes right behind this text
        void (MParserDll::*parse)();
    };
    const PageCase cases[] = {
        {"Ozon product page", store.BookPage(1, false, QStringLiteral("Мастер и Маргарита")), "eMicroGallery_fullImage",
         "</h1>", &MParserDll::ParseOzonBook},
        {"StoreB product page", storeB.BookPage(1, QStringLiteral("Мастер и Маргарита")), "product_preview_big", "</ul></div>",
         &MParserDll::ParseStoreBBook},
        {"StoreZ product page", storeZ.BookPage(1, QStringLiteral("Пикник на обочине")), "b-product-photo__picture-self",
         "</h1>", &MParserDll::ParseStoreZBook},
        {"Yakaboo product page", yakaboo.BookPage(1, QStringLiteral("Майстер і Маргарита")), "<img id=\"image\"", "</h1>",
         &MParserDll::ParseYakabooBook},
    };
    MParserDll e;
    // The best of five rounds: the machine is shared, and a page parses in microseconds.
    auto best = [](auto&& round) {
        double b = round();
        for (int i = 0; i < 4; ++i)
            b = std::min(b, round());
        return b;
    };
    auto timeParse = [&](const QString& html, void (MParserDll::*parse)(), int n) {
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < n; ++i) {
            e.m_sHtml = html;
            e.m_sDetailUrl = QStringLiteral("http://x/");
            (e.*parse)();
            e.m_vResults.Clear();
        }
        return double(timer.nsecsElapsed()) / 1e3 / n;
    };
    auto timeScan = [](const QString& html, int n) {
        QElapsedTimer timer;
        timer.start();
        qsizetype sink = 0;
        for (int i = 0; i < n; ++i)
            sink += html.count(QLatin1Char('<')) + html.indexOf(QStringLiteral("not-in-the-page"));
        const double us = double(timer.nsecsElapsed()) / 1e3 / n;
        return sink == -7 ? 0.0 : us;
    };
    for (const PageCase& pc : cases) {
        QByteArray page = pc.page;
        page.replace(pc.coverMarker, "noCover");
        const QString html = QString::fromUtf8(page);
        // Ten times the page: filler of the page's size nine times over, behind the title.
        QByteArray big = page;
        QByteArray filler;
        while (filler.size() < 9 * page.size())
            filler += "<div class=\"filler\"><span>Текст, который не нужен разбору &mdash; 12 345.</span></div>\r\n";
        const int at = big.indexOf(pc.fillAfter);
        big.insert(at < 0 ? big.size() : at + pc.fillAfter.size(), filler);
        const QString bigHtml = QString::fromUtf8(big);
        const int n = 2000;
        timeParse(html, pc.parse, 50);  // warm-up
        const double parseUs = best([&] { return timeParse(html, pc.parse, n); });
        const double scanUs = best([&] { return timeScan(html, n); });
        const double bigUs = best([&] { return timeParse(bigHtml, pc.parse, n / 10); });
        std::printf("%-22s (%6lld chars): parse %6.1f us, plain scan %5.1f us, ratio %4.1f; 10x page (%lld chars) %7.1f us, %4.1fx\n",
                    pc.name, (long long)html.size(), parseUs, scanUs, parseUs / scanUs, (long long)bigHtml.size(), bigUs, bigUs / parseUs);
    }

    // The list parsers on a result page of one full page of products, and on it made ten
    // times larger by filler between the products.
    struct ListCase {
        const char* name;
        QByteArray page;
        void (MParserDll::*parse)(MVector<QString*>&, const QString&);
    };
    std::vector<int> listIds;
    for (int id = 1; id <= 25; ++id)
        listIds.push_back(id);
    const ListCase lists[] = {
        {"StoreB result list", storeB.ListPage(25, listIds), &MParserDll::ParseStoreBList},
        {"StoreZ result list", storeZ.ListPage(25, listIds), &MParserDll::ParseStoreZList},
        {"Yakaboo result list", yakaboo.ListPage(25, listIds), &MParserDll::ParseYakabooList},
    };
    for (const ListCase& lc : lists) {
        QByteArray big = lc.page;
        QByteArray filler;
        while (filler.size() < 9 * lc.page.size() / 25)
            filler += "<div class=\"filler\"><span>Текст, который не нужен разбору.</span></div>\r\n";
        big.replace("</li>", "</li>" + filler);
        big.replace("</div></div>\r\n<div class=\"item-type-card\">", "</div></div>" + filler + "<div class=\"item-type-card\">");
        big.replace("</div></div>\r\n<div class=\"product\">", "</div></div>" + filler + "<div class=\"product\">");
        auto timeList = [&](const QString& html, int n) {
            QElapsedTimer timer;
            timer.start();
            for (int i = 0; i < n; ++i) {
                e.m_StoreBData = MParser_StoreBData();
                e.m_StoreZData = MParser_StoreZData();
                e.m_YakabooData = MParser_YakabooData();
                MVector<QString*> list;
                (e.*lc.parse)(list, html);
            }
            return double(timer.nsecsElapsed()) / 1e3 / n;
        };
        const QString html = QString::fromUtf8(lc.page);
        const QString bigHtml = QString::fromUtf8(big);
        timeList(html, 20);
        const double us = best([&] { return timeList(html, 500); });
        const double scanUs = best([&] { return timeScan(html, 500); });
        const double bigUs = best([&] { return timeList(bigHtml, 50); });
        std::printf("%-22s (%6lld chars): parse %6.1f us, plain scan %5.1f us, ratio %4.1f; %4.1fx larger page %7.1f us, %4.1fx\n",
                    lc.name, (long long)html.size(), us, scanUs, us / scanUs, double(bigHtml.size()) / double(html.size()), bigUs,
                    bigUs / us);
    }
    return 0;
}
