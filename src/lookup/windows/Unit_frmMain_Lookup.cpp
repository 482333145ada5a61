// The main window's add-book actions that run the wizard and the lookups.
#include "Dialogs.h"
#include "Unit_frmAddBookMaster.h"
#include "Unit_frmAddBookSearchResult.h"
#include "Unit_frmMain.h"

void TfrmMain::a_Action_AddBookExecute()
{
    Dialogs::ExecModal(AddBookWizard());
}

void TfrmMain::a_Action_AddBook_ByISBNExecute()
{
    AddBookByISBN(AddBookResultWindow(), m_AddBookWizard);
}

void TfrmMain::a_Action_AddBook_ByNameExecute()
{
    AddBookByName(AddBookResultWindow(), m_AddBookWizard);
}
