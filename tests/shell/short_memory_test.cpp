// The real program on a large catalogue when memory is short: under a limit of its address space
// (RLIMIT_AS, set in the child) a little above what a read in one statement needs, it starts as
// always; and when the read in ranges fails at any of its steps (the program's test switch
// SHELFORA_RANGED_READ_FAULT) the rows come from one statement, and a failure of that one too is
// said with its cause, and the start goes on without the catalogue.
#include "ShellFixtures.h"

#include "platform/core/SqlConnection.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <algorithm>
#include <gtest/gtest.h>
#include <iostream>
#include <string>
#include <sys/resource.h>
#include <thread>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define SHELFORA_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define SHELFORA_SANITIZED 1
#endif
#endif

inline void PrintTo(const QString& s, std::ostream* os) { *os << s.toStdString(); }

namespace {

struct ProgramRun
{
    bool finished = false;
    int exitCode = -1;
    bool shown = false;
    QStringList dialogs;
    qint64 peakKb = 0; // the largest address space seen (VmPeak), when measured
};

// The peak of a running process's address space, 0 when it cannot be read.
qint64 VmPeakKb(qint64 pid)
{
    QFile f(QString("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmPeak:"))
            return line.mid(7).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

// Runs the program until its main window has shown; limitKb 0 runs it without a limit. fault
// names the step of the reads in ranges that fails, empty for none. With measure the window
// closes a moment after it shows (the rows were read before), the address space watched meanwhile.
ProgramRun RunProgram(qint64 limitKb, const QString& fault = QString(), bool measure = false)
{
    const QString log = TestEnv::Home() + "dialogs.log";
    QFile::remove(log);
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("SHELFORA_HOME", TestEnv::Home());
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("SHELFORA_DIALOG_LOG", log);
    env.insert(measure ? "SHELFORA_QUIT_AFTER_MS" : "SHELFORA_QUIT_WHEN_SHOWN", measure ? "1500" : "1");
    if (!fault.isEmpty())
        env.insert("SHELFORA_RANGED_READ_FAULT", fault);
    env.remove("http_proxy");
    env.remove("HTTP_PROXY");
    p.setProcessEnvironment(env);
    if (limitKb > 0) {
        p.setChildProcessModifier([limitKb] {
            const rlimit r{rlim_t(limitKb) * 1024, rlim_t(limitKb) * 1024};
            ::setrlimit(RLIMIT_AS, &r);
        });
    }
    p.setProgram(QStringLiteral(SHELFORA_DIST_DIR) + "/shelfora");
    p.start();
    ProgramRun r;
    if (!p.waitForStarted(10000))
        return r;
    QElapsedTimer t;
    t.start();
    while (measure && p.state() == QProcess::Running && t.elapsed() < 60000) {
        r.peakKb = std::max(r.peakKb, VmPeakKb(p.processId()));
        p.waitForFinished(10);
    }
    r.finished = p.state() == QProcess::NotRunning || p.waitForFinished(60000);
    if (!r.finished) {
        p.kill();
        p.waitForFinished(10000);
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.shown = p.readAllStandardOutput().contains("shown\n");
    QFile f(log);
    if (f.open(QIODevice::ReadOnly))
        r.dialogs = QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
    return r;
}

std::string Said(const ProgramRun& r)
{
    return r.dialogs.join("\n").toStdString();
}

// A program folder whose catalogue holds 120 000 books, each with its history row (about 75 MB),
// made once for the tests of this process.
void LargeCatalogue()
{
    static bool made = false;
    if (made)
        return;
    made = true;
    TestEnv::CopyDistToHome();
    SqlConnection con;
    con.Open(TestEnv::Home() + "main.sflr", true);
    con.BeginTransaction();
    con.ExecSQL("WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < 120000) "
                "INSERT INTO books (name, author, publisher, series, isbn, place_storage, annotation, year, pages, price, "
                "language, pereplet, auth_collection) "
                "SELECT 'Книга номер ' || i, 'Автор ' || (i % 900) || ' Фамилия', 'Издательство ' || (i % 40), "
                "'Серия ' || (i % 200), '978-5-' || (100000 + i), 'Шкаф ' || (i % 12), "
                "'Аннотация к книге ' || i || ': ' || substr(hex(randomblob(60)), 1, 120), 1950 + i % 70, 100 + i % 600, "
                "(i % 1000) / 3.0, 'русский', 'твердый', 'False' FROM k");
    con.ExecSQL("INSERT INTO h_books (book_id, book_str_id, operation, operation_comment, date_create, name, author, "
                "place_storage) SELECT id, name || '; ' || author, 'Добавление', 'Импорт из файла', '01.02.2024 10:00:00', "
                "name, author, place_storage FROM books");
    con.Commit();
}

} // namespace

// Whichever step of the read in ranges fails, the rows come from one statement and the start is
// the usual one; when the read in one statement fails as well, the start says so with the cause,
// shows the main window without the catalogue and ends with 0.
TEST(ShortMemory, AFailedReadInRangesFallsBackToOneStatementAndAFailedOneIsSaidWithItsCause)
{
    if (std::thread::hardware_concurrency() < 2)
        GTEST_SKIP() << "one core: the ranges are not read";
    LargeCatalogue();
    for (const char* fault : {"join", "worker-start", "workers-range", "callers-range"}) {
        SCOPED_TRACE(fault);
        const ProgramRun r = RunProgram(0, fault);
        EXPECT_TRUE(r.finished);
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_TRUE(r.shown);
        EXPECT_TRUE(r.dialogs.isEmpty()) << Said(r);
    }
    const ProgramRun r = RunProgram(0, "one-statement");
    EXPECT_TRUE(r.finished);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.shown);
    ASSERT_EQ(r.dialogs.size(), 1) << Said(r);
    EXPECT_EQ(r.dialogs[0], "Shelfora|Не удалось подключиться к файлу Базы Данных! Недостаточно памяти для чтения таблицы 'books'");
}

// What the start needs when the rows are read in one statement is measured first, under a limit
// that changes nothing but that there is one; a little above it the program starts as always.
TEST(ShortMemory, ALargeCatalogueStartsUnderALimitLittleAboveWhatOneStatementNeeds)
{
#ifdef SHELFORA_SANITIZED
    GTEST_SKIP() << "a sanitizer's shadow memory does not live under a limit of the address space";
#else
    if (std::thread::hardware_concurrency() < 2)
        GTEST_SKIP() << "one core: the ranges are not read";
    LargeCatalogue();
    constexpr qint64 kUnlimitedKb = qint64(64) << 20; // 64 GB: a limit, and never reached
    const ProgramRun one = RunProgram(kUnlimitedKb, "start", true);
    ASSERT_TRUE(one.finished);
    ASSERT_EQ(one.exitCode, 0);
    ASSERT_TRUE(one.dialogs.isEmpty()) << Said(one);
    ASSERT_GT(one.peakKb, 0);
    const qint64 limitKb = one.peakKb + std::max<qint64>(one.peakKb * 15 / 100, 48 * 1024);
    std::cout << "address space at start with one statement: " << one.peakKb << " KB; limit " << limitKb << " KB"
              << std::endl;
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        const ProgramRun r = RunProgram(limitKb);
        EXPECT_TRUE(r.finished);
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_TRUE(r.shown);
        EXPECT_TRUE(r.dialogs.isEmpty()) << Said(r);
    }
#endif
}
