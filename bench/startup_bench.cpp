// The whole program, run as the user starts it (a process of its own, offscreen unless
// QT_QPA_PLATFORM says otherwise): the empty start to the first shown window beside the least Qt
// Widgets program showing one main window and beside a plain Qt window with the same widget tree
// (same_tree_window); the start-to-close with 100 000 books, less the empty
// start, beside sqlite3_step over the same rows; the peak resident memory with 100 000 books beside
// the raw text bytes of those rows. Each figure is the best of a few runs, printed beside its goal.
#include "BenchSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

extern char** environ;

using namespace BenchSupport;

namespace {

constexpr int kBooks = 100000;
constexpr int kRuns = 3;

struct Run
{
    double shownMs = -1; // to the "shown" line: the first paint of the main window
    double closedMs = -1; // to the end of the process
    double peakRssMb = 0;
    bool ok = false;
};

// Starts exe, times the "shown" line on its output and its end; the peak memory is the child's own.
// The child's warnings go to errLog, shown when the run fails.
Run RunOnce(const char* exe, const QByteArray& errLog)
{
    Run r;
    int out[2];
    if (pipe(out) != 0)
        return r;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&fa, out[0]);
    posix_spawn_file_actions_addopen(&fa, STDERR_FILENO, errLog.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    char* argv[] = {const_cast<char*>(exe), nullptr};
    QElapsedTimer t;
    t.start();
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, exe, &fa, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&fa);
    close(out[1]);
    if (rc != 0) {
        close(out[0]);
        std::fprintf(stderr, "cannot start %s: %s\n", exe, std::strerror(rc));
        return r;
    }
    std::string seen;
    char buf[4096];
    for (;;) {
        pollfd p{out[0], POLLIN, 0};
        if (poll(&p, 1, 120000) <= 0) {
            std::fprintf(stderr, "%s: no end within two minutes\n", exe);
            kill(pid, SIGKILL);
            break;
        }
        const ssize_t n = read(out[0], buf, sizeof buf);
        if (n <= 0)
            break;
        seen.append(buf, size_t(n));
        if (r.shownMs < 0 && seen.find("shown\n") != std::string::npos)
            r.shownMs = t.nsecsElapsed() / 1e6;
    }
    close(out[0]);
    int status = 0;
    rusage u{};
    wait4(pid, &status, 0, &u);
    r.closedMs = t.nsecsElapsed() / 1e6;
    r.peakRssMb = u.ru_maxrss / 1024.0;
    r.ok = r.shownMs >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!r.ok) {
        std::fprintf(stderr, "%s: run failed (status %d, %s)\n", exe, status, r.shownMs < 0 ? "never shown" : "shown");
        QFile f(QString::fromUtf8(errLog));
        if (f.open(QIODevice::ReadOnly))
            std::fprintf(stderr, "%s\n", f.readAll().right(4000).constData());
    }
    return r;
}

// The best of kRuns runs, each figure on its own.
Run Best(const char* exe, const QString& home)
{
    const QByteArray errLog = (home + "/stderr.log").toUtf8();
    Run best;
    for (int i = 0; i < kRuns; ++i) {
        const Run r = RunOnce(exe, errLog);
        if (!r.ok)
            return r;
        if (!best.ok) {
            best = r;
            continue;
        }
        best.shownMs = std::min(best.shownMs, r.shownMs);
        best.closedMs = std::min(best.closedMs, r.closedMs);
        best.peakRssMb = std::min(best.peakRssMb, r.peakRssMb);
    }
    return best;
}

// The raw text bytes of the rows (numbers as their text).
qint64 TextBytes(const QString& path)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT * FROM books", -1, &st, nullptr);
    const int cols = sqlite3_column_count(st);
    qint64 bytes = 0;
    while (sqlite3_step(st) == SQLITE_ROW)
        for (int c = 0; c < cols; ++c)
            if (sqlite3_column_type(st, c) != SQLITE_NULL) {
                sqlite3_column_text(st, c);
                bytes += sqlite3_column_bytes(st, c);
            }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return bytes;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir home;
    if (!UseProgramFolderCopy(home.path()))
        return 1;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Every box is answered with its default; the update check at start never comes; nothing leaves the machine.
    qputenv("SHELFORA_DIALOG_LOG", (home.path() + "/dialogs.log").toUtf8());
    qputenv("SHELFORA_UPDATE_DELAY_MS", "3600000");
    qputenv("SHELFORA_QUIT_WHEN_SHOWN", "1");
    for (const char* v : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY"})
        qunsetenv(v);

    const QString db = home.path() + "/main.sflr";
    {
        sqlite3* h = nullptr;
        sqlite3_open(db.toUtf8().constData(), &h);
        sqlite3_exec(h, "DELETE FROM books", nullptr, nullptr, nullptr);
        sqlite3_close(h);
    }
    const Run minimal = Best(MINIMAL_WINDOW_EXE, home.path());
    const Run sameTree = Best(SAME_TREE_WINDOW_EXE, home.path());
    const Run empty = Best(SHELFORA_EXE, home.path());
    if (!minimal.ok || !sameTree.ok || !empty.ok)
        return 1;

    FillCatalogue(db, kBooks);
    const qint64 textBytes = TextBytes(db);
    long long stepped = 0;
    double stepMs = StepAllRows(db, "SELECT * FROM books", &stepped);
    for (int i = 1; i < kRuns; ++i)
        stepMs = std::min(stepMs, StepAllRows(db));
    const Run full = Best(SHELFORA_EXE, home.path());
    if (!full.ok)
        return 1;

    std::printf("runs: best of %d; empty start shown %.1f ms, closed %.1f ms, peak %.0f MB;"
                " minimal window shown %.1f ms, peak %.0f MB; same widget tree shown %.1f ms, peak %.0f MB\n",
                kRuns, empty.shownMs, empty.closedMs, empty.peakRssMb, minimal.shownMs, minimal.peakRssMb,
                sameTree.shownMs, sameTree.peakRssMb);
    std::printf("      %d books: shown %.1f ms, closed %.1f ms\n", kBooks, full.shownMs, full.closedMs);
    Goal("start to close with 100 000 books - empty", full.closedMs - empty.closedMs, "ms", stepMs,
         "sqlite3_step over the rows", 2.0);
    Goal("peak resident memory, 100 000 books", full.peakRssMb, "MB", textBytes / (1024.0 * 1024.0),
         "raw text bytes of the rows", 2.0);
    std::printf("  (%lld rows stepped)\n", stepped);
    Goal("empty start to the first shown window", empty.shownMs, "ms", sameTree.shownMs,
         "Qt window, same widget tree", 1.2);
    // A window of one widget builds far less than the program's: a weaker comparison, kept as
    // an extra line beside the same widget tree, which carries the goal.
    Report("  also: empty start beside", empty.shownMs, minimal.shownMs, "a one-widget main window");
    return 0;
}
