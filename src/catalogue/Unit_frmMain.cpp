/*
 * Builds the program's main window and runs its start and end. The constructor creates, in order,
 * the grid styles, the editor repository, the actions, the books, history and readers pages, and
 * the menus, then the tab widget, the "what to read" page, the status bar and the list of
 * properties the layout store keeps. Each page gets a parts struct of styles and callbacks into
 * this window, so the pages call back here for actions, dialogs and other pages. FormCreate then
 * binds the data sets, builds the columns, restores the saved layout and applies the checked font
 * and skin. The destructor saves the layout through FormDestroy and has the pages let go of this
 * window before Qt deletes the children.
 */
#include "catalogue/Unit_frmMain.h"

#include "catalogue/BooksPage.h"
#include "catalogue/HistoryPage.h"
#include "catalogue/PageLabels.h"
#include "catalogue/ReadersPage.h"
#include "catalogue/WhatToReadPage.h"

#include "platform/ui/Dialogs.h"
#include "platform/core/Errors.h"
#include "platform/ui/EditRepositoryItem.h"
#include "platform/ui/ElidedLabel.h"
#include "platform/ui/GridCardView.h"
#include "platform/ui/GridStyle.h"
#include "platform/ui/GridTableView.h"
#include "platform/ui/LayoutStore.h"
#include "platform/ui/LookAndFeel.h"
#include "shell/MainWindowLink.h"
#include "platform/core/Shell.h"
#include "platform/core/SystemSettings.h"
#include "shell/Unit_WinMain.h"
#include "shell/Unit_dmData.h"
#include "catalogue/Unit_frmAddNewBook.h"
#include "lookup/Unit_frmAddBookMaster.h"
#include "platform/core/ClientDataSet.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

// Starts null; the constructor does not set it.
TfrmMain* frmMain = nullptr;

namespace {

// Property that marks an action made by PendingAction; while it is true, SetActionEnabled keeps
// the action disabled whatever it is asked.
const char* const kPendingProperty = "shelforaPending";
// Property that records the enabled state last asked for through SetActionEnabled, kept even while
// a pending action stays disabled; NewAction starts it at true.
const char* const kWantedProperty = "shelforaWantedEnabled";

} // namespace

// ---------------------------------------------------------------------------------------------
// Construction

TfrmMain::TfrmMain(QWidget* owner) : QMainWindow(owner)
{
    setObjectName("frmMain");
    CreateComponents();
    // The link's callback sends status texts to this window's ShowStatusText; it is registered
    // only after every component exists.
    MainWindowLink::Register(this, [this](const QString& text) { ShowStatusText(text); });
}

TfrmMain::~TfrmMain()
{
    // The windows it made go first, while everything they ask of this window still stands.
    DestroyOwnedWindows();
    // Undoes RegisterReopenSteps, which FormCreate runs only when dmData exists.
    UnregisterReopenSteps();
    MainWindowLink::Unregister(this);
    // The best-sellers search started in FormCreate is stopped before the layout is saved and the
    // fields are freed.
    m_pageWhatRead->StopBestSellersSearch();
    // Saves the grid layout, at most once and only if FormCreate reached its end.
    FormDestroy();
    // DeleteAll frees the field objects and clear empties the list, so no freed pointer stays in
    // it; the book fields get the same two steps.
    m_ReaderFields.DeleteAll();
    m_ReaderFields.clear();
    m_BookFields.DeleteAll();
    m_BookFields.clear();
    // The children outlive the members and still get events and emit while they are deleted:
    // what would call into this window lets go first.
    m_EventHooks.DeleteAll();
    m_pageBooks->LetGoOfChildren();
    m_pageHistory->LetGoOfChildren();
    m_pageReaders->LetGoOfChildren();
    m_pageWhatRead->LetGoOfChildren();
    // Last step, after the hooks and the four pages have let go, so no child deleted later calls a
    // slot of this half-destroyed window.
    DisconnectChildren(this);
}

// Makes every action of the window. ActionManager1 must already exist, because it becomes the
// parent; CreateActions builds it first. addAction puts the action on the window so its shortcut
// works even when it is in no menu.
QAction* TfrmMain::NewAction(const QString& name, const QString& caption)
{
    auto* a = new QAction(caption, ActionManager1);
    a->setObjectName(name);
    a->setProperty(kWantedProperty, true);
    addAction(a);
    return a;
}

// An action that starts disabled and stays so, whatever SetActionEnabled asks, while its pending
// property is true; it is kept in m_PendingActions.
QAction* TfrmMain::PendingAction(const QString& name, const QString& caption)
{
    QAction* a = NewAction(name, caption);
    a->setProperty(kPendingProperty, true);
    a->setEnabled(false);
    m_PendingActions << a;
    return a;
}

// Example: on = true for a pending action stores wanted = true but leaves it disabled; on = true
// for a plain action enables it. on = false always disables it.
void TfrmMain::SetActionEnabled(QAction* a, bool on)
{
    a->setProperty(kWantedProperty, on);
    a->setEnabled(on && !a->property(kPendingProperty).toBool());
}

void TfrmMain::CreateStyles()
{
    // An invalid QColor means "keep the default", so cxStyle_GridDefault and cxStyle_FilterBox set
    // neither colour, and styles given only a text colour keep the default background.
    auto style = [this](const QString& name, const QColor& bg, const QColor& text = QColor()) {
        auto* s = new GridStyle(name, this);
        if (bg.isValid())
            s->SetColor(bg);
        if (text.isValid())
            s->SetTextColor(text);
        return s;
    };
    cxStyle_BooksContent = style("cxStyle_BooksContent", QColor(0xDB, 0xF0, 0xF9), Qt::black);
    cxStyle_GroupBooks = style("cxStyle_GroupBooks", QColor(0xC5, 0xDC, 0xF5), Qt::black);
    cxStyle_GroupBooks->SetBold(true);
    cxStyle_HistoryContent = style("cxStyle_HistoryContent", QColor(0xFC, 0xFC, 0xE9), Qt::black);
    cxStyle_GroupHistory = style("cxStyle_GroupHistory", QColor(0xEB, 0xEC, 0xB0), Qt::black);
    cxStyle_GridDefault = style("cxStyle_GridDefault", QColor());
    cxStyle_GroupReaders = style("cxStyle_GroupReaders", QColor(0xC1, 0xC1, 0xFF), Qt::black);
    cxStyle_GroupReaders->SetBold(true);
    cxStyle_Selection = style("cxStyle_Selection", QColor(0xA3, 0xC1, 0xEF), QColor(0x00, 0x00, 0xA0));
    cxStyle_Inactive = style("cxStyle_Inactive", QColor(0xA3, 0xC1, 0xEF), Qt::black);
    cxStyle_GroupBox = style("cxStyle_GroupBox", QColor(Qt::gray), QColor(0xD6, 0xD6, 0xD6));
    cxStyle_FilterBox = style("cxStyle_FilterBox", QColor());
    cxStyle_WishListContent = style("cxStyle_WishListContent", QColor(0xD0, 0xE6, 0xD0), Qt::black);
    cxStyle_WhatReadContent = style("cxStyle_WhatReadContent", QColor(0xD0, 0xE6, 0xE1), Qt::black);
    cxStyle_PlaceStorage2 = style("cxStyle_PlaceStorage2", QColor(), Qt::black);
    cxStyle_PlaceStorage2->SetBold(true);
    cxStyle_PlaseStorageStrikeOut = style("cxStyle_PlaseStorageStrikeOut", QColor());
    cxStyle_PlaseStorageStrikeOut->SetStrikeOut(true);
    cxStyle_DateReturnRed = style("cxStyle_DateReturnRed", QColor(), Qt::red);
    cxStyle_DateReturnRed->SetBold(true);
    cxStyle_DateReturnYellow = style("cxStyle_DateReturnYellow", QColor(), QColor(0x00, 0x80, 0x00));
    cxStyle_DateReturnYellow->SetBold(true);
}

// Builds the shared cell editors: the kind of each item picks its editor, and the flags set here
// change how it behaves in every grid that uses it.
void TfrmMain::CreateEditRepository()
{
    using K = EditRepositoryItem::Kind;
    cxEditRepository1 = new EditRepository("cxEditRepository1", this);
    cxEditRepository1Memo_AutoInc = cxEditRepository1->CreateItem(K::Memo, "cxEditRepository1Memo_AutoInc");
    cxEditRepository1Memo_AutoInc->ReadOnly = true;
    cxEditRepository1Memo_AutoInc->Alignment = Qt::AlignCenter;
    cxEditRepository1MemoItem_Text = cxEditRepository1->CreateItem(K::Memo, "cxEditRepository1MemoItem_Text");
    cxEditRepository1MemoItem_Text->VerticalScrollBar = true;
    cxEditRepository1SpinItem_Integer = cxEditRepository1->CreateItem(K::SpinInteger, "cxEditRepository1SpinItem_Integer");
    cxEditRepository1SpinItem_Float = cxEditRepository1->CreateItem(K::SpinFloat, "cxEditRepository1SpinItem_Float");
    cxEditRepository1SpinItem_Float->DisplayFormat = QStringLiteral("0.00");
    cxEditRepository1ImageItem_MyCover = cxEditRepository1->CreateItem(K::Picture, "cxEditRepository1ImageItem_MyCover");
    cxEditRepository1ImageItem_MyCover->FileFilter = QStringLiteral("(*.jpg)|*.jpg|(*.bmp)|*.bmp|(*.*)|*.*");
    cxEditRepository1CheckBox_Bool = cxEditRepository1->CreateItem(K::CheckBox, "cxEditRepository1CheckBox_Bool");
    cxEditRepository1ComboBox_List = cxEditRepository1->CreateItem(K::ComboList, "cxEditRepository1ComboBox_List");
    cxEditRepository1ComboBox_List->Sorted = true;
    // Each time this list editor drops down, its combo box is passed to
    // cxEditRepository1ComboBox_ListPropertiesInitPopup to be filled.
    cxEditRepository1ComboBox_List->OnInitPopup = [this](EditRepositoryItem*, QComboBox* combo) {
        cxEditRepository1ComboBox_ListPropertiesInitPopup(combo);
    };
    cxEditRepository1ComboBox_List_ReadOnly =
        cxEditRepository1->CreateItem(K::ComboReadOnly, "cxEditRepository1ComboBox_List_ReadOnly");
    cxEditRepository1ComboBox_List_ReadOnly->ReadOnly = true;
    cxEditRepository1Date_DateTime = cxEditRepository1->CreateItem(K::DateTime, "cxEditRepository1Date_DateTime");
    cxEditRepository1Date_DateTime->DropDownOnActivate = true;
    cxEditRepository1HyperLinkItem_Url = cxEditRepository1->CreateItem(K::HyperLink, "cxEditRepository1HyperLinkItem_Url");
    cxEditRepository1HyperLinkItem_Url->EmptyText = QStringLiteral("http://");
    // A click on a link cell goes to cxEditRepository1HyperLinkItem_UrlPropertiesStartClick with
    // the cell's URL.
    cxEditRepository1HyperLinkItem_Url->OnStartClick = [this](const QString& url) {
        cxEditRepository1HyperLinkItem_UrlPropertiesStartClick(url);
    };
}

void TfrmMain::CreateActions()
{
    // A plain QObject that parents every action made by NewAction; the layout store registers it
    // further down.
    ActionManager1 = new QObject(this);
    ActionManager1->setObjectName("ActionManager1");

    a_Action_ShowDlg_SetupBookWebSearch = NewAction("a_Action_ShowDlg_SetupBookWebSearch", "Настройка поиска");
    a_Action_AppSettings = NewAction("a_Action_AppSettings", "Настройки");
    a_Action_ExportBooks = NewAction("a_Action_ExportBooks", "Экспортировать Базу Данных в файл (xls,html,txt...)");
    a_Action_ImportBooksFromTxt =
        NewAction("a_Action_ImportBooksFromTxt", "Импорт карточек книг из текстового файла (*.csv; *.txt)");
    a_Action_AutoSearchBooksInWeb = NewAction("a_Action_AutoSearchBooksInWeb", "Автопоиск описания книг в интернете");
    a_Action_Help_Documentation = NewAction("a_Action_Help_Documentation", "Руководство пользователя");
    a_Action_Help_ForumFAQ = NewAction("a_Action_Help_ForumFAQ", "Страница комментариев");
    a_Action_TestAppUpdate = NewAction("a_Action_TestAppUpdate", "Проверить наличие обновлений программы");

    connect(a_Action_Help_Documentation, &QAction::triggered, this, [this] { a_Action_Help_DocumentationExecute(); });
    connect(a_Action_Help_ForumFAQ, &QAction::triggered, this, [this] { a_Action_Help_ForumFAQExecute(); });
    SetupBatchLookup();
    connect(a_Action_AppSettings, &QAction::triggered, this, [this] { a_Action_AppSettingsExecute(); });
    connect(a_Action_TestAppUpdate, &QAction::triggered, this, [this] { a_Action_TestAppUpdateExecute(); });

    auto* fonts = new QActionGroup(this);
    fonts->setObjectName("ActionGroup100");
    fonts->setExclusive(true);
    // Pointers to the five member fields, so the loop can store each new action in its named
    // member: i = 2 gives size 10, stored in a_Action_SetAppFontSize_10.
    QAction** fontActions[] = {&a_Action_SetAppFontSize_8, &a_Action_SetAppFontSize_9, &a_Action_SetAppFontSize_10,
                               &a_Action_SetAppFontSize_11, &a_Action_SetAppFontSize_12};
    for (int i = 0; i < 5; ++i) {
        const int size = 8 + i;
        QAction* a = NewAction("a_Action_SetAppFontSize_" + QString::number(size), QString::number(size));
        a->setCheckable(true);
        fonts->addAction(a);
        *fontActions[i] = a;
        // Triggering a checkable action toggles it, including through trigger() in
        // ApplyCheckedFontAndSkin; checking it again keeps the chosen size checked before the size
        // is applied.
        connect(a, &QAction::triggered, this, [this, a, size] {
            a->setChecked(true);
            SetAppFontSize(size);
        });
    }

    auto* skins = new QActionGroup(this);
    skins->setObjectName("ActionGroup101");
    skins->setExclusive(true);
    a_Action_Skin_Standard = NewAction("a_Action_Skin_Standard", "Стандатный");
    a_Action_Skin_Flat = NewAction("a_Action_Skin_Flat", "Плоский");
    a_Action_Skin_UltraFlat = NewAction("a_Action_Skin_UltraFlat", "Ультра плоский");
    a_Action_Skin_Office11 = NewAction("a_Action_Skin_Office11", "Офис 11");
    a_Action_Skin_Black = NewAction("a_Action_Skin_Black", "Темный");
    for (QAction* a : {a_Action_Skin_Standard, a_Action_Skin_Flat, a_Action_Skin_UltraFlat, a_Action_Skin_Office11,
                       a_Action_Skin_Black}) {
        a->setCheckable(true);
        skins->addAction(a);
        // Each skin action goes through SetSkin, which checks it and applies the look.
        connect(a, &QAction::triggered, this, [this, a] { SetSkin(a); });
    }
}

// Needs the actions and the books page (GiveListAction), so CreateComponents runs it after
// CreateActions and CreatePages.
void TfrmMain::CreateMenus()
{
    dxBarManager1 = new QMenuBar(this);
    dxBarManager1->setObjectName("dxBarManager1");
    setMenuBar(dxBarManager1);

    m_MenuMain = dxBarManager1->addMenu("Меню");
    m_MenuMain->setObjectName("m_MenuMain");
    m_dxBarButton_CreateBackupDB = NewAction("m_dxBarButton_CreateBackupDB", "Создать резервную копию Базы Данных...");
    m_dxBarButton_OpenDBFromBackup = NewAction("m_dxBarButton_OpenDBFromBackup", "Открыть Базу Данных из резервной копии...");
    m_dxBarButton_OpenDemoDB = NewAction("m_dxBarButton_OpenDemoDB", "Открыть демонстрационную Базу Данных");
    m_dxBarButton_DoBackupAsMainDB = NewAction("m_dxBarButton_DoBackupAsMainDB", "Сделать Базу Данных <main.sflr> основной");
    m_dxBarButton_CloseCureentDB = NewAction("m_dxBarButton_CloseCureentDB", "Закрыть Базу Данных <main.sflr>");
    // The two items for a backup opened as the catalogue start hidden.
    m_dxBarButton_DoBackupAsMainDB->setVisible(false);
    m_dxBarButton_CloseCureentDB->setVisible(false);
    m_MenuMain->addAction(m_dxBarButton_CreateBackupDB);
    m_MenuMain->addAction(m_dxBarButton_OpenDBFromBackup);
    m_MenuMain->addAction(m_dxBarButton_OpenDemoDB);
    m_MenuMain->addAction(m_dxBarButton_DoBackupAsMainDB);
    m_MenuMain->addAction(m_dxBarButton_CloseCureentDB);
    m_MenuMain->addSeparator();
    m_MenuMain->addAction(a_Action_ImportBooksFromTxt);
    m_MenuMain->addAction(a_Action_ExportBooks);
    m_MenuMain->addAction(m_pageBooks->GiveListAction());
    m_MenuMain->addAction(a_Action_AutoSearchBooksInWeb);
    m_MenuMain->addAction(a_Action_AppSettings);
    m_MenuMain->addSeparator();
    dxBarButton4 = NewAction("dxBarButton4", "Выход");
    connect(dxBarButton4, &QAction::triggered, this, [this] { dxBarButton4Click(); });
    m_MenuMain->addAction(dxBarButton4);
    m_dxBarButton_RestartApp = NewAction("m_dxBarButton_RestartApp", "Перезапуск");
    // The restart item starts hidden.
    m_dxBarButton_RestartApp->setVisible(false);
    connect(m_dxBarButton_RestartApp, &QAction::triggered, this, [this] { m_dxBarButton_RestartAppClick(); });
    m_MenuMain->addAction(m_dxBarButton_RestartApp);

    m_MenuStyle = dxBarManager1->addMenu("Стиль");
    m_MenuStyle->setObjectName("m_MenuStyle");
    m_MenuFont = m_MenuStyle->addMenu("Шрифт");
    m_MenuFont->setObjectName("m_MenuFont");
    for (QAction* a : {a_Action_SetAppFontSize_8, a_Action_SetAppFontSize_9, a_Action_SetAppFontSize_10,
                       a_Action_SetAppFontSize_11, a_Action_SetAppFontSize_12})
        m_MenuFont->addAction(a);
    m_MenuStyle->addAction(a_Action_Skin_Standard);
    m_MenuStyle->addAction(a_Action_Skin_Flat);
    m_MenuStyle->addAction(a_Action_Skin_UltraFlat);
    m_MenuStyle->addAction(a_Action_Skin_Office11);
    m_MenuStyle->addSeparator();
    m_MenuStyle->addAction(a_Action_Skin_Black);

    m_MenuHelp = dxBarManager1->addMenu("Помощь");
    m_MenuHelp->setObjectName("m_MenuHelp");
    m_MenuHelp->addAction(a_Action_Help_Documentation);
    m_MenuHelp->addAction(a_Action_Help_ForumFAQ);
    m_MenuHelp->addAction(a_Action_TestAppUpdate);
    dxBarButton5 = NewAction("dxBarButton5", "О программе...");
    connect(dxBarButton5, &QAction::triggered, this, [this] { dxBarButton5Click(); });
    m_MenuHelp->addAction(dxBarButton5);
}

// The parts every grid page shares. The inactive, group-box and filter-box styles are the same for
// all pages; the callbacks capture this window, so a page can make actions, set their enabled
// state, switch tabs and reach other pages.
SGridPageParts TfrmMain::GridPageParts(GridStyle* content, GridStyle* group, GridStyle* selection)
{
    SGridPageParts parts;
    parts.content = content;
    parts.group = group;
    parts.selection = selection;
    parts.inactive = cxStyle_Inactive;
    parts.groupBox = cxStyle_GroupBox;
    parts.filterBox = cxStyle_FilterBox;
    parts.owner = this;
    parts.host = this;
    parts.advertClicks = this;
    parts.newAction = [this](const QString& name, const QString& caption) { return NewAction(name, caption); };
    parts.setActionEnabled = [this](QAction* a, bool on) { SetActionEnabled(a, on); };
    parts.page = [this](EPageTag tag) { return PageOfTag(tag); };
    parts.showPage = [this](QWidget* page) { cxPageControl1->setCurrentWidget(page); };
    parts.makeFindWindow = [this](EPageTag tag, GridTableView* view) { return MakeFindWindow(tag, view); };
    parts.gridItemForType = [this](int type) { return GridItemForType(type); };
    return parts;
}

// Maps the three grid-page tags to their pages; any other tag goes to RefuseUnknownPage.
TGridPage* TfrmMain::PageOfTag(EPageTag tag) const
{
    switch (tag) {
    case ptBooks:
        return m_pageBooks;
    case ptHistory:
        return m_pageHistory;
    case ptReaders:
        return m_pageReaders;
    }
    RefuseUnknownPage(tag);
}

void TfrmMain::CreatePages()
{
    // Without dmData every page gets null data sets and the window is built empty.
    ClientDataSet* books = dmData ? dmData->m_cdsBooks : nullptr;
    ClientDataSet* history = dmData ? dmData->m_cdsHBooks : nullptr;
    {
        SBooksPageParts parts;
        // Assigns only the shared base part of the struct; the books-specific fields are filled
        // after it.
        static_cast<SGridPageParts&>(parts) = GridPageParts(cxStyle_BooksContent, cxStyle_GroupBooks, cxStyle_Selection);
        parts.books = books;
        parts.history = history;
        parts.placeStorage2 = cxStyle_PlaceStorage2;
        parts.placeStorageStrikeOut = cxStyle_PlaseStorageStrikeOut;
        parts.dateReturnRed = cxStyle_DateReturnRed;
        parts.dateReturnYellow = cxStyle_DateReturnYellow;
        parts.exportBooks = a_Action_ExportBooks;
        parts.bookColumnIndex = [this](const QString& field) { return GetBookColumnIndex(field); };
        parts.infoWindow = [this] { return InfoWindow(); };
        parts.bookCard = [this] { return BookCard(); };
        parts.questionBox = [this] { return QuestionBox(); };
        parts.addAttributeDialog = [this] { return AddAttributeDialog(); };
        parts.deleteAttributeDialog = [this] { return DeleteAttributeDialog(); };
        parts.listValueDialog = [this] { return ListValueDialog(); };
        parts.batchStepWindow = [this] { return BatchStepWindow(); };
        parts.addBookWizard = [this] { return AddBookWizard(); };
        // Returns the wizard only if it has already been made, and never makes one, unlike
        // addBookWizard.
        parts.madeAddBookWizard = [this] { return m_AddBookWizard.data(); };
        parts.addBookResultWindow = [this] { return AddBookResultWindow(); };
        m_pageBooks = new TBooksPage(parts);
    }
    {
        SHistoryPageParts parts;
        // The history page has no selection style.
        static_cast<SGridPageParts&>(parts) = GridPageParts(cxStyle_HistoryContent, cxStyle_GroupHistory, nullptr);
        parts.books = books;
        parts.history = history;
        parts.catalogue = dmData ? &dmData->m_conShelfora : nullptr;
        m_pageHistory = new THistoryPage(parts);
    }
    {
        SReadersPageParts parts;
        static_cast<SGridPageParts&>(parts) = GridPageParts(cxStyle_GridDefault, cxStyle_GroupReaders, cxStyle_Selection);
        parts.readers = dmData ? dmData->m_cdsReaders : nullptr;
        parts.readerCard = [this] { return ReaderCard(); };
        parts.questionBox = [this] { return QuestionBox(); };
        m_pageReaders = new TReadersPage(parts);
    }
    // The advert labels come from the pages; LoadAdvertPictures fills them and eventFilter reacts
    // to clicks on them.
    m_cxImage_Reclama_Book1 = m_pageBooks->AdvertPicture();
    m_cxImage_Reclama_Book2 = m_pageHistory->AdvertPicture();
    m_cxImage_Reclama_Book3 = m_pageReaders->AdvertPicture();
}

GridTableView* TfrmMain::BookView() const
{
    return m_pageBooks->View();
}

GridTableView* TfrmMain::HistoryView() const
{
    return m_pageHistory->View();
}

GridTableView* TfrmMain::ReaderView() const
{
    return m_pageReaders->View();
}

void TfrmMain::CreateComponents()
{
    // The order matters: the pages use the styles, editors and actions, and the menus use the
    // pages.
    CreateStyles();
    CreateEditRepository();
    CreateActions();
    CreatePages();
    CreateMenus();

    cxPropertiesStore1 = new LayoutStore("cxPropertiesStore1", this);
    dxSkinController1 = new LookAndFeel("dxSkinController1", this);

    auto* central = new QWidget(this);
    central->setObjectName("CentralWidget");
    auto* cl = new QVBoxLayout(central);
    cl->setContentsMargins(0, 0, 0, 0);
    cl->setSpacing(0);
    m_cxLabel_CloseDemoDB =
        NewLabel("m_cxLabel_CloseDemoDB", "Нажмите, что бы закрыть демонстрационную БД и начать добавлять свои книги", central);
    m_cxLabel_CloseDemoDB->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Right-aligned text would end on the screen's last pixel in a window as wide as the screen.
    m_cxLabel_CloseDemoDB->setContentsMargins(4, 1, 8, 1);
    m_cxLabel_CloseDemoDB->setStyleSheet("color: #C00000; text-decoration: underline;");
    m_cxLabel_CloseDemoDB->setCursor(Qt::PointingHandCursor);
    // The demonstration-catalogue label starts hidden.
    m_cxLabel_CloseDemoDB->setVisible(false);
    cl->addWidget(m_cxLabel_CloseDemoDB);
    ConnectFileCommands();

    cxPageControl1 = new QTabWidget(central);
    cxPageControl1->setObjectName("cxPageControl1");
    cl->addWidget(cxPageControl1, 1);
    setCentralWidget(central);

    // The tab widget shows the first page it is given at once, and a widget shown lays itself out:
    // the whole books page, at no size yet and in the grids' font before the one the settings
    // give. Its layout waits for the window's first show.
    QLayout* booksLayout = m_pageBooks->layout();
    // The layout is turned back on only when it was on before, so a layout already off stays off.
    const bool holdBooksLayout = booksLayout && booksLayout->isEnabled();
    if (holdBooksLayout)
        booksLayout->setEnabled(false);
    cxPageControl1->addTab(m_pageBooks, "Карточки книг");
    if (holdBooksLayout)
        booksLayout->setEnabled(true);
    cxPageControl1->addTab(m_pageHistory, "История карточек книг");
    cxPageControl1->addTab(m_pageReaders, "Карточки читателей");
    cxTabSheet_Books = m_pageBooks;
    cxTabSheet_History = m_pageHistory;
    cxTabSheet_Readers = m_pageReaders;

    // "What to read": a page of its own.
    {
        SWhatToReadParts parts;
        parts.wishListContent = cxStyle_WishListContent;
        parts.whatReadContent = cxStyle_WhatReadContent;
        parts.groupBooks = cxStyle_GroupBooks;
        parts.coverItem = cxEditRepository1ImageItem_MyCover;
        parts.textItem = cxEditRepository1MemoItem_Text;
        parts.floatItem = cxEditRepository1SpinItem_Float;
        parts.host = this;
        parts.bookCard = [this] { return BookCard(); };
        m_pageWhatRead = new TWhatToReadPage(parts);
        m_pageWhatRead->setObjectName("cxTabSheet_WhatRead");
        cxPageControl1->addTab(m_pageWhatRead, "Что еще почитать?");
        cxTabSheet_WhatRead = m_pageWhatRead;
        m_cxImage_Reclama_Book4 = m_pageWhatRead->AdvertPicture();
        // Clicks on this picture reach eventFilter.
        m_cxImage_Reclama_Book4->installEventFilter(this);
    }

    // currentChanged comes after the tab has already changed, so a refused change is undone by
    // going back to m_prevPage, with signals blocked so this handler does not run again. Example:
    // going from tab 0 to tab 2 while a find window shows leaves tab 0 current and m_prevPage at
    // 0.
    connect(cxPageControl1, &QTabWidget::currentChanged, this, [this](int index) {
        if (index == m_prevPage)
            return;
        if (!cxPageControl1PageChanging(index)) {
            QSignalBlocker block(cxPageControl1);
            cxPageControl1->setCurrentIndex(m_prevPage);
            return;
        }
        m_prevPage = index;
    });

    dxStatusBar1 = new QStatusBar(this);
    dxStatusBar1->setObjectName("dxStatusBar1");
    // The single status panel stretches over the whole bar and shows its text in bold.
    dxStatusBar1Panel = NewLabel("dxStatusBar1Panel", QString(), dxStatusBar1);
    QFont bold = dxStatusBar1Panel->font();
    bold.setBold(true);
    dxStatusBar1Panel->setFont(bold);
    dxStatusBar1->addWidget(dxStatusBar1Panel, 1);
    setStatusBar(dxStatusBar1);

    // What the layout store keeps besides the columns.
    cxPropertiesStore1->Register(ActionManager1,
                                 {"ActionBars", "DisabledImages", "FileName", "Images", "LargeDisabledImages",
                                  "LargeImages", "LinkedActionLists", "Name", "PrioritySchedule", "State", "Style", "Tag"});
    for (QAction* a : {a_Action_SetAppFontSize_8, a_Action_SetAppFontSize_9, a_Action_SetAppFontSize_10,
                       a_Action_SetAppFontSize_11, a_Action_SetAppFontSize_12})
        cxPropertiesStore1->Register(a, {"Checked"});
    for (QAction* a : {a_Action_Skin_Black, a_Action_Skin_Flat, a_Action_Skin_Standard})
        cxPropertiesStore1->Register(a, {"AutoCheck", "Caption", "Category", "Checked", "Enabled", "GroupIndex",
                                         "HelpContext", "HelpKeyword", "HelpType", "Hint", "ImageIndex", "Name",
                                         "SecondaryShortCuts", "ShortCut", "Tag", "Visible"});
    cxPropertiesStore1->Register(a_Action_Skin_Office11, {"Checked"});
    cxPropertiesStore1->Register(a_Action_Skin_UltraFlat, {"Checked"});
    cxPropertiesStore1->Register(dxSkinController1,
                                 {"Kind", "Name", "NativeStyle", "SkinName", "Tag", "UseImageSet", "UseSkins"});
    cxPropertiesStore1->Register(m_pageWhatRead->WishListOnlyCover(), {"Checked"});
    for (GridTableView* v : {BookView(), HistoryView(), ReaderView()})
        cxPropertiesStore1->Register(v, {"OptionsView.ColumnAutoWidth", "OptionsView.DataRowHeight"});
    cxPropertiesStore1->Register(m_pageWhatRead->BestSellersPanel(), {"Width"});
}

// ---------------------------------------------------------------------------------------------
// Start and end

void TfrmMain::FormCreate()
{
    setWindowTitle(dmData ? dmData->m_strAppVersion : QStringLiteral("Shelfora"));
    // Started first so the pictures are read on another thread while the columns are built;
    // LoadAdvertPictures collects them later.
    StartReadingAdvertPictures();
    // The views' headers are laid out and measured once, after the columns, the restored layout
    // and the font size are all in place (each of these steps would measure them again).
    const std::array<GridTableView*, 3> held{BookView(), HistoryView(), ReaderView()};
    // Each BeginUpdate here is paired with the EndUpdate after ApplyCheckedFontAndSkin.
    for (GridTableView* v : held)
        v->BeginUpdate();
    if (dmData) {
        BookView()->SetDataSet(dmData->m_cdsBooks);
        HistoryView()->SetDataSet(dmData->m_cdsHBooks);
        ReaderView()->SetDataSet(dmData->m_cdsReaders);
        m_pageWhatRead->SetWishListData(dmData->m_cdsWishList);

        // Without a catalogue (it could not be opened, already reported) the window starts empty;
        // so it does when the file opened but holds no catalogue (a zero-byte or foreign file).
        if (dmData->m_conShelfora.Connected() && dmData->m_cdsBooks->Active()) {
            try {
                BuildGridColumns(QStringLiteral("books"), BookView(), m_BookFields);
                BuildGridColumns(QStringLiteral("readers"), ReaderView(), m_ReaderFields);
                BuildHistoryGridColumns();
            } catch (const EPlatformError& e) {
                Dialogs::ShowException(e.Message());
                for (GridTableView* v : {BookView(), HistoryView(), ReaderView()})
                    v->ClearColumns();
                m_BookFields.DeleteAll();
                m_BookFields.clear();
                m_ReaderFields.DeleteAll();
                m_ReaderFields.clear();
            }
        }

        // The layout is restored after the columns exist, so the saved column settings have
        // columns to apply to.
        cxPropertiesStore1->SetFileName(dmData->m_strAppDir + "data/f_main.ini");
        RestoreGridLayout();
        RegisterReopenSteps();
    }
    // From here on FormDestroy saves the layout; a start that never got here writes no layout at
    // the end.
    m_formCreated = true;
    // Applies the font and skin whose actions the restored layout checked, while the views are
    // still held.
    ApplyCheckedFontAndSkin();
    for (GridTableView* v : held)
        v->EndUpdate();

    for (TGridPage* page : {PageOfTag(ptBooks), PageOfTag(ptHistory), PageOfTag(ptReaders)}) {
        // Blocked so that matching the checkbox to the view's restored auto-width does not run the
        // checkbox's handler.
        QSignalBlocker b(page->ColumnAutoWidthBox());
        page->ColumnAutoWidthBox()->setChecked(page->View()->ColumnAutoWidth());
    }
    m_pageBooks->FillSortGroupLists();

    cxEditRepository1ImageItem_MyCover->AddButton(" Изменить ", [this](QWidget* editor) { CoverEditorButtonClick(editor); });
    m_pageWhatRead->StartBestSellersSearch();
    ReadFindFieldLists();

    cxPageControl1->setCurrentWidget(cxTabSheet_Books);
    // Kept in step with the tab shown, so the page-change handler compares against the right page.
    m_prevPage = cxPageControl1->currentIndex();
    cxPageControl1->setTabVisible(cxPageControl1->indexOf(cxTabSheet_WhatRead), true);
    Maximise();

    LoadAdvertPictures();

    m_pageHistory->HideGroupedColumns();
    m_pageWhatRead->Panel_WishListResize();
    CollapseGroupsAndRefreshMenus();
    m_pageBooks->SetupQuickFind();

    // The offer of the demonstration catalogue at start.
    OpenDemoDB(false);

    // The automatic update check is the last step.
    if (dmData && dmData->m_iniParams)
        dmData->CheckForUpdates(false);
}

// Asks for the maximised state and also sets the size explicitly, which gives the same result
// where the state alone does nothing.
void TfrmMain::Maximise()
{
    setWindowState(windowState() | Qt::WindowMaximized);
    // Without a window manager the maximised state does nothing: take the screen's room.
    if (QScreen* sc = screen()) {
        const QRect room = sc->availableGeometry();
        move(room.topLeft());
        resize(room.size());
    }
}

void TfrmMain::FormDestroy()
{
    // Runs once, and only after FormCreate finished; a second call, or a window that never fully
    // started, does nothing.
    if (!m_formCreated || m_destroyed)
        return;
    m_destroyed = true;
    // Called from the destructor, which must not throw: a layout that cannot be written is
    // said once and the end goes on.
    try {
        SaveGridLayout();
    } catch (const EPlatformError& e) {
        Dialogs::ShowException(e.Message());
    } catch (...) {
        // An exception of any other type is still reported, with an empty message.
        Dialogs::ShowException(QString());
    }
}

void TfrmMain::CollapseAllGroups()
{
    BookView()->CollapseAll();
    HistoryView()->CollapseAll();
    ReaderView()->CollapseAll();
}

// ---------------------------------------------------------------------------------------------
// Fonts and looks

void TfrmMain::SetAppFontSize(int size)
{
    // Applies one point size everywhere: the five grids, the three views' fonts, the grid styles
    // and any book or reader card window that is open. Example: size 12 gives 12-point text in all
    // of them.
    m_AppFontSize = size;
    for (QWidget* w : {m_pageBooks->Grid(), m_pageHistory->Grid(), m_pageReaders->Grid(), m_pageWhatRead->WhatReadGrid(),
                        m_pageWhatRead->WishListGrid()})
        LookAndFeel::SetFontSize(w, size);
    for (GridTableView* v : {BookView(), HistoryView(), ReaderView()}) {
        QFont f = v->font();
        f.setPointSize(size);
        v->SetViewFont(f);
    }
    for (GridStyle* s : {cxStyle_GroupBooks, cxStyle_BooksContent, cxStyle_PlaceStorage2, cxStyle_PlaseStorageStrikeOut,
                         cxStyle_DateReturnRed, cxStyle_DateReturnYellow, cxStyle_GroupHistory, cxStyle_HistoryContent,
                         cxStyle_GroupReaders})
        s->SetFontPointSize(size);
    // The card editors (the book card and the reader card derived from it) follow when they exist.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* card = qobject_cast<TfrmAddNewBook*>(w))
            card->SetContentFontSize(size);
}

void TfrmMain::SetSkin(QAction* a)
{
    a->setChecked(true);
    // The dark skin switches the native style off and sets a skin name; every other choice sets a
    // look kind with the native style on, and an action that matches no kind gets Standard.
    if (a == a_Action_Skin_Black) {
        dxSkinController1->SetNativeStyle(false);
        dxSkinController1->SetSkinName(QStringLiteral("Black"));
    } else {
        LookAndFeel::Kind k = LookAndFeel::Kind::Standard;
        if (a == a_Action_Skin_Flat)
            k = LookAndFeel::Kind::Flat;
        else if (a == a_Action_Skin_UltraFlat)
            k = LookAndFeel::Kind::UltraFlat;
        else if (a == a_Action_Skin_Office11)
            k = LookAndFeel::Kind::Office11;
        dxSkinController1->SetKind(k);
        dxSkinController1->SetNativeStyle(true);
    }
    dxSkinController1->Apply();
}

// With no font action checked, 10 is used. trigger() runs the action's handler, which applies the
// size. For the skins, Standard wins when it is checked; otherwise the first checked one in the
// list is applied, and Standard when none is checked.
void TfrmMain::ApplyCheckedFontAndSkin()
{
    QAction* font = nullptr;
    for (QAction* a : {a_Action_SetAppFontSize_8, a_Action_SetAppFontSize_9, a_Action_SetAppFontSize_10,
                       a_Action_SetAppFontSize_11, a_Action_SetAppFontSize_12})
        if (a->isChecked()) {
            font = a;
            break;
        }
    if (!font)
        font = a_Action_SetAppFontSize_10;
    font->trigger();
    font->setChecked(true);

    QAction* skin = nullptr;
    if (a_Action_Skin_Standard->isChecked())
        skin = a_Action_Skin_Standard;
    else
        for (QAction* a : {a_Action_Skin_Flat, a_Action_Skin_UltraFlat, a_Action_Skin_Office11, a_Action_Skin_Black})
            if (a->isChecked()) {
                skin = a;
                break;
            }
    SetSkin(skin ? skin : a_Action_Skin_Standard);
}

// ---------------------------------------------------------------------------------------------
// Advert pictures, help, restart

namespace {
// As QPixmap::load and scaledToHeight would give them; a missing or broken file is a null image.
std::array<QImage, 4> ReadAdvertPictures(const QString& appDir)
{
    std::array<QImage, 4> out;
    for (int i = 0; i < 4; ++i) {
        QImage img;
        if (img.load(appDir + QStringLiteral("data/p%1.jpg").arg(i + 1)) && img.height() > 70)
            img = img.scaledToHeight(70, Qt::SmoothTransformation);
        out[i] = img;
    }
    return out;
}
}

void TfrmMain::StartReadingAdvertPictures()
{
    // valid() stops a second read from starting while a result is still waiting.
    if (dmData && !m_advertImages.valid())
        m_advertImages = std::async(std::launch::async, ReadAdvertPictures, dmData->m_strAppDir);
}

void TfrmMain::LoadAdvertPictures()
{
    QLabel* pics[] = {m_cxImage_Reclama_Book1, m_cxImage_Reclama_Book2, m_cxImage_Reclama_Book3, m_cxImage_Reclama_Book4};
    std::array<QImage, 4> images;
    // get() waits for the background read and leaves the future invalid; if no read was started,
    // the pictures are read here on this thread, and without dmData all four stay null.
    if (m_advertImages.valid())
        images = m_advertImages.get();
    else if (dmData)
        images = ReadAdvertPictures(dmData->m_strAppDir);
    // Example: a missing p3.jpg hides the third label, and the other three are still shown.
    for (int i = 0; i < 4; ++i) {
        // A missing or broken picture leaves its place empty; the start goes on.
        if (!images[i].isNull()) {
            pics[i]->setPixmap(QPixmap::fromImage(images[i]));
            pics[i]->setVisible(true);
        } else {
            pics[i]->clear();
            pics[i]->setVisible(false);
        }
    }
}

QString TfrmMain::SiteRequestUrl(int tag) const
{
    // Without dmData the build and the data number are sent as 0.
    const int build = dmData ? dmData->m_iBuild : 0;
    const int dataNum = dmData ? dmData->m_iDataUpdateNum : 0;
    // The site address with the program's code, its version and build, the data update number and
    // the picture's tag: for tag 2 the address ends with "&r=2".
    return SystemSettings::Get(SystemSetting::SiteUrl) + "?a=" + QString::fromLatin1(APP_CODE) + "&v=" +
           QString::fromLatin1(APP_VERSION) + "." + QString::number(build) + "&v1=" + QString::number(dataNum) +
           "&r=" + QString::number(tag);
}

void TfrmMain::m_cxImage_Reclama_BookClick(int tag)
{
    Shell::Open(SiteRequestUrl(tag));
}

void TfrmMain::a_Action_Help_DocumentationExecute()
{
    Shell::Open((dmData ? dmData->m_strAppDir : QString()) + "info/app_Shelfora_help.htm");
}

void TfrmMain::a_Action_Help_ForumFAQExecute()
{
    Shell::Open(SystemSettings::Get(SystemSetting::SiteUrl) + "?t=app_Shelfora_comm.html");
}

// The lock is released first, and a failure to release it is only shown. quit() only asks the
// event loop to end, so starting the program again still runs before this process exits.
void TfrmMain::m_dxBarButton_RestartAppClick()
{
    // A lock that cannot be released is said, and the restart goes on.
    if (const int error = ReleaseUnicMutex())
        Dialogs::ShowMessage(QStringLiteral("release error! = ") + QString::number(error));
    close();
    QCoreApplication::quit();
    Shell::StartProgram(OwnExecutablePath());
}

void TfrmMain::dxBarButton4Click()
{
    close();
}

// A left-button release on any of the four advert pictures opens the site with that picture's
// "Tag" property; returning true stops the event there.
bool TfrmMain::eventFilter(QObject* o, QEvent* e)
{
    if (e->type() == QEvent::MouseButtonRelease) {
        auto* me = static_cast<QMouseEvent*>(e);
        if (me->button() == Qt::LeftButton &&
            (o == m_cxImage_Reclama_Book1 || o == m_cxImage_Reclama_Book2 || o == m_cxImage_Reclama_Book3 ||
             o == m_cxImage_Reclama_Book4)) {
            m_cxImage_Reclama_BookClick(o->property("Tag").toInt());
            return true;
        }
    }
    return QMainWindow::eventFilter(o, e);
}

void TfrmMain::CoverEditorButtonClick(QWidget* editor)
{
    EditRepositoryItem::PopupPictureMenu(editor);
}

// ---------------------------------------------------------------------------------------------
// Pages

bool TfrmMain::cxPageControl1PageChanging(int)
{
    for (EPageTag page : {ptBooks, ptHistory, ptReaders})
        if (PageOfTag(page)->FindWindowShowing())
            return false;
    return true;
}
