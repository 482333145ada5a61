// The main window's commands of the batch completion and of the search source settings.
#include "platform/ui/Dialogs.h"
#include "platform/ui/Guarded.h"
#include "lookup/Unit_frmAutoSearchBooksInWeb.h"
#include "catalogue/Unit_frmMain.h"
#include "lookup/Unit_frmSetupBookWebSearch.h"

#include <QAction>

// Hooks the two actions to their handlers, each wrapped by GuardedSlot with this window.
void TfrmMain::SetupBatchLookup()
{
    connect(a_Action_AutoSearchBooksInWeb, &QAction::triggered, this,
            GuardedSlot(this, &TfrmMain::a_Action_AutoSearchBooksInWebExecute));
    connect(a_Action_ShowDlg_SetupBookWebSearch, &QAction::triggered, this,
            GuardedSlot(this, &TfrmMain::a_Action_ShowDlg_SetupBookWebSearchExecute));
}

void TfrmMain::a_Action_AutoSearchBooksInWebExecute()
{
    // The batch window is made on its first use and reused; it shows modally.
    Dialogs::ExecModal(BatchWindow());
}

void TfrmMain::a_Action_ShowDlg_SetupBookWebSearchExecute()
{
    TfrmSetupBookWebSearch* setup = SetupBookWebSearchWindow();
    // The settings window is reused between openings, so its settings are loaded anew each time
    // before it shows.
    setup->LoadSettings();
    Dialogs::ExecModal(setup);
}
