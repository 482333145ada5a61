#pragma once
// What the lookup windows ask of the window that hosts them (the main window in the program):
// its book views, the editor items and styles their result grids share, a few commands and the
// card editor. The lookup windows know no catalogue window; they are handed a host at creation.
#include "ops/MBookField.h"
#include "shell/CatalogueData.h"

#include <QString>
#include <QVariant>

class EditRepositoryItem;
class TfrmAddBookMaster;
class TfrmAutoSearchBooksInWeb_ByName2;
class TfrmEditBookSearchResult;
class GridTableView;
class QAction;

// The mode of a lookup result window (m_iFormMode): its book makes a new card, or refills the
// current book of the catalogue.
enum EResultFormMode : int { rfmNewBook = 1, rfmRefillBook = 2 };

// The three ways of the add-book wizard, in the order of its pages.
enum class EAddBookWay { ByName = 0, ByIsbn = 1, ByHand = 2 };

class LookupHost
{
public:
    virtual ~LookupHost() = default;

    // The data sets, search sources, settings and folder the lookup windows read.
    virtual SCatalogueData Data() const = 0;

    // --- The book views and their fields ---
    virtual GridTableView* BookView() const = 0;
    virtual GridTableView* HistoryView() const = 0;
    // The field a book column shows, by the column's Tag; null when the Tag names none.
    virtual const MBookField* BookFieldOfTag(int tag) const = 0;
    // Position of the books column showing a field; -1 when there is none.
    virtual int GetBookColumnIndex(const QString& fieldName) const = 0;
    // The caption of the book view's column of a field; false when it has none.
    virtual bool GetBookColumnCaption(const QString& fieldName, QString& caption) const = 0;
    // The grid editor item of a field type, and the look of the book grid for a result grid.
    virtual EditRepositoryItem* GridItemForType(int fieldType) const = 0;
    virtual void ApplyBookGridStyles(GridTableView* view) const = 0;

    // --- Commands ---
    // The search source settings: the buttons of the lookup windows mirror and run it.
    virtual QAction* SetupBookWebSearchAction() const = 0;
    virtual void RunSetupBookWebSearch() = 0;
    // The add-book lookup by title or by ISBN (the wizard's text is the query), or the new card
    // by hand.
    virtual void RunAddBook(EAddBookWay way) = 0;
    // A price comparison for the query (searchType 1 ISBN, 2 title); the text of the search box.
    virtual void StartPriceComparison(const QString& query, int searchType) = 0;
    virtual void SetFindForBuyText(const QString& text) = 0;

    // --- The card editor ---
    // Opens the card on the focused found book of a result grid (same columns as the book view);
    // true when the card was saved.
    virtual bool OpenFoundBookCard(GridTableView* results, EResultFormMode mode) = 0;
    // Opens the card of book id (-1: the current book); true when it was saved.
    virtual bool ShowEditBookCard(int bookId, bool single) = 0;
    // The card's last outcome: forgotten before a new opening, then whether it ended with OK
    // and the value a field's row holds.
    virtual void ForgetCardResult() = 0;
    virtual bool CardAccepted() const = 0;
    virtual QVariant CardValue(const QString& fieldName) const = 0;

    // --- The other lookup windows, each made on its first use ---
    virtual TfrmAddBookMaster* AddBookWizard() = 0;
    virtual TfrmEditBookSearchResult* EditBookResultWindow() = 0;
    virtual TfrmAutoSearchBooksInWeb_ByName2* BatchStepWindow() = 0;

protected:
    LookupHost() = default;
    LookupHost(const LookupHost&) = default;
    LookupHost& operator=(const LookupHost&) = default;
};
