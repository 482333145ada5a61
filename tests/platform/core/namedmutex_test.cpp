#include <gtest/gtest.h>

#include "platform/core/NamedMutex.h"

#include <sys/wait.h>
#include <unistd.h>

namespace {

// Runs fn in a child process; returns its exit code. The child never returns into gtest.
template <typename Fn>
int InChild(Fn fn)
{
    pid_t pid = fork();
    if (pid == 0)
        _exit(fn());
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
}

// Child that takes the mutex, tells the parent through a pipe, then waits for a byte to end.
struct HolderChild {
    pid_t pid = -1;
    int toParent[2];
    int toChild[2];
    void Start(const QString& name, bool release)
    {
        ASSERT_EQ(pipe(toParent), 0);
        ASSERT_EQ(pipe(toChild), 0);
        pid = fork();
        if (pid == 0) {
            bool existed = true;
            NamedMutex::Handle h = NamedMutex::Create(name, true, &existed);
            if (release)
                NamedMutex::Release(h);
            char c = (h && !existed && (release || NamedMutex::Owns(h))) ? 'y' : 'n';
            (void)!write(toParent[1], &c, 1);
            (void)!read(toChild[0], &c, 1);
            _exit(0);
        }
        char c = 0;
        ASSERT_EQ(read(toParent[0], &c, 1), 1);
        ASSERT_EQ(c, 'y');
    }
    void Stop()
    {
        char c = 'x';
        (void)!write(toChild[1], &c, 1);
        int status = 0;
        waitpid(pid, &status, 0);
        close(toParent[0]); close(toParent[1]); close(toChild[0]); close(toChild[1]);
    }
};

} // namespace

TEST(NamedMutex, FirstCreatorOwnsAndNothingExistedBefore)
{
    bool existed = true;
    NamedMutex::Handle h = NamedMutex::Create("nm_first", true, &existed);
    ASSERT_NE(h, nullptr);
    EXPECT_FALSE(existed);
    EXPECT_TRUE(NamedMutex::Owns(h));
    EXPECT_TRUE(NamedMutex::Exists("nm_first"));
    NamedMutex::Close(h);
    EXPECT_FALSE(NamedMutex::Exists("nm_first"));
    EXPECT_EQ(NamedMutex::Open("nm_first"), nullptr);
}

TEST(NamedMutex, SecondProcessSeesItTakenWhileOwnerRuns)
{
    NamedMutex::Handle h = NamedMutex::Create("nm_taken", true, nullptr);
    ASSERT_TRUE(NamedMutex::Owns(h));
    int rc = InChild([] {
        bool existed = false;
        NamedMutex::Handle c = NamedMutex::Create("nm_taken", true, &existed);
        if (!c || !existed || NamedMutex::Owns(c))
            return 1;
        NamedMutex::Handle o = NamedMutex::Open("nm_taken");
        if (!o)
            return 2;
        if (NamedMutex::Wait(o, 0) != NamedMutex::WaitResult::Timeout)
            return 3;
        return 0;
    });
    EXPECT_EQ(rc, 0);
    NamedMutex::Close(h);
}

TEST(NamedMutex, ReleasedByARunningOwnerIsFreeForANewcomer)
{
    HolderChild holder;
    holder.Start("nm_released", /*release=*/true);
    // The holder still runs and keeps its handle: the mutex exists but is free.
    bool existed = false;
    NamedMutex::Handle h = NamedMutex::Create("nm_released", true, &existed);
    ASSERT_NE(h, nullptr);
    EXPECT_TRUE(existed);
    EXPECT_FALSE(NamedMutex::Owns(h));
    NamedMutex::Handle o = NamedMutex::Open("nm_released");
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(NamedMutex::Wait(o, 0), NamedMutex::WaitResult::Signalled);
    EXPECT_TRUE(NamedMutex::Owns(o));
    holder.Stop();
    NamedMutex::Close(o);
    NamedMutex::Close(h);
}

TEST(NamedMutex, OwnerThatEndedLeavesNothingBehind)
{
    HolderChild holder;
    holder.Start("nm_ended", /*release=*/false);
    EXPECT_TRUE(NamedMutex::Exists("nm_ended"));
    NamedMutex::Handle o = NamedMutex::Open("nm_ended");
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(NamedMutex::Wait(o, 0), NamedMutex::WaitResult::Timeout);
    NamedMutex::Close(o);
    holder.Stop(); // ends without releasing
    EXPECT_FALSE(NamedMutex::Exists("nm_ended"));
    bool existed = true;
    NamedMutex::Handle h = NamedMutex::Create("nm_ended", true, &existed);
    EXPECT_FALSE(existed);
    EXPECT_TRUE(NamedMutex::Owns(h));
    NamedMutex::Close(h);
}

TEST(NamedMutex, NoticeMutexKeepsFurtherCopiesSilent)
{
    // First copy runs; a second copy shows its notice holding the second name.
    NamedMutex::Handle main = NamedMutex::Create("nm_unic", true, nullptr);
    NamedMutex::Handle notice = NamedMutex::Create("nm_unic2", true, nullptr);
    ASSERT_TRUE(NamedMutex::Owns(notice));
    int rc = InChild([] {
        bool existed = false;
        NamedMutex::Create("nm_unic", true, &existed);
        if (!existed)
            return 1;
        bool existed2 = false;
        NamedMutex::Create("nm_unic2", true, &existed2);
        return existed2 ? 0 : 2;
    });
    EXPECT_EQ(rc, 0);
    NamedMutex::Release(notice);
    NamedMutex::Close(notice);
    NamedMutex::Close(main);
}

TEST(NamedMutex, ReleaseWithoutOwnershipAndNullHandles)
{
    NamedMutex::Handle h = NamedMutex::Create("nm_misc", false, nullptr);
    ASSERT_NE(h, nullptr);
    EXPECT_FALSE(NamedMutex::Release(h));
    EXPECT_EQ(NamedMutex::Wait(h, 0), NamedMutex::WaitResult::Signalled);
    EXPECT_TRUE(NamedMutex::Release(h));
    NamedMutex::Close(h);
    EXPECT_EQ(NamedMutex::Wait(nullptr, 0), NamedMutex::WaitResult::Failed);
    EXPECT_FALSE(NamedMutex::Release(nullptr));
    NamedMutex::Close(nullptr);
    // Names with characters unfit for file names still work.
    NamedMutex::Handle odd = NamedMutex::Create("Global\\a/b c", true, nullptr);
    EXPECT_TRUE(NamedMutex::Owns(odd));
    NamedMutex::Close(odd);
}
