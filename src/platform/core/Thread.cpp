/*
 * Runs a derived class's Execute() on a std::thread that begins only at Start() or Resume(), and
 * coordinates through one mutex and condition variable per object for self-suspend, resume,
 * termination and completion. Run() records any exception from Execute(), publishes m_finished,
 * wakes the waiters, and deletes the object when FreeOnTerminate is set. Synchronize() lets a
 * worker run a function on the application thread. It queues a pointer to a task on its own stack
 * under a global mutex and blocks until the main thread runs the queue, either from a queued event
 * or from WaitFor().
 */
#include "platform/core/Thread.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <deque>

namespace {

// Synchronize calls waiting for the main thread.
struct SyncTask {
    // done is set by the main thread under g_syncMutex, and error carries fn's exception back to
    // the waiting thread.
    std::function<void()> fn;
    bool done = false;
    std::exception_ptr error;
};

// The queue holds pointers to tasks on the waiting threads' stacks; they stay valid because
// Synchronize does not return before done is set.
std::mutex g_syncMutex;
std::condition_variable g_syncDone;
std::deque<SyncTask*> g_syncQueue;

}

Thread::Thread(bool)
{
}

Thread::~Thread()
{
    // Called from the worker itself (the delete in Run): joining a thread from inside it is an
    // error in std::thread, so it is detached instead.
    if (m_thread.joinable() && m_thread.get_id() == std::this_thread::get_id()) {
        // FreeOnTerminate: the thread deletes itself as its last act.
        m_thread.detach();
        return;
    }
    TerminateAndWait();
}

void Thread::Start()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_started)
        return;
    m_started = true;
    // m_thread is assigned under m_mutex, so Suspend, which reads m_thread under the same lock,
    // sees the finished assignment.
    m_thread = std::thread([this] { Run(); });
}

void Thread::Run()
{
    try {
        Execute();
    } catch (...) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_fatal = std::current_exception();
    }
    // Read into a local before waking the waiters, so that after delete this nothing reads a
    // member.
    const bool freeSelf = m_freeOnTerminate.load();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Set under the mutex so a waiter between its predicate check and its wait cannot miss the
        // notify.
        m_finished.store(true);
    }
    m_cv.notify_all();
    if (freeSelf)
        delete this;
}

void Thread::Resume()
{
    bool start = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Start() takes m_mutex itself, so it is called only after this lock is released.
        if (!m_started)
            start = true;
        else
            m_resumePending = true;
    }
    if (start) {
        Start();
        return;
    }
    m_cv.notify_all();
}

void Thread::Suspend()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if (!m_thread.joinable() || m_thread.get_id() != std::this_thread::get_id())
        return;
    m_suspended = true;
    // Sleeps until a pending resume or termination; clearing the flag means one Resume releases
    // one Suspend.
    m_cv.wait(lock, [this] { return m_resumePending || m_terminated.load(); });
    m_resumePending = false;
    m_suspended = false;
}

bool Thread::Suspended() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_suspended;
}

void Thread::Terminate()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_terminated.store(true);
    }
    m_cv.notify_all();
}

bool Thread::Terminated() const
{
    return m_terminated.load();
}

bool Thread::Started() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_started;
}

bool Thread::Finished() const
{
    return m_finished.load();
}

void Thread::WaitFor()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if (!m_started)
        return;
    // On the main thread it serves the sync queue every 2 ms. Otherwise a worker blocked in
    // Synchronize and this waiter would wait on each other forever.
    if (IsMainThread()) {
        // The worker may be waiting in Synchronize for this very thread.
        while (!m_finished.load()) {
            lock.unlock();
            CheckSynchronize();
            lock.lock();
            m_cv.wait_for(lock, std::chrono::milliseconds(2), [this] { return m_finished.load(); });
        }
    } else {
        m_cv.wait(lock, [this] { return m_finished.load(); });
    }
}

void Thread::TerminateAndWait()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_started)
            return;
        m_terminated.store(true);
        m_resumePending = true;
    }
    m_cv.notify_all();
    WaitFor();
    std::lock_guard<std::mutex> lock(m_mutex);
    // No join when the worker itself runs this, since it cannot join itself.
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id())
        m_thread.join();
}

void Thread::SetFreeOnTerminate(bool on)
{
    m_freeOnTerminate.store(on);
}

bool Thread::FreeOnTerminate() const
{
    return m_freeOnTerminate.load();
}

std::exception_ptr Thread::FatalException() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_fatal;
}

bool Thread::IsMainThread()
{
    QCoreApplication* app = QCoreApplication::instance();
    // With no application object every thread counts as the main one.
    return !app || QThread::currentThread() == app->thread();
}

void Thread::Sleep(int ms)
{
    // Negative times are taken as 0.
    std::this_thread::sleep_for(std::chrono::milliseconds(ms > 0 ? ms : 0));
}

void Thread::CheckSynchronize()
{
    // fn runs outside g_syncMutex, so other workers can queue tasks while it runs; an exception is
    // stored instead of escaping.
    for (;;) {
        SyncTask* task = nullptr;
        {
            std::lock_guard<std::mutex> lock(g_syncMutex);
            if (g_syncQueue.empty())
                return;
            task = g_syncQueue.front();
            g_syncQueue.pop_front();
        }
        try {
            task->fn();
        } catch (...) {
            task->error = std::current_exception();
        }
        {
            std::lock_guard<std::mutex> lock(g_syncMutex);
            task->done = true;
        }
        g_syncDone.notify_all();
    }
}

void Thread::Synchronize(const std::function<void()>& fn)
{
    QCoreApplication* app = QCoreApplication::instance();
    // Running fn directly avoids the main thread waiting on a queue only it can serve.
    if (!app || QThread::currentThread() == app->thread()) {
        fn();
        return;
    }
    SyncTask task;
    task.fn = fn;
    {
        std::lock_guard<std::mutex> lock(g_syncMutex);
        g_syncQueue.push_back(&task);
    }
    // The main thread runs the queue from its event loop, or from WaitFor.
    QMetaObject::invokeMethod(app, [] { Thread::CheckSynchronize(); }, Qt::QueuedConnection);
    std::unique_lock<std::mutex> lock(g_syncMutex);
    g_syncDone.wait(lock, [&task] { return task.done; });
    // From here the task may leave scope: the main thread no longer touches it.
    lock.unlock();
    if (task.error)
        std::rethrow_exception(task.error);
}
