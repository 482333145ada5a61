#include "catalogue/Unit_frmMain.h"

#include "catalogue/PageLabels.h"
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

TfrmMain* frmMain = nullptr;

namespace {

const char* const kPendingProperty = "shelforaPending";
const char* const kWantedProperty = "shelforaWantedEnabled";

} // namespace

// ---------------------------------------------------------------------------------------------
// Construction

TfrmMain::TfrmMain(QWidget* owner) : QMainWindow(owner)
{
    setObjectName("frmMain");
    CreateComponents();
    MainWindowLink::Register(this, [this](const QString& text) { ShowStatusText(text); });
}

TfrmMain::~TfrmMain()
{
    // The windows it made go first, while everything they ask of this window still stands.
    DestroyOwnedWindows();
    UnregisterReopenSteps();
    MainWindowLink::Unregister(this);
    m_pageWhatRead->StopBestSellersSearch();
    FormDestroy();
    m_ReaderFields.DeleteAll();
    m_ReaderFields.clear();
    m_BookFields.DeleteAll();
    m_BookFields.clear();
    // The children outlive the members and still get events and emit while they are deleted:
    // what would call into this window lets go first.
    for (const QPointer<QObject>& hook : std::as_const(m_EventHooks))
        delete hook.data();
    m_EventHooks.clear();
    m_pageWhatRead->LetGoOfChildren();
    for (QObject* child : findChildren<QObject*>())
        QObject::disconnect(child, nullptr, this, nullptr);
}

QAction* TfrmMain::NewAction(const QString& name, const QString& caption)
{
    auto* a = new QAction(caption, ActionManager1);
    a->setObjectName(name);
    a->setProperty(kWantedProperty, true);
    addAction(a);
    return a;
}

QAction* TfrmMain::PendingAction(const QString& name, const QString& caption)
{
    QAction* a = NewAction(name, caption);
    a->setProperty(kPendingProperty, true);
    a->setEnabled(false);
    m_PendingActions << a;
    return a;
}

void TfrmMain::SetActionEnabled(QAction* a, bool on)
{
    a->setProperty(kWantedProperty, on);
    a->setEnabled(on && !a->property(kPendingProperty).toBool());
}

void TfrmMain::CreateStyles()
{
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
    cxEditRepository1HyperLinkItem_Url->OnStartClick = [this](const QString& url) {
        cxEditRepository1HyperLinkItem_UrlPropertiesStartClick(url);
    };
}

void TfrmMain::CreateActions()
{
    ActionManager1 = new QObject(this);
    ActionManager1->setObjectName("ActionManager1");

    a_Action_EditBook = NewAction("a_Action_EditBook", "Изменить атрибуты книги");
    // Until the add-book wizard exists, adding a book opens the empty card directly.
    a_Action_AddBook = NewAction("a_Action_AddBook", "Добавить новую книгу в Базу Данных");
    a_Action_DeleteBook = NewAction("a_Action_DeleteBook", "Удалить книгу");
    a_Action_AddBook_ByManual = NewAction("a_Action_AddBook_ByManual", QString());
    a_Action_AddBook_ByISBN = NewAction("a_Action_AddBook_ByISBN", QString());
    a_Action_AddBook_ByName = NewAction("a_Action_AddBook_ByName", QString());
    a_Action_ShowDlg_SetupBookWebSearch = NewAction("a_Action_ShowDlg_SetupBookWebSearch", "Настройка поиска");
    a_Action_GiveBook = NewAction("a_Action_GiveBook", "Дать книгу почитать");
    a_Action_ReturnBook = NewAction("a_Action_ReturnBook", "Вернуть ранее отданную книгу");
    a_Action_AddNewBookAttribut = NewAction("a_Action_AddNewBookAttribut", "Добавить СВОЙ атрибут для книг");
    a_Action_DeleteBookAttribut = NewAction("a_Action_DeleteBookAttribut", "Удалить СВОЙ атрибут для книг");
    a_Action_EdiitAtributsValues_forTypeList = NewAction(
        "a_Action_EdiitAtributsValues_forTypeList", "Редактировать значения атрибутов с типом «Список»");
    a_Action_FindBookInDB = NewAction("a_Action_FindBookInDB", "Поиск карточек книг в Базе Данных");
    a_Action_FindBookInHistory = NewAction("a_Action_FindBookInHistory", "Поиск книг в журнале событий");
    a_Action_FindReader = NewAction("a_Action_FindReader", "Поиск карточек читателей");
    a_Action_AppSettings = NewAction("a_Action_AppSettings", "Настройки");
    a_Action_GiveListMyBooksToFriend = NewAction("a_Action_GiveListMyBooksToFriend", "Передать другу список моих книг");
    a_Action_ExportBooks = NewAction("a_Action_ExportBooks", "Экспортировать Базу Данных в файл (xls,html,txt...)");
    a_Action_ImportBooksFromTxt =
        NewAction("a_Action_ImportBooksFromTxt", "Импорт карточек книг из текстового файла (*.csv; *.txt)");
    a_Action_AutoSearchBooksInWeb = NewAction("a_Action_AutoSearchBooksInWeb", "Автопоиск описания книг в интернете");
    a_Action_UpdateBookFromWeb = NewAction("a_Action_UpdateBookFromWeb", "Найти описание этой книги в интернете");
    a_Action_Help_Documentation = NewAction("a_Action_Help_Documentation", "Руководство пользователя");
    a_Action_Help_ForumFAQ = NewAction("a_Action_Help_ForumFAQ", "Страница комментариев");
    a_Action_TestAppUpdate = NewAction("a_Action_TestAppUpdate", "Проверить наличие обновлений программы");
    a_Action_GoToBookHistory = NewAction("a_Action_GoToBookHistory", "Посмотреть историю перемещения книги");
    a_Action_GoToBook = NewAction("a_Action_GoToBook", "Перейти к карточке книги");
    a_Action_EditReader = NewAction("a_Action_EditReader", "Редактировать карточку читателя");
    a_Action_AddNewReader = NewAction("a_Action_AddNewReader", "Добавить нового читателя");
    a_Action_DeleteReader = NewAction("a_Action_DeleteReader", "Удалить карточку читателя");
    a_Action_GoToReaderHistory = NewAction("a_Action_GoToReaderHistory", "Посмотреть историю карточки читателя");
    a_Action_Filter_NoReturnedBooks =
        NewAction("a_Action_Filter_NoReturnedBooks", "Показать книги с истекшим сроком возврата");
    a_Action_Filter_TodayReturnedBooks =
        NewAction("a_Action_Filter_TodayReturnedBooks", "Показать книги которые должны вернуть сегодня");
    a_Action_Filter_ShowAllBooks = NewAction("a_Action_Filter_ShowAllBooks", "Показать все книги");

    connect(a_Action_EditBook, &QAction::triggered, this, [this] { a_Action_EditBookExecute(); });
    connect(a_Action_AddBook_ByManual, &QAction::triggered, this, [this] { a_Action_AddBook_ByManualExecute(); });
    connect(a_Action_DeleteBook, &QAction::triggered, this, [this] { a_Action_DeleteBookExecute(); });
    connect(a_Action_AddBook, &QAction::triggered, this, [this] { a_Action_AddBookExecute(); });
    connect(a_Action_AddBook_ByISBN, &QAction::triggered, this, [this] { a_Action_AddBook_ByISBNExecute(); });
    connect(a_Action_AddBook_ByName, &QAction::triggered, this, [this] { a_Action_AddBook_ByNameExecute(); });
    connect(a_Action_Help_Documentation, &QAction::triggered, this, [this] { a_Action_Help_DocumentationExecute(); });
    connect(a_Action_Help_ForumFAQ, &QAction::triggered, this, [this] { a_Action_Help_ForumFAQExecute(); });
    connect(a_Action_GoToBookHistory, &QAction::triggered, this, [this] { a_Action_GoToBookHistoryExecute(); });
    connect(a_Action_GoToBook, &QAction::triggered, this, [this] { a_Action_GoToBookExecute(); });
    SetupBatchLookup();
    connect(a_Action_AppSettings, &QAction::triggered, this, [this] { a_Action_AppSettingsExecute(); });
    connect(a_Action_TestAppUpdate, &QAction::triggered, this, [this] { a_Action_TestAppUpdateExecute(); });

    auto* fonts = new QActionGroup(this);
    fonts->setObjectName("ActionGroup100");
    fonts->setExclusive(true);
    QAction** fontActions[] = {&a_Action_SetAppFontSize_8, &a_Action_SetAppFontSize_9, &a_Action_SetAppFontSize_10,
                               &a_Action_SetAppFontSize_11, &a_Action_SetAppFontSize_12};
    for (int i = 0; i < 5; ++i) {
        const int size = 8 + i;
        QAction* a = NewAction("a_Action_SetAppFontSize_" + QString::number(size), QString::number(size));
        a->setCheckable(true);
        fonts->addAction(a);
        *fontActions[i] = a;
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
        connect(a, &QAction::triggered, this, [this, a] { SetSkin(a); });
    }
}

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
    m_MenuMain->addAction(a_Action_GiveListMyBooksToFriend);
    m_MenuMain->addAction(a_Action_AutoSearchBooksInWeb);
    m_MenuMain->addAction(a_Action_AppSettings);
    m_MenuMain->addSeparator();
    dxBarButton4 = NewAction("dxBarButton4", "Выход");
    connect(dxBarButton4, &QAction::triggered, this, [this] { dxBarButton4Click(); });
    m_MenuMain->addAction(dxBarButton4);
    m_dxBarButton_RestartApp = NewAction("m_dxBarButton_RestartApp", "Перезапуск");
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

    PopupMenu_GridBook = new QMenu(this);
    PopupMenu_GridBook->setObjectName("PopupMenu_GridBook");
    PopupMenu_GridBook->addAction(a_Action_FindBookInDB);
    PopupMenu_GridBook->addSeparator();
    PopupMenu_GridBook->addAction(a_Action_AddBook);
    PopupMenu_GridBook->addSeparator();
    PopupMenu_GridBook->addAction(a_Action_UpdateBookFromWeb);
    PopupMenu_GridBook->addAction(a_Action_EditBook);
    PopupMenu_GridBook->addAction(a_Action_DeleteBook);
    PopupMenu_GridBook->addSeparator();
    PopupMenu_GridBook->addAction(a_Action_GiveBook);
    PopupMenu_GridBook->addAction(a_Action_ReturnBook);
    PopupMenu_GridBook->addAction(a_Action_GiveListMyBooksToFriend);
    PopupMenu_GridBook->addSeparator();
    PopupMenu_GridBook->addAction(a_Action_Filter_NoReturnedBooks);
    PopupMenu_GridBook->addAction(a_Action_Filter_TodayReturnedBooks);
    PopupMenu_GridBook->addAction(a_Action_Filter_ShowAllBooks);
    PopupMenu_GridBook->addSeparator();
    PopupMenu_GridBook->addAction(a_Action_AddNewBookAttribut);
    PopupMenu_GridBook->addAction(a_Action_DeleteBookAttribut);
    PopupMenu_GridBook->addAction(a_Action_EdiitAtributsValues_forTypeList);
    PopupMenu_GridBook->addSeparator();
    PopupMenu_GridBook->addAction(a_Action_GoToBookHistory);
    connect(PopupMenu_GridBook, &QMenu::aboutToShow, this, [this] { PopupMenu_GridBookPopup(PopupMenu_GridBook); });

    PopupMenu_GridHistory = new QMenu(this);
    PopupMenu_GridHistory->setObjectName("PopupMenu_GridHistory");
    PopupMenu_GridHistory->addAction(a_Action_FindBookInHistory);
    PopupMenu_GridHistory->addSeparator();
    PopupMenu_GridHistory->addAction(a_Action_GoToBook);
    connect(PopupMenu_GridHistory, &QMenu::aboutToShow, this,
            [this] { PopupMenu_GridHistoryPopup(PopupMenu_GridHistory); });

    PopupMenu_GridReaders = new QMenu(this);
    PopupMenu_GridReaders->setObjectName("PopupMenu_GridReaders");
    PopupMenu_GridReaders->addAction(a_Action_FindReader);
    PopupMenu_GridReaders->addSeparator();
    PopupMenu_GridReaders->addAction(a_Action_AddNewReader);
    PopupMenu_GridReaders->addAction(a_Action_EditReader);
    PopupMenu_GridReaders->addAction(a_Action_DeleteReader);
    PopupMenu_GridReaders->addSeparator();
    PopupMenu_GridReaders->addAction(a_Action_GoToReaderHistory);
    connect(PopupMenu_GridReaders, &QMenu::aboutToShow, this,
            [this] { PopupMenu_GridReadersPopup(PopupMenu_GridReaders); });
}

// Header panel, tool row and grid of one of the three table pages (tag 0 books, 1 history, 2 readers).
QWidget* TfrmMain::CreateTablePage(int tag, QWidget* page)
{
    static const char* const viewNames[] = {"m_cxGrid_BookDBTableView1", "m_cxGrid_BookHistoryDBTableView1",
                                            "m_cxGrid_ReaderDBTableView1"};
    static const char* const gridNames[] = {"m_cxGrid_Book", "m_cxGrid_BookHistory", "m_cxGrid_Reader"};
    static const char* const startNames[] = {"m_cxButton_Book_Start", "m_cxButton_History_Start",
                                             "m_cxButton_Reader_Start"};
    static const char* const titles[] = {"Управление книгами", "История перемещений книг", "Управление читателями"};
    static const char* const lines[] = {
        "", "На этой вкладке можно просмотреть историю всех изменений, которые выполнялись с книгами.",
        "На этой вкладке можно управлять карточками читателей, которым выдавались книги."};

    auto* outer = new QVBoxLayout(page);
    outer->setContentsMargins(4, 4, 4, 4);
    outer->setSpacing(4);

    auto* header = new QFrame(page);
    header->setObjectName(QStringLiteral("Panel_Header%1").arg(tag));
    header->setFrameShape(QFrame::StyledPanel);
    auto* hl = new QHBoxLayout(header);
    hl->setContentsMargins(8, 4, 8, 4);
    auto* texts = new QVBoxLayout;
    texts->addWidget(TitleLabel(QStringLiteral("m_cxLabel_Title%1").arg(tag), QString::fromUtf8(titles[tag]), header));
    if (*lines[tag]) {
        QLabel* l = NewLabel(QStringLiteral("m_cxLabel_Line%1").arg(tag), QString::fromUtf8(lines[tag]), header);
        l->setWordWrap(true);
        texts->addWidget(l);
    }
    auto* buttons = new QHBoxLayout;
    auto* start = new QToolButton(header);
    start->setObjectName(startNames[tag]);
    start->setText("Старт");
    start->setPopupMode(QToolButton::MenuButtonPopup);
    start->setMinimumWidth(80);
    buttons->addWidget(start);
    auto actionButton = [&](QAction* a, const QString& name) {
        auto* b = new QToolButton(header);
        b->setObjectName(name);
        b->setDefaultAction(a);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        buttons->addWidget(b);
    };
    if (tag == ptBooks) {
        actionButton(a_Action_FindBookInDB, "m_cxButton_FindBook");
        actionButton(a_Action_AddBook, "m_cxButton_AddBook");
    } else if (tag == ptHistory) {
        actionButton(a_Action_FindBookInHistory, "m_cxButton_FindHistory");
    } else {
        actionButton(a_Action_FindReader, "m_cxButton_FindReader");
        actionButton(a_Action_AddNewReader, "m_cxButton_AddReader");
    }
    buttons->addStretch(1);
    texts->addLayout(buttons);
    hl->addLayout(texts, 1);
    QLabel* advert = NewLabel(QStringLiteral("m_cxImage_Reclama_Book%1").arg(tag + 1), QString(), header);
    advert->setProperty("Tag", tag + 1);
    advert->setCursor(Qt::PointingHandCursor);
    advert->installEventFilter(this);
    hl->addWidget(advert, 0, Qt::AlignRight | Qt::AlignVCenter);
    if (tag == ptBooks)
        m_cxImage_Reclama_Book1 = advert;
    else if (tag == ptHistory)
        m_cxImage_Reclama_Book2 = advert;
    else
        m_cxImage_Reclama_Book3 = advert;
    outer->addWidget(header);

    // Tool row over the grid.
    auto* tools = new QHBoxLayout;
    auto* autoWidth = new QCheckBox("Автоматическая ширина колонок", page);
    const char* const autoNames[] = {"m_cxCheckBox_ColumnAutoWidth", "m_cxCheckBox_ColumnAutoWidthHistory",
                                     "m_cxCheckBox_ColumnAutoWidthReaders"};
    autoWidth->setObjectName(autoNames[tag]);
    tools->addWidget(autoWidth);
    const char* const suffix[] = {"", "History", "Readers"};
    auto toolButton = [&](const QString& name, const QString& caption) {
        auto* b = new QPushButton(caption, page);
        b->setObjectName(name + suffix[tag]);
        b->setProperty("Tag", tag);
        tools->addWidget(b);
        return b;
    };
    QPushButton* expand = toolButton("m_cxButton_ExpandAllRows", "Развернуть все строки");
    QPushButton* collapse = toolButton("m_cxButton_CollapseAllRows", "Свернуть все строки");
    QPushButton* reset = toolButton("m_cxButton_ResetFilter", "Сбросить фильтр");
    const char* const resetNames[] = {"m_cxButton_ResetFiltrBooks", "m_cxButton_ResetFiltrHistory",
                                      "m_cxButton_ResetFiltrReader"};
    reset->setObjectName(resetNames[tag]);
    connect(expand, &QPushButton::clicked, this, [this, tag] { m_cxButton_ExpandAllRowsClick(tag); });
    connect(collapse, &QPushButton::clicked, this, [this, tag] { m_cxButton_CollapseAllRowsClick(tag); });
    connect(reset, &QPushButton::clicked, this, [this, reset] { m_cxButton_ResetFiltrBooksClick(reset); });
    tools->addStretch(1);
    outer->addLayout(tools);
    // The page's own commands take a second row: in one row with the buttons above they made
    // the window wider than a 1280 px screen.
    if (tag != ptReaders)
        tools = new QHBoxLayout;
    if (tag == ptBooks) {
        tools->addWidget(NewLabel("m_cxLabel_Sort", "Сортировать по:", page));
        m_cxComboBox_Sort = new QComboBox(page);
        m_cxComboBox_Sort->setObjectName("m_cxComboBox_Sort");
        m_cxComboBox_Sort->setMinimumWidth(140);
        // Attribute captions are the user's: a long one must not widen the row.
        m_cxComboBox_Sort->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        m_cxComboBox_Sort->setMinimumContentsLength(14);
        tools->addWidget(m_cxComboBox_Sort);
        tools->addWidget(NewLabel("m_cxLabel_Group", "Группировать по:", page));
        m_cxComboBox_Group = new QComboBox(page);
        m_cxComboBox_Group->setObjectName("m_cxComboBox_Group");
        m_cxComboBox_Group->setMinimumWidth(140);
        m_cxComboBox_Group->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        m_cxComboBox_Group->setMinimumContentsLength(14);
        tools->addWidget(m_cxComboBox_Group);
        connect(m_cxComboBox_Sort, &QComboBox::currentIndexChanged, this, [this] { m_cxComboBox_SortPropertiesChange(); });
        connect(m_cxComboBox_Group, &QComboBox::currentIndexChanged, this, [this] { m_cxComboBox_GroupPropertiesChange(); });
        m_cxLabel_QuickFind = new ElidedLabel("Быстрый поиск:", page);
        m_cxLabel_QuickFind->setObjectName("m_cxLabel_QuickFind");
        tools->addWidget(m_cxLabel_QuickFind);
        m_cxTextEdit_QuickFind = new QLineEdit(page);
        m_cxTextEdit_QuickFind->setObjectName("m_cxTextEdit_QuickFind");
        m_cxTextEdit_QuickFind->setEnabled(false);
        m_cxTextEdit_QuickFind->setMinimumWidth(140);
        tools->addWidget(m_cxTextEdit_QuickFind);
    } else if (tag == ptHistory) {
        m_cxButton_ShowNoReturnBooks = new QPushButton("Книги хранящиеся у читателей более", page);
        m_cxButton_ShowNoReturnBooks->setObjectName("m_cxButton_ShowNoReturnBooks");
        m_cxButton_ShowNoReturnBooks->setToolTip("Т.е. книги отданные читателю более N дней назад");
        tools->addWidget(m_cxButton_ShowNoReturnBooks);
        m_cxComboBox_NoReturnDays = new QComboBox(page);
        m_cxComboBox_NoReturnDays->setObjectName("m_cxComboBox_NoReturnDays");
        m_cxComboBox_NoReturnDays->setMinimumWidth(60);
        tools->addWidget(m_cxComboBox_NoReturnDays);
        cxLabel9 = NewLabel("cxLabel9", "дней", page);
        cxLabel9->setCursor(Qt::PointingHandCursor);
        cxLabel9->installEventFilter(this);
        tools->addWidget(cxLabel9);
    }
    if (tag != ptReaders) {
        tools->addStretch(1);
        outer->addLayout(tools);
    }

    auto* grid = new QFrame(page);
    grid->setObjectName(gridNames[tag]);
    auto* gl = new QVBoxLayout(grid);
    gl->setContentsMargins(0, 0, 0, 0);
    auto* view = new GridTableView(viewNames[tag], grid);
    gl->addWidget(view);
    outer->addWidget(grid, 1);

    QMenu* popup = tag == ptBooks ? PopupMenu_GridBook : tag == ptHistory ? PopupMenu_GridHistory : PopupMenu_GridReaders;
    view->SetPopupMenu(popup);
    start->setMenu(popup);
    connect(start, &QToolButton::clicked, start, &QToolButton::showMenu);
    connect(autoWidth, &QCheckBox::toggled, view, [view](bool on) { view->SetColumnAutoWidth(on); });

    if (tag == ptBooks) {
        m_cxGrid_Book = grid;
        m_cxGrid_BookDBTableView1 = view;
        m_cxButton_Book_Start = start;
        m_cxCheckBox_ColumnAutoWidth = autoWidth;
    } else if (tag == ptHistory) {
        m_cxGrid_BookHistory = grid;
        m_cxGrid_BookHistoryDBTableView1 = view;
        m_cxButton_History_Start = start;
        m_cxCheckBox_ColumnAutoWidthHistory = autoWidth;
    } else {
        m_cxGrid_Reader = grid;
        m_cxGrid_ReaderDBTableView1 = view;
        m_cxButton_Reader_Start = start;
        m_cxCheckBox_ColumnAutoWidthReaders = autoWidth;
    }
    return grid;
}

void TfrmMain::CreateComponents()
{
    CreateStyles();
    CreateEditRepository();
    CreateActions();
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
    m_cxLabel_CloseDemoDB->setVisible(false);
    cl->addWidget(m_cxLabel_CloseDemoDB);
    ConnectFileCommands();

    cxPageControl1 = new QTabWidget(central);
    cxPageControl1->setObjectName("cxPageControl1");
    cl->addWidget(cxPageControl1, 1);
    setCentralWidget(central);

    auto newPage = [this](const QString& name, const QString& caption) {
        auto* p = new QWidget;
        p->setObjectName(name);
        cxPageControl1->addTab(p, caption);
        return p;
    };
    cxTabSheet_Books = newPage("cxTabSheet_Books", "Карточки книг");
    cxTabSheet_History = newPage("cxTabSheet_History", "История карточек книг");
    cxTabSheet_Readers = newPage("cxTabSheet_Readers", "Карточки читателей");
    CreateTablePage(ptBooks, cxTabSheet_Books);
    CreateTablePage(ptHistory, cxTabSheet_History);
    CreateTablePage(ptReaders, cxTabSheet_Readers);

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
        m_cxImage_Reclama_Book4->installEventFilter(this);
    }

    // The three table views.
    struct ViewSetup
    {
        GridTableView* v;
        GridStyle* content;
        GridStyle* group;
        GridStyle* selection;
    };
    for (const ViewSetup& s : {ViewSetup{m_cxGrid_BookDBTableView1, cxStyle_BooksContent, cxStyle_GroupBooks, cxStyle_Selection},
                               ViewSetup{m_cxGrid_BookHistoryDBTableView1, cxStyle_HistoryContent, cxStyle_GroupHistory,
                                         nullptr},
                               ViewSetup{m_cxGrid_ReaderDBTableView1, cxStyle_GridDefault, cxStyle_GroupReaders,
                                         cxStyle_Selection}}) {
        s.v->SetNavigatorVisible(true);
        s.v->SetFilterBoxVisible(true);
        s.v->SetGroupBoxVisible(true);
        s.v->SetContentStyle(s.content);
        s.v->SetGroupStyle(s.group);
        if (s.selection)
            s.v->SetSelectionStyle(s.selection);
        s.v->SetInactiveStyle(cxStyle_Inactive);
        s.v->SetGroupBoxStyle(cxStyle_GroupBox);
        s.v->SetFilterBoxStyle(cxStyle_FilterBox);
    }
    m_cxGrid_BookDBTableView1->SetHeaderHeight(40);
    SetupCompareHandlers();
    CreateFindComponents();
    ConnectAttributeActions();
    m_cxGrid_BookHistoryDBTableView1->SetHeaderHeight(40);
    m_cxGrid_BookDBTableView1->SetEmptyText("<База данных пуста - добавьте карточки книг>");
    m_cxGrid_ReaderDBTableView1->SetEmptyText("<База данных пуста - добавьте карточки читателей>");

    connect(m_cxGrid_BookDBTableView1, &GridTableView::cellDoubleClicked, this,
            [this](int rec, Qt::MouseButton b) { m_cxGrid_BookDBTableView1CellDblClick(rec, b); });
    connect(m_cxGrid_BookDBTableView1, &GridTableView::keyPressed, this,
            [this](QKeyEvent* e) { m_cxGrid_BookDBTableView1KeyPress(e); });
    connect(m_cxGrid_BookDBTableView1, &GridTableView::mouseEntered, this,
            [this] { m_cxGrid_BookDBTableView1MouseEnter(); });
    connect(m_cxGrid_BookHistoryDBTableView1, &GridTableView::mouseEntered, this,
            [this] { m_cxGrid_BookHistoryDBTableView1MouseEnter(); });
    connect(m_cxGrid_ReaderDBTableView1, &GridTableView::mouseEntered, this,
            [this] { m_cxGrid_ReaderDBTableView1MouseEnter(); });
    // The data changes under the views: the actions follow the current record.
    connect(m_cxGrid_BookDBTableView1, &GridTableView::focusedRecordChanged, this,
            [this] { PopupMenu_GridBookPopup(nullptr); });
    connect(m_cxGrid_BookHistoryDBTableView1, &GridTableView::focusedRecordChanged, this,
            [this] { PopupMenu_GridHistoryPopup(nullptr); });
    connect(m_cxGrid_ReaderDBTableView1, &GridTableView::focusedRecordChanged, this,
            [this] { PopupMenu_GridReadersPopup(nullptr); });

    SetupLending();
    SetupReaders();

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
    for (GridTableView* v : {m_cxGrid_BookDBTableView1, m_cxGrid_BookHistoryDBTableView1, m_cxGrid_ReaderDBTableView1})
        cxPropertiesStore1->Register(v, {"OptionsView.ColumnAutoWidth", "OptionsView.DataRowHeight"});
    cxPropertiesStore1->Register(m_pageWhatRead->BestSellersPanel(), {"Width"});
}

// ---------------------------------------------------------------------------------------------
// Start and end

void TfrmMain::FormCreate()
{
    setWindowTitle(dmData ? dmData->m_strAppVersion : QStringLiteral("Shelfora"));
    StartReadingAdvertPictures();
    // The views' headers are laid out and measured once, after the columns, the restored layout
    // and the font size are all in place (each of these steps would measure them again).
    const std::array<GridTableView*, 3> held{m_cxGrid_BookDBTableView1, m_cxGrid_BookHistoryDBTableView1,
                                             m_cxGrid_ReaderDBTableView1};
    for (GridTableView* v : held)
        v->BeginUpdate();
    if (dmData) {
        m_cxGrid_BookDBTableView1->SetDataSet(dmData->m_cdsBooks);
        m_cxGrid_BookHistoryDBTableView1->SetDataSet(dmData->m_cdsHBooks);
        m_cxGrid_ReaderDBTableView1->SetDataSet(dmData->m_cdsReaders);
        m_pageWhatRead->SetWishListData(dmData->m_cdsWishList);

        // Without a catalogue (it could not be opened, already reported) the window starts empty;
        // so it does when the file opened but holds no catalogue (a zero-byte or foreign file).
        if (dmData->m_conShelfora.Connected() && dmData->m_cdsBooks->Active()) {
            try {
                BuildGridColumns(QStringLiteral("books"), m_cxGrid_BookDBTableView1, m_BookFields);
                BuildGridColumns(QStringLiteral("readers"), m_cxGrid_ReaderDBTableView1, m_ReaderFields);
                BuildHistoryGridColumns();
            } catch (const EPlatformError& e) {
                Dialogs::ShowException(e.Message());
                for (GridTableView* v : {m_cxGrid_BookDBTableView1, m_cxGrid_BookHistoryDBTableView1, m_cxGrid_ReaderDBTableView1})
                    v->ClearColumns();
                m_BookFields.DeleteAll();
                m_BookFields.clear();
                m_ReaderFields.DeleteAll();
                m_ReaderFields.clear();
            }
        }

        cxPropertiesStore1->SetFileName(dmData->m_strAppDir + "data/f_main.ini");
        RestoreGridLayout();
        RegisterReopenSteps();
    }
    m_formCreated = true;
    ApplyCheckedFontAndSkin();
    for (GridTableView* v : held)
        v->EndUpdate();

    {
        QSignalBlocker b1(m_cxCheckBox_ColumnAutoWidth), b2(m_cxCheckBox_ColumnAutoWidthHistory),
            b3(m_cxCheckBox_ColumnAutoWidthReaders);
        m_cxCheckBox_ColumnAutoWidth->setChecked(m_cxGrid_BookDBTableView1->ColumnAutoWidth());
        m_cxCheckBox_ColumnAutoWidthHistory->setChecked(m_cxGrid_BookHistoryDBTableView1->ColumnAutoWidth());
        m_cxCheckBox_ColumnAutoWidthReaders->setChecked(m_cxGrid_ReaderDBTableView1->ColumnAutoWidth());
    }
    FillSortGroupLists();

    cxEditRepository1ImageItem_MyCover->AddButton(" Изменить ", [this](QWidget* editor) { CoverEditorButtonClick(editor); });
    m_pageWhatRead->StartBestSellersSearch();
    ReadFindFieldLists();

    cxPageControl1->setCurrentWidget(cxTabSheet_Books);
    m_prevPage = cxPageControl1->currentIndex();
    cxPageControl1->setTabVisible(cxPageControl1->indexOf(cxTabSheet_WhatRead), true);
    Maximise();

    LoadAdvertPictures();

    for (int i = 0; i < m_cxGrid_BookHistoryDBTableView1->ColumnCount(); ++i) {
        GridColumn* c = m_cxGrid_BookHistoryDBTableView1->Column(i);
        if (c->GroupIndex() >= 0)
            c->SetVisible(false);
    }
    m_pageWhatRead->Panel_WishListResize();
    CollapseGroupsAndRefreshMenus();
    SetupQuickFind();

    // The offer of the demonstration catalogue at start.
    OpenDemoDB(false);

    // The automatic update check is the last step.
    if (dmData && dmData->m_iniParams)
        dmData->CheckForUpdates(false);
}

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
        Dialogs::ShowException(QString());
    }
}

void TfrmMain::CollapseAllGroups()
{
    m_cxGrid_BookDBTableView1->CollapseAll();
    m_cxGrid_BookHistoryDBTableView1->CollapseAll();
    m_cxGrid_ReaderDBTableView1->CollapseAll();
}

// ---------------------------------------------------------------------------------------------
// Enabled state of the actions

void TfrmMain::PopupMenu_GridBookPopup(QObject*)
{
    if (m_cxGrid_BookDBTableView1->RecordCount() == 0 || !dmData || dmData->m_cdsBooks->IsEmpty()) {
        for (QAction* a : {a_Action_FindBookInDB, a_Action_UpdateBookFromWeb, a_Action_EditBook, a_Action_DeleteBook,
                           a_Action_GiveBook, a_Action_ReturnBook, a_Action_GiveListMyBooksToFriend,
                           a_Action_GoToBookHistory})
            SetActionEnabled(a, false);
        return;
    }
    for (QAction* a : {a_Action_FindBookInDB, a_Action_UpdateBookFromWeb, a_Action_EditBook, a_Action_DeleteBook,
                       a_Action_GiveListMyBooksToFriend, a_Action_GoToBookHistory})
        SetActionEnabled(a, true);
    if (m_cxGrid_BookDBTableView1->IsFocusedGroupRow()) {
        // A group row stands for no book (the data set stays on some hidden one): the actions on
        // one book wait until a book row has the focus.
        for (QAction* a : {a_Action_UpdateBookFromWeb, a_Action_EditBook, a_Action_DeleteBook, a_Action_GiveBook,
                           a_Action_ReturnBook, a_Action_GoToBookHistory})
            SetActionEnabled(a, false);
        return;
    }
    try {
        const bool atHome = dmData->m_cdsBooks->FieldByName(QStringLiteral("place_storage2")).AsString().isEmpty();
        SetActionEnabled(a_Action_GiveBook, atHome);
        SetActionEnabled(a_Action_ReturnBook, !atHome);
    } catch (...) {
        SetActionEnabled(a_Action_GiveBook, true);
        SetActionEnabled(a_Action_ReturnBook, false);
    }
}

void TfrmMain::PopupMenu_GridHistoryPopup(QObject*)
{
    const bool any = m_cxGrid_BookHistoryDBTableView1->RecordCount() > 0;
    SetActionEnabled(a_Action_FindBookInHistory, any);
    SetActionEnabled(a_Action_GoToBook, any);
}

void TfrmMain::PopupMenu_GridReadersPopup(QObject*)
{
    const bool any = m_cxGrid_ReaderDBTableView1->RecordCount() > 0;
    for (QAction* a : {a_Action_FindReader, a_Action_EditReader, a_Action_DeleteReader, a_Action_GoToReaderHistory})
        SetActionEnabled(a, any);
}

// ---------------------------------------------------------------------------------------------
// Fonts and looks

void TfrmMain::SetAppFontSize(int size)
{
    m_AppFontSize = size;
    for (QWidget* w : {m_cxGrid_Book, m_cxGrid_BookHistory, m_cxGrid_Reader, m_pageWhatRead->WhatReadGrid(),
                        m_pageWhatRead->WishListGrid()})
        LookAndFeel::SetFontSize(w, size);
    for (GridTableView* v : {m_cxGrid_BookDBTableView1, m_cxGrid_BookHistoryDBTableView1, m_cxGrid_ReaderDBTableView1}) {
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
    if (dmData && !m_advertImages.valid())
        m_advertImages = std::async(std::launch::async, ReadAdvertPictures, dmData->m_strAppDir);
}

void TfrmMain::LoadAdvertPictures()
{
    QLabel* pics[] = {m_cxImage_Reclama_Book1, m_cxImage_Reclama_Book2, m_cxImage_Reclama_Book3, m_cxImage_Reclama_Book4};
    std::array<QImage, 4> images;
    if (m_advertImages.valid())
        images = m_advertImages.get();
    else if (dmData)
        images = ReadAdvertPictures(dmData->m_strAppDir);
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
    const int build = dmData ? dmData->m_iBuild : 0;
    const int dataNum = dmData ? dmData->m_iDataUpdateNum : 0;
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
        if (me->button() == Qt::LeftButton && o == cxLabel9) {
            try {
                m_cxButton_ShowNoReturnBooksClick();
            } catch (const std::exception& ex) {
                Dialogs::ShowException(ex);
            }
            return true;
        }
    }
    // The keyboard reaches the focused combo box, which hands keys to its line edit directly.
    if (e->type() == QEvent::KeyPress && m_cxComboBox_NoReturnDays
        && (o == m_cxComboBox_NoReturnDays || o == m_cxComboBox_NoReturnDays->lineEdit())
        && m_cxComboBox_NoReturnDaysKeyPress(static_cast<QKeyEvent*>(e)))
        return true;
    return QMainWindow::eventFilter(o, e);
}

// ---------------------------------------------------------------------------------------------
// Grid handlers

GridTableView* TfrmMain::ViewOfTag(int tag) const
{
    return tag == ptBooks ? m_cxGrid_BookDBTableView1 : tag == ptHistory ? m_cxGrid_BookHistoryDBTableView1 : m_cxGrid_ReaderDBTableView1;
}

void TfrmMain::m_cxButton_ExpandAllRowsClick(int tag)
{
    ViewOfTag(tag)->ExpandAll();
}

void TfrmMain::m_cxButton_CollapseAllRowsClick(int tag)
{
    ViewOfTag(tag)->CollapseAll();
}

void TfrmMain::ResetViewFilter(int tag)
{
    GridTableView* v = ViewOfTag(tag);
    v->Filter()->Clear();
    v->Filter()->SetActive(true);
    v->CollapseAll();
    if (tag == ptBooks && m_cxTextEdit_QuickFind) {
        QSignalBlocker b(m_cxTextEdit_QuickFind);
        m_cxTextEdit_QuickFind->setText(QStringLiteral("Быстрый поиск..."));
    }
}

void TfrmMain::m_cxButton_ResetFilterClick(int tag)
{
    ResetViewFilter(tag);
}

void TfrmMain::m_cxGrid_BookDBTableView1CellDblClick(int, Qt::MouseButton button)
{
    if (button == Qt::LeftButton && a_Action_EditBook->isEnabled())
        a_Action_EditBook->trigger();
}

void TfrmMain::m_cxGrid_BookDBTableView1KeyPress(QKeyEvent* e)
{
    if (e && (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && a_Action_EditBook->isEnabled())
        a_Action_EditBook->trigger();
}

void TfrmMain::m_cxGrid_BookDBTableView1MouseEnter()
{
    QWidget* f = QApplication::focusWidget();
    if (f && (f == m_cxComboBox_Sort || f == m_cxComboBox_Group || f == m_cxTextEdit_QuickFind ||
              m_cxComboBox_Sort->isAncestorOf(f) || m_cxComboBox_Group->isAncestorOf(f)))
        return;
    m_cxGrid_BookDBTableView1->Tree()->setFocus();
}

void TfrmMain::m_cxGrid_BookHistoryDBTableView1MouseEnter()
{
    QWidget* f = QApplication::focusWidget();
    if (f && (f == m_cxComboBox_NoReturnDays || m_cxComboBox_NoReturnDays->isAncestorOf(f)))
        return;
    m_cxGrid_BookHistoryDBTableView1->Tree()->setFocus();
}

void TfrmMain::m_cxGrid_ReaderDBTableView1MouseEnter()
{
    m_cxGrid_ReaderDBTableView1->Tree()->setFocus();
}

void TfrmMain::CoverEditorButtonClick(QWidget* editor)
{
    EditRepositoryItem::PopupPictureMenu(editor);
}

// ---------------------------------------------------------------------------------------------
// Pages and the jumps between a book and its history

bool TfrmMain::FindWindowShowing(int i)
{
    QWidget* w = m_FindBookWindows[i].data();
    if (!w || !w->isVisible())
        return false;
    w->activateWindow();
    w->setFocus();
    QApplication::beep();
    return true;
}

bool TfrmMain::cxPageControl1PageChanging(int)
{
    for (int i = 0; i < 3; ++i)
        if (FindWindowShowing(i))
            return false;
    return true;
}

void TfrmMain::a_Action_GoToBookHistoryExecute()
{
    if (FindWindowShowing(0))
        return;
    if (!dmData || dmData->m_cdsBooks->IsEmpty())
        return;
    ResetViewFilter(1);
    const qint64 id = dmData->m_cdsBooks->FieldByName(QStringLiteral("id")).AsInteger();
    dmData->m_cdsHBooks->Locate(QStringLiteral("book_id"), id);
    cxPageControl1->setCurrentWidget(cxTabSheet_History);
    m_cxGrid_BookHistoryDBTableView1->ExpandFocused(true);
    m_cxGrid_BookHistoryDBTableView1->ScrollFocusedToTop();
    m_cxGrid_BookHistoryDBTableView1->Tree()->setFocus();
}

void TfrmMain::a_Action_GoToBookExecute()
{
    if (FindWindowShowing(1))
        return;
    if (!dmData || dmData->m_cdsHBooks->IsEmpty())
        return;
    if (dmData->m_cdsHBooks->FieldByName(QStringLiteral("operation")).AsString() == QStringLiteral("Удаление")) {
        Dialogs::MessageBox(this, Dialogs::AppCaption(), "Перейти к книге не возможно, она была удалена из Базы Данных!",
                            Dialogs::Icon::Information);
        return;
    }
    ResetViewFilter(0);
    const qint64 bookId = dmData->m_cdsHBooks->FieldByName(QStringLiteral("book_id")).AsInteger();
    dmData->m_cdsBooks->Locate(QStringLiteral("id"), bookId);
    cxPageControl1->setCurrentWidget(cxTabSheet_Books);
    m_cxGrid_BookDBTableView1->ExpandFocused(true);
    m_cxGrid_BookDBTableView1->ScrollFocusedToTop();
    m_cxGrid_BookDBTableView1->Tree()->setFocus();
}
