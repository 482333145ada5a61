// The batch by ISBN over 50 cards against the loopback store with a fixed latency per request:
// its wall time beside the sum of the latencies it had to wait for, and the longest pause of the
// main thread's event loop during the run (the grid and the log stay responsive).
#include "../tests/engine/FixtureStore.h"
#include "../tests/support/FakeLookupHost.h"

#include "BenchSupport.h"
#include "ops/CatalogueOperations.h"
#include "platform/ui/Dialogs.h"
#include "shell/Unit_dmData.h"
#include "lookup/Unit_frmAutoSearchBooksInWeb.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace {
constexpr int kCards = 50;
constexpr int kLatencyMs = 20;
}

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    const QString home = dir.path() + QStringLiteral("/");
    // The shipped catalogue is copied into the temporary folder, so the run writes only to its own
    // copy; without it the benchmark exits with 1.
    if (!QFile::copy(QStringLiteral(SHELFORA_DIST_DIR "/main.sflr"), home + "main.sflr")) {
        std::fprintf(stderr, "no catalogue in %s\n", SHELFORA_DIST_DIR);
        return 1;
    }
    // Owner read and write are set on the copy so it can be opened for writing, whatever
    // permissions came with it.
    QFile(home + "main.sflr").setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    dmData = new TdmData;
    dmData->m_strAppDir = home;
    if (!dmData->OpenDatabase(home + "main.sflr")) {
        std::fprintf(stderr, "catalogue does not open\n");
        return 1;
    }
    // Emptying the books first leaves exactly the kCards cards added below, so the written count
    // can be checked against kCards.
    dmData->m_conShelfora.ExecSQL(QStringLiteral("DELETE FROM books"));
    dmData->m_cdsBooks->Refresh();

    fixture::Store store(kLatencyMs);
    for (int i = 1; i <= kCards; ++i) {
        // Card i gets "978" and i padded to four digits: card 7 gives "9780007".
        const QString isbn = QStringLiteral("978%1").arg(i, 4, 10, QLatin1Char('0'));
        dmData->Operations().AddBook({{QStringLiteral("name"), QStringLiteral("Книга %1").arg(i)}, {QStringLiteral("isbn"), isbn}});
        store.AddBook(i, i % 2 == 0, QStringLiteral("Книга %1").arg(i));
        store.AddSearch(isbn, 1, 36, {{i}});
    }
    fixture::SetSources(dmData->m_WebSearchSetup, {{store.Key(), 1}}, 3);
    // The batch reads the catalogue through its host, as the main window hands it over.
    FakeLookupHost host;
    host.data = dmData->WindowData();
    auto* chooser = new TfrmAutoSearchBooksInWeb;
    chooser->SetCatalogueOperations(&dmData->Operations());
    chooser->SetHost(&host);

    double wallMs = 0;
    qint64 maxGapMs = 0;
    int found = 0;
    // The handler runs the by-ISBN window itself when it is asked to show it and answers any other
    // dialog with Ok.
    Dialogs::SetHandler([&](Dialogs::DialogRequest& req) {
        auto* w = qobject_cast<TfrmAutoSearchBooksInWeb_ByISBN*>(req.dialog);
        if (!w)
            return int(QMessageBox::Ok);
        QElapsedTimer beat;
        beat.start();
        // Click runs the batch to its end before returning, so the 2 ms ticker fires only when the
        // batch lets the event loop run; the largest gap between ticks is the main thread's
        // longest stall.
        QTimer ticker;
        ticker.setInterval(2);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            maxGapMs = std::max(maxGapMs, beat.restart());
        });
        // Clearing the log keeps RequestCount to the requests of this batch alone.
        store.server->ClearLog();
        QElapsedTimer t;
        t.start();
        ticker.start();
        // Restarting here keeps the setup above out of the first gap.
        beat.restart();
        (w)->findChild<QPushButton*>("m_cxButton_Start")->click();
        ticker.stop();
        wallMs = double(t.nsecsElapsed()) / 1e6;
        for (int r = 0; r < w->RowCount(); ++r)
            found += w->RowStatus(r) == kBatchFound ? 1 : 0;
        return int(QDialog::Accepted);
    });
    // This click opens the by-ISBN window through Dialogs, where the handler runs it; the handler
    // is removed right after.
    chooser->findChild<QPushButton*>("m_cxButton_Next_ISBN")->click();
    Dialogs::SetHandler({});

    const int requests = store.server->RequestCount();
    // For example, 50 requests at 20 ms give 1000 ms, so the goal of 1.1 is met at a wall time of
    // up to 1100 ms.
    const double latency = double(requests) * kLatencyMs;
    std::printf("batch by ISBN: %d cards, %d written, %d requests\n", kCards, found, requests);
    BenchSupport::Goal("batch by ISBN, wall", wallMs, "ms", latency, "sum of the latencies", 1.1);
    BenchSupport::SameAnswer(found, kCards, "cards written");
    std::printf("  longest pause of the event loop %lld ms\n", static_cast<long long>(maxGapMs));
    delete chooser;
    delete dmData;
    // Exit code 2 means some cards were not written; 1 means setup failed.
    return found == kCards ? 0 : 2;
}
