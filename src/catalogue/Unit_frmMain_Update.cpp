// The main window's settings, about and update-check commands.
#include "catalogue/Unit_frmMain.h"

#include "platform/ui/Dialogs.h"
#include "platform/ui/Guarded.h"
#include "shell/Unit_dmData.h"
#include "shell/Unit_frmAbout.h"
#include "shell/Unit_frmAppSettings.h"

#include <QLabel>

void TfrmMain::a_Action_AppSettingsExecute()
{
    // Guarded wraps the call. AppSettingsWindow builds the settings window on first use and keeps
    // it, so each later call shows the same window.
    Guarded([this] { Dialogs::ExecModal(AppSettingsWindow()); });
}

void TfrmMain::dxBarButton5Click()
{
    Guarded([this] { Dialogs::ExecModal(AboutBox()); });
}

void TfrmMain::a_Action_TestAppUpdateExecute()
{
    Guarded([] {
        // The update check runs only when the data module exists and has its ini parameters;
        // otherwise the command does nothing.
        if (dmData && dmData->m_iniParams)
            dmData->CheckForUpdates(true);
    });
}

void TfrmMain::ShowStatusText(const QString& text)
{
    dxStatusBar1Panel->setText(text);
}
