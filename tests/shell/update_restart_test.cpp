// The real program updates itself from the loopback update server and restarts into the new file.
#include "ShellFixtures.h"
#include "TestArchives.h"
#include "TestServer.h"
#include "shell/UpdateInstall.h"

#include "platform/core/MemIniFile.h"
#include "platform/core/NamedMutex.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace ShellFixtures;

namespace {

// Runs the project's signing tool; its standard output.
QByteArray SignUpdate(const QStringList& args)
{
    // The tool's path comes from a build-time macro. EXPECT is used rather than ASSERT because
    // gtest's fatal assertions work only in functions returning void. So on a timeout or a
    // non-zero exit the test is marked failed, yet the helper still returns whatever standard
    // output was read.
    QProcess p;
    p.start(QStringLiteral(SHELFORA_SIGNUPDATE), args);
    EXPECT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return p.readAllStandardOutput();
}

// Starts the real program in home until it ends by itself; the dialogs it showed, one a line.
QStringList RunProgram(const QString& home, const QString& program)
{
    // Removing the old log first makes the returned lines belong to this run alone. A run that
    // shows no dialog leaves no file, and the result is then empty.
    QFile::remove(home + "dialogs.log");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("SHELFORA_HOME", home);
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("SHELFORA_DIALOG_LOG", home + "dialogs.log");
    // The program ends itself after about a second, which is what lets waitForFinished below
    // return without the test closing it.
    env.insert("SHELFORA_QUIT_AFTER_MS", "1000");
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program);
    EXPECT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    QFile f(home + "dialogs.log");
    // No log file means the program showed no dialog, so an empty list is returned.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // SkipEmptyParts drops the empty piece after the final newline, so "a\nb\n" gives two lines.
    return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
}

// Reads a log written by a process this test does not wait for, splitting it the same way as
// RunProgram.
QStringList ReadLines(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
}

}

// The first copy checks, downloads and installs the new file, then restarts. The test then waits
// for the restarted copy to show the history and end before it inspects the files and settings
// left behind.
TEST(UpdateRestart, TheRealProgramInstallsItsUpdateAndTheNewFileStarts)
{
    TestEnv::CopyDistToHome();
    const QString home = TestEnv::Home();
    const QString program = home + "shelfora";
    // The new file is this build plus a trailing mark. An empty read would make the byte
    // comparisons below meaningless, so it stops the test at once.
    const QByteArray oldBytes = FileBytes(QStringLiteral(SHELFORA_DIST_DIR) + "/shelfora");
    ASSERT_FALSE(oldBytes.isEmpty());
    TestEnv::WriteFile("shelfora", oldBytes);
    // The owner-execute bit is added explicitly so that the written file can be started as a
    // process.
    QFile::setPermissions(program, QFile::permissions(program) | QFile::ExeOwner);
    // The new program: the same build with a mark at its end (the loader ignores it).
    const QByteArray newBytes = oldBytes + "\nshelfora-update-test-mark\n";

    TestServer::Options o;
    // HTTPS is needed because the update check refuses plain http addresses and redirects to them.
    o.https = true;
    TestServer server(o);
    // The update server's key and reply, made as the README says.
    QTemporaryDir keys;
    const QString keyFile = keys.filePath("update-key.pem");
    // "newkey" writes the private key into the temporary folder and prints the trust line. The
    // trimmed line is appended verbatim to system.ini, so it must start with the expected key
    // name.
    const QByteArray trust = SignUpdate({"newkey", keyFile}).trimmed();
    ASSERT_TRUE(trust.startsWith("update_signing_key="));
    // The archive holds one entry named like the program file, whose content is the marked build.
    const QByteArray zip = TestArchives::MakeZip({TestArchives::File("shelfora", newBytes)});
    const QString zipFile = keys.filePath("prog.zip");
    {
        QFile out(zipFile);
        // The signing tool signs a file on disk. The enclosing block closes the QFile, so the
        // bytes are flushed before the tool reads them.
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(zip);
    }
    server.AddPage("/prog.zip", zip, "application/zip");
    // The signature covers the section name, the version 1181, the archive and the address it will
    // be fetched from. The tool's output is served as the whole update reply.
    server.AddPage("/update.php", SignUpdate({"sign", keyFile, "Update3", "1181", zipFile, server.Url("/prog.zip")}),
                   "text/plain");
    // system.ini points the check at the loopback server, tells it which CA bundle accepts that
    // server's certificate, and adds the trusted signing key.
    TestEnv::WriteFile("system.ini", "[System]\nupdate_url=" + server.Url("/update.php").toUtf8() + "\nca_bundle=" +
                                         server.CaFile().toUtf8() + "\n" + trust + "\n");
    // auto_update=2 installs without asking. The empty last_update lets the day rule run the
    // automatic check, and upd_reg=0 means no earlier installation is waiting to be announced.
    TestEnv::WriteFile("params.ini", "[Main]\nsetup_sost=0\nupd_reg=0\nlast_update=\nauto_update=2\nshow_demo_db=0\n");

    const QString log = home + "dialogs.log";
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("SHELFORA_HOME", home);
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("SHELFORA_DIALOG_LOG", log);
    // Three seconds, longer than RunProgram's one, give the first copy time to download, install
    // and restart.
    env.insert("SHELFORA_QUIT_AFTER_MS", "3000");
    // With no delay the automatic check starts as soon as the program is up.
    env.insert("SHELFORA_UPDATE_DELAY_MS", "0");
    // Proxy variables inherited from the runner are dropped so the program's requests go straight
    // to the loopback server.
    env.remove("http_proxy");
    env.remove("HTTP_PROXY");
    QProcess first;
    first.setProcessEnvironment(env);
    // The restarted copy inherits these: files, not pipes that close when the first copy ends.
    first.setStandardOutputFile(home + "stdout.log");
    first.setStandardErrorFile(home + "stderr.log");
    first.setProgram(program);
    first.start();
    // Both waits are fatal: without a finished first copy there is nothing to inspect.
    ASSERT_TRUE(first.waitForStarted(10000));
    ASSERT_TRUE(first.waitForFinished(60000));
    EXPECT_EQ(first.exitCode(), 0);
    // stderr is read now so it can be printed if the history never appears.
    const QByteArray firstErrors = FileBytes(home + "stderr.log");

    // The restarted copy shows the update history once and ends by itself.
    QElapsedTimer t;
    t.start();
    // Rereads the whole log on every call, since the restarted copy appends to it while the loop
    // below runs.
    auto historyShown = [&] {
        for (const QString& line : ReadLines(log))
            if (line.startsWith(QStringLiteral("Окно информации об обновлении|")))
                return true;
        return false;
    };
    // Polls every 50 ms until the history line is in the log and the single-instance mutex is
    // gone, or for at most 60 s. The history alone would be seen while the restarted copy is still
    // running, so the check also waits for the mutex to disappear.
    while (t.elapsed() < 60000 && (!historyShown() || NamedMutex::Exists("Shelfora_unic_mutex")))
        QThread::msleep(50);
    const QStringList lines = ReadLines(log);
    EXPECT_TRUE(historyShown()) << lines.join("\n").toStdString() << "\n" << firstErrors.toStdString();
    EXPECT_FALSE(NamedMutex::Exists("Shelfora_unic_mutex"));
    // The log must hold no refusal to start, which would mean the restarted copy still found the
    // first one running.
    EXPECT_FALSE(lines.join("\n").contains("уже запущено")) << lines.join("\n").toStdString();

    EXPECT_EQ(FileBytes(program), newBytes);
    EXPECT_TRUE(QFileInfo(program).isExecutable());
    // The replaced build is kept under upd/ with the old file's name, and the downloaded archive
    // is removed.
    EXPECT_EQ(FileBytes(home + "upd/old_Shelfora.exe"), oldBytes);
    EXPECT_FALSE(QFileInfo::exists(home + "upd/update3.zip"));
    const MemIniFile params(home + "params.ini");
    EXPECT_EQ(params.ReadInteger("Main", "upd_reg", -1), 0); // reset by the new copy's start
    // last_update stores only the day of the month, e.g. "7" when the test runs on the 7th.
    EXPECT_EQ(params.ReadString("Main", "last_update", ""), QString::number(QDate::currentDate().day()));
    // The new copy ran no second check on the same day.
    EXPECT_EQ(server.Hits("/update.php"), 1);
    // One archive download in total: the restarted copy fetched nothing.
    EXPECT_EQ(server.Hits("/prog.zip"), 1);
}

// An installation is stopped at a chosen step in this process, and the next start of the real
// program must undo it.
TEST(UpdateRestart, AStartRollsBackAnInstallationThatWasCutOff)
{
    TestEnv::CopyDistToHome();
    const QString home = TestEnv::Home();
    const QString program = home + "shelfora";
    const QByteArray programBytes = FileBytes(QStringLiteral(SHELFORA_DIST_DIR) + "/shelfora");
    ASSERT_FALSE(programBytes.isEmpty());
    TestEnv::WriteFile("shelfora", programBytes);
    QFile::setPermissions(program, QFile::permissions(program) | QFile::ExeOwner);
    // auto_update=0 keeps the start from installing anything on its own, so only the recovery is
    // observed.
    TestEnv::WriteFile("params.ini", "[Main]\nsetup_sost=0\nupd_reg=0\nlast_update=\nauto_update=0\nshow_demo_db=0\n");
    // The original readme is kept so the rollback can be compared byte for byte.
    const QByteArray readme = FileBytes(home + "readme.rtf");

    // Killed after the new history went in, before the new help page did.
    const QString zip = TestEnv::WriteFile(
        "upd/update2.zip", TestArchives::MakeZip({TestArchives::File("readme.rtf", "{\\rtf1 new}"),
                                                  TestArchives::File("info/cut_off.rtf", "{\\rtf1 n}")}));
    UpdateInstall::Plan plan;
    plan.zipPath = zip;
    plan.programDir = home;
    // Returning true at the step where the new readme was placed makes Install give up there with
    // Abandoned, leaving the job half done as a killed process would.
    UpdateInstall::SetStopPoint([](const QString& step) { return step == "placed:readme.rtf"; });
    ASSERT_EQ(UpdateInstall::Install(plan), UpdateInstall::Result::Abandoned);
    // Clearing the stop point keeps it from stopping later installations in this test process.
    UpdateInstall::SetStopPoint(nullptr);
    // Confirms the half-done state really has the new readme before the program starts.
    ASSERT_EQ(FileBytes(home + "readme.rtf"), QByteArray("{\\rtf1 new}"));

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("SHELFORA_HOME", home);
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("SHELFORA_DIALOG_LOG", home + "dialogs.log");
    env.insert("SHELFORA_QUIT_AFTER_MS", "1000");
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program);
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    // The start restores the old readme, removes the page the archive added, and leaves none of
    // the installer's working files or folders.
    EXPECT_EQ(FileBytes(home + "readme.rtf"), readme);
    EXPECT_FALSE(QFileInfo::exists(home + "info/cut_off.rtf"));
    EXPECT_FALSE(QFileInfo::exists(home + "upd/install.journal"));
    EXPECT_FALSE(QFileInfo::exists(home + "upd/rollback"));
    EXPECT_FALSE(QFileInfo::exists(home + "upd/staging"));
}

// A program installation finishes, but the process dies before the settings record it. The next
// start must still show the history exactly once.
TEST(UpdateRestart, AProgramInstallationKilledBeforeItsMarkShowsTheHistoryAtTheNextStart)
{
    TestEnv::CopyDistToHome();
    const QString home = TestEnv::Home();
    const QString program = home + "shelfora";
    const QByteArray oldBytes = FileBytes(QStringLiteral(SHELFORA_DIST_DIR) + "/shelfora");
    ASSERT_FALSE(oldBytes.isEmpty());
    TestEnv::WriteFile("shelfora", oldBytes);
    QFile::setPermissions(program, QFile::permissions(program) | QFile::ExeOwner);
    TestEnv::WriteFile("params.ini", "[Main]\nsetup_sost=0\nupd_reg=0\nlast_update=\nauto_update=0\nshow_demo_db=0\n");
    ASSERT_TRUE(QFileInfo::exists(home + "readme.rtf"));
    const QByteArray newBytes = oldBytes + "\nshelfora-update-test-mark\n";

    // The program's installation as the update window runs it, in a child killed the moment
    // the installation has returned, before the settings are written.
    UpdateInstall::Plan plan;
    // The plan mirrors the program channel's installation: version 1181, the archive under upd/,
    // the program file as target, the old file set aside and the new one made executable.
    plan.channel = UpdateInstall::Channel::Program;
    plan.ver = 1181;
    plan.zipPath = TestEnv::WriteFile("upd/update3.zip", TestArchives::MakeZip({TestArchives::File("shelfora", newBytes)}));
    plan.programDir = home;
    plan.programFile = "shelfora";
    plan.expectedFile = "shelfora";
    plan.targetOfExpected = program;
    plan.setAsideTo = home + "upd/old_Shelfora.exe";
    plan.makeExecutable = true;
    // The pipe carries the child's result. Forking lets the parent kill the child right after
    // Install returns, before any settings are written.
    int toParent[2];
    ASSERT_EQ(pipe(toParent), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    // The child writes one byte, 'y' for Ok and 'n' otherwise, then pauses forever so it can only
    // end by the parent's SIGKILL.
    if (pid == 0) {
        const char c = UpdateInstall::Install(plan) == UpdateInstall::Result::Ok ? 'y' : 'n';
        (void)!write(toParent[1], &c, 1);
        for (;;)
            pause();
    }
    pollfd pfd{toParent[0], POLLIN, 0};
    char c = 0;
    // Waits up to 30 s for the byte. A timeout or a short read leaves answered false.
    const bool answered = poll(&pfd, 1, 30000) == 1 && read(toParent[0], &c, 1) == 1;
    // The child is killed and reaped whatever it answered, so it never outlives the test.
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    close(toParent[0]);
    close(toParent[1]);
    ASSERT_TRUE(answered);
    ASSERT_EQ(c, 'y');
    // The child must have died from the signal, not by exiting on its own.
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    ASSERT_EQ(FileBytes(program), newBytes);
    // The new file is in place while upd_reg is still 0. This is the state the next start must
    // recognise as a finished installation.
    ASSERT_EQ(MemIniFile(home + "params.ini").ReadInteger("Main", "upd_reg", -1), 0);

    // The next start: the new program shows the history once, as after an installation that
    // ended, and keeps it.
    const QStringList lines = RunProgram(home, program);
    // Exactly one history line confirms the installation was taken as finished, even though
    // upd_reg was never set.
    EXPECT_TRUE(lines.filter(QStringLiteral("Окно информации об обновлении|")).size() == 1) << lines.join("\n").toStdString();
    EXPECT_EQ(FileBytes(program), newBytes);
    EXPECT_EQ(FileBytes(home + "upd/old_Shelfora.exe"), oldBytes);
    EXPECT_EQ(MemIniFile(home + "params.ini").ReadInteger("Main", "upd_reg", -1), 0);
    EXPECT_FALSE(QFileInfo::exists(home + "upd/install.journal"));
    EXPECT_FALSE(QFileInfo::exists(home + "upd/rollback"));
    EXPECT_FALSE(QFileInfo::exists(home + "upd/staging"));

    // A start after that shows nothing more.
    EXPECT_TRUE(RunProgram(home, program).filter(QStringLiteral("Окно информации об обновлении|")).isEmpty());
}
