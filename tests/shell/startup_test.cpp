// Runs the real program as a child process in a program folder of its own.
#include "ShellFixtures.h"

#include "platform/core/NamedMutex.h"
#include "shell/Unit_dmData.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <functional>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace ShellFixtures;

namespace {

// Outcome of one child run: exitCode stays -1 unless the child ended normally, so a crash or a
// kill reads as -1; finished is false when the 60 s wait ran out; ranMs is the time of that wait;
// dialogs holds one entry per logged box.
struct ProgramRun {
    int exitCode = -1;
    qint64 ranMs = 0;
    bool finished = false;
    QStringList dialogs;
};

// One path serves both sides: StartProgram hands it to the child as SHELFORA_DIALOG_LOG and
// ReadDialogs reads it back, and RunProgram removes it first so a run only sees its own boxes.
QString DialogLog()
{
    return TestEnv::Home() + "dialogs.log";
}

// The child gets the test's own environment plus its home, the offscreen platform, the dialog log
// and a quit timer in ms, with both proxy variables removed. adjust runs last, so it can override
// or drop any of these entries, as the zero-byte test does with XDG_RUNTIME_DIR. The ASSERT
// returns only from this function: the test is marked failed and the caller goes on.
void StartProgram(QProcess& p, int quitAfterMs, const std::function<void(QProcessEnvironment&)>& adjust = {})
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("SHELFORA_HOME", TestEnv::Home());
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("SHELFORA_DIALOG_LOG", DialogLog());
    env.insert("SHELFORA_QUIT_AFTER_MS", QString::number(quitAfterMs));
    env.remove("http_proxy");
    env.remove("HTTP_PROXY");
    if (adjust)
        adjust(env);
    p.setProcessEnvironment(env);
    p.setProgram(QStringLiteral(SHELFORA_DIST_DIR) + "/shelfora");
    p.start();
    ASSERT_TRUE(p.waitForStarted(10000));
}

// No log file means no box was shown and gives an empty list; each non-empty line is one box,
// which the tests read as title, '|', then text.
QStringList ReadDialogs()
{
    QFile f(DialogLog());
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
}

// A logged box of a catalogue that could not be opened: the message and its cause after it (the
// log puts the line break as a blank).
bool ConnectFailedWithCause(const QString& logged)
{
    // The message ends in a blank, and a logged box must be longer than it, so the bare message
    // without a cause after it does not count.
    const QString message = QString("Shelfora|Не удалось подключиться к файлу Базы Данных! ");
    return logged.startsWith(message) && logged.size() > message.size();
}

// quitAfterMs defaults to 300. ranMs covers the start itself up to the quit, so a run with
// quitAfterMs 1500 that shows ranMs of at least 1400 stayed up until its timer closed it.
ProgramRun RunProgram(int quitAfterMs = 300, const std::function<void(QProcessEnvironment&)>& adjust = {})
{
    QFile::remove(DialogLog());
    QProcess p;
    StartProgram(p, quitAfterMs, adjust);
    ProgramRun r;
    QElapsedTimer t;
    t.start();
    r.finished = p.waitForFinished(60000);
    r.ranMs = t.elapsed();
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.dialogs = ReadDialogs();
    return r;
}

}

// A fresh copy of the shipped folder must start and end without a single box.
TEST(StartUp, OpensTheShippedCatalogueAndEndsWithZero)
{
    TestEnv::CopyDistToHome();
    const ProgramRun r = RunProgram();
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.dialogs.isEmpty()) << r.dialogs.join("\n").toStdString();
}

// The start-up benchmark's switch: "shown" after the first paint, then the window closes as the user's close.
TEST(StartUp, WhenAskedWritesShownAfterTheFirstPaintAndCloses)
{
    TestEnv::CopyDistToHome();
    QFile::remove(DialogLog());
    QProcess p;
    // The 600 000 ms timer lies far beyond the 60 s wait, so only SHELFORA_QUIT_WHEN_SHOWN can end
    // the run in time, and stdout must hold exactly "shown\n".
    StartProgram(p, 600000, [](QProcessEnvironment& env) { env.insert("SHELFORA_QUIT_WHEN_SHOWN", "1"); });
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0);
    EXPECT_EQ(p.readAllStandardOutput(), QByteArray("shown\n"));
    EXPECT_TRUE(ReadDialogs().isEmpty()) << ReadDialogs().join("\n").toStdString();
}

TEST(StartUp, DamagedOrMissingFilesAreReportedAndTheStartGoesOn)
{
    TestEnv::CopyDistToHome();
    // A garbage catalogue, missing update marks and unreadable settings together must still give
    // exactly two boxes and exit code 0.
    TestEnv::WriteFile("main.sflr", QByteArray("garbage, not a catalogue").repeated(100));
    QFile::remove(TestEnv::Home() + "data/upd1.ver");
    QFile::remove(TestEnv::Home() + "data/upd2.ver");
    TestEnv::WriteFile("params.ini", QByteArray("\xff\xfe[Ma\x00garbage=\n==\n[Proxy]\nmode=manual\nmanual_proxy_port=abc\n"));
    TestEnv::WriteFile("SetupBookWebSearch.ini", "[SetupBookWebSearch]\nk_book_search_source_urls=zz\n");
    const ProgramRun r = RunProgram();
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exitCode, 0);
    // Then, with the unreadable settings at their defaults, the offer of the demonstration catalogue.
    ASSERT_EQ(r.dialogs.size(), 2) << r.dialogs.join("\n").toStdString();
    EXPECT_TRUE(ConnectFailedWithCause(r.dialogs[0])) << r.dialogs[0].toStdString();
    EXPECT_TRUE(r.dialogs[1].startsWith(QString("Сообщение|")));
}

TEST(StartUp, SecondCopySaysSoOnceAndEndsWithZero)
{
    TestEnv::CopyDistToHome();
    QProcess first;
    StartProgram(first, 15000);
    QElapsedTimer t;
    t.start();
    // The first copy holds the mutex only once its start has got that far; this polls every 20 ms
    // for up to 20 s, and the assert prints the child's state and stderr when it never appears.
    while (!NamedMutex::Exists("Shelfora_unic_mutex") && t.elapsed() < 20000)
        QThread::msleep(20);
    ASSERT_TRUE(NamedMutex::Exists("Shelfora_unic_mutex")) << first.state() << " " << first.readAllStandardError().toStdString();

    const ProgramRun second = RunProgram();
    ASSERT_TRUE(second.finished);
    EXPECT_EQ(second.exitCode, 0);
    ASSERT_EQ(second.dialogs.size(), 1);
    EXPECT_TRUE(second.dialogs[0].endsWith(QString("Приложение Shelfora уже запущено!")));
    EXPECT_EQ(first.state(), QProcess::Running); // the running copy is not disturbed

    // While a notice is open (the second mutex is held) further copies end silently.
    NamedMutex::Handle notice = NamedMutex::Create("Shelfora_unic_mutex2", true);
    // The second mutex is made owned here by the test, which stands for a copy that is showing the
    // notice.
    const ProgramRun third = RunProgram();
    EXPECT_EQ(third.exitCode, 0);
    EXPECT_TRUE(third.dialogs.isEmpty());
    NamedMutex::Close(notice);

    // The first copy would only quit after 15 s, so it is killed instead.
    first.kill();
    first.waitForFinished();
}

TEST(StartUp, ACopyThatReleasedTheMutexDoesNotBlockTheNextStart)
{
    TestEnv::CopyDistToHome();
    // Another process keeps a handle but has given up ownership, as a restarting copy does.
    NamedMutex::Handle h = NamedMutex::Create("Shelfora_unic_mutex", true);
    // Releasing leaves the handle open but unowned, which must not count as a running copy.
    NamedMutex::Release(h);
    const ProgramRun r = RunProgram();
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.dialogs.isEmpty()) << r.dialogs.join("\n").toStdString();
    NamedMutex::Close(h);
}

TEST(StartUp, FailedInstallationShowsBothMessagesAndKeepsTheFolder)
{
    TestEnv::CopyDistToHome();
    // new_distr then holds only attr_types.ini, so copying the update fails: one box for the copy
    // and one for the failed start, and the folder stays for another try.
    TestEnv::WriteFile("new_distr/attr_types.ini", "x"); // no readme.rtf
    const ProgramRun r = RunProgram();
    EXPECT_EQ(r.exitCode, 0);
    ASSERT_EQ(r.dialogs.size(), 2) << r.dialogs.join("\n").toStdString();
    EXPECT_TRUE(r.dialogs[0].contains(QString("Ошибка обновления! Невозможно скопировать '")));
    EXPECT_TRUE(r.dialogs[1].endsWith(QString("Из-за ошибки приложению Shelfora запуститься не удалось!")));
    EXPECT_TRUE(QDir(TestEnv::Home() + "new_distr").exists());
}

TEST(StartUp, InstallsAnUpgradeOverAnOlderCatalogue)
{
    TestEnv::CopyDistToHome();
    // The older catalogue is upgraded from a new_distr filled with the shipped files: version 3
    // afterwards, exactly one backup named 20*.sflr, and new_distr removed.
    MakeOldCatalogue();
    for (const char* f : {"readme.rtf", "attr_types.ini", "info/info_import.rtf"})
        TestEnv::WriteFile(QString("new_distr/") + f, FileBytes(TestEnv::DistDir() + f));
    const ProgramRun r = RunProgram();
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.dialogs.isEmpty()) << r.dialogs.join("\n").toStdString();
    EXPECT_EQ(GetDatabaseVersion(TestEnv::Home() + "main.sflr"), 3);
    EXPECT_EQ(QDir(TestEnv::Home() + "backup").entryList({"20*.sflr"}).size(), 1);
    EXPECT_FALSE(QDir(TestEnv::Home() + "new_distr").exists());
}

TEST(StartUp, AZeroByteCatalogueUnwritableLayoutAndNoRuntimeFolderStillRunAndEndWithZero)
{
    TestEnv::CopyDistToHome();
    TestEnv::WriteFile("main.sflr", QByteArray());
    // The layout of the last good run, which a run without columns must leave alone.
    const QByteArray layout = "[m_cxGrid_BookDBTableView1name]\nWidth=321\n";
    TestEnv::WriteFile("data/f_main.ini", layout);
    // The layout file beside it, f_main.ini2, is made a folder, so writing the layout at the end
    // fails, yet f_main.ini must stay byte for byte as written.
    QDir().mkpath(TestEnv::Home() + "data/f_main.ini2");  // a folder: cannot be written, not even by root
    QTemporaryDir tmp;
    // With XDG_RUNTIME_DIR gone and TMPDIR pointing at tmp, the lock folder is expected under tmp
    // as shelfora-<uid>.
    const ProgramRun r = RunProgram(1500, [&](QProcessEnvironment& env) {
        env.remove("XDG_RUNTIME_DIR");
        env.insert("TMPDIR", tmp.path());  // the per-user lock folder goes there
    });
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_GE(r.ranMs, 1400);  // it stayed up until it was closed
    ASSERT_EQ(r.dialogs.size(), 1) << r.dialogs.join("\n").toStdString();
    EXPECT_TRUE(ConnectFailedWithCause(r.dialogs[0])) << r.dialogs[0].toStdString();
    EXPECT_EQ(FileBytes(TestEnv::Home() + "data/f_main.ini"), layout);
    // The zero-byte catalogue is not rewritten by the failed open.
    EXPECT_EQ(QFileInfo(TestEnv::Home() + "main.sflr").size(), 0);
    EXPECT_TRUE(QDir(tmp.path() + "/shelfora-" + QString::number(getuid())).exists());
}

TEST(StartUp, AnSqliteFileWithoutTheCatalogueTablesStartsWithoutACatalogue)
{
    TestEnv::CopyDistToHome();
    QFile::remove(TestEnv::Home() + "main.sflr");
    {
        SqlConnection con;
        con.Open(TestEnv::Home() + "main.sflr", false);
        con.ExecSQL("CREATE TABLE notes (x TEXT)");
    }
    const ProgramRun r = RunProgram(1000);
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_GE(r.ranMs, 900);
    ASSERT_EQ(r.dialogs.size(), 1) << r.dialogs.join("\n").toStdString();
    EXPECT_TRUE(ConnectFailedWithCause(r.dialogs[0])) << r.dialogs[0].toStdString();
}

TEST(StartUp, ALayoutThatCannotBeWrittenAtTheEndIsReportedOnce)
{
    TestEnv::CopyDistToHome();
    // Only the layout can fail here; its single box must name f_main.ini2.
    QDir().mkpath(TestEnv::Home() + "data/f_main.ini2");
    const ProgramRun r = RunProgram(500);
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exitCode, 0);  // no abort from a destructor
    ASSERT_EQ(r.dialogs.size(), 1) << r.dialogs.join("\n").toStdString();
    EXPECT_TRUE(r.dialogs[0].contains(QString("f_main.ini2"))) << r.dialogs[0].toStdString();
}

TEST(StartUp, TheFirstBoxesOfTheStartHaveRussianButtons)
{
    TestEnv::CopyDistToHome();
    QFile::remove(TestEnv::Home() + "main.sflr");
    // SHELFORA_DIALOG_LOG_BUTTONS appends the buttons, so a box with one OK button ends in "|ОК";
    // chopped(3) drops those three characters before the cause check.
    const ProgramRun r = RunProgram(300, [](QProcessEnvironment& env) { env.insert("SHELFORA_DIALOG_LOG_BUTTONS", "1"); });
    EXPECT_EQ(r.exitCode, 0);
    ASSERT_EQ(r.dialogs.size(), 1) << r.dialogs.join("\n").toStdString();
    EXPECT_TRUE(r.dialogs[0].endsWith(QString("|ОК"))) << r.dialogs[0].toStdString();
    EXPECT_TRUE(ConnectFailedWithCause(r.dialogs[0].chopped(3))) << r.dialogs[0].toStdString();
}
