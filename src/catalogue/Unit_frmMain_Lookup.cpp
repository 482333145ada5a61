// What the lookup windows ask of the main window as their host.
#include "platform/ui/Dialogs.h"
#include "lookup/Unit_frmAddBookMaster.h"
#include "lookup/Unit_frmAddBookSearchResult.h"
#include "catalogue/Unit_frmAddNewBook.h"
#include "catalogue/Unit_frmMain.h"
#include "catalogue/BooksPage.h"
#include "catalogue/ReadersPage.h"
#include "catalogue/WhatToReadPage.h"
#include "platform/ui/VerticalGrid.h"

#include <QAction>

// Forwards to the books page, which owns the card editing.
bool TfrmMain::ShowEditBookCard(int bookId, bool single)
{
    return m_pageBooks->ShowEditBookCard(bookId, single);
}

void TfrmMain::RunAddNewReader()
{
    m_pageReaders->RunAddNewReader();
}

// Tags on card rows and columns index m_BookFields; a tag outside the list gives null.
const MBookField* TfrmMain::BookFieldOfTag(int tag) const
{
    if (tag < 0 || tag >= int(m_BookFields.size()))
        return nullptr;
    return m_BookFields[size_t(tag)];
}

// ByName and ByIsbn fire the page's actions, as their menu commands would; ByHand calls its
// handler directly.
void TfrmMain::RunAddBook(EAddBookWay way)
{
    switch (way) {
    case EAddBookWay::ByName: m_pageBooks->AddBookByNameAction()->trigger(); break;
    case EAddBookWay::ByIsbn: m_pageBooks->AddBookByIsbnAction()->trigger(); break;
    case EAddBookWay::ByHand: m_pageBooks->a_Action_AddBook_ByManualExecute(); break;
    }
}

// Opens the book card modally with the results view as its source; refill mode opens it as an edit
// of a result, and any other mode as an add. Returns true only when the card is accepted.
bool TfrmMain::OpenFoundBookCard(GridTableView* results, EResultFormMode mode)
{
    TfrmAddNewBook* card = BookCard();
    SCardOpening with;
    with.result = SearchResultSource{results, int(mode)};
    card->PrepareCard(mode == rfmRefillBook ? ECardCaller::EditBookResult : ECardCaller::AddBookResult, with);
    return Dialogs::ExecModal(card) == QDialog::Accepted;
}

// Setting Rejected keeps CardAccepted false until the card is accepted again.
void TfrmMain::ForgetCardResult()
{
    // A card never made has no outcome to forget.
    if (m_BookCard)
        m_BookCard->setResult(QDialog::Rejected);
}

bool TfrmMain::CardAccepted() const
{
    return m_BookCard && m_BookCard->result() == QDialog::Accepted;
}

// Gives an empty QVariant when there is no card or no row for the field.
QVariant TfrmMain::CardValue(const QString& fieldName) const
{
    VerticalGridRow* r = m_BookCard ? m_BookCard->RowOfField(fieldName) : nullptr;
    return r ? r->Value() : QVariant();
}

void TfrmMain::StartPriceComparison(const QString& query, int searchType)
{
    m_pageWhatRead->StartPriceComparison(query, searchType);
}

void TfrmMain::SetFindForBuyText(const QString& text)
{
    m_pageWhatRead->SetFindForBuyText(text);
}
