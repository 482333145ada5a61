#include "engine/Unit_thThreadBookWebSearch.h"

TThreadBookWebSearch::TThreadBookWebSearch(bool createSuspended) : Thread(createSuspended)
{
    m_bIdle.store(false, std::memory_order_release);
    m_pDll = new MParserDll();
}

TThreadBookWebSearch::~TThreadBookWebSearch()
{
    m_bIdle.store(true, std::memory_order_release);
    if (!Finished()) {
        m_pDll->CancelRequests();
        // Terminate wakes a self-suspended thread; the wait ends with Execute.
        TerminateAndWait();
    }
    delete m_pDll;
    m_pDll = nullptr;
}

bool TThreadBookWebSearch::IsIdle() const
{
    return m_bIdle.load(std::memory_order_acquire) || Finished();
}

void TThreadBookWebSearch::Execute()
{
    while (!Terminated()) {
        m_bIdle.store(false, std::memory_order_release);
        try {
            Run();
        } catch (...) {
            m_bDead.store(true, std::memory_order_release);
            m_bIdle.store(true, std::memory_order_release);
            m_pDll->SignalHandOver();
            throw;
        }
        m_bIdle.store(true, std::memory_order_release);
        m_pDll->SignalHandOver();
        // A resume that came since the line above is kept by the thread and ends this at once.
        Suspend();
    }
}

bool TThreadBookWebSearch::TakeResult(int& i, const std::function<void(MRecord&)>& take)
{
    if (!m_pDll->m_bResultReady.load(std::memory_order_acquire))
        return false;
    try {
        for (size_t k = size_t(i < 0 ? 0 : i); k < m_pDll->m_vResults.size(); ++k) {
            if (m_pDll->m_vResults[k] && take)
                take(*m_pDll->m_vResults[k]);
        }
    } catch (...) {
        // The list goes back to the worker also when the copy failed.
        m_pDll->m_bResultReady.store(false, std::memory_order_release);
        ++i;
        throw;
    }
    m_pDll->m_bResultReady.store(false, std::memory_order_release);
    ++i;
    return true;
}

void TThreadBookWebSearch::PollLoop(TThreadBookWebSearch* const& thread, const std::function<void(MRecord&)>& take,
                                    const std::function<void()>& pump)
{
    int i = 0;
    while (thread != nullptr && !thread->IsIdle()) {
        // At most 10 ms between rounds; a record or the end of the run wakes the loop at once.
        thread->m_pDll->WaitHandOver(10, [&thread] {
            return thread->m_pDll->m_bResultReady.load(std::memory_order_acquire) || thread->IsIdle();
        });
        if (thread == nullptr)
            break;
        thread->TakeResult(i, take);
        if (pump)
            pump();
    }
    if (thread != nullptr)
        thread->m_pDll->m_bResultReady.store(false, std::memory_order_release);
}

void TThreadBookWebSearch::ShowMore()
{
    // Only between runs: the idle flag (acquire) also makes the run's writes visible here.
    if (!m_bIdle.load(std::memory_order_acquire))
        return;
    if (Terminated() && !Finished())
        return;  // being stopped: the run may still be under way
    // The count and the list go also for a worker that ended by an exception: a stale count
    // would offer "Показать еще..." again after every click.
    m_pDll->m_iFoundCount.store(0);
    m_pDll->m_vResults.DeleteAll();
    m_pDll->m_vResults.clear();
    if (m_bDead.load(std::memory_order_acquire) || Finished() || Terminated())
        return;
    m_bIdle.store(false, std::memory_order_release);
    Resume();
}

void TThreadBookWebSearch::Stop()
{
    m_bIdle.store(true, std::memory_order_release);
    m_pDll->SignalHandOver();
    m_pDll->CancelRequests();
    Terminate();
    Resume();
}

void TThreadBookWebSearch::StopAndFree(TThreadBookWebSearch*& thread)
{
    if (thread == nullptr)
        return;
    thread->Stop();
    Thread::Sleep(100);
    if (!thread->Finished())
        Thread::Sleep(500);
    delete thread;
    thread = nullptr;
}
