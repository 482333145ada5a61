#include "../shell/ShellFixtures.h"
#include "Named.h"
#include "CatalogueFixture.h"
#include "Clock.h"
#include "GridCardView.h"
#include "Unit_frmMsgDlg.h"

#include "MemIniFile.h"
#include "SqlBackup.h"

#include <QAction>
#include <QApplication>
#include <QMouseEvent>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>

class CatalogueFiles : public MainWindowFixture
{
protected:
    void SetUp() override { Clock::SetFixed(QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9))); }
    void TearDown() override
    {
        MainWindowFixture::TearDown();
        Clock::SetFixed(QDateTime());
    }
    QAction* Item(const char* name) { return frmMain->findChild<QAction*>(name); }
    QString Home() { return TestEnv::Home(); }
    static int Count(const QString& path, const QString& table)
    {
        SqlConnection con;
        con.Open(path, true);
        SqlQuery q(&con);
        q.SetSQL("SELECT count(*) AS n FROM " + table);
        q.Open();
        return int(q.FieldByName("n").AsInteger());
    }
    static QString Integrity(const QString& path)
    {
        SqlConnection con;
        con.Open(path, true);
        SqlQuery q(&con);
        q.SetSQL("PRAGMA integrity_check");
        q.Open();
        return q.Fields(0).AsString();
    }
    const Dialogs::DialogRequest* Last(Dialogs::Kind kind)
    {
        const auto& r = Dialogs::Recorded();
        for (auto it = r.rbegin(); it != r.rend(); ++it)
            if (it->kind == kind)
                return &*it;
        return nullptr;
    }
    int Messages()
    {
        int n = 0;
        for (const auto& r : Dialogs::Recorded())
            n += r.kind == Dialogs::Kind::Message;
        return n;
    }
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
        answers.PushFile(path);
        answers.Push(upgradeAnswer);
        Item("m_dxBarButton_OpenDBFromBackup")->trigger();
    }
    int Books() { return dmData->m_cdsBooks->RecordCount(); }
};

TEST_F(CatalogueFiles, MenuItemsAndCaptions)
{
    Start(false);
    EXPECT_EQ(Item("m_dxBarButton_CreateBackupDB")->text(), "Создать резервную копию Базы Данных...");
    EXPECT_EQ(Item("m_dxBarButton_OpenDBFromBackup")->text(), "Открыть Базу Данных из резервной копии...");
    EXPECT_EQ(Item("m_dxBarButton_OpenDemoDB")->text(), "Открыть демонстрационную Базу Данных");
    for (const char* n : {"m_dxBarButton_CreateBackupDB", "m_dxBarButton_OpenDBFromBackup", "m_dxBarButton_OpenDemoDB",
                          "a_Action_ExportBooks", "a_Action_ImportBooksFromTxt"})
        EXPECT_TRUE(Item(n)->isEnabled()) << n;
    ExpectWorkingState();
}

TEST_F(CatalogueFiles, BackupIsAConsistentCopyAndTheCatalogueStaysOpen)
{
    Start(true);
    Dialogs::ClearRecorded();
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
    EXPECT_EQ(QDir(Home() + "backup").entryList({"*.tmp"}).size(), 0);
}

TEST_F(CatalogueFiles, BackupFolderIsMadeAndTheOpenFileIsRefused)
{
    Start(true);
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
    QFile(Home() + "no").open(QIODevice::WriteOnly); // a file where a folder should be
    Dialogs::ClearRecorded();
    Item("m_dxBarButton_CreateBackupDB")->trigger();
    ASSERT_NE(Last(Dialogs::Kind::Message), nullptr);
    EXPECT_TRUE(Last(Dialogs::Kind::Message)->text.startsWith("Не удалось создать резервную копию"));
}

TEST_F(CatalogueFiles, BackupTakenDuringAWriteIsWhole)
{
    Start(true);
    const int before = Books();
    SqlConnection writer;
    writer.Open(Home() + "main.sflr", true);
    writer.BeginTransaction();
    for (int i = 0; i < 2000; ++i)
        writer.ExecSQL("INSERT INTO books (name, place_storage, annotation) VALUES (:n, 'x', :a)",
                       {{"n", QString("b%1").arg(i)}, {"a", QString(500, 'a')}});
    const QString copy = Home() + "backup/during.sflr";
    answers.PushFile(copy);
    Item("m_dxBarButton_CreateBackupDB")->trigger();
    writer.Commit();
    ASSERT_TRUE(QFile::exists(copy));
    EXPECT_EQ(Integrity(copy), "ok");
    EXPECT_EQ(Count(copy, "books"), before); // the copy holds what was committed
    EXPECT_EQ(Count(Home() + "main.sflr", "books"), before + 2000);
}

TEST_F(CatalogueFiles, OpenAnOlderFileAsksAndUpgrades)
{
    Start(false);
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
    EXPECT_TRUE(Last(Dialogs::Kind::OpenFile)->text.endsWith("backup"));

    Dialogs::ClearRecorded();
    OpenFile(old, QMessageBox::Ok);
    EXPECT_EQ(GetDatabaseVersion(old), 3);
    EXPECT_TRUE(SameFile(dmData->m_strDbFile, old));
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
    EXPECT_TRUE(std::any_of(rec.begin(), rec.end(), [](const Dialogs::DialogRequest& r) {
        return r.text.startsWith("Открываемый файл был создан в старой версии Shelfora.");
    }));

    // Back to the working file.
    Item("m_dxBarButton_CloseCureentDB")->trigger();
    ExpectWorkingState();
    EXPECT_EQ(Last(Dialogs::Kind::Message)->text, "Вы перешли в основную Базу Данных!");
}

TEST_F(CatalogueFiles, AFileThatCannotBeOpenedKeepsTheCurrentCatalogue)
{
    Start(true);
    const int books = Books();
    ASSERT_GT(books, 0);
    const QString garbage = TestEnv::WriteFile("backup/garbage.sflr", QByteArray("not a catalogue").repeated(300));
    QString foreign = Home() + "backup/foreign.sflr";
    {
        SqlConnection con;
        con.Open(foreign, false);
        con.ExecSQL("CREATE TABLE t (x)");
    }
    const QString readOnly = Home() + "backup/readonly.sflr";
    QFile::copy(Home() + "backup/demo.sflr", readOnly);
    QFile(readOnly).setPermissions(QFile::ReadOwner);
    for (const QString& p : {garbage, foreign, Home() + "backup/missing.sflr", readOnly}) {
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

TEST_F(CatalogueFiles, DemonstrationOfferAtStart)
{
    TestEnv::CopyDistToHome();
    TestEnv::WriteFile("params.ini", "[Main]\nshow_demo_db=1\n");
    bool shown = false;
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
    dmData = new TdmData;
    dmData->DataModuleCreate();
    CreateWindow();
    EXPECT_TRUE(shown);
    ExpectWorkingState();
    EXPECT_EQ(MemIniFile(Home() + "params.ini").ReadInteger("Main", "show_demo_db", 1), 0);
    // The next start asks nothing.
    Dialogs::ClearRecorded();
    Restart();
    EXPECT_TRUE(Dialogs::Recorded().empty());
}

TEST_F(CatalogueFiles, DemonstrationOfferAcceptedAndClosedByTheLabel)
{
    TestEnv::CopyDistToHome();
    TestEnv::WriteFile("params.ini", "[Main]\nshow_demo_db=1\n");
    // The question comes over the window already shown maximised, not before it.
    bool shownMaximised = false;
    answers.PushAction([&](Dialogs::DialogRequest&) {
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
    EXPECT_EQ(MemIniFile(Home() + "params.ini").ReadInteger("Main", "show_demo_db", 1), 1);

    // A click on the label returns to the working file.
    QMouseEvent press(QEvent::MouseButtonRelease, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Named<QLabel>(frmMain, "m_cxLabel_CloseDemoDB"), &press);
    ExpectWorkingState();
    EXPECT_EQ(Books(), 0);
}

TEST_F(CatalogueFiles, DemonstrationFromTheMenuWithoutQuestionAndUpgraded)
{
    Start(false);
    // An older demonstration file is upgraded without a question.
    ShellFixtures::MakeOldCatalogue("backup/demo.sflr");
    Dialogs::ClearRecorded();
    Item("m_dxBarButton_OpenDemoDB")->trigger();
    EXPECT_TRUE(Dialogs::Recorded().empty());
    EXPECT_EQ(GetDatabaseVersion(Home() + "backup/demo.sflr"), 3);
    EXPECT_TRUE(SameFile(dmData->m_strDbFile, Home() + "backup/demo.sflr"));
    EXPECT_TRUE(Named<QLabel>(frmMain, "m_cxLabel_CloseDemoDB")->isVisibleTo(frmMain));
    frmMain->findChild<QAction*>("m_dxBarButton_CloseDemoDB")->trigger();
    ExpectWorkingState();
}

TEST_F(CatalogueFiles, MakeTheOpenedFileTheWorkingOne)
{
    Start(false);
    const QString chosen = Home() + "backup/chosen.sflr";
    QFile::copy(Home() + "backup/demo.sflr", chosen);
    const QByteArray formerMain = ShellFixtures::FileBytes(Home() + "main.sflr");
    OpenFile(chosen);
    ASSERT_TRUE(SameFile(dmData->m_strDbFile, chosen));
    Dialogs::ClearRecorded();
    Item("m_dxBarButton_DoBackupAsMainDB")->trigger();
    const QString kept = Home() + "backup/main_2024-03-05_14-07-09.sflr";
    EXPECT_EQ(ShellFixtures::FileBytes(kept), formerMain);
    EXPECT_TRUE(QFile::exists(chosen)); // the opened file stays where it was
    ExpectWorkingState();
    EXPECT_EQ(Books(), 10);
    EXPECT_EQ(Count(Home() + "main.sflr", "books"), 10);
    EXPECT_EQ(Last(Dialogs::Kind::Message)->text,
              "Выполнено!\r\nБаза Данных программы восстановлена из файла '" + chosen + "'.");
}

TEST_F(CatalogueFiles, MakeWorkingNeverLeavesTheProgramWithoutMainFile)
{
    Start(false);
    const QString chosen = Home() + "backup/chosen.sflr";
    QFile::copy(Home() + "backup/demo.sflr", chosen);
    OpenFile(chosen);
    const QByteArray formerMain = ShellFixtures::FileBytes(Home() + "main.sflr");
    // The former working file cannot be set aside: a folder stands where backup/ should be a folder's file.
    QDir(Home() + "backup").rename(Home() + "backup", Home() + "backup_moved");
    TestEnv::WriteFile("backup", "a file, not a folder");
    Dialogs::ClearRecorded();
    Item("m_dxBarButton_DoBackupAsMainDB")->trigger();
    EXPECT_EQ(ShellFixtures::FileBytes(Home() + "main.sflr"), formerMain);
    EXPECT_EQ(Last(Dialogs::Kind::Message)->icon, Dialogs::Icon::Error);
    // Nothing else changed: the chosen file is still open.
    EXPECT_TRUE(Item("m_dxBarButton_DoBackupAsMainDB")->isVisible());
    EXPECT_EQ(Books(), 10);
    EXPECT_FALSE(QFile::exists(Home() + "main.sflr.new"));
}
