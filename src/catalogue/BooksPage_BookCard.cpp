// The books page's book card commands: edit, manual new card, delete.
#include "catalogue/BooksPage.h"

#include "catalogue/CardErrors.h"
#include "ops/CatalogueOperations.h"
#include "platform/core/ClientDataSet.h"
#include "platform/core/DateText.h"
#include "platform/ui/Dialogs.h"
#include "platform/core/Errors.h"
#include "platform/ui/GridTableView.h"
#include "platform/core/SqlConnection.h"
#include "lookup/Unit_frmAddBookMaster.h"
#include "catalogue/Unit_frmAddNewBook.h"
#include "shell/Unit_frmMsgDlg.h"

#include <QCheckBox>
#include <QWidget>


bool TBooksPage::ShowEditBookCard(int bookId, bool single)
{
    ClientDataSet* books = m_books.books;
    if (!books || !books->Active() || books->IsEmpty())
        return false; // nothing to edit: an edit of no record would add one
    try {
        if (bookId != -1 && !books->Locate(QStringLiteral("id"), bookId))
            return false;
    } catch (const std::exception& e) {
        ReportCardError(e);
        return false;
    }
    TfrmAddNewBook* card = m_books.bookCard();
    SCardOpening with;
    with.single = single;
    card->PrepareCard(ECardCaller::EditBook, with);
    return Dialogs::ExecModal(card) == QDialog::Accepted;
}

void TBooksPage::a_Action_EditBookExecute()
{
    // With a group row focused the data set's current book is not one the user can see.
    if (m_cxGrid_BookDBTableView1 && m_cxGrid_BookDBTableView1->IsFocusedGroupRow())
        return;
    ShowEditBookCard(-1, false);
}

void TBooksPage::a_Action_AddBook_ByManualExecute()
{
    TfrmAddNewBook* card = nullptr;
    try {
        card = m_books.bookCard();
        SCardOpening with;
        // A wizard never made has nothing typed.
        if (TfrmAddBookMaster* wizard = m_books.madeAddBookWizard()) {
            with.wizardName = wizard->NameText();
            with.wizardIsbn = wizard->IsbnText();
        }
        card->PrepareCard(ECardCaller::ManualNewBook, with);
    } catch (const std::exception& e) {
        ReportCardError(e);
        return;
    }
    Dialogs::ExecModal(card);
}

void TBooksPage::a_Action_DeleteBookExecute()
{
    ClientDataSet* books = m_books.books;
    if (!books || !books->Active() || books->IsEmpty())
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
    if (m_books.questionBox()->ShowQuestion(QStringLiteral("Внимание"), question, false, false) != 1)
        return;

    // The book row goes and the "Удаление" row comes in one transaction.
    try {
        m_ops->DeleteBook(books->FieldByName(QStringLiteral("id")).AsInteger());
    } catch (const std::exception& e) {
        ReportCardError(e);
    }
}
