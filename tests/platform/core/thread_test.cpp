#include "platform/core/Thread.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <atomic>
#include <stdexcept>

namespace {

// Pumps the main thread's events until cond holds (or a generous limit passes).
template <typename F>
bool PumpUntil(F cond)
{
    QElapsedTimer t;
    t.start();
    while (!cond()) {
        if (t.elapsed() > 20000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        Thread::Sleep(1);
    }
    return true;
}

// Runs a round, then marks itself idle and suspends, like the lookup worker.
class CyclingThread : public Thread
{
public:
    ~CyclingThread() override { TerminateAndWait(); }
    std::atomic<int> rounds{0};
    std::atomic<bool> idle{false};

protected:
    void Execute() override
    {
        while (!Terminated()) {
            idle.store(false, std::memory_order_release);
            rounds.fetch_add(1);
            idle.store(true, std::memory_order_release);
            Suspend();
        }
    }
};

TEST(Thread, CreatedSuspendedRunsOnlyAfterStart)
{
    CyclingThread t;
    Thread::Sleep(20);
    EXPECT_EQ(t.rounds.load(), 0);
    EXPECT_FALSE(t.Started());
    t.Start();
    ASSERT_TRUE(PumpUntil([&] { return t.rounds.load() == 1 && t.Suspended(); }));
    t.Start();  // a second Start does nothing
    Thread::Sleep(10);
    EXPECT_EQ(t.rounds.load(), 1);
}

TEST(Thread, ResumeIsNeverLost)
{
    // The window's side: resume as soon as the worker reports idle, which is often before
    // the worker has gone to sleep. Every resume must give exactly one more round.
    CyclingThread t;
    t.Start();
    const int cycles = 3000;
    for (int i = 1; i < cycles; ++i) {
        ASSERT_TRUE(PumpUntil([&] { return t.idle.load(std::memory_order_acquire) && t.rounds.load() == i; }))
            << "stuck at round " << i;
        t.idle.store(false);
        t.Resume();
    }
    ASSERT_TRUE(PumpUntil([&] { return t.rounds.load() == cycles; }));
    Thread::Sleep(5);
    EXPECT_EQ(t.rounds.load(), cycles);
}

TEST(Thread, TerminateWakesASuspendedThread)
{
    CyclingThread t;
    t.Start();
    ASSERT_TRUE(PumpUntil([&] { return t.Suspended(); }));
    t.Terminate();
    EXPECT_TRUE(t.Terminated());
    t.WaitFor();
    EXPECT_TRUE(t.Finished());
    EXPECT_EQ(t.rounds.load(), 1);
}

TEST(Thread, ResumeAfterTerminateEndsTheThread)
{
    CyclingThread t;
    t.Start();
    ASSERT_TRUE(PumpUntil([&] { return t.Suspended(); }));
    t.Terminate();
    t.Resume();
    t.WaitFor();
    EXPECT_TRUE(t.Finished());
    t.Resume();  // on a finished thread: no effect
    EXPECT_EQ(t.rounds.load(), 1);
}

// Owns an object that Execute keeps using until told to stop.
class OwningThread : public Thread
{
public:
    explicit OwningThread(std::atomic<bool>* freed) : m_freed(freed), m_data(new int(42)) {}
    ~OwningThread() override
    {
        TerminateAndWait();
        delete m_data;
        m_freed->store(true);
    }
    std::atomic<bool> running{false};
    std::atomic<int> sum{0};

protected:
    void Execute() override
    {
        running = true;
        while (!Terminated()) {
            sum.store(*m_data);
            Thread::Sleep(1);
        }
        Thread::Sleep(30);  // finishing work after the stop request
        sum.store(*m_data + 1);
    }

private:
    std::atomic<bool>* m_freed;
    int* m_data;
};

TEST(Thread, DestructorWaitsForTheThread)
{
    std::atomic<bool> freed{false};
    auto* t = new OwningThread(&freed);
    t->Start();
    ASSERT_TRUE(PumpUntil([&] { return t->running.load(); }));
    delete t;  // would be a use-after-free under a running Execute without the wait
    EXPECT_TRUE(freed.load());
}

TEST(Thread, DestroyingANeverStartedThreadIsImmediate)
{
    std::atomic<bool> freed{false};
    {
        OwningThread t(&freed);
    }
    EXPECT_TRUE(freed.load());
}

class SelfFreeing : public Thread
{
public:
    explicit SelfFreeing(std::atomic<bool>* gone) : m_gone(gone) {}
    ~SelfFreeing() override { m_gone->store(true); }

protected:
    void Execute() override { Thread::Sleep(5); }

private:
    std::atomic<bool>* m_gone;
};

TEST(Thread, FreeOnTerminateDeletesItself)
{
    std::atomic<bool> gone{false};
    auto* t = new SelfFreeing(&gone);
    t->SetFreeOnTerminate(true);
    t->Start();
    ASSERT_TRUE(PumpUntil([&] { return gone.load(); }));
}

class Thrower : public Thread
{
public:
    ~Thrower() override { TerminateAndWait(); }

protected:
    void Execute() override { throw std::runtime_error("boom"); }
};

TEST(Thread, ExceptionEndsTheThreadAndIsKept)
{
    Thrower t;
    t.Start();
    t.WaitFor();
    EXPECT_TRUE(t.Finished());
    ASSERT_TRUE(t.FatalException());
    EXPECT_THROW(std::rethrow_exception(t.FatalException()), std::runtime_error);
}

class Syncer : public Thread
{
public:
    ~Syncer() override { TerminateAndWait(); }
    QThread* ranOn = nullptr;
    int value = 0;
    bool caught = false;

protected:
    void Execute() override
    {
        Synchronize([this] {
            ranOn = QThread::currentThread();
            value = 7;
        });
        value += 1;  // after Synchronize returned, the main thread's write is visible
        try {
            Synchronize([] { throw std::runtime_error("in main"); });
        } catch (const std::runtime_error&) {
            caught = true;
        }
    }
};

TEST(Thread, SynchronizeRunsOnTheMainThreadAndWaits)
{
    Syncer t;
    t.Start();
    ASSERT_TRUE(PumpUntil([&] { return t.Finished(); }));
    t.WaitFor();
    EXPECT_EQ(t.ranOn, QCoreApplication::instance()->thread());
    EXPECT_EQ(t.value, 8);
    EXPECT_TRUE(t.caught);
}

TEST(Thread, WaitForOnTheMainThreadServesSynchronize)
{
    Syncer t;
    t.Start();
    t.WaitFor();  // no event loop here: WaitFor itself runs the waiting calls
    EXPECT_EQ(t.value, 8);
}

TEST(Thread, SynchronizeOnTheMainThreadRunsAtOnce)
{
    int n = 0;
    Thread::Synchronize([&] { ++n; });
    EXPECT_EQ(n, 1);
    EXPECT_TRUE(Thread::IsMainThread());
}

}
