#pragma once
// The lookup result windows: the records of a running book lookup arrive one grid row each; the
// chosen row becomes a new book card (TfrmAddBookSearchResult) or refills the current book
// (TfrmEditBookSearchResult). The opener hands a started worker to m_pSearchThread and shows the
// window modally; the window stops and frees the worker when it closes.
#include "platform/core/MContainers.h"
#include "lookup/SearchResultDialog.h"

#include <QMap>
#include <QString>

class GridTableView;
class CatalogueOperations;
class LayoutStore;
class LookupHost;
class QAction;
class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;
class QTimer;
class QWidget;
class TThreadBookWebSearch;
class TfrmAddBookMaster;

class TfrmAddBookSearchResult : public TSearchResultDialog
{
    Q_OBJECT
public:
    // programDir: the folder of its layout file (empty: the program's own folder).
    explicit TfrmAddBookSearchResult(QWidget* owner = nullptr, const QString& programDir = QString());
    ~TfrmAddBookSearchResult() override;
    // Given at creation: the window whose book view the results follow and whose card editor
    // takes the chosen book, and the catalogue's writes (the wish list).
    void SetHost(LookupHost* host);
    LookupHost* Host() const { return m_host; }
    void SetCatalogueOperations(CatalogueOperations* ops) { m_ops = ops; }

    // Components.
    LayoutStore* cxPropertiesStore1 = nullptr;

    // Members.
    QMap<int, int> m_mapColumnWidths;
    bool m_bLayoutRestored = false;
    int m_iFormMode = 1; // EResultFormMode (rfmNewBook)

    // Rebuilds the result columns from the main window's book view (column k shows the field
    // of main column k); the layout file is applied at the first call of the run.
    void CreateResultColumns();
    // One found book becomes a row of the result grid.
    void AddResultRow(const MRecord& record);
    // Opens the card editor on the focused row; OK of the card closes this window with OK.
    virtual void ShowBookCard();

    // The column position of a field in the result view; -1 when it has no visible column.
    int ResultColumnIndex(const QString& fieldName) const;


    // Handlers.
    virtual void FormCreate();
    virtual void FormDestroy();
    void m_Timer_ShowFormTimer();
    void m_cxButton_PrevClick();
    void m_cxButton_NextClick();
    void m_cxButton_ShowMoreResultsClick();
    void m_cxGrid_ResultTableView1CellDblClick(int recordIndex, Qt::MouseButton button);
    void m_PopupMenu_GridResultPopup();
    void m_MenuItem_AddBookToWishListClick();
    virtual void m_cxButton_SearchByNameClick();
    virtual void m_cxButton_SearchByISBNClick();
    virtual void m_cxButton_AddByManualClick();

protected:
    // Sets the layout file name; the derived window uses its own.
    void SetLayoutFile(const QString& fileName);

private:
    // The wizard's page control goes to a page and this window closes.
    void GoToWizardPage(int page);

    bool m_bDestroyed = false;
    QString m_strProgramDir;

protected:
    LookupHost* m_host = nullptr;
    CatalogueOperations* m_ops = nullptr;

    // Widgets (the refill window shares them): tests find them by object name.
    GridTableView* m_cxGrid_ResultTableView1 = nullptr;
    QWidget* m_cxGrid_Result = nullptr;
    QLabel* cxLabel1 = nullptr;
    QWidget* m_Panel_NothingFind = nullptr;
    QPushButton* m_cxButton_SearchByName = nullptr;
    QPushButton* m_cxButton_SearchByISBN = nullptr;
    QPushButton* m_cxButton_AddByManual = nullptr;
    QPushButton* m_cxButton_ShowMoreResults = nullptr;
    QPushButton* m_cxButton_Prev = nullptr;
    QPushButton* m_cxButton_Next = nullptr;
    QMenu* m_PopupMenu_GridResult = nullptr;
    QAction* m_MenuItem_AddBookToWishList = nullptr;
};

class TfrmEditBookSearchResult : public TfrmAddBookSearchResult
{
    Q_OBJECT
public:
    explicit TfrmEditBookSearchResult(QWidget* owner = nullptr, const QString& programDir = QString());
    ~TfrmEditBookSearchResult() override;

    void FormCreate() override;
    void FormDestroy() override;
    void ShowBookCard() override;
    void m_cxButton_SearchByNameClick() override;
    void m_cxButton_SearchByISBNClick() override;
    void m_cxButton_AddByManualClick() override;

private:
    // The value of a row of the per-card step's value list becomes its find text.
    void TakeStepValue(const QString& rowName);
};


// The two add-book lookups of the main window: the wizard's ISBN or title text is the query.
// They stand for TfrmMain::a_Action_AddBook_ByISBNExecute / a_Action_AddBook_ByNameExecute.
void AddBookByISBN(TfrmAddBookSearchResult* results, const TfrmAddBookMaster* wizard);
void AddBookByName(TfrmAddBookSearchResult* results, const TfrmAddBookMaster* wizard);
// The common start: the opener's contract of the result windows.
void StartAddBookLookup(TfrmAddBookSearchResult* results, const QString& query, int searchType);
