// The main window's add-book actions that run the wizard and the lookups.
#include "Dialogs.h"
#include "Unit_frmAddBookMaster.h"
#include "Unit_frmAddBookSearchResult.h"
#include "Unit_frmMain.h"

void TfrmMain::a_Action_AddBookExecute()
{
    if (frmAddBookMaster)
        Dialogs::ExecModal(frmAddBookMaster);
    else
        a_Action_AddBook_ByManualExecute();
}

void TfrmMain::a_Action_AddBook_ByISBNExecute()
{
    AddBookByISBN();
}

void TfrmMain::a_Action_AddBook_ByNameExecute()
{
    AddBookByName();
}
