// The main window's book card commands: edit, manual new card, delete.
#include "catalogue/Unit_frmMain.h"

#include "catalogue/CardErrors.h"
#include "ops/CatalogueOperations.h"
#include "platform/core/ClientDataSet.h"
#include "platform/core/DateText.h"
#include "platform/ui/Dialogs.h"
#include "platform/core/Errors.h"
#include "platform/ui/GridTableView.h"
#include "platform/core/SqlConnection.h"
#include "shell/Unit_dmData.h"
#include "lookup/Unit_frmAddBookMaster.h"
#include "catalogue/Unit_frmAddNewBook.h"
#include "shell/Unit_frmMsgDlg.h"

#include <QCheckBox>
#include <QWidget>


bool TfrmMain::ShowEditBookCard(int bookId, bool single)
{
    if (!dmData)
        return false;
    ClientDataSet* books = dmData->m_cdsBooks;
    if (!books->Active() || books->IsEmpty())
        return false; // nothing to edit: an edit of no record would add one
    try {
        if (bookId != -1 && !books->Locate(QStringLiteral("id"), bookId))
            return false;
    } catch (const std::exception& e) {
        ReportCardError(e);
        return false;
    }
    TfrmAddNewBook* card = BookCard();
    SCardOpening with;
    with.single = single;
    card->PrepareCard(ECardCaller::EditBook, with);
    return Dialogs::ExecModal(card) == QDialog::Accepted;
}

void TfrmMain::a_Action_EditBookExecute()
{
    // With a group row focused the data set's current book is not one the user can see.
    if (m_cxGrid_BookDBTableView1 && m_cxGrid_BookDBTableView1->IsFocusedGroupRow())
        return;
    ShowEditBookCard(-1, false);
}

void TfrmMain::a_Action_AddBook_ByManualExecute()
{
    TfrmAddNewBook* card = nullptr;
    try {
        card = BookCard();
        SCardOpening with;
        // A wizard never made has nothing typed.
        if (m_AddBookWizard) {
            with.wizardName = m_AddBookWizard->NameText();
            with.wizardIsbn = m_AddBookWizard->IsbnText();
        }
        card->PrepareCard(ECardCaller::ManualNewBook, with);
    } catch (const std::exception& e) {
        ReportCardError(e);
        return;
    }
    Dialogs::ExecModal(card);
}

void TfrmMain::a_Action_DeleteBookExecute()
{
    if (!dmData)
        return;
    ClientDataSet* books = dmData->m_cdsBooks;
    if (!books->Active() || books->IsEmpty())
        return;
    if (m_cxGrid_BookDBTableView1 && m_cxGrid_BookDBTableView1->IsFocusedGroupRow())
        return;
    // The question names the book that goes, so that the user sees which one it is.
    QString book;
    try {
        book = QStringLiteral("\n\n№ ") + books->FieldByName(QStringLiteral("id")).AsString() + QStringLiteral(": ")
            + books->FieldByName(QStringLiteral("name")).AsString();
        const QString author = books->FieldByName(QStringLiteral("author")).AsString();
        if (!author.isEmpty())
            book += QStringLiteral("; ") + author;
    } catch (const std::exception&) {
        book.clear();
    }
    const QString question = QStringLiteral("Действительно хотите удалить карточку?") + book;
    if (QuestionBox()->ShowQuestion(QStringLiteral("Внимание"), question, false, false) != 1)
        return;

    // The book row goes and the "Удаление" row comes in one transaction.
    try {
        m_ops->DeleteBook(books->FieldByName(QStringLiteral("id")).AsInteger());
    } catch (const std::exception& e) {
        ReportCardError(e);
    }
}
