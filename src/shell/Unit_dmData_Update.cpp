// The data module's update steps: the start-up and manual update check, the data update.
#include "Unit_dmData.h"

#include "Clock.h"
#include "Dialogs.h"
#include "Errors.h"
#include "Registry.h"
#include "SystemSettings.h"
#include "UpdateInstall.h"
#include "Unit_frmUpdateReadme.h"
#include "Unit_thAppUpdate.h"

#include <QFile>

namespace {

bool UpdateParams(MemIniFile& ini)
{
    try {
        ini.UpdateFile();
        return true;
    } catch (const EPlatformError& e) {
        Dialogs::ShowError(e.Message());
        return false;
    }
}

QString ReadSignatureFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()).trimmed() : QString();
}

}

void TdmData::CheckForUpdates(bool manual)
{
    MemIniFile& ini = *m_iniParams;
    const int pending = ini.ReadInteger("Main", "setup_sost", 0);
    const int installed = ini.ReadInteger("Main", "upd_reg", 0);

    if (installed == 1) {
        ini.WriteInteger("Main", "upd_reg", 0);
        UpdateParams(ini);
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
        if (!manual && QString::number(Clock::Now().date().day()) == ini.ReadString("Main", "last_update", QString()))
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
        if (TThreadAppUpdate::InstallationRunning())
            return;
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
    const QString zip = m_strAppDir + "upd/update1.zip";
    const QString sig = zip + ".sig";
    // The archive was checked when it came; it is checked again, as it lay on disk since.
    if (UpdateInstall::VerifyArchive(zip, ReadSignatureFile(sig), QString()) == UpdateInstall::Verdict::Ok) {
        UpdateInstall::Plan plan;
        plan.zipPath = zip;
        plan.programDir = m_strAppDir;
        if (UpdateInstall::Install(plan) == UpdateInstall::Result::Ok) {
            QFile::remove(zip);
            QFile::remove(sig);
        }
    }
    m_iniParams->WriteInteger("Main", "setup_sost", 0);
    UpdateParams(*m_iniParams);
}
