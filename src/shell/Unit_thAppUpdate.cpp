/*
 * Runs the update check on a worker thread: after an optional delay it fetches the server's INI
 * answer, records the day, compares program, parser and data numbers, and hands every window and
 * settings step to the main thread through Sync. Program and parser archives are downloaded and
 * installed in the update window; the data archive is downloaded and verified on the worker for
 * the next start. A mutex-guarded registry lets RequestStopAll wake workers and StopAll wait for
 * them, and an atomic flag lets one worker install at a time.
 */
#include "shell/Unit_thAppUpdate.h"

#include "shell/AppVersion.h"
#include "platform/core/Clock.h"
#include "platform/ui/Dialogs.h"
#include "platform/core/Errors.h"
#include "platform/core/HttpClient.h"
#include "shell/MainWindowLink.h"
#include "shell/ProgramParams.h"
#include "shell/ProgramProcess.h"
#include "shell/UpdateHost.h"
#include "shell/UpdateInstall.h"
#include "shell/Unit_frmMsgDlg.h"
#include "shell/Unit_frmUpdateProcess.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>

namespace {

// g_mutex guards g_workers and is the lock the automatic delay waits on; g_cv wakes that wait on a
// stop or when a worker ends.
std::mutex g_mutex;
std::condition_variable g_cv;
std::set<TThreadAppUpdate*> g_workers;
// Set only by the worker that wins the exchange in Execute and cleared only in that worker's
// destructor, so a failed installation blocks others until its worker is destroyed.
std::atomic<bool> g_installing{false};
std::atomic<int> g_autoDelayMs{3000};
std::atomic<int> g_connectTimeoutMs{14000};
std::atomic<int> g_readTimeoutMs{30000};

// The update window; made on first use when the start-up has not made it (tests).
TfrmUpdateProcess* UpdateWindow()
{
    // Kept in the global frmUpdateProcess, so later calls and RequestStopAll reach the same
    // window.
    if (!frmUpdateProcess)
        frmUpdateProcess = new TfrmUpdateProcess(MainWindowLink::Window());
    return frmUpdateProcess;
}

bool WriteTextFile(const QString& path, const QString& text)
{
    // A folder that cannot be made shows up as a failed open; the text is written as UTF-8 plus
    // one newline.
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text) && f.write(text.toUtf8() + "\n") > 0 &&
           f.flush();
}

}

TThreadAppUpdate::TThreadAppUpdate() : Thread(true)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_workers.insert(this);
}

TThreadAppUpdate::~TThreadAppUpdate()
{
    // Execute must end before the reply and the registry entry go; the installation flag is
    // released only by the worker that took it.
    TerminateAndWait();
    m_iniReply.reset();
    std::lock_guard<std::mutex> lock(g_mutex);
    if (m_bOwnsInstallation)
        g_installing.store(false);
    g_workers.erase(this);
    g_cv.notify_all();
}

bool TThreadAppUpdate::InstallationRunning()
{
    return g_installing.load();
}

int TThreadAppUpdate::RunningCount()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return int(g_workers.size());
}

void TThreadAppUpdate::RequestStopAll()
{
    bool any = false;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        for (TThreadAppUpdate* w : g_workers) {
            // m_bStop is also each request's cancel flag (PrepareHttp), so a running request ends
            // too.
            w->m_bStop.store(true);
            any = true;
        }
        g_cv.notify_all();
    }
    if (any && frmUpdateProcess)
        frmUpdateProcess->AbortDownload();
}

void TThreadAppUpdate::StopAll()
{
    RequestStopAll();
    // Workers leave the registry only in their destructors, so this also waits for ended workers
    // not yet destroyed; it polls every 2 ms.
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(g_mutex);
            if (g_workers.empty())
                return;
        }
        // A worker may be waiting in a synchronised call: it runs and does nothing.
        Thread::CheckSynchronize();
        Thread::Sleep(2);
    }
}

int TThreadAppUpdate::AutoCheckDelayMs()
{
    return g_autoDelayMs.load();
}

void TThreadAppUpdate::SetAutoCheckDelayMs(int ms)
{
    g_autoDelayMs.store(ms < 0 ? 0 : ms);
}

void TThreadAppUpdate::SetTimeoutsMs(int connectMs, int readMs)
{
    // Each time-out is at least 1 ms: SetTimeoutsMs(0, -5) stores 1 and 1.
    g_connectTimeoutMs.store(qMax(1, connectMs));
    g_readTimeoutMs.store(qMax(1, readMs));
}

bool TThreadAppUpdate::Stopping() const
{
    return m_bStop.load() || Terminated();
}

QString TThreadAppUpdate::RequestUrl() const
{
    // Nothing is URL-encoded; with build 7 and data number 3 the query ends
    // "&v=<version>.7&v1=3&r=1001".
    return m_strUpdateUrl + "?a=" + QString::fromLatin1(APP_CODE) + "&v=" + QString::fromLatin1(APP_VERSION) + "." +
           QString::number(m_iBuild) + "&v1=" + QString::number(m_iDataUpdateNum) + "&r=1001";
}

bool TThreadAppUpdate::Sync(const std::function<void()>& fn)
{
    // Checked again on the main thread, since a stop can arrive while the call waits in the queue.
    if (Stopping())
        return false;
    bool ran = false;
    Thread::Synchronize([&] {
        if (Stopping())
            return;
        ran = true;
        try {
            fn();
        } catch (const std::exception& e) {
            // An error inside a step ends the run as failed: no further step, no "done".
            Failed();
            Dialogs::ShowException(UpdateInstall::ErrorMessage(QStringLiteral("Ошибка обновления программы!"), e));
        }
    });
    // A step that sets m_iError itself, as RunInstaller's failures do, also makes this false.
    return ran && m_iError == 0;
}

void TThreadAppUpdate::Failed()
{
    m_iError = 1;
    if (frmUpdateProcess)
        frmUpdateProcess->hide();
}

void TThreadAppUpdate::PrepareHttp(HttpClient& http)
{
    http.SetHandleRedirects(true);
    // The answer names code to install: https only, also after a redirect.
    http.SetHttpsOnly(true);
    http.SetCancelFlag(&m_bStop);
    http.SetConnectTimeout(g_connectTimeoutMs.load());
    http.SetReadTimeout(g_readTimeoutMs.load());
    if (m_bUseProxy)
        http.SetProxy(m_strProxyHost, m_iProxyPort);
}

void TThreadAppUpdate::Execute()
{
    if (!m_bManual) {
        std::unique_lock<std::mutex> lock(g_mutex);
        // wait_for releases g_mutex while waiting and ends early once a notify finds Stopping
        // true.
        g_cv.wait_for(lock, std::chrono::milliseconds(AutoCheckDelayMs()), [this] { return Stopping(); });
    }
    if (Stopping())
        return;

    HttpClient http;
    PrepareHttp(http);
    // The 1 MiB cap covers this answer only; the data download sets none.
    http.SetMaxResponseBytes(kMaxReplyBytes);

    m_iniReply = std::make_unique<MemIniFile>(QString());
    QString answer;
    if (!http.GetText(RequestUrl(), answer)) {
        // A failure caused by a stop ends silently; others are reported as a dialog for a manual
        // check and as status text otherwise.
        if (Stopping())
            return;
        m_iError = 1;
        m_strMessage = HttpClient::WithLibraryError(QStringLiteral("Не удалось проверить обновление программы!"));
        Sync([this] { ShowCheckResult(); });
        return;
    }
    if (!m_iniReply->SetText(answer, m_bStop) || Stopping())
        return;

    // The day of this answer must be recorded before anything is installed: a settings file
    // that cannot be written would otherwise install and restart at every start. SaveParams
    // has told the user why.
    bool recorded = false;
    // Only the day of the month is stored; with no host, recorded stays false and the run ends as
    // failed.
    if (!Sync([&] {
            UpdateHost* const host = UpdateHost::Current();
            if (!host)
                return;
            host->Params().WriteText(ProgramParam::LastUpdate, QString::number(Clock::Now().date().day()));
            recorded = host->SaveParams();
        }) ||
        !recorded) {
        m_iError = 1;
        return;
    }

    using UpdateInstall::Channel;
    using UpdateInstall::SectionOf;
    // A missing key reads 0 and never counts as newer; data 5 against m_iDataUpdateNum 4 is new.
    m_iDataUpdateVer = m_iniReply->ReadInteger(SectionOf(Channel::Data), "ver", 0);
    m_iParserUpdateVer = m_iniReply->ReadInteger(SectionOf(Channel::Parser), "ver", 0);
    m_iProgramUpdateVer = m_iniReply->ReadInteger(SectionOf(Channel::Program), "ver", 0);
    const bool newProgram = m_iProgramUpdateVer > 1180;
    const bool newParser = m_iParserUpdateVer > m_iBuild;
    const bool newData = m_iDataUpdateVer > m_iDataUpdateNum;

    if (m_bManual) {
        // A manual check ignores a data-only update and reports the program as current.
        if (!newProgram && !newParser) {
            m_strMessage = QStringLiteral("Вы используете самую новую версию Shelfora!");
            Sync([this] { ShowCheckResult(); });
            return;
        }
    } else if (!newProgram && !newParser && !newData) {
        return;
    }

    // 0 limits an automatic check to data, 2 installs without asking, and the dialog below writes
    // 2 or 1 from its check box.
    int choice = ProgramParams::Default(ProgramParam::AutoUpdate).toInt();
    if (!Sync([&] {
            if (UpdateHost* const host = UpdateHost::Current())
                choice = host->Params().ReadInt(ProgramParam::AutoUpdate);
        }))
        return;
    bool installProgram = newProgram || newParser;
    if (!m_bManual && choice == 0) {
        if (!newData)
            return;
        installProgram = false;
    }

    // One installation at a time: a check that finds one under way ends here.
    bool expected = false;
    // Only one worker at a time can switch the flag from false to true.
    if (!g_installing.compare_exchange_strong(expected, true)) {
        if (m_bManual) {
            m_strMessage = QString::fromUtf8(kInstallationRunningText);
            Sync([this] { ShowCheckResult(); });
        }
        return;
    }
    m_bOwnsInstallation = true;

    if (installProgram && (choice == 1 || m_bManual)) {
        // A failed save of the choice sets m_iError, so Sync returns false and nothing is
        // installed; answer code 2, also the starting value, installs nothing.
        int answerCode = 2;
        if (!Sync([&] {
                TfrmMsgDlg dlg(nullptr);
                dlg.SetCheckCaption(QStringLiteral("Включить автоматическое обновление"));
                answerCode = dlg.ShowQuestion(QStringLiteral("Сообщение"),
                                              QStringLiteral("Доступна новая версия программы.\r\n\r\nЖелаете выполнить обновление?"),
                                              choice == 2, true);
                UpdateHost* const host = UpdateHost::Current();
                if (!host)
                    return;
                host->Params().WriteInt(ProgramParam::AutoUpdate, dlg.Checked() ? 2 : 1);
                if (!host->SaveParams())
                    m_iError = 1;
            }))
            return;
        if (answerCode == 2)
            return;
    }

    if (installProgram) {
        if (!Sync([this] { ShowProgressForm(); }))
            return;
        // Program before parser; after each, window Tag 1 (a cancel) or m_iError ends the run.
        bool cancelled = false;
        if (newProgram) {
            if (!Sync([&] {
                    InstallProgramUpdate();
                    cancelled = UpdateWindow()->Tag() == 1;
                }) ||
                cancelled || m_iError == 1)
                return;
        }
        if (newParser) {
            if (!Sync([&] {
                    InstallParserUpdate();
                    cancelled = UpdateWindow()->Tag() == 1;
                }) ||
                cancelled || m_iError == 1)
                return;
        }
    }

    // Reached only when no program or parser step failed or was cancelled; data failures are
    // silent and leave m_iError unchanged.
    if (newData)
        DownloadDataUpdate();

    if (installProgram && m_iError == 0)
        Sync([this] { ShowUpdateFinished(); });
}

void TThreadAppUpdate::DownloadDataUpdate()
{
    // Downloaded under a .part name so that update1.zip is replaced only after verification.
    const QString zip = m_strAppDir + "upd/update1.zip";
    const QString part = zip + ".part";
    QDir().mkpath(m_strAppDir + "upd");

    HttpClient http;
    PrepareHttp(http);
    QByteArray bytes;
    if (!http.GetBytes(m_iniReply->ReadString(UpdateInstall::SectionOf(UpdateInstall::Channel::Data), "file", QString()), bytes))
        return;
    QFile::remove(part);
    {
        QFile f(part);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size() || !f.flush()) {
            f.close();
            QFile::remove(part);
            return;
        }
    }
    // A data archive is code as well: it is kept only when it verifies for this channel and
    // number. The number and the signature go beside it, for the check at the next start.
    UpdateInstall::Plan plan = UpdateInstall::DataPlan(m_strAppDir, m_iDataUpdateVer);
    plan.zipPath = part;
    const QString signature = m_iniReply->ReadString(UpdateInstall::SectionOf(UpdateInstall::Channel::Data), "signature", QString()).trimmed();
    if (UpdateInstall::VerifyArchive(plan, signature) != UpdateInstall::Verdict::Ok) {
        QFile::remove(part);
        return;
    }
    // The old archive goes first because rename does not overwrite; on failure both names go. The
    // .sig holds the number, then the signature.
    QFile::remove(zip);
    if (!QFile::rename(part, zip) || !WriteTextFile(zip + ".sig", QString::number(m_iDataUpdateVer) + "\n" + signature)) {
        QFile::remove(part);
        QFile::remove(zip);
        return;
    }
    Sync([this] {
        // Without a host neither the setup state nor data/upd1.ver is written.
        UpdateHost* const host = UpdateHost::Current();
        if (!host)
            return;
        host->Params().WriteInt(ProgramParam::SetupSost, 1);
        WriteTextFile(m_strAppDir + "data/upd1.ver", QString::number(m_iDataUpdateVer));
        host->SaveParams();
    });
}

// ---------------------------------------------------------------------------------------------
// Main thread

void TThreadAppUpdate::ShowCheckResult()
{
    if (Stopping())
        return;
    if (m_bManual)
        Dialogs::MessageBox(nullptr, Dialogs::AppCaption(), m_strMessage, Dialogs::Icon::None);
    else
        MainWindowLink::ShowStatusText(m_strMessage);
}

void TThreadAppUpdate::ShowProgressForm()
{
    TfrmUpdateProcess* w = UpdateWindow();
    w->Reset();
    w->SetButtonCaption(QStringLiteral("Отмена"));
    w->show();
}

void TThreadAppUpdate::ShowUpdateFinished()
{
    TfrmUpdateProcess* w = UpdateWindow();
    w->SetStatusText(QStringLiteral("Обновление завершено корректно!"));
    w->SetButtonCaption(QStringLiteral("Перезапуск приложения"));
    // Shown again modal: the restart is the only way on.
    w->hide();
    // ExecModal blocks this main-thread call until the window closes; the worker waits in Sync
    // meanwhile.
    Dialogs::ExecModal(w);
}

void TThreadAppUpdate::InstallProgramUpdate()
{
    RunInstaller(Kind::Program);
}

void TThreadAppUpdate::InstallParserUpdate()
{
    RunInstaller(Kind::Parser);
}

void TThreadAppUpdate::RunInstaller(Kind kind)
{
    // Runs on the main thread inside Sync; program and parser differ only in archive name, section
    // and target.
    TfrmUpdateProcess* w = UpdateWindow();
    const bool program = kind == Kind::Program;
    const QString dir = m_strAppDir;
    const QString zip = dir + (program ? "upd/update3.zip" : "upd/update2.zip");
    const QString section =
        UpdateInstall::SectionOf(program ? UpdateInstall::Channel::Program : UpdateInstall::Channel::Parser);
    // fail sets m_iError and the message, shows it as a check result and hides the window; Sync
    // then returns false.
    auto fail = [&](const char* message) {
        m_iError = 1;
        m_strMessage = QString::fromUtf8(message);
        ShowCheckResult();
        w->hide();
    };
    w->IdHTTP1->SetConnectTimeout(g_connectTimeoutMs.load());
    w->IdHTTP1->SetReadTimeout(g_readTimeoutMs.load());

    QDir().mkpath(dir + "upd");
    QFile file(zip);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        fail("Ошибка обновления программы!");
        return;
    }
    const QString address = m_iniReply->ReadString(section, "file", QString());
    w->SetStatusText(QStringLiteral("Загрузка файлов..."));
    w->SetProgress(0);
    // No proxy means an empty host and port 0.
    w->IdHTTP1->SetProxy(m_bUseProxy ? m_strProxyHost : QString(), m_bUseProxy ? m_iProxyPort : 0);

    QByteArray bytes;
    bool ok = w->Download(address, bytes);
    if (ok)
        ok = file.write(bytes) == bytes.size() && file.flush();
    file.close();
    if (!ok) {
        fail("Ошибка обновления программы!");
        return;
    }
    // Tag 1 marks a cancel from the window; it is tested before anything is verified.
    if (w->Tag() == 1) {
        fail("Отмена загрузки обновления!");
        return;
    }

    // The program file is this executable; the parser library is a file of the distribution.
    const QString ownPath = OwnExecutablePath();
    UpdateInstall::Plan plan;
    plan.channel = program ? UpdateInstall::Channel::Program : UpdateInstall::Channel::Parser;
    // The program replaces this executable wherever it runs; the old file of either kind is set
    // aside under upd.
    plan.ver = program ? m_iProgramUpdateVer : m_iParserUpdateVer;
    plan.zipPath = zip;
    plan.programDir = dir;
    plan.programFile = QFileInfo(ownPath).fileName();
    plan.expectedFile = program ? plan.programFile : QStringLiteral("Parser.dll");
    plan.targetOfExpected = program ? ownPath : dir + "Parser.dll";
    plan.setAsideTo = dir + (program ? "upd/old_Shelfora.exe" : "upd/old_Parser.dll");
    plan.makeExecutable = program;

    // Nothing is set aside before the archive is known to be ours, for this channel and
    // version, and safe to unpack.
    switch (UpdateInstall::VerifyArchive(plan, m_iniReply->ReadString(section, "signature", QString()))) {
    case UpdateInstall::Verdict::Ok:
        break;
    // A bad archive gets the unpack message; a missing archive or bad signature gets the general
    // one.
    case UpdateInstall::Verdict::BadArchive:
        fail("Ошибка распаковки обновления!");
        return;
    default:
        fail("Ошибка обновления программы!");
        return;
    }

    w->SetStatusText(QStringLiteral("Распаковка..."));
    w->SetProgress(0);
    // Lets the status text paint before Install blocks the main thread.
    QCoreApplication::processEvents();

    switch (UpdateInstall::Install(plan)) {
    case UpdateInstall::Result::Ok:
        break;
    case UpdateInstall::Result::SetAsideFailed:
        fail("Ошибка обновления программы!");
        return;
    case UpdateInstall::Result::UnpackFailed:
        fail("Ошибка распаковки обновления!");
        return;
    // No message here; whatever Install left, journal included, stays for Recover.
    case UpdateInstall::Result::Abandoned:
        m_iError = 1;
        w->hide();
        return;
    }
    // The archive goes only after a successful install.
    QFile::remove(zip);
    w->SetProgress(-1);

    UpdateHost* const host = UpdateHost::Current();
    if (host)
        host->Params().WriteInt(ProgramParam::UpdReg, 1);
    if (!program)
        WriteTextFile(dir + "data/upd2.ver", QString::number(m_iParserUpdateVer));
    if (host && !host->SaveParams()) {
        // The committed journal stays: the next start sets upd_reg.
        Failed();
        return;
    }
    // Without a host Finish is skipped and the journal stays, so Recover later writes upd_reg into
    // params.ini on disk.
    if (host)
        UpdateInstall::Finish(dir);
}
