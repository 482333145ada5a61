#pragma once
// The update check on a worker thread: asks the update server, then installs a newer program or
// parser library (on the main thread, in the update window) and downloads a newer data update.
// The worker touches no window and no settings object: everything of that kind runs on the main
// thread through Synchronize.
#include "platform/core/MemIniFile.h"
#include "platform/core/Thread.h"

#include <QString>

#include <atomic>
#include <memory>

class HttpClient;

class TThreadAppUpdate : public Thread
{
public:
    // Created suspended; CheckForUpdates sets it to free itself and starts it.
    TThreadAppUpdate();
    ~TThreadAppUpdate() override;

    std::unique_ptr<MemIniFile> m_iniReply;
    int m_iDataUpdateVer = 0;
    int m_iParserUpdateVer = 0;
    int m_iProgramUpdateVer = 0;
    bool m_bManual = false;
    QString m_strMessage;
    int m_iError = 0;

    // What the worker takes from the data module when it is made (main thread), so that it
    // reads nothing of it later.
    QString m_strAppDir;
    QString m_strUpdateUrl;
    int m_iBuild = 0;
    int m_iDataUpdateNum = 0;
    bool m_bUseProxy = false;
    QString m_strProxyHost;
    int m_iProxyPort = 0;

    // Main-thread calls (through Synchronize).
    void ShowCheckResult();
    void ShowProgressForm();
    void InstallProgramUpdate();
    void InstallParserUpdate();
    void ShowUpdateFinished();

    // The query of the update request.
    QString RequestUrl() const;

    // An installation (program, parser or data download) is under way: further checks do nothing.
    static bool InstallationRunning();
    // Update workers alive now.
    static int RunningCount();
    // Asks every worker to stop at once (the wait of an automatic check and any request end);
    // does not wait. Main thread.
    static void RequestStopAll();
    // RequestStopAll, then waits until every worker has ended, serving their synchronised
    // calls meanwhile (which then do nothing). Main thread; before the windows go.
    static void StopAll();
    // The wait before an automatic check (3000 ms; the automation seam of the start-up and the
    // tests shorten it).
    static int AutoCheckDelayMs();
    static void SetAutoCheckDelayMs(int ms);
    // Connect and read time-outs of the check and of every download (14 s and 30 s; the tests
    // shorten them). The read time-out is the longest wait without any byte.
    static void SetTimeoutsMs(int connectMs, int readMs);
    // Largest update answer accepted (1 MiB).
    static constexpr qint64 kMaxReplyBytes = 1024 * 1024;
    // What a manual check says while an installation runs.
    static constexpr const char* kInstallationRunningText = "Обновление программы уже выполняется. Дождитесь его окончания.";

protected:
    void Execute() override;

private:
    enum class Kind { Program, Parser };
    void RunInstaller(Kind kind);
    // Runs fn on the main thread unless the program is closing; false when it did not run.
    bool Sync(const std::function<void()>& fn);
    bool Stopping() const;
    // Redirects followed, https only, the time-outs, the stop request and the proxy of this run.
    void PrepareHttp(HttpClient& http);
    // What a failed step leaves: m_iError 1 and the update window hidden.
    void Failed();
    void DownloadDataUpdate();

    std::atomic<bool> m_bStop{false};
    bool m_bOwnsInstallation = false;
};
