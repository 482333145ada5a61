// The data module's update steps: the start-up and manual update check, the data update.
#include "shell/Unit_dmData.h"

#include "platform/core/Clock.h"
#include "platform/ui/Dialogs.h"
#include "platform/core/Errors.h"
#include "platform/core/Registry.h"
#include "platform/core/SystemSettings.h"
#include "shell/UpdateInstall.h"
#include "shell/Unit_frmUpdateReadme.h"
#include "shell/Unit_thAppUpdate.h"

#include <QFile>

namespace {

// The number and the signature kept beside a downloaded data update.
bool ReadSignatureFile(const QString& path, int& ver, QString& signature)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QStringList lines = QString::fromLatin1(f.read(4096)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    bool ok = false;
    ver = lines.size() == 2 ? lines[0].trimmed().toInt(&ok) : 0;
    signature = ok ? lines[1].trimmed() : QString();
    return ok;
}

}

void TdmData::CheckForUpdates(bool manual)
{
    ProgramParams& ini = *m_iniParams;
    const int pending = ini.ReadInt(ProgramParam::SetupSost);
    const int installed = ini.ReadInt(ProgramParam::UpdReg);

    if (installed == 1) {
        ini.WriteInt(ProgramParam::UpdReg, 0);
        SaveParams();
        // Only an existing entry is rewritten; errors do not matter here.
        const QString key = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + m_strAppName;
        if (Registry::KeyExists(key)) {
            Registry::WriteString(key, "DisplayName", m_strAppVersion);
            Registry::WriteString(key, "DisplayVersion", QString::fromLatin1(APP_VERSION) + "." + QString::number(m_iBuild));
        }
        TfrmUpdateReadme readme(nullptr);
        readme.ShowReadme();
    }

    if (pending != 1 || manual) {
        if (!manual && QString::number(Clock::Now().date().day()) == ini.ReadText(ProgramParam::LastUpdate))
            return;
        const QString url = SystemSettings::Get(SystemSetting::UpdateUrl).trimmed();
        // No update address: no check (offline installations).
        if (url.isEmpty()) {
            if (manual)
                Dialogs::MessageBox(nullptr, Dialogs::AppCaption(), QStringLiteral("Не удалось проверить обновление программы!"),
                                    Dialogs::Icon::None);
            return;
        }
        // One installation at a time.
        if (TThreadAppUpdate::InstallationRunning()) {
            if (manual)
                Dialogs::MessageBox(nullptr, Dialogs::AppCaption(), QString::fromUtf8(TThreadAppUpdate::kInstallationRunningText),
                                    Dialogs::Icon::None);
            return;
        }
        auto* t = new TThreadAppUpdate();
        t->SetFreeOnTerminate(true);
        t->m_bManual = manual;
        t->m_strAppDir = m_strAppDir;
        t->m_strUpdateUrl = url;
        t->m_iBuild = m_iBuild;
        t->m_iDataUpdateNum = m_iDataUpdateNum;
        t->m_bUseProxy = m_bUseProxy;
        t->m_strProxyHost = m_strProxyHost;
        t->m_iProxyPort = m_iProxyPort;
        t->Start();
    } else {
        InstallDataUpdate();
    }
}

void TdmData::InstallDataUpdate()
{
    const QString sig = m_strAppDir + "upd/update1.zip.sig";
    // The archive was checked when it came; it is checked again, as it lay on disk since. Any
    // error ends here as well: the pending mark goes in every case, so that it is not met again
    // at every start.
    try {
        int ver = 0;
        QString signature;
        if (ReadSignatureFile(sig, ver, signature)) {
            const UpdateInstall::Plan plan = UpdateInstall::DataPlan(m_strAppDir, ver);
            if (UpdateInstall::VerifyArchive(plan, signature) == UpdateInstall::Verdict::Ok &&
                UpdateInstall::Install(plan) == UpdateInstall::Result::Ok) {
                QFile::remove(plan.zipPath);
                QFile::remove(sig);
            }
        }
    } catch (const std::exception& e) {
        Dialogs::ShowError(UpdateInstall::ErrorMessage(QStringLiteral("Ошибка распаковки обновления!"), e));
    }
    m_iniParams->WriteInt(ProgramParam::SetupSost, 0);
    SaveParams();
}
