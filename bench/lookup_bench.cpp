// Lookup runs against the loopback store with a fixed latency per request: the wall time of a
// run beside the sum of the latencies it had to wait for (the bound of a sequential run), and
// the parse time of one product page beside a plain scan of it.
#include "../tests/lookup/engine/FixtureStore.h"
#include "Unit_thThreadBookWebSearch.h"

#include <QCoreApplication>
#include <QElapsedTimer>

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
RunResult Run(Store& store, SWebSourceSearchSetup& setup, int mode, bool windowPolling)
{
    store.server->ClearLog();
    RunResult res;
    QElapsedTimer timer;
    timer.start();
    TThreadBookWebSearch* t = new TThreadBookWebSearch(true);
    t->m_pDll->m_sSearchText = QStringLiteral("978");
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

    // One product page without its cover (no request), parsed many times, beside a scan.
    QByteArray page = store.BookPage(1, false, QStringLiteral("Мастер и Маргарита"));
    page.replace("eMicroGallery_fullImage", "noGallery");
    MParserDll e;
    const QString html = QString::fromUtf8(page);
    const int n = 2000;
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < n; ++i) {
        e.m_sHtml = html;
        e.m_sDetailUrl = QStringLiteral("http://x/");
        e.ParseOzonBook();
        e.m_vResults.Clear();
    }
    const double parseUs = double(timer.nsecsElapsed()) / 1e3 / n;
    timer.restart();
    qsizetype sink = 0;
    for (int i = 0; i < n; ++i)
        sink += html.count(QLatin1Char('<')) + html.indexOf(QStringLiteral("not-in-the-page"));
    const double scanUs = double(timer.nsecsElapsed()) / 1e3 / n;
    std::printf("product page (%lld chars): parse %.1f us, plain scan %.1f us, ratio %.1f (%lld)\n",
                (long long)html.size(), parseUs, scanUs, parseUs / scanUs, (long long)(sink % 7));
    return 0;
}
