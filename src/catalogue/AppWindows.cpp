// The main window, made at start and destroyed at the end of the run. Every other window is
// made on its first use by the window that uses it (mostly the main window, which destroys
// them before itself in the reverse order of their making).
#include "catalogue/ProgramWindows.h"

#include "lookup/Unit_frmAutoSearchBooksInWeb.h"
#include "catalogue/Unit_frmMain.h"
#include "shell/Unit_frmUpdateProcess.h"
#include "shell/Unit_dmData.h"

namespace AppWindows::Program {

QWidget* CreateAll()
{
    frmMain = new TfrmMain();
    // The window is built while the catalogue's rows are read; it shows them from FormCreate on.
    dmData->FinishOpen();
    frmMain->SetCatalogueOperations(&dmData->Operations());
    frmMain->FormCreate();
    return frmMain;
}

void DestroyAll()
{
    // The update window is made by the update check, which may run before the main window.
    delete frmUpdateProcess;
    frmUpdateProcess = nullptr;
    delete frmMain;
    frmMain = nullptr;
}

void RunBatchByIsbnUnattended()
{
    ::RunBatchByIsbnUnattended(dmData->Operations(), frmMain);
}

}
