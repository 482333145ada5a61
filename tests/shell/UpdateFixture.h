/*
 * Each update test gets its own setup here. The test home is filled from dist, the old program and
 * parser files are written, and the update URL, CA bundle and signing key are pointed at a
 * loopback HTTPS TestServer; the clock is fixed, params.ini is written, and a data module and main
 * window are built. Reply and Offer compose the server's INI-style answer, with data, parser and
 * program in sections Update11, Update2 and Update3, and each archive is signed over its section,
 * version and SHA-256 hash. Check starts a check and waits until no update worker runs, and
 * helpers then read files, params, recorded dialogs, status text and server requests.
 */
#pragma once
// A program folder with a stand-in program file, a data module, the main window's status bar
// and a loopback HTTPS update server whose archives are made and signed at test time.
#include "ShellFixtures.h"
#include "Named.h"
#include "TestArchives.h"
#include "TestServer.h"

#include "platform/core/Clock.h"
#include "platform/ui/Dialogs.h"
#include "platform/core/MemIniFile.h"
#include "platform/core/SystemSettings.h"
#include "platform/core/Thread.h"
#include "shell/Unit_WinMain.h"
#include "shell/Unit_dmData.h"
#include "catalogue/Unit_frmMain.h"
#include "shell/Unit_frmUpdateProcess.h"
#include "shell/Unit_thAppUpdate.h"
#include "shell/UpdateInstall.h"

#include <QCryptographicHash>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <gtest/gtest.h>

#include <memory>

class UpdateFixture : public ::testing::Test
{
protected:
    static TestServer::Options Https()
    {
        TestServer::Options o;
        o.https = true;
        return o;
    }

    void SetUp() override
    {
        TestEnv::CopyDistToHome();
        QDir(TestEnv::Home() + "upd").removeRecursively();
        ProgramPath = TestEnv::Home() + "shelfora";
        TestEnv::WriteFile("shelfora", OldProgram);
        TestEnv::WriteFile("Parser.dll", OldParser);
        SetOwnExecutablePath(ProgramPath);
        SystemSettings::Set(SystemSetting::CaBundle, server.CaFile());
        SystemSettings::Set(SystemSetting::UpdateUrl, server.Url("/update.php"));
        SystemSettings::Set(SystemSetting::UpdateSigningKey, key.PublicBase64());
        // A delay of 0 lets an automatic check start without waiting.
        TThreadAppUpdate::SetAutoCheckDelayMs(0);
        Clock::SetFixed(QDateTime(QDate(2026, 12, 15), QTime(10, 0)));
        qunsetenv("http_proxy");
        qunsetenv("HTTP_PROXY");
        // upd_reg starts at 0, which ExpectOldInPlace requires to be unchanged.
        TestEnv::WriteFile("params.ini", "[Main]\nsetup_sost=0\nupd_reg=0\nlast_update=3\nauto_update=2\n");
        MakeDataModule();
        // The main window takes the data module's operations, so MakeDataModule must run first.
        frmMain = new TfrmMain();
        frmMain->SetCatalogueOperations(&dmData->Operations());
        answers = std::make_unique<Dialogs::ScriptedAnswers>();
        Dialogs::ClearRecorded();
    }

    void TearDown() override
    {
        // Workers are stopped before the windows and data module are deleted, and the static
        // limits and timeouts go back to their defaults.
        TThreadAppUpdate::StopAll();
        UpdateInstall::SetStopPoint(nullptr);
        UpdateInstall::SetSizeLimit(0);
        TThreadAppUpdate::SetTimeoutsMs(14000, 30000);
        answers.reset();
        delete frmUpdateProcess;
        delete frmMain;
        frmMain = nullptr;
        // dmData is cleared before the module is freed, so it never points at a destroyed module.
        dmData = nullptr;
        dm.reset();
        Clock::SetFixed(QDateTime());
        SystemSettings::Set(SystemSetting::UpdateUrl, QString());
        SystemSettings::Set(SystemSetting::CaBundle, QString());
        SetOwnExecutablePath(QString());
    }

    void MakeDataModule()
    {
        dmData = nullptr;
        dm.reset();
        dm = std::make_unique<TdmData>();
        dmData = dm.get();
        dm->DataModuleCreate();
    }

    // Runs a check and pumps the main thread until its worker has ended.
    void Check(bool manual)
    {
        dm->CheckForUpdates(manual);
        WaitForWorkers();
    }
    static void WaitForWorkers()
    {
        QElapsedTimer t;
        t.start();
        // Each pass pumps Qt events and Thread::CheckSynchronize, then sleeps 1 ms. The loop ends
        // when no worker runs or after 30000 ms, and the assertion then fails if any worker is
        // still running.
        while (TThreadAppUpdate::RunningCount() > 0 && t.elapsed() < 30000) {
            QCoreApplication::processEvents();
            Thread::CheckSynchronize();
            Thread::Sleep(1);
        }
        ASSERT_EQ(TThreadAppUpdate::RunningCount(), 0);
    }

    // The reply of the update server; a version of 0 leaves its section out. A section made by
    // Offer is signed by the test key for the section it is put in and its version.
    struct Section {
        Section() {}
        Section(int v, const QString& f = QString(), const QString& sig = QString()) : ver(v), file(f), signature(sig) {}
        int ver = 0;
        QString file;
        QString signature;
        // When zip is set, Reply signs it with the test key and ignores signature.
        QByteArray zip;
    };
    // The signature the update server gives an archive offered in section as version ver.
    static QString Signed(const TestArchives::KeyPair& by, const char* section, int ver, const QByteArray& zip)
    {
        return by.SignBase64(UpdateInstall::SignedText(QString::fromLatin1(section), ver,
                                                       QCryptographicHash::hash(zip, QCryptographicHash::Sha256)));
    }
    void Reply(const Section& program) { Reply(program, Section(), Section()); }
    void Reply(const Section& program, const Section& parser, const Section& data)
    {
        QByteArray text;
        auto add = [&](const char* name, const Section& s) {
            if (s.ver == 0)
                return;
            // A section without an archive carries its given signature as it stands, so a test can
            // offer a wrong one.
            const QString signature = s.zip.isEmpty() ? s.signature : Signed(key, name, s.ver, s.zip);
            text += "[" + QByteArray(name) + "]\r\nver=" + QByteArray::number(s.ver) + "\r\nfile=" + s.file.toUtf8() +
                    "\r\nsignature=" + signature.toUtf8() + "\r\n";
        };
        // Sections are written in the order data, parser, program, each with CRLF line ends.
        add("Update11", data);
        add("Update2", parser);
        add("Update3", program);
        server.AddPage("/update.php", text, "text/plain; charset=windows-1251");
    }
    // Serves an archive and gives the section that offers it, signed by the test key.
    Section Offer(int ver, const QString& path, const QByteArray& zip)
    {
        server.AddPage(path, zip, "application/zip");
        // The file entry is the archive's full URL on the test server.
        Section s{ver, server.Url(path)};
        s.zip = zip;
        return s;
    }
    QByteArray ProgramZip(const QByteArray& program) const
    {
        // The archive holds the single entry "shelfora".
        return TestArchives::MakeZip({TestArchives::File("shelfora", program)});
    }

    static QByteArray Bytes(const QString& rel) { return ShellFixtures::FileBytes(TestEnv::Home() + rel); }
    static bool Exists(const QString& rel) { return QFileInfo::exists(TestEnv::Home() + rel); }
    MemIniFile Params() const { return MemIniFile(TestEnv::Home() + "params.ini"); }
    QStringList Messages() const
    {
        QStringList out;
        for (const Dialogs::DialogRequest& r : Dialogs::Recorded())
            if (r.kind == Dialogs::Kind::Message)
                out << r.text;
        return out;
    }
    QString StatusText() const { return Named<QLabel>(frmMain, "dxStatusBar1Panel")->text(); }
    // Modal windows shown, by name.
    QStringList Modals() const
    {
        QStringList out;
        for (const Dialogs::DialogRequest& r : Dialogs::Recorded())
            if (r.kind == Dialogs::Kind::Modal)
                out << r.dialogName;
        return out;
    }
    int ArchiveRequests() const
    {
        int n = 0;
        for (const QString& r : server.RequestLog())
            if (r.endsWith(".zip"))
                ++n;
        return n;
    }
    // The old program and library stand where they stood, nothing was set aside.
    void ExpectOldInPlace() const
    {
        EXPECT_EQ(Bytes("shelfora"), OldProgram);
        EXPECT_EQ(Bytes("Parser.dll"), OldParser);
        EXPECT_FALSE(Exists("upd/old_Shelfora.exe"));
        EXPECT_FALSE(Exists("upd/old_Parser.dll"));
        EXPECT_EQ(Params().ReadInteger("Main", "upd_reg", -1), 0);
    }

    // Old and new contents differ, so Bytes tells which one stands in a file.
    const QByteArray OldProgram = "#!/bin/sh\n# old program\n";
    const QByteArray NewProgram = "#!/bin/sh\n# new program\n";
    const QByteArray OldParser = "old parser library";
    const QByteArray NewParser = "new parser library";
    QString ProgramPath;
    TestServer server{Https()};
    TestArchives::KeyPair key;
    std::unique_ptr<TdmData> dm;
    std::unique_ptr<Dialogs::ScriptedAnswers> answers;
};
