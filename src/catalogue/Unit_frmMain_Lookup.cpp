// The main window's add-book actions that run the wizard and the lookups, and what the lookup
// windows ask of the main window as their host.
#include "Dialogs.h"
#include "Unit_frmAddBookMaster.h"
#include "Unit_frmAddBookSearchResult.h"
#include "Unit_frmAddNewBook.h"
#include "Unit_frmMain.h"
#include "VerticalGrid.h"

#include <QAction>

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

const MBookField* TfrmMain::BookFieldOfTag(int tag) const
{
    if (tag < 0 || tag >= int(m_BookFields.size()))
        return nullptr;
    return m_BookFields[size_t(tag)];
}

void TfrmMain::RunAddBook(EAddBookWay way)
{
    switch (way) {
    case EAddBookWay::ByName: a_Action_AddBook_ByName->trigger(); break;
    case EAddBookWay::ByIsbn: a_Action_AddBook_ByISBN->trigger(); break;
    case EAddBookWay::ByHand: a_Action_AddBook_ByManualExecute(); break;
    }
}

bool TfrmMain::OpenFoundBookCard(GridTableView* results, EResultFormMode mode)
{
    if (!frmAddNewBook)
        return false;
    SCardOpening with;
    with.result = SearchResultSource{results, int(mode)};
    frmAddNewBook->PrepareCard(mode == rfmRefillBook ? ECardCaller::EditBookResult : ECardCaller::AddBookResult, with);
    return Dialogs::ExecModal(frmAddNewBook) == QDialog::Accepted;
}

void TfrmMain::ForgetCardResult()
{
    if (frmAddNewBook)
        frmAddNewBook->setResult(QDialog::Rejected);
}

bool TfrmMain::CardAccepted() const
{
    return frmAddNewBook && frmAddNewBook->result() == QDialog::Accepted;
}

QVariant TfrmMain::CardValue(const QString& fieldName) const
{
    VerticalGridRow* r = frmAddNewBook ? frmAddNewBook->RowOfField(fieldName) : nullptr;
    return r ? r->Value() : QVariant();
}
