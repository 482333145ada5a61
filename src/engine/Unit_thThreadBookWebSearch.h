#pragma once
// The lookup worker: runs the engine's BookWebSearch on a thread of its own and hands the
// records to the waiting window one by one.
//
// Window side, in this order:
//   auto* t = new TThreadBookWebSearch(true);
//   t->m_pDll->m_sSearchText = query; t->m_pDll->m_iSearchType = stIsbn or stTitle;
//   t->m_pDll->m_iSearchMode = smAddBook, smBatch or smPriceComparison; t->m_pDll->m_pSearchSetup = &setup;
//   t->m_pDll->m_pThread = t;  m_pSearchThread = t;  t->Start();
//   TThreadBookWebSearch::PollLoop(m_pSearchThread, copyRecord, processEvents);
//   show more: t->ShowMore(); then the poll loop again;
//   close: TThreadBookWebSearch::StopAndFree(m_pSearchThread);
#include "engine/MParserDll.h"
#include "platform/core/Thread.h"

#include <atomic>
#include <functional>

class TThreadBookWebSearch : public Thread
{
public:
    explicit TThreadBookWebSearch(bool createSuspended);
    ~TThreadBookWebSearch() override;

    // False while a run is under way (and from construction until the first run has ended).
    std::atomic<bool> m_bIdle{false};
    MParserDll* m_pDll = nullptr;

    // The poll loop's test: the worker has no run under way (also when it has ended).
    bool IsIdle() const;

    // One round of the window's hand-over: when a record is waiting, take is called for each
    // record from index i to the end (exactly one), i advances, and the list is handed back.
    // Returns true when a record was taken.
    bool TakeResult(int& i, const std::function<void(MRecord&)>& take);

    // The whole poll loop: a round of TakeResult when a record is ready (at the latest every
    // 10 ms), then pump (the window's message processing), until the worker is idle or the
    // window has no worker any more.
    static void PollLoop(TThreadBookWebSearch* const& thread, const std::function<void(MRecord&)>& take,
                         const std::function<void()>& pump);

    // Show more: only on an idle worker. Clears the results and the count and starts a new run
    // (a worker that ended by an exception is cleared but runs nothing);
    // the worker counts as busy from here on, so the next poll loop cannot take the idle state
    // of the run before for the end of this one.
    void ShowMore();

    // Close: marks idle, asks the worker to stop (cutting a request in flight short) and wakes it.
    void Stop();
    // Stop, a short grace wait (100 ms, then 500 ms more), then free; the pointer becomes null.
    static void StopAndFree(TThreadBookWebSearch*& thread);

protected:
    void Execute() override;
    // One run of the engine (a test worker may put a failing run here).
    virtual void Run() { m_pDll->BookWebSearch(); }

private:
    // The thread left Execute by an exception; a later resume runs nothing.
    std::atomic<bool> m_bDead{false};
};
