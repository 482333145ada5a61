// The update check, the installers and the data update against a loopback HTTPS update server.
#include "UpdateFixture.h"
#include "DamagedCurl.h"
#include "Named.h"

#include "platform/core/Registry.h"
#include "platform/ui/RichTextView.h"
#include "platform/core/Shell.h"
#include "shell/Unit_frmMsgDlg.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

using namespace TestArchives;

namespace {
// These texts are compared with dialog messages and the status bar, so they must match the
// program's strings exactly.
const char* const kNewest = "Вы используете самую новую версию Shelfora!";
const char* const kCheckFailed = "Не удалось проверить обновление программы!";
const char* const kUpdateError = "Ошибка обновления программы!";
const char* const kUnpackError = "Ошибка распаковки обновления!";

// Answers the update question: the button and the check box as the user leaves them.
std::function<int(Dialogs::DialogRequest&)> AnswerQuestion(bool yes, bool tick, bool* shownTicked = nullptr,
                                                           QString* text = nullptr)
{
    // The returned handler checks that it is the question dialog with its visible auto-update box.
    // It reports the box's shown state and the label text when asked, sets the box as the user
    // would, then clicks the first button for yes and the second for no.
    return [=](Dialogs::DialogRequest& r) {
        EXPECT_EQ(r.dialogName, QString("frmMsgDlg"));
        auto* box = r.dialog->findChild<QCheckBox*>("m_cxCheckBox");
        EXPECT_EQ(box->text(), QString("Включить автоматическое обновление"));
        EXPECT_TRUE(box->isVisibleTo(r.dialog));
        if (shownTicked)
            *shownTicked = box->isChecked();
        if (text)
            *text = r.dialog->findChild<QLabel*>("m_cxLabel_Text")->text();
        box->setChecked(tick);
        r.dialog->findChild<QPushButton*>(yes ? "m_cxButton_1" : "m_cxButton_2")->click();
        return Dialogs::kDialogResult;
    };
}

// The finished window: its texts, then its restart button.
std::function<int(Dialogs::DialogRequest&)> Restart(QString* label, QString* button)
{
    // Records the finished window's label and button text, then clicks the button, which starts
    // the restart.
    return [=](Dialogs::DialogRequest& r) {
        EXPECT_EQ(r.dialogName, QString("frmUpdateProcess"));
        *label = r.dialog->findChild<QLabel*>("m_cxLabel")->text();
        auto* b = r.dialog->findChild<QPushButton*>("m_cxButton");
        *button = b->text();
        b->click();
        return Dialogs::kDialogResult;
    };
}
}

// Three sections are offered: program 1180, parser 3 and data 99. The request carries the version
// keys, with v1 read from data/upd1.ver.
TEST_F(UpdateFixture, RequestCarriesTheVersionKeysAndANewestAnswerSaysSo)
{
    TestEnv::WriteFile("data/upd1.ver", "7\n");
    MakeDataModule();
    Reply({1180, server.Url("/never.zip"), "x"}, {3, server.Url("/never2.zip"), "x"}, {99, server.Url("/data.zip"), "x"});
    Check(true);
    EXPECT_EQ(server.RequestLog(), QStringList{"/update.php?a=2&v=1.18.3&v1=7&r=1001"});
    // A newer data update alone is not fetched by a manual check.
    EXPECT_EQ(Messages(), QStringList{kNewest});
    // The day is stored as the fixture's current day, 15, once a check succeeds.
    EXPECT_EQ(Params().ReadString("Main", "last_update", ""), QString("15"));
}

// An automatic check is skipped when last_update equals today's day number, whatever the month. A
// manual check ignores the rule.
TEST_F(UpdateFixture, AutomaticCheckFollowsTheDayRule)
{
    Reply({1180});
    // Answered already on a day with today's number (also in another month).
    dm->m_iniParams->WriteText(ProgramParam::LastUpdate, "15");
    Check(false);
    EXPECT_EQ(server.RequestCount(), 0);
    // A manual check always runs.
    Check(true);
    EXPECT_EQ(server.RequestCount(), 1);
    Dialogs::ClearRecorded();
    // "14" differs from today, so the automatic check runs.
    dm->m_iniParams->WriteText(ProgramParam::LastUpdate, "14");
    Check(false);
    EXPECT_EQ(server.RequestCount(), 2);
    // Nothing new: no word at all.
    EXPECT_TRUE(Dialogs::Recorded().empty());
    EXPECT_EQ(StatusText(), QString());
    EXPECT_EQ(Params().ReadString("Main", "last_update", ""), QString("15"));
}

TEST_F(UpdateFixture, FailedCheckKeepsTheDayAndIsReportedWhereTheCheckCameFrom)
{
    // A 500 reply fails the check. An automatic check reports it in the status bar only and keeps
    // the old day, 3, so it can be retried.
    server.AddPage("/update.php", "oops", "text/plain", 500);
    Check(false);
    EXPECT_EQ(StatusText(), QString(kCheckFailed));
    EXPECT_TRUE(Messages().isEmpty());
    EXPECT_EQ(Params().ReadString("Main", "last_update", ""), QString("3"));
    Check(true);
    EXPECT_EQ(Messages(), QStringList{kCheckFailed});

    // Plain http is refused, and so is a redirect to it.
    Dialogs::ClearRecorded();
    // A TestServer built without options serves plain http, which the check must refuse before
    // sending anything.
    TestServer plain;
    plain.AddPage("/update.php", "[Update3]\nver=1181\n");
    SystemSettings::Set(SystemSetting::UpdateUrl, plain.Url("/update.php"));
    Check(true);
    EXPECT_EQ(Messages(), QStringList{kCheckFailed});
    EXPECT_EQ(plain.RequestCount(), 0);
    SystemSettings::Set(SystemSetting::UpdateUrl, server.Url("/moved.php"));
    // A redirect from the HTTPS server to the http one is refused as well, and the http server
    // still receives nothing.
    server.AddRedirect("/moved.php", plain.Url("/update.php"));
    Dialogs::ClearRecorded();
    Check(true);
    EXPECT_EQ(Messages(), QStringList{kCheckFailed});
    EXPECT_EQ(plain.RequestCount(), 0);
}

// Where libcurl cannot be loaded the check's own text comes first, the loader's reason after it.
TEST_F(UpdateFixture, WithoutLibcurlTheCheckGivesTheLoadersReason)
{
    // Runs only in the child process that DamagedLibcurl.UpdateCheck starts with a library folder
    // that cannot be loaded.
    if (DamagedCurl::Folder().isEmpty())
        GTEST_SKIP() << "runs in the child of DamagedLibcurl.UpdateCheck";
    Reply({1181});
    Check(true);
    ASSERT_EQ(Messages().size(), 1);
    const QString text = Messages()[0];
    // The message starts with the check-failed text, then the loader's reason on a new line,
    // naming the library path it tried.
    EXPECT_TRUE(text.startsWith(QString(kCheckFailed) + "\nlibcurl could not be loaded: ")) << text.toStdString();
    EXPECT_TRUE(text.contains(DamagedCurl::Folder() + "/libcurl.so.4")) << text.toStdString();
    EXPECT_EQ(server.RequestCount(), 0);
    EXPECT_EQ(Params().ReadString("Main", "last_update", ""), QString("3"));
    // The automatic check says the same in the status bar.
    Dialogs::ClearRecorded();
    Check(false);
    EXPECT_EQ(StatusText(), text);
    EXPECT_TRUE(Messages().isEmpty());
}

TEST(DamagedLibcurl, UpdateCheck)
{
    // Runs the fixture test above in a child process set up so that libcurl cannot be loaded.
    DamagedCurl::RunInChild("UpdateFixture.WithoutLibcurlTheCheckGivesTheLoadersReason");
}

TEST_F(UpdateFixture, EmptyUpdateAddressMeansNoCheck)
{
    // With no address the automatic check stays silent and the manual one reports a failure, and
    // no request is sent in either case.
    SystemSettings::Set(SystemSetting::UpdateUrl, QString());
    Check(false);
    EXPECT_TRUE(Dialogs::Recorded().empty());
    Check(true);
    EXPECT_EQ(Messages(), QStringList{kCheckFailed});
    EXPECT_EQ(server.RequestCount(), 0);
}

TEST_F(UpdateFixture, AutomaticUpdateInstallsTheProgramAndRestartsIntoIt)
{
    // The fixture's setting makes the automatic check install without asking. The only window is
    // the progress window, answered by the Restart handler.
    Reply(Offer(1181, "/prog.zip", ProgramZip(NewProgram)));
    QString label, button;
    answers->PushAction(Restart(&label, &button));
    Shell::Recorder rec;
    Check(false);
    // auto_update 2: no question.
    EXPECT_EQ(Modals(), QStringList{"frmUpdateProcess"});
    EXPECT_EQ(label, QString("Обновление завершено корректно!"));
    EXPECT_EQ(button, QString("Перезапуск приложения"));
    EXPECT_EQ(Bytes("shelfora"), NewProgram);
    EXPECT_TRUE(QFileInfo(ProgramPath).isExecutable());
    EXPECT_EQ(Bytes("upd/old_Shelfora.exe"), OldProgram);
    EXPECT_FALSE(Exists("upd/update3.zip"));
    EXPECT_FALSE(Exists("upd/staging"));
    EXPECT_EQ(Params().ReadInteger("Main", "upd_reg", 0), 1);
    // Marked by the installer itself: nothing is left for the next start to complete.
    EXPECT_FALSE(Exists("upd/install.journal"));
    EXPECT_FALSE(Exists("upd/rollback"));
    // The progress bar ends full.
    EXPECT_EQ(Named<QProgressBar>(frmUpdateProcess, "m_cxProgressBar")->value(), Named<QProgressBar>(frmUpdateProcess, "m_cxProgressBar")->maximum());
    // The restart starts the path the program came from, where the new file now stands.
    EXPECT_EQ(rec.started, QStringList{ProgramPath});
    EXPECT_FALSE(frmUpdateProcess->isVisible());
}

TEST_F(UpdateFixture, ParserUpdateReplacesTheLibraryAndWritesItsNumber)
{
    // Reply takes the program, parser and data sections in that order. Only the parser, version 4,
    // is new here.
    Reply({1180}, Offer(4, "/parser.zip", MakeZip({File("Parser.dll", NewParser), File("info/parser_news.rtf", "{\\rtf1 n}")})), {});
    QString label, button;
    answers->PushAction(AnswerQuestion(true, true));
    answers->PushAction(Restart(&label, &button));
    Shell::Recorder rec;
    Check(true);
    EXPECT_EQ(Modals(), (QStringList{"frmMsgDlg", "frmUpdateProcess"}));
    EXPECT_EQ(Bytes("Parser.dll"), NewParser);
    EXPECT_EQ(Bytes("upd/old_Parser.dll"), OldParser);
    EXPECT_EQ(Bytes("info/parser_news.rtf"), QByteArray("{\\rtf1 n}"));
    // The parser's version is written to data/upd2.ver, and the program itself is left untouched.
    EXPECT_EQ(Bytes("data/upd2.ver").trimmed(), QByteArray("4"));
    EXPECT_EQ(Bytes("shelfora"), OldProgram);
    EXPECT_EQ(Params().ReadInteger("Main", "upd_reg", 0), 1);
}

TEST_F(UpdateFixture, QuestionFollowsTheUpdateChoice)
{
    // Each case sets the update choice and the check kind, lists how the question is answered, and
    // gives the expected question state, stored choice and result.
    struct Case {
        int autoUpdate;
        bool manual;
        bool yes;
        bool tick;
        bool asked;
        bool shownTicked;
        int storedAfter;
        bool installed;
    };
    const Case cases[] = {
        // Offer first: asked unticked, "Нет" with the box ticked stores 2 and installs nothing.
        {1, false, false, true, true, false, 2, false},
        // A manual check asks even when updates are off; "Да" unticked stores 1.
        {0, true, true, false, true, false, 1, true},
        // Automatic mode asks nothing on a start.
        {2, false, true, true, false, false, 2, true},
        // A manual check in automatic mode asks with the box ticked.
        {2, true, true, true, true, true, 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "auto_update " << c.autoUpdate << (c.manual ? " manual" : " start"));
        TestEnv::WriteFile("shelfora", OldProgram);
        // Each case starts from the old program with no upd/ folder and freshly written settings,
        // so earlier cases leave nothing behind.
        QDir(TestEnv::Home() + "upd").removeRecursively();
        dm->m_iniParams->WriteInt(ProgramParam::AutoUpdate, c.autoUpdate);
        dm->m_iniParams->WriteInt(ProgramParam::UpdReg, 0);
        dm->m_iniParams->WriteInt(ProgramParam::SetupSost, 0);
        // Day "1" never matches the fixture's today, so the automatic check always runs.
        dm->m_iniParams->WriteText(ProgramParam::LastUpdate, "1");
        dm->m_iniParams->UpdateFile();
        Dialogs::ClearRecorded();
        server.ClearLog();
        Reply(Offer(1181, "/prog.zip", ProgramZip(NewProgram)), {}, Offer(8, "/data.zip", MakeZip({File("x.txt", "x")})));
        // Starts opposite to the expected value, so an expected question that never appears fails
        // the comparison.
        bool shownTicked = !c.shownTicked;
        QString text;
        if (c.asked)
            answers->PushAction(AnswerQuestion(c.yes, c.tick, &shownTicked, &text));
        QString label, button;
        if (c.installed)
            answers->PushAction(Restart(&label, &button));
        Shell::Recorder rec;
        Check(c.manual);
        EXPECT_EQ(Modals().contains("frmMsgDlg"), c.asked);
        if (c.asked) {
            EXPECT_EQ(shownTicked, c.shownTicked);
            EXPECT_EQ(text, QString("Доступна новая версия программы.\r\n\r\nЖелаете выполнить обновление?"));
        }
        EXPECT_EQ(Params().ReadInteger("Main", "auto_update", -1), c.storedAfter);
        EXPECT_EQ(Bytes("shelfora") == NewProgram, c.installed);
        // "Нет" ends the run: no data download either.
        EXPECT_EQ(ArchiveRequests(), c.installed ? 2 : 0);
        // Every pushed handler must have been used, so no expected dialog was skipped.
        EXPECT_EQ(answers->Pending(), 0);
    }
}

// With updates off, the data update is still downloaded without a dialog. It is saved as
// upd/update1.zip, its version is written, and setup_sost=1 marks it for unpacking at the next
// start.
TEST_F(UpdateFixture, UpdatesOffStillFetchTheDataUpdateSilently)
{
    dm->m_iniParams->WriteInt(ProgramParam::AutoUpdate, 0);
    const QByteArray data = MakeZip({File("info/new_page.rtf", "{\\rtf1 new}"), File("data/extra.txt", "extra")});
    Reply(Offer(1181, "/prog.zip", ProgramZip(NewProgram)), {}, Offer(9, "/data.zip", data));
    Check(false);
    EXPECT_TRUE(Dialogs::Recorded().empty());
    EXPECT_EQ(server.Hits("/prog.zip"), 0);
    EXPECT_EQ(Bytes("upd/update1.zip"), data);
    // The download's .part file is gone, so the finished archive sits under its final name.
    EXPECT_FALSE(Exists("upd/update1.zip.part"));
    EXPECT_EQ(Bytes("data/upd1.ver").trimmed(), QByteArray("9"));
    EXPECT_EQ(Params().ReadInteger("Main", "setup_sost", 0), 1);
    EXPECT_FALSE(Exists("info/new_page.rtf"));

    // The next start unpacks it before anything else and runs no check.
    server.ClearLog();
    // A fresh data module stands for the next start of the program.
    MakeDataModule();
    dm->CheckForUpdates(false);
    // No update thread is running: a start that unpacks a pending data update runs no check.
    EXPECT_EQ(TThreadAppUpdate::RunningCount(), 0);
    EXPECT_EQ(Bytes("info/new_page.rtf"), QByteArray("{\\rtf1 new}"));
    EXPECT_EQ(Bytes("data/extra.txt"), QByteArray("extra"));
    EXPECT_FALSE(Exists("upd/update1.zip"));
    EXPECT_EQ(Params().ReadInteger("Main", "setup_sost", -1), 0);
    EXPECT_EQ(server.RequestCount(), 0);
}

TEST_F(UpdateFixture, DataUpdatesThatDoNotVerifyAreNeverUnpacked)
{
    dm->m_iniParams->WriteInt(ProgramParam::AutoUpdate, 0);
    const QByteArray data = MakeZip({File("data/extra.txt", "extra")});
    // Signed by another key: the download is dropped, nothing waits for the next start.
    TestArchives::KeyPair other;
    server.AddPage("/data.zip", data, "application/zip");
    Reply({1180}, {}, {9, server.Url("/data.zip"), Signed(other, "Update11", 9, data)});
    Check(false);
    EXPECT_FALSE(Exists("upd/update1.zip"));
    EXPECT_FALSE(Exists("upd/update1.zip.part"));
    // setup_sost stays 0, so no unpack waits for the next start.
    EXPECT_EQ(Params().ReadInteger("Main", "setup_sost", -1), 0);

    // Downloaded and verified, then changed on disk before the next start: not unpacked.
    dm->m_iniParams->WriteText(ProgramParam::LastUpdate, "1");
    Reply({1180}, {}, Offer(9, "/data.zip", data));
    Check(false);
    ASSERT_TRUE(Exists("upd/update1.zip"));
    // The verified archive is replaced on disk. The next start must refuse to unpack the changed
    // content.
    TestEnv::WriteFile("upd/update1.zip", MakeZip({File("data/extra.txt", "changed")}));
    MakeDataModule();
    dm->CheckForUpdates(false);
    EXPECT_FALSE(Exists("data/extra.txt"));
    EXPECT_EQ(Params().ReadInteger("Main", "setup_sost", -1), 0);
}

TEST_F(UpdateFixture, RefusedArchivesLeaveTheOldProgramInPlace)
{
    TestServer plain;
    struct Case {
        const char* what;
        std::function<Section()> offer;
        const char* message;
    };
    const QByteArray good = ProgramZip(NewProgram);
    // Each case returns the section to offer, after setting up the routes it needs, along with the
    // message it should produce. Transport and signature failures end in the update error,
    // archive-content failures in the unpack error.
    const Case cases[] = {
        {"tampered",
         [&] {
             Section s = Offer(1181, "/prog.zip", good);
             // The served bytes differ from the signed ones, while the signature still covers the
             // good archive.
             QByteArray bad = good;
             bad.replace("new program", "bad program");
             server.AddPage("/prog.zip", bad, "application/zip");
             return s;
         },
         kUpdateError},
        {"unsigned", [&] { return Section{1181, Offer(1181, "/prog.zip", good).file, QString()}; }, kUpdateError},
        {"http address",
         [&] {
             plain.AddPage("/prog.zip", good, "application/zip");
             return Section{1181, plain.Url("/prog.zip"), Signed(key, "Update3", 1181, good)};
         },
         kUpdateError},
        {"redirect", [&] {
             server.AddRedirect("/prog.zip", server.Url("/elsewhere.zip"));
             server.AddPage("/elsewhere.zip", good, "application/zip");
             return Section{1181, server.Url("/prog.zip"), Signed(key, "Update3", 1181, good)};
         },
         kUpdateError},
        {"dot-dot", [&] { return Offer(1181, "/prog.zip", MakeZip({File("shelfora", NewProgram), File("../evil", "e")})); },
         kUnpackError},
        {"absolute",
         [&] { return Offer(1181, "/prog.zip", MakeZip({File("shelfora", NewProgram), File("/tmp/shelfora-evil", "e")})); },
         kUnpackError},
        {"link", [&] { return Offer(1181, "/prog.zip", MakeZip({File("shelfora", NewProgram), Link("data/p1.jpg", "/etc/passwd")})); },
         kUnpackError},
        {"program as a link", [&] { return Offer(1181, "/prog.zip", MakeZip({Link("shelfora", "/bin/sh")})); }, kUnpackError},
        {"backslash",
         [&] { return Offer(1181, "/prog.zip", MakeZip({File("shelfora", NewProgram), File("info\\evil.rtf", "e")})); },
         kUnpackError},
        {"no program file", [&] { return Offer(1181, "/prog.zip", MakeZip({File("readme.rtf", "{\\rtf1 x}")})); }, kUnpackError},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Dialogs::ClearRecorded();
        Reply(c.offer());
        answers->PushAction(AnswerQuestion(true, true));
        Check(true);
        EXPECT_EQ(Messages(), QStringList{QString::fromUtf8(c.message)});
        ExpectOldInPlace();
        // Entries that point outside the program folder must leave nothing there.
        EXPECT_FALSE(Exists("../evil"));
        EXPECT_FALSE(QFileInfo::exists("/tmp/shelfora-evil"));
        EXPECT_FALSE(Modals().contains("frmUpdateProcess"));
        EXPECT_FALSE(frmUpdateProcess->isVisible());
        // The route is removed so the next case's Offer serves its own archive.
        server.RemoveRoute("/prog.zip");
    }
    // Even the case that names an http address was refused before any request reached it.
    EXPECT_EQ(plain.RequestCount(), 0);
}

TEST_F(UpdateFixture, UnpackableArchivesAreRolledBack)
{
    const QByteArray readme = Bytes("readme.rtf");
    // Damaged data behind a good signature: the staging fails, nothing was set aside.
    const QByteArray content = QByteArray("new program body ").repeated(40);
    Reply(Offer(1181, "/prog.zip", Damage(ProgramZip(content), content)));
    answers->PushAction(AnswerQuestion(true, true));
    Check(true);
    EXPECT_EQ(Messages(), QStringList{kUnpackError});
    ExpectOldInPlace();
    EXPECT_TRUE(Exists("upd/update3.zip")); // the archive is kept

    // Moving in fails half-way (a file where the program folder has a folder): the new program
    // and the replaced readme go back out, the old ones come back.
    Dialogs::ClearRecorded();
    // The entry "info" is a file where the program folder already has a folder. The move fails
    // after the program and readme were placed, so both go back.
    Reply(Offer(1181, "/prog.zip",
                MakeZip({File("shelfora", NewProgram), File("readme.rtf", "{\\rtf1 new readme}"), File("info", "not a folder")})));
    answers->PushAction(AnswerQuestion(true, true));
    Check(true);
    EXPECT_EQ(Messages(), QStringList{kUnpackError});
    ExpectOldInPlace();
    EXPECT_EQ(Bytes("readme.rtf"), readme);
    EXPECT_TRUE(QFileInfo(TestEnv::Home() + "info").isDir());
    EXPECT_FALSE(Exists("upd/staging"));
    EXPECT_FALSE(Exists("upd/rollback"));
}

TEST_F(UpdateFixture, MissingParserLibraryFailsTheParserInstallation)
{
    // Without the library there is nothing to set aside, so the parser installation fails and
    // keeps its archive.
    QFile::remove(TestEnv::Home() + "Parser.dll");
    Reply({1180}, Offer(4, "/parser.zip", MakeZip({File("Parser.dll", NewParser)})), {});
    answers->PushAction(AnswerQuestion(true, false));
    Check(true);
    EXPECT_EQ(Messages(), QStringList{kUpdateError});
    EXPECT_FALSE(Exists("Parser.dll"));
    EXPECT_FALSE(Exists("upd/old_Parser.dll"));
    EXPECT_TRUE(Exists("upd/update2.zip"));
}

TEST_F(UpdateFixture, CancelledDownloadKeepsTheOldProgramAndOffersNoRestart)
{
    TestServer::Response slow;
    slow.body = ProgramZip(NewProgram + QByteArray(200000, '#'));
    slow.contentType = "application/zip";
    // The body arrives in 4096-byte pieces 20 ms apart, so the download lasts long enough to be
    // cancelled.
    slow.trickleBytes = 4096;
    slow.trickleDelayMs = 20;
    server.AddRoute("/prog.zip", slow);
    Reply({1181, server.Url("/prog.zip"), Signed(key, "Update3", 1181, slow.body)});
    // "Отмена" once the download shows progress; a second check meanwhile does nothing.
    int checksDuring = -1;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // Fires every 5 ms, but acts only once the bar shows progress and before the cancel has
        // set Tag to 1, so its body runs once.
        if (!frmUpdateProcess || Named<QProgressBar>(frmUpdateProcess, "m_cxProgressBar")->value() <= 0 || frmUpdateProcess->Tag() == 1)
            return;
        EXPECT_EQ(Named<QLabel>(frmUpdateProcess, "m_cxLabel")->text(), QString("Загрузка файлов..."));
        EXPECT_EQ(Named<QPushButton>(frmUpdateProcess, "m_cxButton")->text(), QString("Отмена"));
        EXPECT_TRUE(frmUpdateProcess->isVisible());
        const int before = server.Hits("/update.php");
        dm->CheckForUpdates(true);
        // Extra hits plus running threads minus the one running the download. A result of 0 means
        // the second check neither asked the server nor started a thread.
        checksDuring = server.Hits("/update.php") - before + TThreadAppUpdate::RunningCount() - 1;
        Named<QPushButton>(frmUpdateProcess, "m_cxButton")->click();
    });
    poll.start(5);
    Check(false);
    poll.stop();
    EXPECT_EQ(checksDuring, 0);
    EXPECT_EQ(frmUpdateProcess->Tag(), 1);
    // The cancel disconnects the download: a download error.
    EXPECT_EQ(StatusText(), QString(kUpdateError));
    ExpectOldInPlace();
    EXPECT_FALSE(Modals().contains("frmUpdateProcess"));
    EXPECT_FALSE(frmUpdateProcess->isVisible());
    EXPECT_LT(server.Hits("/update.php"), 2);
}

TEST_F(UpdateFixture, DownloadWithoutLengthCompletesAndCutDownloadsFail)
{
    const QByteArray zip = ProgramZip(NewProgram + QByteArray(50000, '#'));
    TestServer::Response noLength;
    noLength.body = zip;
    noLength.contentType = "application/zip";
    noLength.noContentLength = true;
    server.AddRoute("/prog.zip", noLength);
    Reply({1181, server.Url("/prog.zip"), Signed(key, "Update3", 1181, zip)});
    QString label, button;
    answers->PushAction(Restart(&label, &button));
    Shell::Recorder rec;
    Check(false);
    // With no length the bar's maximum is -1, and the download still completes and installs.
    EXPECT_EQ(Named<QProgressBar>(frmUpdateProcess, "m_cxProgressBar")->maximum(), -1);
    EXPECT_EQ(Bytes("shelfora"), NewProgram + QByteArray(50000, '#'));

    // Cut after some bytes, with and without a length: never installed.
    for (bool length : {true, false}) {
        SCOPED_TRACE(length ? "with length" : "without length");
        TestEnv::WriteFile("shelfora", OldProgram);
        QDir(TestEnv::Home() + "upd").removeRecursively();
        dm->m_iniParams->WriteInt(ProgramParam::UpdReg, 0);
        dm->m_iniParams->UpdateFile();
        TestServer::Response cut = noLength;
        cut.noContentLength = !length;
        // The connection drops halfway through the archive. The install must fail whether or not a
        // length was sent.
        cut.dropAfterBytes = zip.size() / 2;
        server.AddRoute("/prog.zip", cut);
        Dialogs::ClearRecorded();
        answers->PushAction(AnswerQuestion(true, true));
        Check(true);
        EXPECT_EQ(Messages(), QStringList{kUpdateError});
        ExpectOldInPlace();
    }
}

TEST(UpdateWindow, ContentLengthFromTheRawHeaders)
{
    // GetContentLength finds "Content-Length:" only in that exact letter case. It needs the line's
    // CRLF and a numeric value, and gives -1 otherwise.
    const std::pair<const char*, int> cases[] = {
        {"HTTP/1.1 200 OK\r\nContent-Length: 1234\r\n\r\n", 1234},
        {"HTTP/1.1 200 OK\r\nContent-Length:99\r\nX: y\r\n", 99},
        {"HTTP/1.1 200 OK\r\ncontent-length: 1234\r\n\r\n", -1}, // letter case counts
        {"HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n", -1},
        {"HTTP/1.1 200 OK\r\nContent-Length: 12", -1},           // no line end
        {"HTTP/1.1 200 OK\r\nContent-Length: abc\r\n", -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TfrmUpdateProcess::GetContentLength(QString::fromLatin1(c.first)), c.second) << c.first;
}

TEST(UpdateWindow, HasNoCloseBoxAndIgnoresEscape)
{
    // The update window has no close box. Escape and close() leave it shown, and the button click
    // sets Tag 1 without hiding it.
    TfrmUpdateProcess w;
    EXPECT_EQ(w.windowTitle(), QString("Обновление"));
    EXPECT_FALSE(w.windowFlags().testFlag(Qt::WindowCloseButtonHint));
    Named<QPushButton>(&w, "m_cxButton")->setText("Отмена");
    w.show();
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(&w, &esc);
    EXPECT_TRUE(w.isVisible());
    w.close();
    EXPECT_TRUE(w.isVisible());
    Named<QPushButton>(&w, "m_cxButton")->click();
    EXPECT_EQ(w.Tag(), 1);
    EXPECT_TRUE(w.isVisible());
}

TEST_F(UpdateFixture, AfterAnInstallationTheNextStartShowsTheHistoryAndRefreshesAnExistingUninstallEntry)
{
    const QString key = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Shelfora";
    // upd_reg=1 marks a finished installation. The next start shows the history window with name
    // and version, then resets the mark to 0.
    dm->m_iniParams->WriteInt(ProgramParam::UpdReg, 1);
    dm->m_iniParams->WriteText(ProgramParam::LastUpdate, "15");
    QString label;
    answers->PushAction([&](Dialogs::DialogRequest& r) {
        label = r.dialog->findChild<QLabel*>("m_cxLabel_AppName")->text();
        // Returning 1 closes the history window.
        return 1;
    });
    dm->CheckForUpdates(false);
    EXPECT_EQ(Modals(), QStringList{"frmUpdateReadme"});
    EXPECT_EQ(label, QString("Shelfora 1.18.3"));
    EXPECT_EQ(Params().ReadInteger("Main", "upd_reg", -1), 0);
    // No entry: none is made.
    EXPECT_FALSE(Registry::KeyExists(key));

    // An existing uninstall entry gets its name and version refreshed, whereas a missing one is
    // never created.
    ASSERT_TRUE(Registry::CreateKey(key));
    dm->m_iniParams->WriteInt(ProgramParam::UpdReg, 1);
    dm->CheckForUpdates(false);
    EXPECT_EQ(Registry::ReadString(key, "DisplayName"), QString("Shelfora 1.18.3"));
    EXPECT_EQ(Registry::ReadString(key, "DisplayVersion"), QString("1.18.3"));
    // Without readme.rtf nothing is shown.
    QFile::remove(TestEnv::Home() + "readme.rtf");
    Dialogs::ClearRecorded();
    dm->m_iniParams->WriteInt(ProgramParam::UpdReg, 1);
    dm->CheckForUpdates(false);
    EXPECT_TRUE(Modals().isEmpty());
    // last_update "15" is today, so none of these starts sends a request.
    EXPECT_EQ(server.RequestCount(), 0);
}

TEST_F(UpdateFixture, ClosingEndsTheWaitOfTheAutomaticCheckAtOnce)
{
    // A three-second wait before the automatic check. StopAll must end it early, before any
    // request is sent.
    TThreadAppUpdate::SetAutoCheckDelayMs(3000);
    Reply({1181});
    dm->CheckForUpdates(false);
    ASSERT_EQ(TThreadAppUpdate::RunningCount(), 1);
    QElapsedTimer t;
    t.start();
    TThreadAppUpdate::StopAll();
    EXPECT_LT(t.elapsed(), 2000);
    EXPECT_EQ(TThreadAppUpdate::RunningCount(), 0);
    EXPECT_EQ(server.RequestCount(), 0);
}

TEST_F(UpdateFixture, ManualCheckDuringAnInstallationSaysSo)
{
    // An installation of another check is under way while the question is open.
    Reply(Offer(1181, "/prog.zip", ProgramZip(NewProgram)));
    QStringList during;
    // A manual check started while the question is open reports that an installation is running.
    // "Нет" is then clicked, so only one reply is fetched.
    answers->PushAction([&](Dialogs::DialogRequest& r) {
        dm->CheckForUpdates(true);
        during = Messages();
        r.dialog->findChild<QPushButton*>("m_cxButton_2")->click();
        return Dialogs::kDialogResult;
    });
    Check(true);
    EXPECT_EQ(during, QStringList{QString::fromUtf8(TThreadAppUpdate::kInstallationRunningText)});
    EXPECT_EQ(server.Hits("/update.php"), 1);
}

TEST_F(UpdateFixture, SignaturesBindTheChannelAndTheVersion)
{
    // A build signed as 1181 and served again below as 1182.
    const QByteArray oldBuild = ProgramZip("#!/bin/sh\n# an older build\n");
    const QByteArray parserZip = MakeZip({File("Parser.dll", NewParser)});
    struct Case {
        const char* what;
        std::function<void()> reply;
        const char* message;
    };
    const Case cases[] = {
        // An archive once signed as 1181, offered again as a newer version.
        {"replayed under a higher version",
         [&] {
             server.AddPage("/prog.zip", oldBuild, "application/zip");
             Reply({1182, server.Url("/prog.zip"), Signed(key, "Update3", 1181, oldBuild)});
         },
         kUpdateError},
        // Signed for the program channel, offered as the parser library.
        {"program signature on the parser channel",
         [&] {
             server.AddPage("/parser.zip", parserZip, "application/zip");
             // The archive is signed with the program section's name and offered in the parser
             // section, so the signature does not match the channel.
             Reply({1180}, {4, server.Url("/parser.zip"), Signed(key, "Update3", 4, parserZip)}, {});
         },
         kUpdateError},
        // Rightly signed, but carrying what its channel may not replace.
        {"parser archive with the program",
         [&] { Reply({1180}, Offer(4, "/parser.zip", MakeZip({File("Parser.dll", NewParser), File("shelfora", NewProgram)})), {}); },
         kUnpackError},
        {"program archive with the catalogue",
         [&] { Reply(Offer(1181, "/prog.zip", MakeZip({File("shelfora", NewProgram), File("main.sflr", "x")}))); }, kUnpackError},
        {"program archive with the settings",
         [&] { Reply(Offer(1181, "/prog.zip", MakeZip({File("shelfora", NewProgram), File("params.ini", "[Main]\n")}))); },
         kUnpackError},
    };
    // The catalogue must stay unchanged in every case.
    const QByteArray catalogue = Bytes("main.sflr");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Dialogs::ClearRecorded();
        c.reply();
        answers->PushAction(AnswerQuestion(true, true));
        Check(true);
        EXPECT_EQ(Messages(), QStringList{QString::fromUtf8(c.message)});
        ExpectOldInPlace();
        EXPECT_EQ(Bytes("main.sflr"), catalogue);
        EXPECT_FALSE(Modals().contains("frmUpdateProcess"));
    }
}

// Each offer carries something outside the data folders. It is downloaded once and then dropped,
// so no pending archive or mark remains.
TEST_F(UpdateFixture, DataUpdatesCarryOnlyTheDataFolders)
{
    dm->m_iniParams->WriteInt(ProgramParam::AutoUpdate, 0);
    const QByteArray program = ProgramZip(NewProgram);
    struct Case {
        const char* what;
        std::function<Section()> offer;
    };
    const Case cases[] = {
        {"the program", [&] { return Offer(9, "/data.zip", MakeZip({File("data/x.txt", "x"), File("shelfora", NewProgram)})); }},
        {"the parser library", [&] { return Offer(9, "/data.zip", MakeZip({File("Parser.dll", NewParser)})); }},
        {"a file of the program folder", [&] { return Offer(9, "/data.zip", MakeZip({File("readme.rtf", "{\\rtf1 x}")})); }},
        {"another folder", [&] { return Offer(9, "/data.zip", MakeZip({File("upd/update3.zip", "x")})); }},
        // A program archive signed for its own channel, offered as a data update.
        {"a program archive", [&] {
             // A program archive signed for version 9 on the program channel, offered as a data
             // update.
             server.AddPage("/data.zip", program, "application/zip");
             return Section{9, server.Url("/data.zip"), Signed(key, "Update3", 9, program)};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dm->m_iniParams->WriteText(ProgramParam::LastUpdate, "1");
        Reply({1180}, {}, c.offer());
        Check(false);
        EXPECT_EQ(server.Hits("/data.zip"), 1);
        server.ClearLog();
        EXPECT_FALSE(Exists("upd/update1.zip"));
        EXPECT_EQ(Params().ReadInteger("Main", "setup_sost", -1), 0);
        EXPECT_EQ(Bytes("shelfora"), OldProgram);
        EXPECT_EQ(Bytes("Parser.dll"), OldParser);
    }
}

TEST_F(UpdateFixture, CutOffAtAnyStepTheNextStartRollsBack)
{
    // The owner-execute bit lets the checks below tell whether the restored file is still
    // executable.
    QFile::setPermissions(ProgramPath, QFile::permissions(ProgramPath) | QFile::ExeOwner);
    const QByteArray readme = Bytes("readme.rtf");
    const QByteArray zip =
        MakeZip({File("shelfora", NewProgram), File("readme.rtf", "{\\rtf1 new}"), File("info/cut_off_page.rtf", "{\\rtf1 n}")});
    // The steps of a whole installation.
    QStringList steps;
    // The first pass only records the steps, returning false so the whole installation runs.
    UpdateInstall::SetStopPoint([&](const QString& step) {
        steps << step;
        return false;
    });
    Reply(Offer(1181, "/prog.zip", zip));
    QString label, button;
    answers->PushAction(Restart(&label, &button));
    {
        Shell::Recorder rec;
        Check(false);
    }
    ASSERT_EQ(Bytes("shelfora"), NewProgram);
    // Seven steps: staging, the journal, setting aside and placing the program, then a placed step
    // for each other file.
    ASSERT_EQ(steps.size(), 7) << steps.join(' ').toStdString();
    EXPECT_EQ(steps.mid(0, 2), (QStringList{"staged", "journal"}));
    EXPECT_EQ(steps.mid(2, 2), (QStringList{"kept:shelfora", "placed:shelfora"}));
    EXPECT_TRUE(steps.contains("placed:readme.rtf") && steps.contains("placed:info/cut_off_page.rtf"));

    for (const QString& at : steps) {
        SCOPED_TRACE(at.toStdString());
        TestEnv::WriteFile("shelfora", OldProgram);
        TestEnv::WriteFile("readme.rtf", readme);
        QFile::remove(TestEnv::Home() + "info/cut_off_page.rtf");
        QDir(TestEnv::Home() + "upd").removeRecursively();
        dm->m_iniParams->WriteText(ProgramParam::LastUpdate, "1");
        dm->m_iniParams->WriteInt(ProgramParam::UpdReg, 0);
        dm->m_iniParams->UpdateFile();
        Dialogs::ClearRecorded();
        // Each later pass stops at one recorded step, imitating a process that dies there.
        UpdateInstall::SetStopPoint([&](const QString& step) { return step == at; });
        Check(false);
        // The moment the process dies: the program and the history are there.
        EXPECT_TRUE(QFileInfo(ProgramPath).isExecutable());
        EXPECT_TRUE(Exists("readme.rtf"));
        EXPECT_FALSE(Modals().contains("frmUpdateProcess"));

        // The next start.
        UpdateInstall::SetStopPoint(nullptr);
        // At "staged" the journal has not been written yet, so Recover finds nothing and returns
        // false. At every later step it returns true.
        EXPECT_EQ(UpdateInstall::Recover(TestEnv::Home()), at != "staged");
        ExpectOldInPlace();
        EXPECT_TRUE(QFileInfo(ProgramPath).isExecutable());
        EXPECT_EQ(Bytes("readme.rtf"), readme);
        EXPECT_FALSE(Exists("info/cut_off_page.rtf"));
        EXPECT_FALSE(Exists("upd/rollback"));
        EXPECT_FALSE(Exists("upd/staging"));
        EXPECT_FALSE(Exists("upd/install.journal"));
    }
}

TEST_F(UpdateFixture, AnErrorInsideTheInstallerEndsTheRunAsFailed)
{
    QFile::setPermissions(ProgramPath, QFile::permissions(ProgramPath) | QFile::ExeOwner);
    // An exception thrown while the program is being placed must end the run as failed. The
    // message carries the exception's name, the old files come back and the journal is removed.
    UpdateInstall::SetStopPoint([](const QString& step) -> bool {
        if (step == "placed:shelfora")
            throw std::bad_alloc();
        return false;
    });
    Reply(Offer(1181, "/prog.zip", MakeZip({File("shelfora", NewProgram), File("readme.rtf", "{\\rtf1 new}")})));
    Check(false);
    ASSERT_EQ(Messages().size(), 1);
    EXPECT_TRUE(Messages()[0].startsWith(QString("Ошибка обновления программы!\n"))) << Messages()[0].toStdString();
    EXPECT_TRUE(Messages()[0].contains("bad_alloc"));
    EXPECT_FALSE(Modals().contains("frmUpdateProcess"));
    EXPECT_FALSE(frmUpdateProcess->isVisible());
    ExpectOldInPlace();
    EXPECT_TRUE(QFileInfo(ProgramPath).isExecutable());
    EXPECT_FALSE(Exists("upd/install.journal"));
}

TEST_F(UpdateFixture, AnArchiveLargerThanTheLimitIsNotUnpacked)
{
    // Only 4000 bytes are allowed, and the program file alone is over 5000 with its padding.
    UpdateInstall::SetSizeLimit(4000);
    Reply(Offer(1181, "/prog.zip", ProgramZip(NewProgram + QByteArray(5000, '#'))));
    answers->PushAction(AnswerQuestion(true, true));
    Check(true);
    EXPECT_EQ(Messages(), QStringList{kUnpackError});
    ExpectOldInPlace();
    EXPECT_FALSE(Exists("upd/staging"));
}

TEST_F(UpdateFixture, AFailedDataUpdateAtStartClearsItsMark)
{
    dm->m_iniParams->WriteInt(ProgramParam::AutoUpdate, 0);
    Reply({1180}, {}, Offer(9, "/data.zip", MakeZip({File("data/failed_update.txt", "x")})));
    Check(false);
    ASSERT_EQ(Params().ReadInteger("Main", "setup_sost", -1), 1);
    // The failure is thrown when the journal step is reached during the start's unpack.
    UpdateInstall::SetStopPoint([](const QString& step) -> bool {
        if (step == "journal")
            throw std::bad_alloc();
        return false;
    });
    MakeDataModule();
    dm->CheckForUpdates(false);
    ASSERT_EQ(Messages().size(), 1);
    EXPECT_TRUE(Messages()[0].startsWith(QString("Ошибка распаковки обновления!\n"))) << Messages()[0].toStdString();
    EXPECT_FALSE(Exists("data/failed_update.txt"));
    // The failed unpack clears setup_sost, so the next start does not try the same archive again.
    EXPECT_EQ(Params().ReadInteger("Main", "setup_sost", -1), 0);
    // The next start on another day checks again.
    server.ClearLog();
    MakeDataModule();
    dm->m_iniParams->WriteText(ProgramParam::LastUpdate, "1");
    dm->CheckForUpdates(false);
    // Waits for the update thread so its request is counted.
    WaitForWorkers();
    EXPECT_EQ(server.Hits("/update.php"), 1);
}

TEST_F(UpdateFixture, SettingsThatCannotBeWrittenInstallNothing)
{
    Reply(Offer(1181, "/prog.zip", ProgramZip(NewProgram)));
    // Nothing can be written in the place of params.ini (whoever runs the tests).
    QFile::remove(TestEnv::Home() + "params.ini");
    // A folder named params.ini cannot be written as a file, so the settings save fails before
    // anything is downloaded.
    QDir().mkpath(TestEnv::Home() + "params.ini");
    MakeDataModule();
    Dialogs::ClearRecorded();
    Check(false);
    ASSERT_EQ(Messages().size(), 1);
    EXPECT_TRUE(Messages()[0].startsWith(QString("Не удалось сохранить настройки программы"))) << Messages()[0].toStdString();
    EXPECT_EQ(ArchiveRequests(), 0);
    EXPECT_EQ(Bytes("shelfora"), OldProgram);
    EXPECT_TRUE(Modals().isEmpty());
    QDir(TestEnv::Home() + "params.ini").removeRecursively();
}

TEST_F(UpdateFixture, TheWindowIsServedAndCancelEndsADownloadThatNeverAnswers)
{
    // The server delays the archive for 60 s, longer than either timeout. Only the cancel can end
    // the download within 3 s.
    TThreadAppUpdate::SetTimeoutsMs(5000, 20000);
    TestServer::Response never;
    never.body = ProgramZip(NewProgram);
    never.contentType = "application/zip";
    never.delayMs = 60000;
    server.AddRoute("/prog.zip", never);
    Reply({1181, server.Url("/prog.zip"), Signed(key, "Update3", 1181, never.body)});
    int ticks = 0;
    QElapsedTimer sinceClick;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!frmUpdateProcess || !frmUpdateProcess->isVisible() ||
            Named<QLabel>(frmUpdateProcess, "m_cxLabel")->text() != QString("Загрузка файлов..."))
            return;
        // The cancel is clicked on the tenth tick, about 100 ms after the window shows the
        // download.
        if (++ticks == 10) {
            Named<QPushButton>(frmUpdateProcess, "m_cxButton")->click();
            sinceClick.start();
        }
    });
    poll.start(10);
    Check(false);
    poll.stop();
    EXPECT_GE(ticks, 10);
    ASSERT_TRUE(sinceClick.isValid());
    EXPECT_LT(sinceClick.elapsed(), 3000);
    EXPECT_EQ(StatusText(), QString(kUpdateError));
    ExpectOldInPlace();
}

TEST_F(UpdateFixture, ChecksAndDownloadsThatNeverAnswerTimeOut)
{
    // Both the slow check and the slow download must fail within these timeouts rather than wait
    // the 60 s.
    TThreadAppUpdate::SetTimeoutsMs(2000, 500);
    server.AddSlowRoute("/update.php", 60000);
    Check(true);
    EXPECT_EQ(Messages(), QStringList{kCheckFailed});

    Dialogs::ClearRecorded();
    server.AddSlowRoute("/prog.zip", 60000);
    Reply({1181, server.Url("/prog.zip"), "x"});
    answers->PushAction(AnswerQuestion(true, true));
    Check(true);
    EXPECT_EQ(Messages(), QStringList{kUpdateError});
    ExpectOldInPlace();
}

TEST_F(UpdateFixture, AnOversizedAnswerIsRefused)
{
    const Section offer = Offer(1181, "/prog.zip", ProgramZip(NewProgram));
    QByteArray text = "[Update3]\r\nver=1181\r\nfile=" + offer.file.toUtf8() + "\r\nsignature=" +
                      Signed(key, "Update3", 1181, offer.zip).toUtf8() + "\r\n";
    // Padding sections are added until the reply is at least one byte over kMaxReplyBytes. A valid
    // offer at its start must still be refused, with no archive fetched.
    for (int i = 0; text.size() <= TThreadAppUpdate::kMaxReplyBytes; ++i)
        text += "[Pad" + QByteArray::number(i) + "]\r\nk=v\r\n";
    server.AddPage("/update.php", text, "text/plain");
    Check(true);
    EXPECT_EQ(Messages(), QStringList{kCheckFailed});
    EXPECT_EQ(ArchiveRequests(), 0);
    ExpectOldInPlace();
}
