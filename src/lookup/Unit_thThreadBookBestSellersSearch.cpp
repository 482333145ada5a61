/*
 * Runs the engine's bestseller search on its own thread and hands the results to the main thread,
 * which fills the suggestion cards. Execute makes the blocking search call and then, unless a stop
 * was asked, uses Synchronize to run ShowBestSellers. Stop cancels the engine's requests before
 * setting the terminate flag, so the blocking call returns early. StopAndFree and the destructor
 * wait for the thread to end before the engine is deleted.
 */
#include "lookup/Unit_thThreadBookBestSellersSearch.h"

#include "platform/ui/Dialogs.h"
#include "platform/ui/GridCardView.h"
#include "engine/MParserDll.h"

#include <QCoreApplication>

TThreadBookBestSellersSearch::TThreadBookBestSellersSearch(bool createSuspended) : Thread(createSuspended)
{
    m_pDll = new MParserDll();
}

TThreadBookBestSellersSearch::~TThreadBookBestSellersSearch()
{
    // The cancel comes before the wait so that the blocking request returns; the engine is deleted
    // only after the thread has finished with it.
    if (!Finished()) {
        m_pDll->CancelRequests();
        TerminateAndWait();
    }
    delete m_pDll;
    m_pDll = nullptr;
}

bool TThreadBookBestSellersSearch::Stopping() const
{
    // Stops also while the application shuts down or has no instance, so no widget work runs then.
    return Terminated() || QCoreApplication::closingDown() || !QCoreApplication::instance();
}

void TThreadBookBestSellersSearch::Execute()
{
    m_pDll->BookBestSellersSearch();
    // A stop during the request skips the filling altogether.
    if (Stopping())
        return;
    Synchronize([this] { ShowBestSellers(); });
}

void TThreadBookBestSellersSearch::ShowBestSellers()
{
    if (!m_pCardView)
        return;
    // One layout of the cards at the end, also when the filling stops early.
    struct Bracket {
        QPointer<GridCardView> v;
        explicit Bracket(GridCardView* view) : v(view) { v->BeginUpdate(); }
        ~Bracket()
        {
            // The QPointer is null if the view was destroyed during the filling, and then
            // EndUpdate is skipped.
            if (v)
                v->EndUpdate();
        }
    } bracket(m_pCardView.data());
    for (MRecord* record : m_pDll->m_vResults) {
        GridCardView* view = m_pCardView.data();
        // Checked again before each record and each field, since the view is held only through a
        // QPointer.
        if (Stopping() || !view)
            return;
        if (!record)
            continue;
        const int card = view->AppendRecord();
        if (card < 0)
            return;
        for (const auto& kv : *record) {
            if (Stopping() || !m_pCardView)
                return;
            if (!view->RowByName(kv.first)) {
                // A field name with no row in the view is shown to the user and skipped.
                Dialogs::ShowMessage(kv.first);
                continue;
            }
            // A null value becomes an empty QVariant.
            view->SetRecordValue(card, kv.first, kv.second ? *kv.second : QVariant());
        }
    }
}

void TThreadBookBestSellersSearch::Stop()
{
    m_pDll->CancelRequests();
    Terminate();
}

void TThreadBookBestSellersSearch::StopAndFree(TThreadBookBestSellersSearch*& thread)
{
    if (!thread)
        return;
    thread->Stop();
    // The wait keeps serving a synchronised call that may be waiting for this thread; it sees
    // the stop request and fills nothing.
    delete thread;
    thread = nullptr;
}
