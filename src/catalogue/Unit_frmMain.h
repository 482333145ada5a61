#pragma once
// The main window: makes the books, history, readers and "what to read" pages and the windows
// it owns, and holds the main menu, the looks, the catalogue file commands, the shared editor
// items and grid styles.
#include "catalogue/CatalogueHost.h"
#include "catalogue/GridPage.h"
#include "lookup/LookupHost.h"
#include "ops/MBookField.h"
#include "platform/core/FieldKinds.h"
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
class TBooksPage;
class THistoryPage;
class TReadersPage;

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

    // Start-up (after the data module exists); the end saves the layout.
    void FormCreate();
    // Given once at creation: the catalogue's writes; the pages follow what they announce.
    void SetCatalogueOperations(CatalogueOperations* ops);

    // The pages.
    TBooksPage* BooksPage() const { return m_pageBooks; }
    THistoryPage* HistoryPage() const { return m_pageHistory; }
    TReadersPage* ReadersPage() const { return m_pageReaders; }
    TWhatToReadPage* WhatToReadPage() const { return m_pageWhatRead; }
    // The find window of a page, made on its first use.
    TfrmFindBook* FindWindow(EPageTag page);

    // The three grid views and their field lists (Tag of a column = position in the list).
    GridTableView* BookView() const override;
    GridTableView* HistoryView() const override;
    GridTableView* ReaderView() const override;
    const MVector<MBookField*>& BookFields() const override;
    const MVector<MBookField*>& ReaderFields() const override { return m_ReaderFields; }
    // Position of the books column showing a field; -1 when there is none.
    int GetBookColumnIndex(const QString& fieldName) const override;
    int GetColumnIndex(const QString& fieldName, GridTableView* view, const MVector<MBookField*>& fields) const;
    int GetBookColumnIndexByCaption(const QString& caption) const;
    int AppFontSize() const override { return m_AppFontSize; }
    // The data module's parts the hosted windows read (Unit_frmMain_Data.cpp).
    SCatalogueData Data() const override;

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    // --- LookupHost and CatalogueHost: other windows reach them through the interface ---
    EditRepositoryItem* GridItemForType(int fieldType) const override;
    // Runs a change that makes the book and history columns anew (a user attribute added or
    // removed): the user's filters stay, and the sort and group lists show what the view does.
    void ChangeBookColumns(const std::function<void()>& change) override;
    // Opens the cover editor's own picture menu at its top-left corner.
    void CoverEditorButtonClick(QWidget* editor) override;
    bool ShowEditBookCard(int bookId, bool single) override;
    void RunAddNewReader() override;
    // Writes the grid of a page in a format; returns the file's name. A page or format that names
    // none is refused before a file is made.
    QString ExportGrid(EPageTag page, const QString& fileName, GridExport::Format format, bool saveAll,
                       int* cutCells = nullptr) override;
    // Another window starts a comparison: the query goes into the search box, the kind
    // (1 ISBN, 2 title) into the button's one-shot Tag.
    void StartPriceComparison(const QString& query, int searchType) override;
    void SetFindForBuyText(const QString& text) override;
    // The caption of the book view's column of a field; false when it has none.
    bool GetBookColumnCaption(const QString& fieldName, QString& caption) const override;
    // The card editor's item for a field: the grid's items plus lists, links and the read-only
    // holder row.
    EditRepositoryItem* CardItemForField(const MBookField* f) const override;
    // The main window's item of an editor kind (the read-only memo shows the card number).
    EditRepositoryItem* ItemForEditor(FieldKinds::Editor editor, bool readOnly) const;
    // The book grid's content style; the result grids take its content, inactive and selection styles.
    GridStyle* BooksContentStyle() const override;
    void ApplyBookGridStyles(GridTableView* view) const override;
    // The storage place of a lent book, struck out.
    GridStyle* LentStorageStyle() const override;
    // The search source settings command: other windows' buttons mirror and run it.
    QAction* SetupBookWebSearchAction() const override;
    void RunSetupBookWebSearch() override;
    // What the lookup windows ask beyond the above (Unit_frmMain_Lookup.cpp).
    const MBookField* BookFieldOfTag(int tag) const override;
    void RunAddBook(EAddBookWay way) override;
    bool OpenFoundBookCard(GridTableView* results, EResultFormMode mode) override;
    void ForgetCardResult() override;
    bool CardAccepted() const override;
    QVariant CardValue(const QString& fieldName) const override;

    // The pages' actions follow the data sets (after a catalogue file is opened or closed).
    void RefreshMenus();
    // Start-up and end.
    void FormDestroy();
    // Follows the stages of the data module's ReopenDataSets; the destructor stops following.
    void RegisterReopenSteps();
    void UnregisterReopenSteps();
    void CollapseGroupsAndRefreshMenus();

    // --- Field catalogue and columns ---
    // Rebuilds the columns of a view and its field list from the visible tables_fields rows.
    void BuildGridColumns(const QString& tableName, GridTableView* view, MVector<MBookField*>& fields);
    void BuildHistoryGridColumns();
    void SaveGridLayout();
    void RestoreGridLayout();
    // The list editor's values (every value the history ever held for the field) and its no-op popup.
    void cxEditRepository1ComboBox_ListPropertiesInitPopup(QComboBox* combo);
    void cxEditRepository1ComboBox_ListPropertiesPopup() {}
    // A link of the card editor: opened through the store rewrite, blank opens nothing.
    void cxEditRepository1HyperLinkItem_UrlPropertiesStartClick(const QString& value);
    // The three views collapse their group rows.
    void CollapseAllGroups();

    // --- Looks ---
    void SetAppFontSize(int size);
    void ApplyCheckedFontAndSkin();
    void LoadAdvertPictures();
    // The advert pictures are read and scaled on a worker while FormCreate builds the grids.
    void StartReadingAdvertPictures();

    // --- Handlers ---
    // Refuses the change (with focus to the window and a beep) while a find window shows.
    bool cxPageControl1PageChanging(int newIndex);
    void a_Action_Help_DocumentationExecute();
    void a_Action_Help_ForumFAQExecute();
    // One handler for the four advert pictures: tag is the picture's number.
    void m_cxImage_Reclama_BookClick(int tag);
    void m_dxBarButton_RestartAppClick();
    void dxBarButton4Click();
    // The address of the program's site pages with the request keys.
    QString SiteRequestUrl(int tag) const;
    void a_Action_AutoSearchBooksInWebExecute();
    void a_Action_ShowDlg_SetupBookWebSearchExecute();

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
    void a_Action_ImportBooksFromTxtExecute();

    // --- Settings, about box, update check (defined with the update windows) ---
    void a_Action_AppSettingsExecute();
    void dxBarButton5Click();
    void a_Action_TestAppUpdateExecute();
    // Panel 0 of the status bar.
    void ShowStatusText(const QString& text);

    // --- Members ---
    MVector<MBookField*> m_BookFields;
    MVector<MBookField*> m_ReaderFields;
    int m_AppFontSize = 10;
    // Event filters on child widgets that call into this window: removed before its members end.
    EventHooks m_EventHooks;
    // Actions of later windows that are not built yet; they stay disabled.
    QList<QAction*> m_PendingActions;

    // Widgets, editor items, styles and actions: other windows ask through the methods above,
    // tests find them by their object names.
    // Pages.
    QTabWidget* cxPageControl1 = nullptr;
    QWidget* cxTabSheet_Books = nullptr;
    QWidget* cxTabSheet_History = nullptr;
    QWidget* cxTabSheet_Readers = nullptr;
    QWidget* cxTabSheet_WhatRead = nullptr;
    TBooksPage* m_pageBooks = nullptr;
    THistoryPage* m_pageHistory = nullptr;
    TReadersPage* m_pageReaders = nullptr;
    TWhatToReadPage* m_pageWhatRead = nullptr;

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
    QAction* a_Action_ShowDlg_SetupBookWebSearch = nullptr;
    QAction* a_Action_AppSettings = nullptr;
    QAction* a_Action_ExportBooks = nullptr;
    QAction* a_Action_ImportBooksFromTxt = nullptr;
    QAction* a_Action_AutoSearchBooksInWeb = nullptr;
    QAction* a_Action_Help_Documentation = nullptr;
    QAction* a_Action_Help_ForumFAQ = nullptr;
    QAction* a_Action_TestAppUpdate = nullptr;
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
    // The three grid pages, with what they take from this window.
    void CreatePages();
    SGridPageParts GridPageParts(GridStyle* content, GridStyle* group, GridStyle* selection);
    // The page of a tag; a value that names no page is refused.
    TGridPage* PageOfTag(EPageTag tag) const;
    // Batch completion and search source settings (Unit_frmMain_Batch.cpp).
    void SetupBatchLookup();
    QAction* NewAction(const QString& name, const QString& caption);
    QAction* PendingAction(const QString& name, const QString& caption);
    // Enabled state the data asks for; actions of windows not built yet stay disabled.
    void SetActionEnabled(QAction* a, bool on);
    void SetSkin(QAction* a);
    // The find windows' field lists as the catalogue holds them at start.
    void ReadFindFieldLists();
    // Makes the find window of a page over its view; it goes with the other windows.
    TfrmFindBook* MakeFindWindow(EPageTag page, GridTableView* view);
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
