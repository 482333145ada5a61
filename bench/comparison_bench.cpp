// The price comparison window over the four loopback stores with a fixed latency per request:
// the wall time of a comparison through the window's poll loop beside the sum of the latencies
// it had to wait for; and the filling of ten suggestion cards on the main thread.
#include "../tests/engine/FixtureStores.h"
#include "BenchSupport.h"
#include "platform/ui/GridCardView.h"
#include "platform/ui/GridTableView.h"
#include "lookup/Unit_frmFindBookForBuySearchResult.h"
#include "catalogue/Unit_frmMain.h"
#include "lookup/Unit_thThreadBookBestSellersSearch.h"
#include "engine/Unit_thThreadBookWebSearch.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>

#include <cstdio>

using namespace fixture;

namespace {

constexpr int kLatencyMs = 20;

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    Store ozon(kLatencyMs);
    StoreBStore storeB(kLatencyMs);
    StoreZStore storeZ(kLatencyMs);
    YakabooStore yakaboo(kLatencyMs);
    const QString query = QStringLiteral("Мастер");
    ozon.AddSearch(query, 3, 36, {{1, 2, 3}});
    for (int id = 1; id <= 3; ++id)
        ozon.AddBook(id, id % 2 == 0);
    for (OtherStore* s : std::initializer_list<OtherStore*>{&storeB, &storeZ, &yakaboo}) {
        const int first = (int(s->store) + 1) * 100;
        s->AddSearch(query, false, 3, {{first, first + 1, first + 2}});
        for (int id = first; id < first + 3; ++id)
            s->AddBook(id);
    }
    SWebSourceSearchSetup setup;
    SetSources(setup, {{ozon.Key(), 1}, {storeB.Key(), 1}, {storeZ.Key(), 1}, {yakaboo.Key(), 1}});

    frmMain = new TfrmMain;

    auto compare = [&]() {
        for (TestServer* s : {ozon.server.get(), storeB.server.get(), storeZ.server.get(), yakaboo.server.get()})
            s->ClearLog();
        TfrmFindBookForBuySearchResult w(frmMain, nullptr, frmMain);
        w.SetQuery(query);
        w.ClearResults();
        QElapsedTimer timer;
        timer.start();
        auto* t = new TThreadBookWebSearch(true);
        t->m_pDll->m_sSearchText = query;
        t->m_pDll->m_iSearchType = 2;
        t->m_pDll->m_iSearchMode = 3;
        t->m_pDll->m_pSearchSetup = &setup;
        t->m_pDll->m_pThread = t;
        w.m_pSearchThread = t;
        t->Start();
        w.m_Timer_ShowFormTimer();  // the poll loop, as the window's first timer tick runs it
        const double wall = double(timer.nsecsElapsed()) / 1e6;
        int requests = 0;
        for (TestServer* s : {ozon.server.get(), storeB.server.get(), storeZ.server.get(), yakaboo.server.get()})
            requests += s->RequestCount();
        const int rows = (&w)->findChild<GridTableView*>("m_cxGrid_ResultTableView1")->RecordCount();
        w.FormClose();
        return std::make_tuple(wall, requests, rows);
    };
    compare();  // warm-up (TLS sessions, caches)
    const auto [wall, requests, rows] = compare();
    // Baselines: the same run without the window, each record taken at once, and with the bare
    // 10 ms poll loop of the worker (the window's loop without its grid).
    auto bare = [&](bool poll) {
        for (TestServer* s : {ozon.server.get(), storeB.server.get(), storeZ.server.get(), yakaboo.server.get()})
            s->ClearLog();
        QElapsedTimer timer;
        timer.start();
        auto* t = new TThreadBookWebSearch(true);
        t->m_pDll->m_sSearchText = query;
        t->m_pDll->m_iSearchType = 2;
        t->m_pDll->m_iSearchMode = 3;
        t->m_pDll->m_pSearchSetup = &setup;
        t->m_pDll->m_pThread = t;
        t->Start();
        if (poll) {
            TThreadBookWebSearch::PollLoop(t, [](MRecord&) {}, [] { QApplication::processEvents(); });
        } else {
            int i = 0;
            while (!t->IsIdle())
                if (!t->TakeResult(i, [](MRecord&) {}))
                    std::this_thread::yield();
        }
        const double w0 = double(timer.nsecsElapsed()) / 1e6;
        int req = 0;
        for (TestServer* s : {ozon.server.get(), storeB.server.get(), storeZ.server.get(), yakaboo.server.get()})
            req += s->RequestCount();
        TThreadBookWebSearch::StopAndFree(t);
        std::printf("  baseline, %-33s requests %2d  wall %8.1f ms  latency sum %6.0f ms  ratio %.3f\n",
                    poll ? "bare 10 ms poll loop" : "records taken at once", req, w0, double(req) * kLatencyMs,
                    w0 / (double(req) * kLatencyMs));
    };
    const double latency = double(requests) * kLatencyMs;
    std::printf("latency per request: %d ms\n", kLatencyMs);
    BenchSupport::Goal("price comparison, four stores, wall", wall, "ms", latency, "sum of the latencies", 1.3);
    std::printf("  (%d offers, %d requests)\n", rows, requests);
    bare(false);
    bare(true);

    // The window's own share: the offers copied into the grid one by one, as the poll loop does.
    {
        MParserDll e;
        e.m_sSearchText = query;
        e.m_iSearchType = 2;
        e.m_iSearchMode = 3;
        e.m_pSearchSetup = &setup;
        e.BookWebSearch();  // no worker: nobody waits for the records
        TfrmFindBookForBuySearchResult w(frmMain, nullptr, frmMain);
        QElapsedTimer t;
        t.start();
        for (int k = 0; k < int(e.m_vResults.size()); ++k)
            w.AddResultRows(e.m_vResults, k), w.ClearResults();
        std::printf("window copy of one offer into the grid      %6.2f ms (over %d offers)\n",
                    double(t.nsecsElapsed()) / 1e6 / double(std::max<size_t>(1, e.m_vResults.size())), int(e.m_vResults.size()));
    }

    // Ten suggestions: read once from the store, then put into the cards on the main thread.
    Store best;
    std::vector<int> ids;
    for (int id = 1; id <= 10; ++id) {
        ids.push_back(id);
        best.AddBook(id, id % 2 == 0);
    }
    best.AddBestSellers(10, ids);
    GridCardView* view = frmMain->findChild<GridCardView*>(QStringLiteral("m_cxGrid_WhatReadCardView1"));
    view->resize(497, 900);
    double fillBest = 1e9, paintBest = 1e9, copyBest = 1e9;
    for (int round = 0; round < 5; ++round) {
        view->ClearRecords();
        TThreadBookBestSellersSearch worker(true);
        worker.m_pDll->BookBestSellersSearch();
        worker.m_pCardView = view;
        // Baseline: the same values copied into plain vectors.
        QElapsedTimer c;
        c.start();
        std::vector<std::vector<QVariant>> plain;
        for (MRecord* r : worker.m_pDll->m_vResults) {
            plain.emplace_back();
            for (const auto& kv : *r)
                plain.back().push_back(*kv.second);
        }
        copyBest = std::min(copyBest, double(c.nsecsElapsed()) / 1e6);
        QElapsedTimer t;
        t.start();
        worker.ShowBestSellers();
        fillBest = std::min(fillBest, double(t.nsecsElapsed()) / 1e6);
        QElapsedTimer p;
        p.start();
        const QImage shot = view->grab().toImage();
        paintBest = std::min(paintBest, double(p.nsecsElapsed()) / 1e6);
        if (view->RecordCount() != 10 || shot.isNull())
            std::printf("unexpected: %d cards\n", view->RecordCount());
    }
    BenchSupport::Goal("suggestion fill, 10 cards", fillBest, "ms", 50.0, "a bound of 50 ms", 1.0);
    std::printf("  (first paint %6.2f ms, plain copy %6.3f ms)\n", paintBest, copyBest);
    delete frmMain;
    frmMain = nullptr;
    return 0;
}
