#pragma once
// The main window: the books, history, readers and "what to read" pages, the menus and actions
// that open every other window, the shared editor items and grid styles.
#include "catalogue/CatalogueHost.h"
#include "lookup/LookupHost.h"
#include "ops/MBookField.h"
#include "platform/core/MContainers.h"

#include <QImage>
#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <future>
#include <vector>

class EditRepository;
struct SRowsChange;
class GridColumn;
class EditRepositoryItem;
class GridCardView;
class GridStyle;
class GridTableView;
class LayoutStore;
class LookAndFeel;
class QAction;
class QActionGroup;
class QCheckBox;
class QComboBox;
class QFileDialog;
class QFrame;
class QTimer;
class TfrmFindBook;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QPushButton;
class QSplitter;
class QStatusBar;
class QTabWidget;
class QToolButton;
class QWidget;
class TWhatToReadPage;

// The Tag of a grid page's buttons: which of the three grid pages they belong to.
enum EPageTag : int { ptBooks = 0, ptHistory = 1, ptReaders = 2 };

class CatalogueOperations;
class TfrmAbout;
class TfrmAddBookMaster;
class TfrmAddBookSearchResult;
class TfrmAddNewAttribut;
class TfrmAddNewBook;
class TfrmAddNewReader;
class TfrmAppSettings;
class TfrmAutoSearchBooksInWeb;
class TfrmAutoSearchBooksInWeb_ByName2;
class TfrmDeleteUserAttribut;
class TfrmEdiitAtributsValues_forTypeList;
class TfrmEditBookSearchResult;
class TfrmExportDB;
class TfrmImportFromTxt;
class TfrmImportFromTxtPreView;
class TfrmInfo;
class TfrmMsgDlg;
class TfrmSetupBookWebSearch;
class TfrmMain : public QMainWindow, public LookupHost, public CatalogueHost
{
    Q_OBJECT
public:
    explicit TfrmMain(QWidget* owner = nullptr);
    ~TfrmMain() override;

    // Start-up (after the data module exists) and end (saves the layout).
    void FormCreate();
    void FormDestroy();
    // Follows the stages of the data module's ReopenDataSets; the destructor stops following.
    void RegisterReopenSteps();
    void UnregisterReopenSteps();
    // Given once at creation: the catalogue's writes; the views follow what they announce.
    void SetCatalogueOperations(CatalogueOperations* ops);
    // The answers to booksChanged and readersChanged: what the writers of the books and the
    // readers used to do by hand after their writes.
    void BooksChanged(const SRowsChange& change);
    void ReadersChanged(const SRowsChange& change);
    // The three popup menus follow the data sets; with the groups collapsed first.
    void RefreshMenus();
    void CollapseGroupsAndRefreshMenus();

    // --- Field catalogue and columns ---
    // Rebuilds the columns of a view and its field list from the visible tables_fields rows.
    void BuildGridColumns(const QString& tableName, GridTableView* view, MVector<MBookField*>& fields);
    void BuildHistoryGridColumns();
    // Position of the books column showing a field; -1 when there is none.
    int GetBookColumnIndex(const QString& fieldName) const override;
    int GetColumnIndex(const QString& fieldName, GridTableView* view, const MVector<MBookField*>& fields) const;
    int GetBookColumnIndexByCaption(const QString& caption) const;
    void SaveGridLayout();
    void RestoreGridLayout();
    // The grid editor item of a field type (the main grids and the lookup result grids).
    EditRepositoryItem* GridItemForType(int fieldType) const override;
    // The list editor's values (every value the history ever held for the field) and its no-op popup.
    void cxEditRepository1ComboBox_ListPropertiesInitPopup(QComboBox* combo);
    void cxEditRepository1ComboBox_ListPropertiesPopup() {}
    // A link of the card editor: opened through the store rewrite, blank opens nothing.
    void cxEditRepository1HyperLinkItem_UrlPropertiesStartClick(const QString& value);
    // The three views collapse their group rows.
    void CollapseAllGroups();

    // --- Sort and group lists, typed compare (Unit_frmMain_SortGroup.cpp) ---
    void FillSortGroupLists();
    // Runs a change that makes the book and history columns anew (a user attribute added or
    // removed): the user's filters stay, and the sort and group lists show what the view does.
    void ChangeBookColumns(const std::function<void()>& change) override;
    void m_cxComboBox_SortPropertiesChange();
    void m_cxComboBox_GroupPropertiesChange();
    // Installs the two compare handlers on the books and history views, and has the group list
    // follow the books view's grouping.
    void SetupCompareHandlers();
    // The group list's item for the books view's grouping; shown: the item the list shows now.
    int GroupListItemOfView(int shown) const;
    void ShowBookGroupingInList();
    // No sorting, grouped by the author column, all groups collapsed.
    void ApplyDefaultBookArrangement();
    // <0, 0, >0 by the rule of the column's editor (dates and numbers by value).
    int m_cxGrid_BookDBTableView1DataControllerCompare(const QVariant& v1, const QVariant& v2, int itemIndex) const;
    int m_cxGrid_BookHistoryDBTableView1DataControllerCompare(const QVariant& v1, const QVariant& v2,
                                                              int itemIndex) const;

    // --- Catalogue search (Unit_frmMain_Find.cpp) ---
    void m_cxButton_ResetFiltrBooksClick(QObject* sender); // the three reset buttons, by their Tag
    void SetupQuickFind();
    void m_cxGrid_BookDBTableView1DataControllerGroupingChanged();
    void m_cxTextEdit_QuickFindPropertiesChange();
    void m_cxTextEdit_QuickFindFocusChanged(bool focused);
    void m_cxLabel_QuickFindClick();
    void m_cxGrid_BookDBTableView1DataControllerFilterChanged();
    void m_cxGrid_BookHistoryDBTableView1DataControllerFilterChanged();
    void m_cxGrid_ReaderDBTableView1DataControllerFilterChanged();
    // The find window of a page (0 books, 1 history, 2 readers), made on its first use.
    TfrmFindBook* FindWindow(int i);

    // --- User attributes (Unit_frmMain_Attributes.cpp) ---
    void a_Action_AddNewBookAttributExecute();
    void a_Action_DeleteBookAttributExecute();
    void a_Action_EdiitAtributsValues_forTypeListExecute();

    // --- Refresh of the actions after data changes (sender ignored) ---
    void PopupMenu_GridBookPopup(QObject* sender);
    void PopupMenu_GridHistoryPopup(QObject* sender);
    void PopupMenu_GridReadersPopup(QObject* sender);

    // --- Looks ---
    void SetAppFontSize(int size);
    void ApplyCheckedFontAndSkin();
    void LoadAdvertPictures();
    // The advert pictures are read and scaled on a worker while FormCreate builds the grids.
    void StartReadingAdvertPictures();

    // --- Handlers ---
    // Refuses the change (with focus to the window and a beep) while a find window shows.
    bool cxPageControl1PageChanging(int newIndex);
    void a_Action_GoToBookHistoryExecute();
    void a_Action_GoToBookExecute();
    void a_Action_Help_DocumentationExecute();
    void a_Action_Help_ForumFAQExecute();
    // One handler for the four advert pictures: tag is the picture's number.
    void m_cxImage_Reclama_BookClick(int tag);
    void m_dxBarButton_RestartAppClick();
    void dxBarButton4Click();
    void m_cxButton_ExpandAllRowsClick(int tag);
    void m_cxButton_CollapseAllRowsClick(int tag);
    void m_cxGrid_BookDBTableView1CellDblClick(int recordIndex, Qt::MouseButton button);
    void m_cxGrid_BookDBTableView1KeyPress(QKeyEvent* e);
    void m_cxGrid_BookDBTableView1MouseEnter();
    void m_cxGrid_BookHistoryDBTableView1MouseEnter();
    void m_cxGrid_ReaderDBTableView1MouseEnter();
    void m_cxButton_ResetFilterClick(int tag);
    // Opens the cover editor's own picture menu at its top-left corner.
    void CoverEditorButtonClick(QWidget* editor) override;
    // The address of the program's site pages with the request keys.
    QString SiteRequestUrl(int tag) const;

    // --- Book card editor (implemented with the card editor) ---
    bool ShowEditBookCard(int bookId, bool single) override;
    void a_Action_EditBookExecute();
    void a_Action_AddBook_ByManualExecute();
    // The add-book wizard and its two lookups (defined with the lookup windows).
    void a_Action_AddBookExecute();
    void a_Action_AddBook_ByISBNExecute();
    void a_Action_AddBook_ByNameExecute();
    void a_Action_AutoSearchBooksInWebExecute();
    void a_Action_UpdateBookFromWebExecute();
    void a_Action_ShowDlg_SetupBookWebSearchExecute();
    void a_Action_DeleteBookExecute();

    // --- Readers, lending and return (Unit_frmMain_Lending.cpp, Unit_frmMain_Readers.cpp) ---
    void a_Action_GiveBookExecute();
    void a_Action_ReturnBookExecute();
    void a_Action_GiveListMyBooksToFriendExecute();
    GridStyle* m_cxGrid_BookDBTableView1StylesGetContentStyle(int recordIndex, GridColumn* column);
    void a_Action_Filter_NoReturnedBooksExecute();
    void a_Action_Filter_TodayReturnedBooksExecute();
    void a_Action_Filter_ShowAllBooksExecute();
    void a_Action_GoToReaderHistoryExecute();
    void m_cxButton_ShowNoReturnBooksClick();
    // Enter in the day count box runs the report; true when the key was taken.
    bool m_cxComboBox_NoReturnDaysKeyPress(QKeyEvent* e);
    void a_Action_EditReaderExecute();
    void a_Action_AddNewReaderExecute();
    void a_Action_DeleteReaderExecute();
    void m_cxGrid_ReaderDBTableView1CellDblClick(int recordIndex, Qt::MouseButton button);
    void m_cxCheckBox_ColumnAutoWidthReadersPropertiesChange();
    // The new reader card (the lending dialog's "Добавить нового читателя").
    void RunAddNewReader() override;

    // --- Catalogue files, import and export (Unit_frmMain_Files.cpp) ---
    void OpenDemoDB(bool fromMenu);
    // Maximised, and sized to the screen's room where no window manager maximises.
    void Maximise();
    void m_dxBarButton_CreateBackupDBClick();
    void m_dxBarButton_OpenDBFromBackupClick();
    void m_dxBarButton_OpenDemoDBClick();
    void m_dxBarButton_DoBackupAsMainDBClick();
    void m_dxBarButton_CloseCureentDBClick();
    // SQLite, writable, with the base tables of a catalogue.
    static bool IsCatalogueFile(const QString& path);
    void a_Action_ExportBooksExecute();
    // Writes grid 0 (books) or 1 (history) in format 0 XLS, 1 HTML, 2 XML, 3 TXT; returns the file's name.
    QString ExportGrid(int table, const QString& fileName, int format, bool saveAll, int* cutCells = nullptr) override;
    void a_Action_ImportBooksFromTxtExecute();
    const MVector<MBookField*>& BookFields() const override;

    // --- What to read: the page of its own (WhatToReadPage.cpp); the lookup windows reach it here ---
    TWhatToReadPage* WhatToReadPage() const { return m_pageWhatRead; }
    // Another window starts a comparison: the query goes into the search box, the kind
    // (1 ISBN, 2 title) into the button's one-shot Tag.
    void StartPriceComparison(const QString& query, int searchType) override;
    void SetFindForBuyText(const QString& text) override;
    // The caption of the book view's column of a field; false when it has none.
    bool GetBookColumnCaption(const QString& fieldName, QString& caption) const override;

    // --- Settings, about box, update check (defined with the update windows) ---
    void a_Action_AppSettingsExecute();
    void dxBarButton5Click();
    void a_Action_TestAppUpdateExecute();
    // Panel 0 of the status bar.
    void ShowStatusText(const QString& text);

    // --- Members ---
    MVector<MBookField*> m_BookFields;
    MVector<MBookField*> m_ReaderFields;
    // Find windows 0 books, 1 history, 2 readers (owned; made by the search window's unit).
    QPointer<QWidget> m_FindBookWindows[3];
    int m_AppFontSize = 10;
    QPointer<GridColumn> m_QuickFindColumn; // the books column the quick find filters
    QTimer* m_QuickFindTimer = nullptr;     // merges keystrokes into one search
    // Event filters on child widgets that call into this window: removed before its members end.
    QList<QPointer<QObject>> m_EventHooks;

    // The card editor's item for a field: the grid's items plus lists, links and the read-only
    // holder row.
    EditRepositoryItem* CardItemForField(const MBookField* f) const override;
    // The book grid's content style; the result grids take its content, inactive and selection styles.
    GridStyle* BooksContentStyle() const override;
    void ApplyBookGridStyles(GridTableView* view) const override;
    // The storage place of a lent book, struck out.
    GridStyle* LentStorageStyle() const override;
    // The search source settings command: other windows' buttons mirror and run it.
    QAction* SetupBookWebSearchAction() const override;
    void RunSetupBookWebSearch() override;

    // The three grid views, for the windows whose rows or columns follow them.
    // The data module's parts the hosted windows read (Unit_frmMain_Data.cpp).
    SCatalogueData Data() const override;
    GridTableView* BookView() const override { return m_cxGrid_BookDBTableView1; }
    GridTableView* HistoryView() const override { return m_cxGrid_BookHistoryDBTableView1; }
    GridTableView* ReaderView() const override { return m_cxGrid_ReaderDBTableView1; }

    // Actions of later windows that are not built yet; they stay disabled.
    QList<QAction*> m_PendingActions;

    // --- What the lookup windows ask beyond the above (Unit_frmMain_Lookup.cpp) ---
    const MBookField* BookFieldOfTag(int tag) const override;
    void RunAddBook(EAddBookWay way) override;
    bool OpenFoundBookCard(GridTableView* results, EResultFormMode mode) override;
    void ForgetCardResult() override;
    bool CardAccepted() const override;
    QVariant CardValue(const QString& fieldName) const override;

    // --- What the catalogue dialogs ask beyond the above ---
    const MVector<MBookField*>& ReaderFields() const override { return m_ReaderFields; }
    int AppFontSize() const override { return m_AppFontSize; }

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    // Widgets, editor items, styles and actions: other windows ask through the methods above,
    // tests find them by their object names.
    // Pages.
    QTabWidget* cxPageControl1 = nullptr;
    QWidget* cxTabSheet_Books = nullptr;
    QWidget* cxTabSheet_History = nullptr;
    QWidget* cxTabSheet_Readers = nullptr;
    QWidget* cxTabSheet_WhatRead = nullptr;
    TWhatToReadPage* m_pageWhatRead = nullptr;

    // Grids (frames) and their views.
    QWidget* m_cxGrid_Book = nullptr;
    QWidget* m_cxGrid_BookHistory = nullptr;
    QWidget* m_cxGrid_Reader = nullptr;
    GridTableView* m_cxGrid_BookDBTableView1 = nullptr;
    GridTableView* m_cxGrid_BookHistoryDBTableView1 = nullptr;
    GridTableView* m_cxGrid_ReaderDBTableView1 = nullptr;

    // Page controls.
    QToolButton* m_cxButton_Book_Start = nullptr;
    QToolButton* m_cxButton_History_Start = nullptr;
    QToolButton* m_cxButton_Reader_Start = nullptr;
    QCheckBox* m_cxCheckBox_ColumnAutoWidth = nullptr;
    QCheckBox* m_cxCheckBox_ColumnAutoWidthHistory = nullptr;
    QCheckBox* m_cxCheckBox_ColumnAutoWidthReaders = nullptr;
    QComboBox* m_cxComboBox_Sort = nullptr;
    QComboBox* m_cxComboBox_Group = nullptr;
    QLineEdit* m_cxTextEdit_QuickFind = nullptr;
    QLabel* m_cxLabel_QuickFind = nullptr;
    QPushButton* m_cxButton_ResetFiltrBooks = nullptr;
    QPushButton* m_cxButton_ResetFiltrHistory = nullptr;
    QPushButton* m_cxButton_ResetFiltrReader = nullptr;
    QFrame* m_Panel_ButtonReset_Book = nullptr;
    QFrame* m_Panel_ButtonReset_BookHistory = nullptr;
    QFrame* m_Panel_ButtonReset_Reader = nullptr;
    QComboBox* m_cxComboBox_NoReturnDays = nullptr;
    QPushButton* m_cxButton_ShowNoReturnBooks = nullptr;
    QLabel* cxLabel9 = nullptr; // "дней": a click runs the report too
    QLabel* m_cxLabel_CloseDemoDB = nullptr;
    QLabel* m_cxImage_Reclama_Book1 = nullptr;
    QLabel* m_cxImage_Reclama_Book2 = nullptr;
    QLabel* m_cxImage_Reclama_Book3 = nullptr;
    QLabel* m_cxImage_Reclama_Book4 = nullptr;
    QStatusBar* dxStatusBar1 = nullptr;
    QLabel* dxStatusBar1Panel = nullptr;

    // Shared editor items.
    EditRepository* cxEditRepository1 = nullptr;
    EditRepositoryItem* cxEditRepository1Memo_AutoInc = nullptr;
    EditRepositoryItem* cxEditRepository1MemoItem_Text = nullptr;
    EditRepositoryItem* cxEditRepository1SpinItem_Integer = nullptr;
    EditRepositoryItem* cxEditRepository1SpinItem_Float = nullptr;
    EditRepositoryItem* cxEditRepository1ImageItem_MyCover = nullptr;
    EditRepositoryItem* cxEditRepository1CheckBox_Bool = nullptr;
    EditRepositoryItem* cxEditRepository1ComboBox_List = nullptr;
    EditRepositoryItem* cxEditRepository1ComboBox_List_ReadOnly = nullptr;
    EditRepositoryItem* cxEditRepository1Date_DateTime = nullptr;
    EditRepositoryItem* cxEditRepository1HyperLinkItem_Url = nullptr;

    // Styles.
    GridStyle* cxStyle_BooksContent = nullptr;
    GridStyle* cxStyle_GroupBooks = nullptr;
    GridStyle* cxStyle_HistoryContent = nullptr;
    GridStyle* cxStyle_GroupHistory = nullptr;
    GridStyle* cxStyle_GridDefault = nullptr;
    GridStyle* cxStyle_GroupReaders = nullptr;
    GridStyle* cxStyle_Selection = nullptr;
    GridStyle* cxStyle_Inactive = nullptr;
    GridStyle* cxStyle_GroupBox = nullptr;
    GridStyle* cxStyle_FilterBox = nullptr;
    GridStyle* cxStyle_WishListContent = nullptr;
    GridStyle* cxStyle_WhatReadContent = nullptr;
    GridStyle* cxStyle_PlaceStorage2 = nullptr;
    GridStyle* cxStyle_PlaseStorageStrikeOut = nullptr;
    GridStyle* cxStyle_DateReturnRed = nullptr;
    GridStyle* cxStyle_DateReturnYellow = nullptr;

    LayoutStore* cxPropertiesStore1 = nullptr;
    LookAndFeel* dxSkinController1 = nullptr;
    QObject* ActionManager1 = nullptr; // parent of every action

    // Menus.
    QMenuBar* dxBarManager1 = nullptr;
    QMenu* m_MenuMain = nullptr;
    QMenu* m_MenuStyle = nullptr;
    QMenu* m_MenuFont = nullptr;
    QMenu* m_MenuHelp = nullptr;
    QMenu* PopupMenu_GridBook = nullptr;
    QMenu* PopupMenu_GridHistory = nullptr;
    QMenu* PopupMenu_GridReaders = nullptr;
    QAction* m_dxBarButton_CreateBackupDB = nullptr;
    QAction* m_dxBarButton_OpenDBFromBackup = nullptr;
    QAction* m_dxBarButton_OpenDemoDB = nullptr;
    QAction* m_dxBarButton_DoBackupAsMainDB = nullptr;
    QAction* m_dxBarButton_CloseCureentDB = nullptr;
    QAction* m_dxBarButton_CloseDemoDB = nullptr; // in no menu: the demonstration label's command
    QAction* dxBarButton4 = nullptr;  // "Выход"
    QAction* dxBarButton5 = nullptr;  // "О программе..."
    QAction* m_dxBarButton_RestartApp = nullptr;

    // Actions.
    QAction* a_Action_EditBook = nullptr;
    QAction* a_Action_AddBook = nullptr;
    QAction* a_Action_DeleteBook = nullptr;
    QAction* a_Action_AddBook_ByManual = nullptr;
    QAction* a_Action_AddBook_ByISBN = nullptr;
    QAction* a_Action_AddBook_ByName = nullptr;
    QAction* a_Action_ShowDlg_SetupBookWebSearch = nullptr;
    QAction* a_Action_GiveBook = nullptr;
    QAction* a_Action_ReturnBook = nullptr;
    QAction* a_Action_AddNewBookAttribut = nullptr;
    QAction* a_Action_DeleteBookAttribut = nullptr;
    QAction* a_Action_EdiitAtributsValues_forTypeList = nullptr;
    QAction* a_Action_FindBookInDB = nullptr;
    QAction* a_Action_FindBookInHistory = nullptr;
    QAction* a_Action_FindReader = nullptr;
    QAction* a_Action_AppSettings = nullptr;
    QAction* a_Action_GiveListMyBooksToFriend = nullptr;
    QAction* a_Action_ExportBooks = nullptr;
    QAction* a_Action_ImportBooksFromTxt = nullptr;
    QAction* a_Action_AutoSearchBooksInWeb = nullptr;
    QAction* a_Action_UpdateBookFromWeb = nullptr;
    QAction* a_Action_Help_Documentation = nullptr;
    QAction* a_Action_Help_ForumFAQ = nullptr;
    QAction* a_Action_TestAppUpdate = nullptr;
    QAction* a_Action_GoToBookHistory = nullptr;
    QAction* a_Action_GoToBook = nullptr;
    QAction* a_Action_EditReader = nullptr;
    QAction* a_Action_AddNewReader = nullptr;
    QAction* a_Action_DeleteReader = nullptr;
    QAction* a_Action_GoToReaderHistory = nullptr;
    QAction* a_Action_Filter_NoReturnedBooks = nullptr;
    QAction* a_Action_Filter_TodayReturnedBooks = nullptr;
    QAction* a_Action_Filter_ShowAllBooks = nullptr;
    QAction* a_Action_SetAppFontSize_8 = nullptr;
    QAction* a_Action_SetAppFontSize_9 = nullptr;
    QAction* a_Action_SetAppFontSize_10 = nullptr;
    QAction* a_Action_SetAppFontSize_11 = nullptr;
    QAction* a_Action_SetAppFontSize_12 = nullptr;
    QAction* a_Action_Skin_Standard = nullptr;
    QAction* a_Action_Skin_Flat = nullptr;
    QAction* a_Action_Skin_UltraFlat = nullptr;
    QAction* a_Action_Skin_Office11 = nullptr;
    QAction* a_Action_Skin_Black = nullptr;

    void CreateComponents();
    void CreateStyles();
    void CreateEditRepository();
    void CreateActions();
    void CreateMenus();
    // Connects the lending and reader commands and the history page's report controls.
    void SetupLending();
    // Batch completion and search source settings (Unit_frmMain_Batch.cpp).
    void SetupBatchLookup();
    void SetupReaders();
    // A slot that runs a handler and shows what it throws (connections of the Setup functions).
    std::function<void()> GuardedSlot(void (TfrmMain::*handler)());
    // Return dates of the books by data row, read once per change of the books.
    qint64 DueDateKey(int recordIndex, GridColumn* column);
    void ForgetDueDates();
    std::vector<qint64> m_DueDates;
    QWidget* CreateTablePage(int tag, QWidget* page);
    QAction* NewAction(const QString& name, const QString& caption);
    QAction* PendingAction(const QString& name, const QString& caption);
    // Enabled state the data asks for; actions of windows not built yet stay disabled.
    void SetActionEnabled(QAction* a, bool on);
    GridTableView* ViewOfTag(int tag) const;
    void ResetViewFilter(int tag);
    void SetSkin(QAction* a);
    GridColumn* BookColumnOfListItem(QComboBox* list, int item) const;
    int CompareCells(GridTableView* view, const QVariant& v1, const QVariant& v2, int itemIndex) const;
    void CreateFindComponents();
    void ConnectAttributeActions();
    // The find windows' field lists as the catalogue holds them at start.
    void ReadFindFieldLists();
    void ShowFindWindow(int i);
    void ShowFilterIndicator(int tag);
    bool FindWindowShowing(int i);
    void ConnectFileCommands();
    void DetachViews();
    void AttachViews();
    void CloseCatalogue();
    // Closes the open catalogue and opens path; on failure says so and opens the previous file again.
    bool SwitchCatalogue(const QString& path);
    bool ReplaceMainFile(const QString& old, const QString& main);

    bool m_formCreated = false;
    std::future<std::array<QImage, 4>> m_advertImages;
    
    int m_prevPage = 0;
    bool m_destroyed = false;
    CatalogueOperations* m_ops = nullptr;

    // --- The windows this window owns (Unit_frmMain_Windows.cpp) ---
    // Each is made on its first use and reused after; they go with this window, before it, in
    // the reverse order of their making. The made-if-needed getters below are the only way to them.
public:
    TfrmAddNewBook* BookCard();
    TfrmAddNewReader* ReaderCard();
    TfrmAbout* AboutBox();
    TfrmAddBookMaster* AddBookWizard() override;
    TfrmAddBookSearchResult* AddBookResultWindow();
    TfrmEditBookSearchResult* EditBookResultWindow() override;
    TfrmSetupBookWebSearch* SetupBookWebSearchWindow();
    TfrmInfo* InfoWindow();
    TfrmMsgDlg* QuestionBox();
    TfrmExportDB* ExportWindow();
    TfrmAppSettings* AppSettingsWindow();
    TfrmImportFromTxt* ImportWindow();
    TfrmImportFromTxtPreView* ImportPreviewWindow();
    TfrmAutoSearchBooksInWeb* BatchWindow();
    TfrmAutoSearchBooksInWeb_ByName2* BatchStepWindow() override;
    TfrmAddNewAttribut* AddAttributeDialog();
    TfrmDeleteUserAttribut* DeleteAttributeDialog();
    TfrmEdiitAtributsValues_forTypeList* ListValueDialog();
    // The owned window of that object name when it has been made; null otherwise (makes nothing).
    QWidget* MadeWindow(const QString& objectName) const;
    // The object names of the owned windows made so far, in the order they were made.
    QStringList MadeWindowNames() const;

private:
    template <class W, class Make>
    W* Owned(QPointer<W>& slot, Make make);
    void DestroyOwnedWindows();
    std::vector<QPointer<QWidget>> m_OwnedWindows; // in the order made
    QPointer<TfrmAddNewBook> m_BookCard;
    QPointer<TfrmAddNewReader> m_ReaderCard;
    QPointer<TfrmAbout> m_AboutBox;
    QPointer<TfrmAddBookMaster> m_AddBookWizard;
    QPointer<TfrmAddBookSearchResult> m_AddBookResult;
    QPointer<TfrmEditBookSearchResult> m_EditBookResult;
    QPointer<TfrmSetupBookWebSearch> m_SetupBookWebSearch;
    QPointer<TfrmInfo> m_InfoWindow;
    QPointer<TfrmMsgDlg> m_QuestionBox;
    QPointer<TfrmExportDB> m_ExportWindow;
    QPointer<TfrmAppSettings> m_AppSettings;
    QPointer<TfrmImportFromTxt> m_ImportWindow;
    QPointer<TfrmImportFromTxtPreView> m_ImportPreview;
    QPointer<TfrmAutoSearchBooksInWeb> m_BatchWindow;
    QPointer<TfrmAutoSearchBooksInWeb_ByName2> m_BatchStep;
    QPointer<TfrmAddNewAttribut> m_AddAttribute;
    QPointer<TfrmDeleteUserAttribut> m_DeleteAttribute;
    QPointer<TfrmEdiitAtributsValues_forTypeList> m_ListValueDialog;
    // What the find windows list, read at start, so that one made later shows the same.
    QList<QStringList> m_FindFieldLists[3];
};

extern TfrmMain* frmMain;
