#pragma once
// A worker thread in the manner of TThread: created suspended, Execute() overridden.
//
// Suspend() is a self-suspend: only the thread itself calls it (from Execute). Resume() is
// never lost: a Resume that comes before the thread has gone to sleep makes its next
// Suspend() return at once (one pending wake, not a count). Terminate() also wakes a
// suspended thread so that it sees Terminated().
//
// Derived classes that own objects used by Execute() must call TerminateAndWait() first
// thing in their own destructor: the base destructor runs after the derived members are gone.
#include <QtGlobal>

#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

class Thread
{
public:
    // The thread always begins at Start() (or Resume()): starting it from the base
    // constructor would run Execute() before the derived object exists.
    explicit Thread(bool createSuspended = true);
    virtual ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // Starts Execute() on a new thread; later calls do nothing.
    void Start();
    // Wakes a self-suspended thread (or makes its next Suspend() return at once).
    // On a thread that was never started it starts it, as TThread did.
    void Resume();
    // Called by the thread itself: sleeps until Resume() or Terminate(). From another
    // thread it does nothing.
    void Suspend();
    bool Suspended() const;

    void Terminate();
    bool Terminated() const;
    bool Started() const;
    // Execute() has returned (normally or by an exception).
    bool Finished() const;
    // Waits until Execute() has returned; on the main thread it keeps serving Synchronize.
    // Returns at once for a thread never started. Not for FreeOnTerminate threads.
    void WaitFor();
    // Terminate, wake, wait: what the destructor does; safe to call twice.
    void TerminateAndWait();

    // The thread deletes itself after Execute() (then nobody may touch it after Start()).
    void SetFreeOnTerminate(bool on);
    bool FreeOnTerminate() const;

    // The exception that ended Execute(), if any.
    std::exception_ptr FatalException() const;

    // Runs fn on the main (application) thread and waits for it; on the main thread, or
    // with no application object, fn runs at once. An exception of fn is rethrown here.
    static void Synchronize(const std::function<void()>& fn);
    // Runs the Synchronize calls waiting for the main thread (called by WaitFor on the main thread).
    static void CheckSynchronize();
    static bool IsMainThread();
    static void Sleep(int ms);

protected:
    virtual void Execute() = 0;

private:
    void Run();

    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    std::thread m_thread;
    bool m_started = false;
    bool m_resumePending = false;
    bool m_suspended = false;
    std::atomic<bool> m_terminated{false};
    std::atomic<bool> m_finished{false};
    std::atomic<bool> m_freeOnTerminate{false};
    std::exception_ptr m_fatal;
};
