// The lookup worker and the hand-over, driven the way the lookup windows drive it.
#include "FixtureStore.h"
#include "platform/core/Jpeg.h"
#include "engine/Unit_thThreadBookWebSearch.h"

#include <QCoreApplication>
#include <atomic>
#include <gtest/gtest.h>

using namespace fixture;

namespace {

QString U(const char* s) { return QString::fromUtf8(s); }

const char* const kOzonKeys[] = {"name", "cover", "auth_collection", "author", "language", "publisher", "series",
                                 "isbn", "year", "pages", "format", "circulation", "pereplet", "price", "currency",
                                 "content", "annotation", "tags", "url_description"};

// A lookup worker that reports its end: how many are alive, and whether the last one freed had
// already ended by itself (a worker still running is waited for here, so that the count drops
// only once its thread is gone).
class CountedWorker : public TThreadBookWebSearch
{
public:
    CountedWorker() : TThreadBookWebSearch(true) { ++alive; }
    ~CountedWorker() override
    {
        endedBeforeFree = Finished();
        TerminateAndWait();
        --alive;
    }
    static inline std::atomic<int> alive{0};
    static inline bool endedBeforeFree = false;
};

class Worker : public ::testing::Test
{
protected:
    std::unique_ptr<Store> store;
    SWebSourceSearchSetup setup;
    TThreadBookWebSearch* m_pSearchThread = nullptr;
    // What the window copied, in order, and whether each copy saw a complete record.
    QStringList copied;
    int incomplete = 0;

    void MakeStore(int latencyMs = 0, int hits = 20)
    {
        store = std::make_unique<Store>(latencyMs);
        std::vector<int> ids;
        for (int id = 1; id <= hits; ++id) {
            ids.push_back(id);
            store->AddBook(id);
        }
        store->AddSearch(U("978"), hits, 36, {ids});
        SetSources(setup, {{store->Key(), 1}});
    }
    void TearDown() override
    {
        TThreadBookWebSearch::StopAndFree(m_pSearchThread);
        EXPECT_EQ(CountedWorker::alive.load(), 0);
    }
    // The starter's order: create suspended, fill the request, hand over, start.
    void StartLookup(int mode, int type = 1)
    {
        auto* t = new CountedWorker();
        t->m_pDll->m_sSearchText = U("978");
        t->m_pDll->m_iSearchType = type;
        if (mode != 1)
            t->m_pDll->m_iSearchMode = mode;
        t->m_pDll->m_pSearchSetup = &setup;
        t->m_pDll->m_pThread = t;
        m_pSearchThread = t;
        t->Start();
    }
    void Poll()
    {
        TThreadBookWebSearch::PollLoop(
            m_pSearchThread,
            [this](MRecord& r) {
                copied << Text(r, "name");
                if (!Has(r, "url_description") || !Has(r, "cover"))
                    ++incomplete;
            },
            [] { QCoreApplication::processEvents(); });
    }
};

TEST_F(Worker, AddBookRunDeliversRecordsOneByOne)
{
    MakeStore();
    std::vector<size_t> sizesSeen;
    StartLookup(1);
    EXPECT_FALSE(m_pSearchThread->IsIdle());
    int i = 0;
    TThreadBookWebSearch::PollLoop(
        m_pSearchThread,
        [&](MRecord& r) {
            sizesSeen.push_back(m_pSearchThread->m_pDll->m_vResults.size());
            for (const char* key : kOzonKeys)
                EXPECT_TRUE(Has(r, key)) << key;
            EXPECT_TRUE(Jpeg::IsJpegHeaderReadable(r.Get(U("cover"))->toByteArray()));
            copied << Text(r, "name");
            ++i;
        },
        [] { QCoreApplication::processEvents(); });
    EXPECT_EQ(copied, QStringList({U("Книга 1"), U("Книга 2"), U("Книга 3")}));
    // One record per raised flag: the list had grown by exactly one each time.
    EXPECT_EQ(sizesSeen, std::vector<size_t>({1, 2, 3}));
    EXPECT_TRUE(m_pSearchThread->IsIdle());
    EXPECT_FALSE(m_pSearchThread->Finished());
    EXPECT_FALSE(m_pSearchThread->m_pDll->m_bResultReady.load());
    EXPECT_TRUE(m_pSearchThread->m_pDll->m_bConnected);
    EXPECT_EQ(m_pSearchThread->m_pDll->m_iFoundCount.load(), 3);
    EXPECT_EQ(m_pSearchThread->m_pDll->m_iTotalCount, 20);
}

TEST_F(Worker, ShowMoreResumesFromThePageHeld)
{
    MakeStore();
    StartLookup(1);
    Poll();
    ASSERT_EQ(copied.size(), 3);
    m_pSearchThread->ShowMore();
    // The worker runs again from here: the list is its own until the flag is raised. The poll
    // loop must not end on the idle state of the run before: all three records come.
    Poll();
    EXPECT_EQ(copied, QStringList({U("Книга 1"), U("Книга 2"), U("Книга 3"), U("Книга 4"), U("Книга 5"), U("Книга 6")}));
    EXPECT_EQ(incomplete, 0);
    EXPECT_EQ(store->server->Hits(Store::SearchKey(U("978"))), 1);
}

TEST_F(Worker, BatchModeStopsAtTheFirstRecord)
{
    MakeStore();
    SetSources(setup, {{store->Key(), 1}, {store->Key(), 1}});
    StartLookup(2);
    Poll();
    EXPECT_EQ(copied, QStringList({U("Книга 1")}));
    EXPECT_EQ(store->server->Hits(Store::BookKey(2)), 0);
}

TEST_F(Worker, PriceComparisonUsesTheLimitOfFifteen)
{
    MakeStore();
    SetSources(setup, {{store->Key(), 1}, {store->Key(), 1}, {store->Key(), 1}, {store->Key(), 1}});
    StartLookup(3, 2);
    Poll();
    EXPECT_EQ(copied.size(), 15);
    EXPECT_EQ(copied.last(), U("Книга 15"));
    EXPECT_EQ(incomplete, 0);
}

TEST_F(Worker, RunThatFindsNothing)
{
    MakeStore();
    SetSources(setup, {});
    StartLookup(1);
    Poll();
    EXPECT_TRUE(copied.isEmpty());
    EXPECT_FALSE(m_pSearchThread->m_pDll->m_bConnected);
    // Show more after a used-up store: ends at once, rows stay.
    m_pSearchThread->ShowMore();
    Poll();
    EXPECT_TRUE(copied.isEmpty());
}

TEST_F(Worker, ShowMoreRightAfterEachRunIsNeverLost)
{
    MakeStore(0, 2);
    StartLookup(1);
    Poll();
    // Every run now ends at once; a lost resume or a stale idle state would hang or skip.
    // Each used-up run raises m_bConnected; the poll may end only after the new run did.
    for (int round = 0; round < 300; ++round) {
        m_pSearchThread->m_pDll->m_bConnected = false;
        m_pSearchThread->ShowMore();
        Poll();
        ASSERT_TRUE(m_pSearchThread->IsIdle());
        ASSERT_TRUE(m_pSearchThread->m_pDll->m_bConnected) << round;
    }
    EXPECT_EQ(copied.size(), 2);
}

TEST_F(Worker, CloseWhileTheWorkerWaitsForTheWindow)
{
    MakeStore();
    StartLookup(1);
    // The window never clears the flag; it closes instead.
    while (!m_pSearchThread->m_pDll->m_bResultReady.load(std::memory_order_acquire))
        Thread::Sleep(1);
    TThreadBookWebSearch::StopAndFree(m_pSearchThread);
    EXPECT_EQ(m_pSearchThread, nullptr);
    // The waiting worker heard the stop and ended within the grace wait, then went.
    EXPECT_TRUE(CountedWorker::endedBeforeFree);
    EXPECT_EQ(CountedWorker::alive.load(), 0);
    EXPECT_LE(store->server->Hits(Store::BookKey(2)), 1);
    // Nothing runs on: the store is asked nothing more.
    const int requests = store->server->RequestCount();
    Thread::Sleep(300);
    EXPECT_EQ(store->server->RequestCount(), requests);
}

TEST_F(Worker, CloseDuringARunCutsTheRequestShort)
{
    MakeStore(1500);  // every answer takes longer than the grace wait of the close
    StartLookup(1);
    Thread::Sleep(50);
    TThreadBookWebSearch::StopAndFree(m_pSearchThread);
    EXPECT_EQ(m_pSearchThread, nullptr);
    // The request in flight was cut short: the worker had ended before it was freed, nothing
    // of its run came, and it asked for nothing after the first page.
    EXPECT_TRUE(CountedWorker::endedBeforeFree);
    EXPECT_EQ(CountedWorker::alive.load(), 0);
    EXPECT_EQ(store->server->Hits(Store::BookKey(1)), 0);
    const int requests = store->server->RequestCount();
    Thread::Sleep(300);
    EXPECT_EQ(store->server->RequestCount(), requests);
    EXPECT_LE(requests, 1);
}

TEST_F(Worker, CloseWhileIdleAndBeforeStart)
{
    MakeStore();
    StartLookup(1);
    Poll();
    TThreadBookWebSearch* t = m_pSearchThread;
    t->Stop();
    t->WaitFor();
    EXPECT_TRUE(t->Finished());
    // Show more on a finished worker does nothing; the poll ends at once.
    t->ShowMore();
    EXPECT_TRUE(t->IsIdle());
    Poll();
    TThreadBookWebSearch::StopAndFree(m_pSearchThread);

    auto* never = new TThreadBookWebSearch(true);
    delete never;  // never started: the destructor does not wait for anything
}

TEST_F(Worker, ManyWorkersClosedAtRandomMoments)
{
    MakeStore(2, 20);
    for (int round = 0; round < 12; ++round) {
        StartLookup(1);
        int i = 0;
        const int stopAfter = round % 4;
        for (int k = 0; k < stopAfter * 5 && !m_pSearchThread->IsIdle(); ++k) {
            Thread::Sleep(3);
            m_pSearchThread->TakeResult(i, [](MRecord&) {});
        }
        TThreadBookWebSearch::StopAndFree(m_pSearchThread);
        ASSERT_EQ(m_pSearchThread, nullptr);
    }
}

// A worker whose run delivers one record and then fails.
class FailingWorker : public TThreadBookWebSearch
{
public:
    FailingWorker() : TThreadBookWebSearch(true) {}
    ~FailingWorker() override { TerminateAndWait(); }

protected:
    void Run() override
    {
        auto* r = new MRecord;
        r->Set(QStringLiteral("name"), new QVariant(QStringLiteral("A")));
        m_pDll->m_vResults.push_back(r);
        m_pDll->m_iFoundCount.store(1);
        throw std::runtime_error("store page broke the run");
    }
};

TEST(WorkerHandOver, ShowMoreAfterARunThatEndedByAnExceptionClearsTheCount)
{
    FailingWorker t;
    t.Start();
    t.WaitFor();
    ASSERT_TRUE(t.Finished());
    EXPECT_TRUE(t.IsIdle());
    EXPECT_EQ(t.m_pDll->m_iFoundCount.load(), 1);
    t.ShowMore();
    EXPECT_EQ(t.m_pDll->m_iFoundCount.load(), 0);  // no "Показать еще..." offered again
    EXPECT_TRUE(t.m_pDll->m_vResults.empty());
    EXPECT_TRUE(t.IsIdle());  // nothing runs: the next poll loop ends at once
}

TEST(WorkerHandOver, TheListGoesBackAlsoWhenTheCopyFails)
{
    TThreadBookWebSearch t(true);  // never started: only the hand-over state is used
    auto* r = new MRecord;
    r->Set(QStringLiteral("name"), new QVariant(QStringLiteral("A")));
    t.m_pDll->m_vResults.push_back(r);
    int i = 0;
    EXPECT_FALSE(t.TakeResult(i, [](MRecord&) {}));  // no flag, nothing taken
    EXPECT_EQ(i, 0);
    t.m_pDll->m_bResultReady.store(true);
    EXPECT_THROW(t.TakeResult(i, [](MRecord&) { throw std::runtime_error("copy failed"); }), std::runtime_error);
    EXPECT_FALSE(t.m_pDll->m_bResultReady.load());
    EXPECT_EQ(i, 1);
}

}  // namespace
