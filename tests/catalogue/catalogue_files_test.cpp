/*
 * Tests the catalogue program's file commands by triggering the main window's menu actions:
 * creating a backup, opening another catalogue file (with its upgrade question), the demonstration
 * file, and making an opened file the working one. The fixture fixes the clock so that file names
 * built from the current time are predictable. Dialog answers are queued in advance through
 * answers, and each dialog is recorded, so checks read the newest recorded dialog of a kind.
 * Helpers open their own SQLite connections to check integrity and row counts apart from the
 * program's connection. Some tests start python3 child processes that write the working file
 * concurrently, and skip when python3 with sqlite3 cannot start.
 */
#include "../shell/ShellFixtures.h"
#include "Named.h"
#include "CatalogueFixture.h"
#include "platform/core/Clock.h"
#include "platform/ui/GridCardView.h"
#include "ops/CatalogueOperations.h"
#include "shell/Unit_frmMsgDlg.h"

#include "platform/core/MemIniFile.h"
#include "platform/core/SqlBackup.h"

#include <QAction>
#include <QApplication>
#include <QMouseEvent>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QSet>
#include <QThread>
#include <sys/stat.h>

// Fixture for the file-command tests: a main window plus helpers that read files and recorded
// dialogs directly.
class CatalogueFiles : public MainWindowFixture
{
protected:
    // The fixed time makes every backup name derived from the clock identical within a test, so
    // two backups in the same test get the same proposed name.
    void SetUp() override { Clock::SetFixed(QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9))); }
    void TearDown() override
    {
        // The window is torn down while the clock is still fixed; the clock is released only after
        // that.
        MainWindowFixture::TearDown();
        Clock::SetFixed(QDateTime());
    }
    // findChild returns null when no action has that object name, and callers dereference the
    // result directly.
    QAction* Item(const char* name) { return frmMain->findChild<QAction*>(name); }
    QString Home() { return TestEnv::Home(); }
    // Counts rows through a separate connection, so the result reflects what is in the file and
    // not what the program's dataset holds; the table name is joined into the SQL as given.
    static int Count(const QString& path, const QString& table)
    {
        SqlConnection con;
        con.Open(path, true);
        SqlQuery q(&con);
        q.SetSQL("SELECT count(*) AS n FROM " + table);
        q.Open();
        return int(q.FieldByName("n").AsInteger());
    }
    // Returns only the first row of integrity_check, which is "ok" for a sound file and otherwise
    // the first problem found.
    static QString Integrity(const QString& path)
    {
        SqlConnection con;
        con.Open(path, true);
        SqlQuery q(&con);
        q.SetSQL("PRAGMA integrity_check");
        q.Open();
        return q.Fields(0).AsString();
    }
    // Walks the recorded dialogs from newest to oldest and returns the first of the given kind, or
    // null when none was recorded since the last ClearRecorded.
    const Dialogs::DialogRequest* Last(Dialogs::Kind kind)
    {
        const auto& r = Dialogs::Recorded();
        for (auto it = r.rbegin(); it != r.rend(); ++it)
            if (it->kind == kind)
                return &*it;
        return nullptr;
    }
    // Counts message dialogs of every icon recorded since the last ClearRecorded.
    int Messages()
    {
        int n = 0;
        for (const auto& r : Dialogs::Recorded())
            n += r.kind == Dialogs::Kind::Message;
        return n;
    }
    // The state after returning to the working file: a title with no bracketed path, both actions
    // for an opened file hidden, the demonstration label hidden and main.sflr as the current file.
    void ExpectWorkingState()
    {
        EXPECT_EQ(frmMain->windowTitle(), dmData->m_strAppVersion);
        EXPECT_FALSE(Item("m_dxBarButton_DoBackupAsMainDB")->isVisible());
        EXPECT_FALSE(Item("m_dxBarButton_CloseCureentDB")->isVisible());
        EXPECT_FALSE(Named<QLabel>(frmMain, "m_cxLabel_CloseDemoDB")->isVisibleTo(frmMain));
        EXPECT_TRUE(SameFile(dmData->m_strDbFile, Home() + "main.sflr"));
    }
    // Opens a file through the menu, answering the upgrade question with the given button.
    void OpenFile(const QString& path, int upgradeAnswer = QMessageBox::Ok)
    {
        // Answers are queued in the order the dialogs ask for them: first the file chosen in the
        // open dialog, then the button for the upgrade question.
        answers.PushFile(path);
        answers.Push(upgradeAnswer);
        Item("m_dxBarButton_OpenDBFromBackup")->trigger();
    }
    // Counts records in the program's book dataset, as opposed to Count, which reads the file.
    int Books() { return dmData->m_cdsBooks->RecordCount(); }
};

// Checks the captions of the three file actions and that all five file and import/export actions
// are enabled.
TEST_F(CatalogueFiles, MenuItemsAndCaptions)
{
    Start(false);
    EXPECT_EQ(Item("m_dxBarButton_CreateBackupDB")->text(), "Создать резервную копию Базы Данных...");
    EXPECT_EQ(Item("m_dxBarButton_OpenDBFromBackup")->text(), "Открыть Базу Данных из резервной копии...");
    EXPECT_EQ(Item("m_dxBarButton_OpenDemoDB")->text(), "Открыть демонстрационную Базу Данных");
    // Streaming n into the expectation names the action whose check failed.
    for (const char* n : {"m_dxBarButton_CreateBackupDB", "m_dxBarButton_OpenDBFromBackup", "m_dxBarButton_OpenDemoDB",
                          "a_Action_ExportBooks", "a_Action_ImportBooksFromTxt"})
        EXPECT_TRUE(Item(n)->isEnabled()) << n;
    ExpectWorkingState();
}

// A backup is a readable copy with the same book count, is taken silently, and leaves the program
// connected to main.sflr.
TEST_F(CatalogueFiles, BackupIsAConsistentCopyAndTheCatalogueStaysOpen)
{
    Start(true);
    Dialogs::ClearRecorded();
    // The proposed name is backup/ followed by the fixed clock time in
    // year-month-day_hour-minute-second form, and the test answers the save dialog with that same
    // name.
    const QString proposed = Home() + "backup/2024-03-05_14-07-09.sflr";
    answers.PushFile(proposed);
    Item("m_dxBarButton_CreateBackupDB")->trigger();
    EXPECT_EQ(Last(Dialogs::Kind::SaveFile)->text, proposed);
    ASSERT_TRUE(QFile::exists(proposed));
    EXPECT_EQ(Integrity(proposed), "ok");
    EXPECT_EQ(Count(proposed, "books"), Books());
    EXPECT_EQ(Messages(), 0); // nothing is reported
    EXPECT_TRUE(dmData->m_conShelfora.Connected());
    EXPECT_TRUE(SameFile(dmData->m_strDbFile, Home() + "main.sflr"));
    // Within the same second the same name is offered again, and the copy replaces the file.
    answers.PushFile(proposed);
    Item("m_dxBarButton_CreateBackupDB")->trigger();
    EXPECT_EQ(Last(Dialogs::Kind::SaveFile)->text, proposed);
    // After overwriting, no *.tmp file may remain in backup/.
    EXPECT_EQ(QDir(Home() + "backup").entryList({"*.tmp"}).size(), 0);
}

// Checks that backup/ is recreated when it is missing, and that choosing the open working file
// itself as the target shows an error and leaves its bytes untouched.
TEST_F(CatalogueFiles, BackupFolderIsMadeAndTheOpenFileIsRefused)
{
    Start(true);
    // Removing the folder first checks that the command creates it.
    QDir(Home() + "backup").removeRecursively();
    const QByteArray before = ShellFixtures::FileBytes(Home() + "main.sflr");
    answers.PushFile(Home() + "main.sflr");
    Dialogs::ClearRecorded();
    Item("m_dxBarButton_CreateBackupDB")->trigger();
    EXPECT_TRUE(QFileInfo(Home() + "backup").isDir());
    ASSERT_NE(Last(Dialogs::Kind::Message), nullptr);
    EXPECT_EQ(Last(Dialogs::Kind::Message)->icon, Dialogs::Icon::Error);
    EXPECT_EQ(ShellFixtures::FileBytes(Home() + "main.sflr"), before);
    EXPECT_TRUE(dmData->m_conShelfora.Connected());
    // A copy that cannot be written is reported.
    answers.PushFile(Home() + "no/such/folder/../x.sflr");
    // Creating a plain file named no makes the folder path impossible to create, so writing the
    // copy fails and must be reported.
    QFile(Home() + "no").open(QIODevice::WriteOnly); // a file where a folder should be
    Dialogs::ClearRecorded();
    Item("m_dxBarButton_CreateBackupDB")->trigger();
    ASSERT_NE(Last(Dialogs::Kind::Message), nullptr);
    EXPECT_TRUE(Last(Dialogs::Kind::Message)->text.startsWith("Не удалось создать резервную копию"));
}

// A backup taken while another connection holds an uncommitted transaction must contain only
// committed rows.
TEST_F(CatalogueFiles, BackupTakenDuringAWriteIsWhole)
{
    Start(true);
    const int before = Books();
    SqlConnection writer;
    writer.Open(Home() + "main.sflr", true);
    writer.BeginTransaction();
    // The 2000 rows, each with a 500-character annotation, are still uncommitted when the backup
    // is triggered at the next step.
    for (int i = 0; i < 2000; ++i)
        writer.ExecSQL("INSERT INTO books (name, place_storage, annotation) VALUES (:n, 'x', :a)",
                       {{"n", QString("b%1").arg(i)}, {"a", QString(500, 'a')}});
    const QString copy = Home() + "backup/during.sflr";
    answers.PushFile(copy);
    Item("m_dxBarButton_CreateBackupDB")->trigger();
    writer.Commit();
    ASSERT_TRUE(QFile::exists(copy));
    EXPECT_EQ(Integrity(copy), "ok");
    // The copy must have the row count from before the transaction, and the working file must gain
    // all 2000 rows once the writer commits.
    EXPECT_EQ(Count(copy, "books"), before); // the copy holds what was committed
    EXPECT_EQ(Count(Home() + "main.sflr", "books"), before + 2000);
}

// Checks that opening a file in the older format asks first, and that Cancel changes nothing while
// Ok upgrades the file and opens it.
TEST_F(CatalogueFiles, OpenAnOlderFileAsksAndUpgrades)
{
    Start(false);
    // The file is made in the older format, then one book is added so that the open can be checked
    // by its count of 1.
    const QString old = ShellFixtures::MakeOldCatalogue("backup/old.sflr");
    {
        SqlConnection con;
        con.Open(old, true);
        con.ExecSQL("INSERT INTO books (name, place_storage) VALUES ('Старая книга', 'полка')");
    }
    const QByteArray oldBytes = ShellFixtures::FileBytes(old);
    // Cancel: everything stays as it was.
    OpenFile(old, QMessageBox::Cancel);
    EXPECT_EQ(ShellFixtures::FileBytes(old), oldBytes);
    ExpectWorkingState();
    // The open dialog's recorded text ends with backup, so the dialog starts in the backup folder.
    EXPECT_TRUE(Last(Dialogs::Kind::OpenFile)->text.endsWith("backup"));

    Dialogs::ClearRecorded();
    OpenFile(old, QMessageBox::Ok);
    // After Ok, the file on disk is rewritten to version 3, not just read.
    EXPECT_EQ(GetDatabaseVersion(old), 3);
    EXPECT_TRUE(SameFile(dmData->m_strDbFile, old));
    // An opened file shows its full path in brackets after the version in the title, and both
    // actions name the file.
    EXPECT_EQ(frmMain->windowTitle(), dmData->m_strAppVersion + " [" + old + "]");
    EXPECT_TRUE(Item("m_dxBarButton_DoBackupAsMainDB")->isVisible());
    EXPECT_EQ(Item("m_dxBarButton_DoBackupAsMainDB")->text(), "Сделать Базу Данных <old.sflr> основной");
    EXPECT_EQ(Item("m_dxBarButton_CloseCureentDB")->text(), "Закрыть Базу Данных <old.sflr>");
    EXPECT_TRUE(Item("m_dxBarButton_CloseCureentDB")->isVisible());
    EXPECT_EQ(Books(), 1);
    EXPECT_EQ(frmMain->BookView()->RecordCount(), 1); // the view is attached again
    EXPECT_EQ(Last(Dialogs::Kind::Message)->text,
              "Если вы хотите сделать Базу Данных 'old.sflr' основной, выберите соответствующий пункт в главном меню.");
    const auto& rec = Dialogs::Recorded();
    // The upgrade question is not the newest dialog, so the whole record is searched for it.
    EXPECT_TRUE(std::any_of(rec.begin(), rec.end(), [](const Dialogs::DialogRequest& r) {
        return r.text.startsWith("Открываемый файл был создан в старой версии Shelfora.");
    }));

    // Back to the working file.
    Item("m_dxBarButton_CloseCureentDB")->trigger();
    ExpectWorkingState();
    EXPECT_EQ(Last(Dialogs::Kind::Message)->text, "Вы перешли в основную Базу Данных!");
}

// Checks that each of four unusable files shows the same connection error and keeps the current
// catalogue and its view intact.
TEST_F(CatalogueFiles, AFileThatCannotBeOpenedKeepsTheCurrentCatalogue)
{
    Start(true);
    const int books = Books();
    ASSERT_GT(books, 0);
    // Garbage: one short text repeated 300 times, so the file has some size but no SQLite header.
    const QString garbage = TestEnv::WriteFile("backup/garbage.sflr", QByteArray("not a catalogue").repeated(300));
    // A valid SQLite file holding a single unrelated table and none of the catalogue's tables.
    QString foreign = Home() + "backup/foreign.sflr";
    {
        SqlConnection con;
        con.Open(foreign, false);
        con.ExecSQL("CREATE TABLE t (x)");
    }
    const QString readOnly = Home() + "backup/readonly.sflr";
    QFile::copy(Home() + "backup/demo.sflr", readOnly);
    // Leaves only the owner's read permission on the copy.
    QFile(readOnly).setPermissions(QFile::ReadOwner);
    for (const QString& p : {garbage, foreign, Home() + "backup/missing.sflr", readOnly}) {
        // Permission bits do not stop a process that can write regardless of them, so the
        // read-only case is skipped there.
        if (p == readOnly && QFileInfo(readOnly).isWritable())
            continue; // root may write anyway
        Dialogs::ClearRecorded();
        OpenFile(p);
        ASSERT_NE(Last(Dialogs::Kind::Message), nullptr) << p.toStdString();
        EXPECT_EQ(Last(Dialogs::Kind::Message)->text, "Не удалось подключиться к файлу Базы Данных!");
        EXPECT_EQ(Books(), books);
        EXPECT_EQ(frmMain->BookView()->RecordCount(), books);
        ExpectWorkingState();
    }
}

// Checks the start-up offer of the demonstration file when show_demo_db is 1: the dialog's caption
// and checkbox, and that ticking the box and refusing stores 0.
TEST_F(CatalogueFiles, DemonstrationOfferAtStart)
{
    TestEnv::CopyDistToHome();
    TestEnv::WriteFile("params.ini", "[Main]\nshow_demo_db=1\n");
    bool shown = false;
    // The queued action gets the live dialog, so it can inspect the checkbox and tick it before
    // returning the button number.
    answers.PushAction([&](Dialogs::DialogRequest& req) {
        auto* dlg = static_cast<TfrmMsgDlg*>(req.dialog);
        shown = true;
        EXPECT_EQ(req.caption, "Сообщение");
        EXPECT_EQ(Named<QCheckBox>(dlg, "m_cxCheckBox")->text(), "Больше не показывать это окно");
        EXPECT_TRUE(Named<QCheckBox>(dlg, "m_cxCheckBox")->isVisible());
        EXPECT_FALSE(Named<QCheckBox>(dlg, "m_cxCheckBox")->isChecked());
        Named<QCheckBox>(dlg, "m_cxCheckBox")->setChecked(true);
        return 2; // "Нет"
    });
    // The data module and window are built by hand rather than through Start, so that the offer
    // made during creation is answered by the queued action.
    dmData = new TdmData;
    dmData->DataModuleCreate();
    CreateWindow();
    EXPECT_TRUE(shown);
    ExpectWorkingState();
    // The default of 1 passed to ReadInteger means a missing key would fail the check; only a
    // written 0 passes.
    EXPECT_EQ(MemIniFile(Home() + "params.ini").ReadInteger("Main", "show_demo_db", 1), 0);
    // The next start asks nothing.
    Dialogs::ClearRecorded();
    // With 0 stored, a restart must record no dialog at all.
    Restart();
    EXPECT_TRUE(Dialogs::Recorded().empty());
}

// Checks that accepting the offer opens the demonstration file with its close label, and that
// clicking the label returns to the working file.
TEST_F(CatalogueFiles, DemonstrationOfferAcceptedAndClosedByTheLabel)
{
    TestEnv::CopyDistToHome();
    TestEnv::WriteFile("params.ini", "[Main]\nshow_demo_db=1\n");
    // The question comes over the window already shown maximised, not before it.
    bool shownMaximised = false;
    answers.PushAction([&](Dialogs::DialogRequest&) {
        // The check is made inside the answer, so it sees the window as it is when the question is
        // shown.
        shownMaximised = frmMain->isVisible() && frmMain->isMaximized();
        return 1; // "Да"
    });
    dmData = new TdmData;
    dmData->DataModuleCreate();
    CreateWindow();
    EXPECT_TRUE(shownMaximised);
    const QString demo = Home() + "backup/demo.sflr";
    EXPECT_TRUE(SameFile(dmData->m_strDbFile, demo));
    EXPECT_EQ(frmMain->windowTitle(), dmData->m_strAppVersion + " [" + demo + "]");
    EXPECT_TRUE(Named<QLabel>(frmMain, "m_cxLabel_CloseDemoDB")->isVisibleTo(frmMain));
    EXPECT_FALSE(Item("m_dxBarButton_DoBackupAsMainDB")->isVisible());
    EXPECT_EQ(Item("m_dxBarButton_CloseCureentDB")->text(), "Закрыть Базу Данных <demo.sflr>");
    EXPECT_EQ(Books(), 10);
    EXPECT_EQ(frmMain->BookView()->RecordCount(), 10);
    // The box was left unticked, so the setting stays 1.
    EXPECT_EQ(MemIniFile(Home() + "params.ini").ReadInteger("Main", "show_demo_db", 1), 1);

    // A click on the label returns to the working file.
    QMouseEvent press(QEvent::MouseButtonRelease, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    // The label reacts to a release event sent at (2, 2), inside the label.
    QApplication::sendEvent(Named<QLabel>(frmMain, "m_cxLabel_CloseDemoDB"), &press);
    ExpectWorkingState();
    // In this set-up the working file holds no books, so a count of 0 shows that main.sflr is open
    // again.
    EXPECT_EQ(Books(), 0);
}

// Checks that the menu opens the demonstration file with no dialog at all, even when the file is
// in the older format and has to be upgraded.
TEST_F(CatalogueFiles, DemonstrationFromTheMenuWithoutQuestionAndUpgraded)
{
    Start(false);
    // An older demonstration file is upgraded without a question.
    ShellFixtures::MakeOldCatalogue("backup/demo.sflr");
    Dialogs::ClearRecorded();
    Item("m_dxBarButton_OpenDemoDB")->trigger();
    // Not even the upgrade question may be recorded for the demonstration file.
    EXPECT_TRUE(Dialogs::Recorded().empty());
    EXPECT_EQ(GetDatabaseVersion(Home() + "backup/demo.sflr"), 3);
    EXPECT_TRUE(SameFile(dmData->m_strDbFile, Home() + "backup/demo.sflr"));
    EXPECT_TRUE(Named<QLabel>(frmMain, "m_cxLabel_CloseDemoDB")->isVisibleTo(frmMain));
    frmMain->findChild<QAction*>("m_dxBarButton_CloseDemoDB")->trigger();
    ExpectWorkingState();
}

// Checks that making the opened file the working one copies it into main.sflr, keeps the former
// main.sflr under a time-stamped name, and leaves the chosen file in place.
TEST_F(CatalogueFiles, MakeTheOpenedFileTheWorkingOne)
{
    Start(false);
    const QString chosen = Home() + "backup/chosen.sflr";
    QFile::copy(Home() + "backup/demo.sflr", chosen);
    // The former working file is kept as a consistent copy with the same content.
    auto content = [](const QString& path) {
        SqlConnection con;
        con.Open(path, true);
        SqlQuery q(&con);
        q.SetSQL("SELECT (SELECT group_concat(name || '|' || sql, ';') FROM sqlite_master), "
                 "(SELECT count(*) FROM books), (SELECT group_concat(field_name) FROM tables_fields)");
        q.Open();
        return q.Fields(0).AsString() + "#" + q.Fields(1).AsString() + "#" + q.Fields(2).AsString();
    };
    const QString formerMain = content(Home() + "main.sflr");
    OpenFile(chosen);
    ASSERT_TRUE(SameFile(dmData->m_strDbFile, chosen));
    Dialogs::ClearRecorded();
    Item("m_dxBarButton_DoBackupAsMainDB")->trigger();
    // The kept name is main_ plus the same clock stamp used for backups.
    const QString kept = Home() + "backup/main_2024-03-05_14-07-09.sflr";
    EXPECT_EQ(content(kept), formerMain);
    EXPECT_EQ(Integrity(kept), "ok");
    EXPECT_TRUE(QFile::exists(chosen)); // the opened file stays where it was
    ExpectWorkingState();
    EXPECT_EQ(Books(), 10);
    EXPECT_EQ(Count(Home() + "main.sflr", "books"), 10);
    // The text uses \r\n between its two sentences and quotes the full path of the chosen file.
    EXPECT_EQ(Last(Dialogs::Kind::Message)->text,
              "Выполнено!\r\nБаза Данных программы восстановлена из файла '" + chosen + "'.");
}

// Checks that when the former working file cannot be set aside, main.sflr keeps its bytes, an
// error is shown and the chosen file stays open.
TEST_F(CatalogueFiles, MakeWorkingNeverLeavesTheProgramWithoutMainFile)
{
    Start(false);
    const QString chosen = Home() + "backup/chosen.sflr";
    QFile::copy(Home() + "backup/demo.sflr", chosen);
    OpenFile(chosen);
    const QByteArray formerMain = ShellFixtures::FileBytes(Home() + "main.sflr");
    // The former working file cannot be set aside: a folder stands where backup/ should be a folder's file.
    QDir(Home() + "backup").rename(Home() + "backup", Home() + "backup_moved");
    // A plain file named backup takes the folder's place, so nothing can be written under backup/.
    TestEnv::WriteFile("backup", "a file, not a folder");
    Dialogs::ClearRecorded();
    Item("m_dxBarButton_DoBackupAsMainDB")->trigger();
    EXPECT_EQ(ShellFixtures::FileBytes(Home() + "main.sflr"), formerMain);
    EXPECT_EQ(Last(Dialogs::Kind::Message)->icon, Dialogs::Icon::Error);
    // Nothing else changed: the chosen file is still open.
    EXPECT_TRUE(Item("m_dxBarButton_DoBackupAsMainDB")->isVisible());
    EXPECT_EQ(Books(), 10);
    // No main.sflr.new may be left behind by the failed attempt.
    EXPECT_FALSE(QFile::exists(Home() + "main.sflr.new"));
    // The folder comes back for the tests after this one.
    QFile::remove(Home() + "backup");
    QDir().rename(Home() + "backup_moved", Home() + "backup");
}

namespace {
// Another program inside a large write transaction on a catalogue file: it inserts, says
// "ready", and commits when told to (one line on its input).
class ForeignWriter
{
public:
    // The script opens the file in autocommit mode with a 30-second busy timeout, takes the write
    // lock at once with BEGIN IMMEDIATE and inserts 3000 rows with 500-character annotations. It
    // prints ready, then waits for one line before committing. With a cache of only 10 pages, the
    // uncommitted rows cannot all stay in memory.
    explicit ForeignWriter(const QString& path)
    {
        m_p.start("/usr/bin/python3",
                  {"-c",
                   "import sqlite3, sys\n"
                   "c = sqlite3.connect(sys.argv[1], isolation_level=None, timeout=30)\n"
                   "c.execute('PRAGMA cache_size = 10')\n"
                   "c.execute('BEGIN IMMEDIATE')\n"
                   "for i in range(3000):\n"
                   "    c.execute(\"INSERT INTO books (name, annotation) VALUES (?, ?)\", ('w%d' % i, 'a' * 500))\n"
                   "print('ready', flush=True)\n"
                   "sys.stdin.readline()\n"
                   "c.execute('COMMIT')\n"
                   "c.close()\n",
                   path});
        // Ready holds only if the process started within 10 s and its first output line within 60
        // s was ready; otherwise the caller skips the test.
        m_ready = m_p.waitForStarted(10000) && m_p.waitForReadyRead(60000) && m_p.readLine().trimmed() == "ready";
    }
    bool Ready() const { return m_ready; }
    bool Commit()
    {
        // Any line releases the script's readline; closing the channel also ends it with EOF.
        m_p.write("go\n");
        m_p.closeWriteChannel();
        // True only when the script finished within 60 s with exit code 0, that is, after its
        // COMMIT succeeded.
        return m_p.waitForFinished(60000) && m_p.exitCode() == 0;
    }
    ~ForeignWriter()
    {
        // A writer still running, after a failed assertion or skip, is killed so it does not keep
        // holding the file's lock for later tests.
        if (m_p.state() != QProcess::NotRunning) {
            m_p.kill();
            m_p.waitForFinished();
        }
    }

private:
    QProcess m_p;
    bool m_ready = false;
};

// Overwrites pages in the middle of a file: SQLite still opens it, the pages are garbage.
void DamageMiddle(const QString& path)
{
    QFile f(path);
    // A failed fatal assertion here returns only from this helper; the calling test goes on.
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    const qint64 size = f.size();
    ASSERT_GT(size, 8 * 4096);
    f.seek(size / 2 - (size / 2) % 1024);
    f.write(QByteArray(4096, '\x5a'));
}
}

TEST_F(CatalogueFiles, MakeWorkingWhileAnotherProgramWritesTheWorkingFile)
{
    Start(false);
    const QString main = Home() + "main.sflr";
    const QString chosen = Home() + "backup/busy.sflr";
    QFile::copy(Home() + "backup/demo.sflr", chosen);
    QFile::remove(Home() + "backup/main_2024-03-05_14-07-09.sflr");
    OpenFile(chosen);
    const int before = Count(main, "books");
    {
        ForeignWriter writer(main);
        if (!writer.Ready())
            GTEST_SKIP() << "python3 with sqlite3 is not available";
        Dialogs::ClearRecorded();
        Item("m_dxBarButton_DoBackupAsMainDB")->trigger();
        ASSERT_NE(Last(Dialogs::Kind::Message), nullptr);
        EXPECT_EQ(Last(Dialogs::Kind::Message)->icon, Dialogs::Icon::Error);
        EXPECT_TRUE(Last(Dialogs::Kind::Message)->text.contains("занята другой программой. Ничего не изменено."))
            << Last(Dialogs::Kind::Message)->text.toStdString()
            << Last(Dialogs::Kind::Message)->text.toStdString();
        // Nothing changed: the chosen file is still open, no backup was left behind.
        EXPECT_TRUE(SameFile(dmData->m_strDbFile, chosen));
        EXPECT_TRUE(Item("m_dxBarButton_DoBackupAsMainDB")->isVisible());
        EXPECT_FALSE(QFile::exists(Home() + "backup/main_2024-03-05_14-07-09.sflr"));
        ASSERT_TRUE(writer.Commit());
    }
    // The other program's write went into main.sflr whole.
    EXPECT_EQ(Integrity(main), "ok");
    EXPECT_EQ(Count(main, "books"), before + 3000);

    // Once the other program is done, the same command goes through.
    Dialogs::ClearRecorded();
    Item("m_dxBarButton_DoBackupAsMainDB")->trigger();
    ExpectWorkingState();
    EXPECT_EQ(Integrity(main), "ok");
    EXPECT_EQ(Count(main, "books"), 10);
    const QString kept = Home() + "backup/main_2024-03-05_14-07-09.sflr";
    EXPECT_EQ(Integrity(kept), "ok");
    EXPECT_EQ(Count(kept, "books"), before + 3000);
}

namespace {
// Another program that commits one book at a time in the given journal mode and appends the
// number of each book to a log once its commit has returned.
class LoopWriter
{
public:
    // The script sets the journal mode given as the second argument and prints the mode SQLite
    // reports. Each insert commits on its own, and its number is appended to the log only after
    // execute returns, so the log lists only committed rows. It commits 20 rows before printing,
    // then keeps committing about every half millisecond until standard input becomes readable.
    LoopWriter(const QString& path, const QString& mode, const QString& log)
    {
        m_p.start("/usr/bin/python3",
                  {"-c",
                   "import select, sqlite3, sys, time\n"
                   "c = sqlite3.connect(sys.argv[1], isolation_level=None, timeout=30)\n"
                   "mode = c.execute('PRAGMA journal_mode = ' + sys.argv[2]).fetchone()[0]\n"
                   "log = open(sys.argv[3], 'w')\n"
                   "i = 0\n"
                   "def commit():\n"
                   "    global i\n"
                   "    c.execute('INSERT INTO books (name) VALUES (?)', ('loop%d' % i,))\n"
                   "    log.write('%d\\n' % i)\n"
                   "    log.flush()\n"
                   "    i += 1\n"
                   "for _ in range(20):\n"
                   "    commit()\n"
                   "print(mode, flush=True)\n"
                   "while not select.select([sys.stdin], [], [], 0)[0]:\n"
                   "    commit()\n"
                   "    time.sleep(0.0005)\n",
                   path, mode, log});
        // Ready also needs the reported journal mode to equal the requested one, so a file that
        // cannot switch to that mode makes the test skip.
        m_ready = m_p.waitForStarted(10000) && m_p.waitForReadyRead(30000) && m_p.readLine().trimmed() == mode;
    }
    bool Ready() const { return m_ready; }
    bool Stop()
    {
        m_p.write("stop\n");
        m_p.closeWriteChannel();
        // Success needs a normal exit with code 0; a crash or a Python exception fails it.
        return m_p.waitForFinished(60000) && m_p.exitStatus() == QProcess::NormalExit && m_p.exitCode() == 0;
    }
    // Collects the script's standard error, for the message when Stop fails.
    QString Errors() { return QString::fromUtf8(m_p.readAllStandardError()); }
    ~LoopWriter()
    {
        if (m_p.state() != QProcess::NotRunning) {
            m_p.kill();
            m_p.waitForFinished();
        }
    }

private:
    QProcess m_p;
    bool m_ready = false;
};

// Returns an empty set when the file does not exist, as the kept copy may not exist when nothing
// was set aside.
QSet<QString> LoopBooks(const QString& path)
{
    QSet<QString> names;
    if (!QFileInfo::exists(path))
        return names;
    SqlConnection con;
    con.Open(path, true);
    SqlQuery q(&con);
    q.SetSQL("SELECT name FROM books WHERE name LIKE 'loop%'");
    q.Open();
    for (; !q.Eof(); q.Next())
        names.insert(q.Fields(0).AsString());
    return names;
}

// Counts the rows that were not written by LoopWriter.
int OwnBooks(const QString& path)
{
    SqlConnection con;
    con.Open(path, true);
    SqlQuery q(&con);
    q.SetSQL("SELECT count(*) FROM books WHERE name NOT LIKE 'loop%'");
    q.Open();
    return int(q.Fields(0).AsInteger());
}
}

class CatalogueFilesWhileCommitting : public CatalogueFiles, public ::testing::WithParamInterface<const char*>
{
};

// Every row the other program saw committed is in the kept copy or in the new working file, and
// the message tells which of the two outcomes it was.
TEST_P(CatalogueFilesWhileCommitting, MakeWorkingLosesNoCommittedRow)
{
    Start(false);
    const QString main = Home() + "main.sflr";
    const QString chosen = Home() + "backup/loop.sflr";
    const QString kept = Home() + "backup/main_2024-03-05_14-07-09.sflr";
    // Removing both targets first means any file found later was produced by this run.
    QFile::remove(chosen);
    QFile::remove(kept);
    ASSERT_TRUE(QFile::copy(Home() + "backup/demo.sflr", chosen));
    OpenFile(chosen);
    ASSERT_TRUE(SameFile(dmData->m_strDbFile, chosen));
    const int formerOwn = OwnBooks(main);
    // The demonstration copy holds 10 own rows, so a different count in main.sflr makes it clear
    // which file now sits there.
    ASSERT_NE(formerOwn, 10);
    const QString log = Home() + "committed.txt";
    LoopWriter writer(main, GetParam(), log);
    if (!writer.Ready())
        GTEST_SKIP() << "python3 with sqlite3 is not available";
    Dialogs::ClearRecorded();
    Item("m_dxBarButton_DoBackupAsMainDB")->trigger();
    // The other program goes on writing into whatever main.sflr now holds.
    QThread::msleep(300);
    ASSERT_TRUE(writer.Stop()) << writer.Errors().toStdString();

    QFile f(log);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QStringList committed = QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
    // More than 20 logged commits means at least one commit happened after the initial 20, during
    // the loop phase.
    ASSERT_GT(committed.size(), 20);
    const QSet<QString> inMain = LoopBooks(main);
    const QSet<QString> inKept = LoopBooks(kept);
    int lost = 0;
    for (const QString& n : committed)
        lost += !inMain.contains("loop" + n) && !inKept.contains("loop" + n);
    EXPECT_EQ(lost, 0) << "of " << committed.size();
    EXPECT_EQ(Integrity(main), "ok");

    const auto* m = Last(Dialogs::Kind::Message);
    ASSERT_NE(m, nullptr);
    // Three outcomes are accepted: fully done, copied but not reopened, or refused because the
    // file was busy; only the first checks the working state.
    const bool reopened = m->text.startsWith("Выполнено!");
    // The copy went in, but the other program kept the file from being read back in time.
    const bool notReopened = m->text.startsWith(QString("Не удалось подключиться к файлу Базы Данных!\r\nБаза Данных программы уже "
                                                        "восстановлена из файла '") + chosen + "'");
    if (reopened || notReopened) {
        if (reopened) {
            EXPECT_EQ(m->text, "Выполнено!\r\nБаза Данных программы восстановлена из файла '" + chosen + "'.");
            ExpectWorkingState();
        }
        EXPECT_EQ(OwnBooks(main), 10);
        EXPECT_EQ(Integrity(kept), "ok");
        EXPECT_EQ(OwnBooks(kept), formerOwn);
    } else {
        // Nothing changed: the other program's rows are all in main.sflr, nothing was kept.
        EXPECT_TRUE(m->text.contains("занята другой программой. Ничего не изменено.")) << m->text.toStdString();
        EXPECT_EQ(OwnBooks(main), formerOwn);
        EXPECT_FALSE(QFile::exists(kept));
        EXPECT_TRUE(SameFile(dmData->m_strDbFile, chosen));
    }
}

// Runs the loop test once with the rollback journal and once with WAL.
INSTANTIATE_TEST_SUITE_P(JournalModes, CatalogueFilesWhileCommitting, ::testing::Values("delete", "wal"));

// A backup of another page size: a working file in rollback mode takes it, one in WAL mode
// cannot change its page size, and the message says so.
TEST_F(CatalogueFiles, MakeWorkingFromAnotherPageSize)
{
    struct Case
    {
        const char* mode;
        bool taken;
    };
    Start(false);
    // The WAL case must be refused and the rollback-journal case must be taken.
    for (const Case c : {Case{"wal", false}, Case{"delete", true}}) {
        SCOPED_TRACE(c.mode);
        const QString main = Home() + "main.sflr";
        const QString chosen = Home() + "backup/pages_" + c.mode + ".sflr";
        const QString kept = Home() + "backup/main_2024-03-05_14-07-09.sflr";
        QFile::remove(kept);
        QFile::remove(chosen);
        ASSERT_TRUE(QFile::copy(Home() + "backup/demo.sflr", chosen));
        auto pageSize = [](const QString& path) {
            SqlConnection con;
            con.Open(path, true);
            SqlQuery q(&con);
            q.SetSQL("PRAGMA page_size");
            q.Open();
            return int(q.Fields(0).AsInteger());
        };
        {
            SqlConnection con;
            con.Open(chosen, true);
            // VACUUM rebuilds the file with the new page size; switching to DELETE first is needed
            // because SQLite cannot change the page size of a database in WAL mode.
            con.ExecSQL("PRAGMA journal_mode = DELETE; PRAGMA page_size = 8192; VACUUM;");
        }
        ASSERT_EQ(pageSize(chosen), 8192);
        OpenFile(chosen);
        ASSERT_TRUE(SameFile(dmData->m_strDbFile, chosen));
        {
            SqlConnection con;
            con.Open(main, true);
            // The journal mode is stored in the file, so setting it through a separate connection
            // decides the case the command meets.
            con.ExecSQL(QString("PRAGMA journal_mode = ") + c.mode);
        }
        const int formerPageSize = pageSize(main);
        // Both files must differ in page size for the case to mean anything.
        ASSERT_NE(formerPageSize, 8192);
        const QByteArray formerMain = ShellFixtures::FileBytes(main);
        Dialogs::ClearRecorded();
        Item("m_dxBarButton_DoBackupAsMainDB")->trigger();
        const auto* m = Last(Dialogs::Kind::Message);
        ASSERT_NE(m, nullptr);
        if (c.taken) {
            EXPECT_TRUE(m->text.startsWith("Выполнено!")) << m->text.toStdString();
            ExpectWorkingState();
            EXPECT_EQ(pageSize(main), 8192);
            EXPECT_EQ(Integrity(main), "ok");
            EXPECT_EQ(Books(), 10);
            EXPECT_EQ(pageSize(kept), formerPageSize);
        } else {
            EXPECT_EQ(m->icon, Dialogs::Icon::Error);
            // The full text names both paths and both page sizes, in bytes.
            EXPECT_EQ(m->text, "Не удалось скопировать файл '" + chosen + "' в '" + main +
                                   "'. Основная База Данных осталась прежней.\r\nРазмер страницы файла '" + chosen +
                                   "' (8192 байт) отличается от размера страницы файла '" + main + "' (" +
                                   QString::number(formerPageSize) + " байт), а в режиме WAL размер страницы изменить нельзя.");
            EXPECT_EQ(ShellFixtures::FileBytes(main), formerMain);
            EXPECT_FALSE(QFile::exists(kept));
            EXPECT_TRUE(SameFile(dmData->m_strDbFile, chosen));
        }
    }
}

// Checks that the command writes into the existing main.sflr rather than swapping in another file,
// so a connection opened beforehand reads the 10 new books.
TEST_F(CatalogueFiles, MakeWorkingWritesIntoTheOpenWorkingFile)
{
    Start(false);
    const QString main = Home() + "main.sflr";
    const QString chosen = Home() + "backup/inplace.sflr";
    QFile::copy(Home() + "backup/demo.sflr", chosen);
    OpenFile(chosen);
    // A program that keeps main.sflr open sees the new catalogue in the same file.
    SqlConnection other;
    // The connection is opened before the command and queried after it.
    other.Open(main, true);
    Item("m_dxBarButton_DoBackupAsMainDB")->trigger();
    ExpectWorkingState();
    SqlQuery q(&other);
    q.SetSQL("SELECT count(*) FROM books");
    q.Open();
    EXPECT_EQ(q.Fields(0).AsInteger(), 10);
}

TEST_F(CatalogueFiles, ADamagedFileIsNeitherOpenedNorMadeWorking)
{
    Start(true);
    // Removing any kept copy first makes the check that none was made meaningful.
    QFile::remove(Home() + "backup/main_2024-03-05_14-07-09.sflr");
    const int books = Books();
    const QString damaged = Home() + "backup/damaged.sflr";
    QFile::copy(Home() + "backup/demo.sflr", damaged);
    {
        SqlConnection con;
        con.Open(damaged, true);
        con.BeginTransaction();
        // The 200 rows of 400-character annotations grow the file past DamageMiddle's minimum, so
        // the damaged middle lands on book data.
        for (int i = 0; i < 200; ++i)
            con.ExecSQL("INSERT INTO books (name, annotation) VALUES (:n, :a)", {{"n", QString("d%1").arg(i)}, {"a", QString(400, 'd')}});
        con.Commit();
    }
    DamageMiddle(damaged);
    {
        SqlConnection con;
        con.Open(damaged, true); // SQLite still opens it
        ASSERT_TRUE(con.TableExists("books"));
        // QuickCheck must report damage, even though the file opens and the books table is found.
        ASSERT_NE(con.QuickCheck(), "ok");
    }
    Dialogs::ClearRecorded();
    OpenFile(damaged);
    EXPECT_EQ(Last(Dialogs::Kind::Message)->text, "Не удалось подключиться к файлу Базы Данных!");
    ExpectWorkingState();
    EXPECT_EQ(Books(), books);

    // A file damaged after it was opened is not made the working one.
    const QString chosen = Home() + "backup/damaged_later.sflr";
    QFile::copy(Home() + "backup/demo.sflr", chosen);
    {
        SqlConnection con;
        con.Open(chosen, true);
        con.BeginTransaction();
        for (int i = 0; i < 200; ++i)
            con.ExecSQL("INSERT INTO books (name, annotation) VALUES (:n, :a)", {{"n", QString("c%1").arg(i)}, {"a", QString(400, 'c')}});
        con.Commit();
    }
    OpenFile(chosen);
    ASSERT_TRUE(SameFile(dmData->m_strDbFile, chosen));
    const QByteArray formerMain = ShellFixtures::FileBytes(Home() + "main.sflr");
    DamageMiddle(chosen);
    Dialogs::ClearRecorded();
    Item("m_dxBarButton_DoBackupAsMainDB")->trigger();
    EXPECT_EQ(Last(Dialogs::Kind::Message)->text, "Не удалось подключиться к файлу Базы Данных!");
    EXPECT_EQ(ShellFixtures::FileBytes(Home() + "main.sflr"), formerMain);
    EXPECT_FALSE(QFile::exists(Home() + "backup/main_2024-03-05_14-07-09.sflr"));
    EXPECT_TRUE(Item("m_dxBarButton_DoBackupAsMainDB")->isVisible());
}

// Checks that a write-protected copy opens read-only with a notice, that a write fails with a
// read-only message, and that the file can still become the working one.
TEST_F(CatalogueFiles, AWriteProtectedBackupOpensForReadingAndBecomesWorking)
{
    Start(false);
    const QString chosen = Home() + "backup/locked.sflr";
    QFile::copy(Home() + "backup/demo.sflr", chosen);
    ShellFixtures::WriteProtected locked(chosen);
    // When the file cannot be write-protected here, the test is skipped.
    if (!locked.ok)
        GTEST_SKIP() << "cannot write-protect a file here";
    Dialogs::ClearRecorded();
    OpenFile(chosen);
    ASSERT_TRUE(SameFile(dmData->m_strDbFile, chosen));
    EXPECT_EQ(Books(), 10);
    EXPECT_TRUE(dmData->m_conShelfora.ReadOnly());
    const auto* m = Last(Dialogs::Kind::Message);
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(m->text.contains("доступен только для чтения")) << m->text.toStdString();
    // A write says why it cannot be done, in Russian first.
    try {
        // The write must throw ESqlError; reaching the next line means it succeeded, which is a
        // failure.
        dmData->Operations().AddBook({{"name", "x"}});
        ADD_FAILURE() << "a write-protected catalogue took a book";
    } catch (const ESqlError& e) {
        EXPECT_TRUE(e.Message().startsWith("Файл Базы Данных открыт только для чтения")) << e.Message().toStdString();
    }
    Item("m_dxBarButton_DoBackupAsMainDB")->trigger();
    ExpectWorkingState();
    EXPECT_EQ(Books(), 10);
    // After the copy into main.sflr, the program's connection is writable again.
    EXPECT_FALSE(dmData->m_conShelfora.ReadOnly());
}

TEST_F(CatalogueFiles, NewFilesFollowTheUmask)
{
    Start(false);
    // umask returns the previous mask, which is kept for restoring.
    const mode_t former = ::umask(022);
    struct Restore
    {
        mode_t m;
        // The destructor restores the previous mask when the test leaves this scope, including
        // through a failed assertion.
        ~Restore() { ::umask(m); }
    } restore{former};
    QFile::copy(Home() + "backup/demo.sflr", Home() + "backup/umask.sflr");
    const QString copy = Home() + "backup/mine.sflr";
    answers.PushFile(copy);
    Item("m_dxBarButton_CreateBackupDB")->trigger();
    // Under umask 022 a new file gets rw-r--r--, which is these four bits.
    const auto worldReadable = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
    auto mode = [](const QString& p) {
        // Only the nine permission bits are compared; the other bits of QFile's permissions are
        // masked off.
        return QFile::permissions(p) & (QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                        QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther |
                                        QFile::ExeOther);
    };
    EXPECT_EQ(mode(copy), worldReadable);
    // The former working file kept under backup/.
    OpenFile(Home() + "backup/umask.sflr");
    Item("m_dxBarButton_DoBackupAsMainDB")->trigger();
    ExpectWorkingState();
    EXPECT_EQ(mode(Home() + "backup/main_2024-03-05_14-07-09.sflr"), worldReadable);
    // main.sflr made from a backup when there was none.
    OpenFile(Home() + "backup/umask.sflr");
    // main.sflr can be removed here because the opened copy, not main.sflr, is in use, so the
    // command has to create main.sflr from nothing.
    ASSERT_TRUE(QFile::remove(Home() + "main.sflr"));
    Item("m_dxBarButton_DoBackupAsMainDB")->trigger();
    ExpectWorkingState();
    EXPECT_EQ(Books(), 10);
    EXPECT_EQ(mode(Home() + "main.sflr"), worldReadable);
}
