// A backup ("Создать резервную копию") or the keeping of the former working file ("Сделать
// основной") killed in the middle of its copy: the copy left in the backup folder goes at the
// next start or before the next backup, and nothing the program did not make goes with it.
// The copy runs in a child process (this test executable, as BackupKillChild), slowed so that
// the kill comes while the copy is written.
#include "ShellFixtures.h"

#include "platform/core/SqlBackup.h"
#include "platform/core/SqlConnection.h"
#include "platform/core/Thread.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <iostream>
#include <sqlite3.h>
#include <string>
#include <sys/file.h>
#include <unistd.h>

using ShellFixtures::FileBytes;

inline void PrintTo(const QString& s, std::ostream* os) { *os << s.toStdString(); }

namespace {

// ------------------------------------------------------------------ the child's slow copy

// A VFS over the default one in which each write to a file whose name ends in ".tmp" (the copy
// SQLite writes) and each read of a megabyte or more (the byte copy of a file in rollback mode)
// waits a moment: a copy of a few megabytes takes seconds.
namespace slow {

sqlite3_vfs* g_base = nullptr;
sqlite3_vfs g_vfs;

struct File
{
    sqlite3_file base;
    bool slowWrites;
    sqlite3_file* Real() { return reinterpret_cast<sqlite3_file*>(this + 1); }
};

File* Of(sqlite3_file* f) { return reinterpret_cast<File*>(f); }
sqlite3_file* Real(sqlite3_file* f) { return Of(f)->Real(); }

int Close(sqlite3_file* f) { return Real(f)->pMethods->xClose(Real(f)); }
int Read(sqlite3_file* f, void* p, int n, sqlite3_int64 at)
{
    if (n >= (1 << 20))
        sqlite3_sleep(100);
    return Real(f)->pMethods->xRead(Real(f), p, n, at);
}
int Write(sqlite3_file* f, const void* p, int n, sqlite3_int64 at)
{
    if (Of(f)->slowWrites)
        sqlite3_sleep(2);
    return Real(f)->pMethods->xWrite(Real(f), p, n, at);
}
int Truncate(sqlite3_file* f, sqlite3_int64 size) { return Real(f)->pMethods->xTruncate(Real(f), size); }
int Sync(sqlite3_file* f, int flags) { return Real(f)->pMethods->xSync(Real(f), flags); }
int FileSize(sqlite3_file* f, sqlite3_int64* size) { return Real(f)->pMethods->xFileSize(Real(f), size); }
int Lock(sqlite3_file* f, int l) { return Real(f)->pMethods->xLock(Real(f), l); }
int Unlock(sqlite3_file* f, int l) { return Real(f)->pMethods->xUnlock(Real(f), l); }
int CheckReservedLock(sqlite3_file* f, int* out) { return Real(f)->pMethods->xCheckReservedLock(Real(f), out); }
int FileControl(sqlite3_file* f, int op, void* arg) { return Real(f)->pMethods->xFileControl(Real(f), op, arg); }
int SectorSize(sqlite3_file* f) { return Real(f)->pMethods->xSectorSize(Real(f)); }
int DeviceCharacteristics(sqlite3_file* f) { return Real(f)->pMethods->xDeviceCharacteristics(Real(f)); }
int ShmMap(sqlite3_file* f, int region, int size, int extend, void volatile** p)
{
    return Real(f)->pMethods->xShmMap(Real(f), region, size, extend, p);
}
int ShmLock(sqlite3_file* f, int offset, int n, int flags) { return Real(f)->pMethods->xShmLock(Real(f), offset, n, flags); }
void ShmBarrier(sqlite3_file* f) { Real(f)->pMethods->xShmBarrier(Real(f)); }
int ShmUnmap(sqlite3_file* f, int del) { return Real(f)->pMethods->xShmUnmap(Real(f), del); }
// No memory map: every read goes through Read.
int Fetch(sqlite3_file*, sqlite3_int64, int, void** p)
{
    *p = nullptr;
    return SQLITE_OK;
}
int Unfetch(sqlite3_file*, sqlite3_int64, void*) { return SQLITE_OK; }

const sqlite3_io_methods kMethods = {3,        Close,      Read,      Write,      Truncate,          Sync,
                                     FileSize, Lock,       Unlock,    CheckReservedLock, FileControl, SectorSize,
                                     DeviceCharacteristics, ShmMap, ShmLock,   ShmBarrier, ShmUnmap, Fetch, Unfetch};

int Open(sqlite3_vfs*, const char* name, sqlite3_file* f, int flags, int* outFlags)
{
    File* file = Of(f);
    file->base.pMethods = nullptr;
    const int rc = g_base->xOpen(g_base, name, file->Real(), flags, outFlags);
    if (rc != SQLITE_OK || !file->Real()->pMethods)
        return rc;
    const size_t len = name ? std::strlen(name) : 0;
    file->slowWrites = len > 4 && std::strcmp(name + len - 4, ".tmp") == 0;
    file->base.pMethods = &kMethods;
    return SQLITE_OK;
}

// The default VFS of this process from now on.
void Install()
{
    g_base = sqlite3_vfs_find(nullptr);
    g_vfs = *g_base;
    g_vfs.iVersion = std::min(g_base->iVersion, 3);
    g_vfs.szOsFile = int(sizeof(File)) + g_base->szOsFile;
    g_vfs.zName = "slowcopy";
    g_vfs.pNext = nullptr;
    g_vfs.xOpen = Open;
    sqlite3_vfs_register(&g_vfs, 1);
}

} // namespace slow

// ------------------------------------------------------------------ the parent's side

constexpr const char* kStamp = "2024-03-05_14-07-09";

// The copies of one target, with what SQLite put beside them.
QStringList CopiesOf(const QString& folder, const QString& target)
{
    const QRegularExpression re("^" + QRegularExpression::escape(target) + "\\.[0-9a-f]{8}\\.tmp(-journal|-wal|-shm)?$");
    QStringList out;
    for (const QString& n : QDir(folder).entryList(QDir::Files | QDir::Hidden))
        if (re.match(n).hasMatch())
            out << n;
    return out;
}

qint64 LargestCopy(const QString& folder, const QString& target)
{
    qint64 size = -1;
    for (const QString& n : CopiesOf(folder, target))
        if (n.endsWith(".tmp"))
            size = std::max(size, QFileInfo(folder + "/" + n).size());
    return size;
}

// A program folder as shipped whose catalogue has some megabytes: its copy takes a while in the
// slowed child.
void MakeLargeCatalogue()
{
    QDir(TestEnv::Home() + "backup").removeRecursively();
    TestEnv::CopyDistToHome();
    SqlConnection con;
    con.Open(TestEnv::Home() + "main.sflr", true);
    con.ExecSQL("WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < 12000) "
                "INSERT INTO books (name, author, place_storage, annotation) "
                "SELECT 'Книга ' || i, 'Автор ' || (i % 90), 'Полка', printf('%.*c', 600, 'а') || i FROM k");
}

int BookCount(const QString& path)
{
    SqlConnection con;
    con.Open(path, true);
    SqlQuery q(&con);
    q.SetSQL("SELECT count(*) FROM books");
    q.Open();
    return int(q.Fields(0).AsInteger());
}

// Starts the child copy and kills it (SIGKILL) once the copy has a few pages on disk.
void KillInTheMiddle(const QString& kind, const QString& target, const QString& folder, const QString& targetName)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("SHELFORA_TEST_COPY_KIND", kind);
    env.insert("SHELFORA_TEST_COPY_MAIN", TestEnv::Home() + "main.sflr");
    env.insert("SHELFORA_TEST_COPY_OTHER", TestEnv::Home() + "backup/demo.sflr");
    env.insert("SHELFORA_TEST_COPY_TARGET", target);
    child.setProcessEnvironment(env);
    child.setProgram(QCoreApplication::applicationFilePath());
    child.setArguments({"--gtest_filter=BackupKillChild.*"});
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start();
    ASSERT_TRUE(child.waitForStarted(10000));
    QElapsedTimer t;
    t.start();
    while (LargestCopy(folder, targetName) < 64 * 1024 && child.state() == QProcess::Running && t.elapsed() < 30000)
        Thread::Sleep(2);
    ASSERT_EQ(child.state(), QProcess::Running) << "the copy ended before the kill: " << child.readAllStandardOutput().toStdString();
    ASSERT_GE(LargestCopy(folder, targetName), 64 * 1024) << "the copy did not get under way in time";
    // A copy under way belongs to its writer, which holds it: no clean-up takes it.
    EXPECT_EQ(RemoveAbandonedCopies(folder, targetName), 0);
    EXPECT_GE(LargestCopy(folder, targetName), 64 * 1024);
    ASSERT_EQ(child.state(), QProcess::Running) << "the copy ended before the kill";
    child.kill();
    ASSERT_TRUE(child.waitForFinished(10000));
    ASSERT_EQ(child.exitStatus(), QProcess::CrashExit);
}

// Runs the real program until its main window has shown; its dialogs go to dialogs.log.
QStringList RunProgram()
{
    const QString log = TestEnv::Home() + "dialogs.log";
    QFile::remove(log);
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("SHELFORA_HOME", TestEnv::Home());
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("SHELFORA_DIALOG_LOG", log);
    env.insert("SHELFORA_QUIT_WHEN_SHOWN", "1");
    env.remove("http_proxy");
    env.remove("HTTP_PROXY");
    p.setProcessEnvironment(env);
    p.setProgram(QStringLiteral(SHELFORA_DIST_DIR) + "/shelfora");
    p.start();
    EXPECT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0);
    EXPECT_EQ(p.readAllStandardOutput(), QByteArray("shown\n"));
    QFile f(log);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
}

// Files the program did not make, or that a running copy of another program holds: each keeps
// its bytes.
struct LookAlikes
{
    QMap<QString, QByteArray> files;
    int heldFd = -1;

    void Make(const QByteArray& sqliteBytes)
    {
        const QString b = QString("backup/") + kStamp;
        files[b + ".sflr.tmp"] = sqliteBytes;                     // no digits
        files[b + ".sflr.0123ABCD.tmp"] = sqliteBytes;            // upper-case digits
        files[b + ".sflr.0123abc.tmp"] = sqliteBytes;             // seven digits
        files[b + ".sflr.0123abcd.tmp.old"] = sqliteBytes;        // another ending
        files[b + ".sflr.0123abcd.journal"] = sqliteBytes;
        files["backup/notes.0123abcd.tmp"] = "мои заметки\n";     // the name, but no SQLite file
        files["backup/held.sflr.89abcdef.tmp"] = sqliteBytes;     // a copy being written, below
        files[QString(kStamp) + ".sflr.0123abcd.tmp"] = sqliteBytes; // not in the backup folder
        for (auto it = files.begin(); it != files.end(); ++it)
            TestEnv::WriteFile(it.key(), it.value());
        // Another program's copy under way: its writer holds the file locked.
        heldFd = ::open(QFile::encodeName(TestEnv::Home() + "backup/held.sflr.89abcdef.tmp").constData(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(heldFd, 0);
        ASSERT_EQ(::flock(heldFd, LOCK_EX | LOCK_NB), 0);
    }
    void ExpectKept() const
    {
        for (auto it = files.begin(); it != files.end(); ++it) {
            ASSERT_TRUE(QFile::exists(TestEnv::Home() + it.key())) << it.key().toStdString();
            EXPECT_EQ(FileBytes(TestEnv::Home() + it.key()), it.value()) << it.key().toStdString();
        }
    }
    ~LookAlikes()
    {
        if (heldFd >= 0)
            ::close(heldFd);
    }
};

} // namespace

// The child's part: copies as the program does, in the slowed VFS, until it is killed.
TEST(BackupKillChild, CopiesAsTheProgramDoes)
{
    const QString kind = qEnvironmentVariable("SHELFORA_TEST_COPY_KIND");
    if (kind.isEmpty())
        GTEST_SKIP() << "runs only as the child of the kill test";
    slow::Install();
    SqlConnection main;
    main.Open(qEnvironmentVariable("SHELFORA_TEST_COPY_MAIN"), true);
    const QString target = qEnvironmentVariable("SHELFORA_TEST_COPY_TARGET");
    if (kind == "backup") {
        SqlBackupTo(main, target);
    } else {
        // "Сделать основной": the former working file is kept under the copy's write lock.
        SqlConnection other;
        other.Open(qEnvironmentVariable("SHELFORA_TEST_COPY_OTHER"), true);
        SqlLockedCopy copy(other, main);
        copy.Lock();
        copy.KeepFormer(target);
    }
    ADD_FAILURE() << "the copy was not killed";
}

// Killed in the middle of each copy, in both journal modes of the catalogue: the next start of
// the program removes the copy and what SQLite left beside it, and only that.
TEST(BackupKill, TheNextStartRemovesTheCopyAKillLeftAndNothingElse)
{
    MakeLargeCatalogue();
    const QString folder = TestEnv::Home() + "backup";
    const int books = BookCount(TestEnv::Home() + "main.sflr");
    const QByteArray sqliteBytes = FileBytes(folder + "/demo.sflr");
    LookAlikes others;
    others.Make(sqliteBytes);
    const struct
    {
        const char* kind;
        const char* journal;
        QString targetName;
    } cases[] = {{"backup", "delete", QString(kStamp) + ".sflr"},
                 {"backup", "wal", QString(kStamp) + ".sflr"},
                 {"keep", "delete", QString("main_") + kStamp + ".sflr"},
                 {"keep", "wal", QString("main_") + kStamp + ".sflr"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + ", journal mode " + c.journal);
        {
            SqlConnection con;
            con.Open(TestEnv::Home() + "main.sflr", true);
            con.ExecSQL(QString("PRAGMA journal_mode = %1").arg(c.journal));
        }
        KillInTheMiddle(c.kind, folder + "/" + c.targetName, folder, c.targetName);
        if (::testing::Test::HasFatalFailure())
            return;
        const QStringList left = CopiesOf(folder, c.targetName);
        ASSERT_FALSE(left.isEmpty());
        std::cout << "left by the kill: " << left.join(", ").toStdString() << std::endl;

        const QStringList dialogs = RunProgram();
        EXPECT_TRUE(dialogs.isEmpty()) << dialogs.join("\n").toStdString();
        EXPECT_EQ(CopiesOf(folder, c.targetName).join(", "), QString());
        EXPECT_FALSE(QFile::exists(folder + "/" + c.targetName)); // the copy never got its name
        others.ExpectKept();
        EXPECT_EQ(BookCount(TestEnv::Home() + "main.sflr"), books);
    }
}

// Before the next backup to the same name the copy a kill left goes too; the copy of another
// target stays for the start or the backup commands to remove.
TEST(BackupKill, TheNextBackupToTheNameRemovesTheCopyAKillLeft)
{
    MakeLargeCatalogue();
    const QString folder = TestEnv::Home() + "backup";
    const QString name = QString(kStamp) + ".sflr";
    KillInTheMiddle("backup", folder + "/" + name, folder, name);
    if (::testing::Test::HasFatalFailure())
        return;
    ASSERT_FALSE(CopiesOf(folder, name).isEmpty());
    const QString otherName = "2024-03-05_14-07-10.sflr";
    const QString otherCopy = folder + "/" + otherName + ".0123abcd.tmp";
    ASSERT_TRUE(QFile::copy(folder + "/demo.sflr", otherCopy));
    {
        SqlConnection con;
        con.Open(TestEnv::Home() + "main.sflr", true);
        SqlBackupTo(con, folder + "/" + name);
    }
    EXPECT_EQ(CopiesOf(folder, name).join(", "), QString());
    EXPECT_EQ(BookCount(folder + "/" + name), BookCount(TestEnv::Home() + "main.sflr"));
    EXPECT_TRUE(QFile::exists(otherCopy));
    EXPECT_EQ(RemoveAbandonedCopies(folder), 1);
    EXPECT_FALSE(QFile::exists(otherCopy));
}
