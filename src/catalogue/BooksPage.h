// The main window's page "Карточки книг": the books grid with its sort, group and quick-find
// boxes, the book card, lending, attribute and lookup commands and the marks of lent books.
#pragma once

#include "catalogue/GridPage.h"

#include <QVariant>
#include <vector>

class ClientDataSet;
class EditRepositoryItem;
class GridColumn;
class QComboBox;
class QKeyEvent;
class QLineEdit;
class QTimer;
class TfrmAddBookMaster;
class TfrmAddBookSearchResult;
class TfrmAddNewAttribut;
class TfrmAddNewBook;
class TfrmAutoSearchBooksInWeb_ByName2;
class TfrmDeleteUserAttribut;
class TfrmEdiitAtributsValues_forTypeList;
class TfrmInfo;
class TfrmMsgDlg;

// What the books page takes beyond a grid page's parts: its data, its marks and the windows its
// commands open (made by the window that holds the page on their first use).
struct SBooksPageParts : SGridPageParts
{
    ClientDataSet* books = nullptr;
    ClientDataSet* history = nullptr;
    GridStyle* placeStorage2 = nullptr;
    GridStyle* placeStorageStrikeOut = nullptr;
    GridStyle* dateReturnRed = nullptr;
    GridStyle* dateReturnYellow = nullptr;
    // The main menu's export command (the list for a friend is an export).
    QAction* exportBooks = nullptr;
    std::function<int(const QString& fieldName)> bookColumnIndex;
    std::function<TfrmInfo*()> infoWindow;
    std::function<TfrmAddNewBook*()> bookCard;
    std::function<TfrmMsgDlg*()> questionBox;
    std::function<TfrmAddNewAttribut*()> addAttributeDialog;
    std::function<TfrmDeleteUserAttribut*()> deleteAttributeDialog;
    std::function<TfrmEdiitAtributsValues_forTypeList*()> listValueDialog;
    std::function<TfrmAutoSearchBooksInWeb_ByName2*()> batchStepWindow;
    std::function<TfrmAddBookMaster*()> addBookWizard;
    // The wizard when it has been made; null otherwise.
    std::function<TfrmAddBookMaster*()> madeAddBookWizard;
    std::function<TfrmAddBookSearchResult*()> addBookResultWindow;
};

class TBooksPage : public TGridPage
{
    Q_OBJECT
public:
    TBooksPage(const SBooksPageParts& parts, QWidget* parent = nullptr);
    ~TBooksPage() override;

    void RefreshActions() override;
    void ResetFilter() override;

    // The book card of a book (-1: the current one); true when the user saved it.
    bool ShowEditBookCard(int bookId, bool single);
    // The add-book commands the lookup windows run.
    QAction* AddBookByNameAction() const { return a_Action_AddBook_ByName; }
    QAction* AddBookByIsbnAction() const { return a_Action_AddBook_ByISBN; }
    void a_Action_AddBook_ByManualExecute();
    // Also in the main menu.
    QAction* GiveListAction() const { return a_Action_GiveListMyBooksToFriend; }

    // The sort and group lists show the books view's columns (after they are made anew).
    void FillSortGroupLists();
    // The quick find: its column follows the first grouped column.
    void SetupQuickFind();
    GridColumn* QuickFindColumn() const;
    void SetQuickFindColumn(GridColumn* c);
    // The merged search of the keys typed so far (the keystrokes' timer runs it).
    void m_cxTextEdit_QuickFindPropertiesChange();
    // Installs the typed compare on the books view; the group list follows its grouping.
    void SetupCompareHandlers();
    // <0, 0, >0 by the rule of the column's editor (dates and numbers by value).
    int m_cxGrid_BookDBTableView1DataControllerCompare(const QVariant& v1, const QVariant& v2, int itemIndex) const;
    // The marks of the lent and overdue books.
    GridStyle* m_cxGrid_BookDBTableView1StylesGetContentStyle(int recordIndex, GridColumn* column);

protected:
    QList<QPair<QAction*, QString>> HeaderActions() const override;
    QMenu* PagePopup() const override { return PopupMenu_GridBook; }
    void AddPageTools(QHBoxLayout* tools) override;

protected:
    // Also shows the row its card saved.
    void BooksChanged(const SRowsChange& change) override;

private:
    void CreateActions();
    void CreateMenu();
    void SetupLending();
    void CreateQuickFind();

    void PopupMenu_GridBookPopup(QObject* sender);
    void a_Action_EditBookExecute();
    void a_Action_AddBookExecute();
    void a_Action_AddBook_ByISBNExecute();
    void a_Action_AddBook_ByNameExecute();
    void a_Action_DeleteBookExecute();
    void a_Action_UpdateBookFromWebExecute();
    void a_Action_GoToBookHistoryExecute();
    void a_Action_AddNewBookAttributExecute();
    void a_Action_DeleteBookAttributExecute();
    void a_Action_EdiitAtributsValues_forTypeListExecute();
    void a_Action_GiveBookExecute();
    void a_Action_ReturnBookExecute();
    void a_Action_GiveListMyBooksToFriendExecute();
    void a_Action_Filter_NoReturnedBooksExecute();
    void a_Action_Filter_TodayReturnedBooksExecute();
    void a_Action_Filter_ShowAllBooksExecute();
    void m_cxGrid_BookDBTableView1CellDblClick(int recordIndex, Qt::MouseButton button);
    void m_cxGrid_BookDBTableView1KeyPress(QKeyEvent* e);
    void m_cxGrid_BookDBTableView1MouseEnter();

    void m_cxComboBox_SortPropertiesChange();
    void m_cxComboBox_GroupPropertiesChange();
    int GroupListItemOfView(int shown) const;
    void ShowBookGroupingInList();
    void ApplyDefaultBookArrangement();
    GridColumn* BookColumnOfListItem(QComboBox* list, int item) const;

    void m_cxGrid_BookDBTableView1DataControllerGroupingChanged();
    void m_cxTextEdit_QuickFindFocusChanged(bool focused);
    void m_cxLabel_QuickFindClick();

    // Return dates of the books by data row, read once per change of the books.
    qint64 DueDateKey(int recordIndex, GridColumn* column);
    void ForgetDueDates();
    std::vector<qint64> m_DueDates;

    SBooksPageParts m_books;
    QPointer<GridColumn> m_QuickFindColumn; // the books column the quick find filters
    QTimer* m_QuickFindTimer = nullptr;     // merges keystrokes into one search

    QWidget* m_cxGrid_Book = nullptr;
    GridTableView* m_cxGrid_BookDBTableView1 = nullptr;
    QCheckBox* m_cxCheckBox_ColumnAutoWidth = nullptr;
    QComboBox* m_cxComboBox_Sort = nullptr;
    QComboBox* m_cxComboBox_Group = nullptr;
    QLineEdit* m_cxTextEdit_QuickFind = nullptr;
    QLabel* m_cxLabel_QuickFind = nullptr;
    QMenu* PopupMenu_GridBook = nullptr;

    QAction* a_Action_EditBook = nullptr;
    QAction* a_Action_AddBook = nullptr;
    QAction* a_Action_DeleteBook = nullptr;
    QAction* a_Action_AddBook_ByManual = nullptr;
    QAction* a_Action_AddBook_ByISBN = nullptr;
    QAction* a_Action_AddBook_ByName = nullptr;
    QAction* a_Action_GiveBook = nullptr;
    QAction* a_Action_ReturnBook = nullptr;
    QAction* a_Action_AddNewBookAttribut = nullptr;
    QAction* a_Action_DeleteBookAttribut = nullptr;
    QAction* a_Action_EdiitAtributsValues_forTypeList = nullptr;
    QAction* a_Action_FindBookInDB = nullptr;
    QAction* a_Action_GiveListMyBooksToFriend = nullptr;
    QAction* a_Action_UpdateBookFromWeb = nullptr;
    QAction* a_Action_GoToBookHistory = nullptr;
    QAction* a_Action_Filter_NoReturnedBooks = nullptr;
    QAction* a_Action_Filter_TodayReturnedBooks = nullptr;
    QAction* a_Action_Filter_ShowAllBooks = nullptr;
};
