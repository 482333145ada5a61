// The main window's page "Что еще почитать?": the search for buying that opens the price
// comparison, the wish-list cards with their commands, and the suggestion cards that the
// bestseller worker fills.
#include "catalogue/WhatToReadPage.h"

#include "catalogue/EventHook.h"
#include "catalogue/PageLabels.h"

#include "ops/CatalogueOperations.h"
#include "platform/core/ClientDataSet.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/EditRepositoryItem.h"
#include "platform/core/Errors.h"
#include "platform/ui/GridCardView.h"
#include "platform/ui/GridStyle.h"
#include "platform/ui/GridTableView.h"
#include "engine/MParserDll.h"
#include "engine/Parserbestsellers.h"
#include "platform/core/SqlConnection.h"
#include "lookup/LookupHost.h"
#include "lookup/Unit_AddBookToWishList.h"
#include "catalogue/Unit_frmAddNewBook.h"
#include "lookup/Unit_frmFindBookForBuySearchResult.h"
#include "platform/ui/WrapButton.h"
#include "shell/Unit_helper.h"
#include "lookup/Unit_thThreadBookBestSellersSearch.h"
#include "engine/Unit_thThreadBookWebSearch.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCursor>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

#include <functional>
#include <memory>

namespace {

// Every wish card row name starts with this prefix. WishRowName appends an ending, so "Price"
// gives the prefix followed by "Price", and RowByName later finds the row under that full name.
const char* const kWishRow = "m_cxGrid_WishListDBCardView1Row_";

QString WishRowName(const char* end)
{
    return QString::fromLatin1(kWishRow) + QString::fromLatin1(end);
}

// Reads a field of the wish-list dataset at its current record as text. Returns an empty string
// when the dataset is missing, inactive or empty, so callers need not check each of these cases.
QString WishText(const LookupHost* host, const char* field)
{
    ClientDataSet* ds = DataOf(host).wishList;
    if (!ds || !ds->Active() || ds->IsEmpty())
        return QString();
    return VariantText(ds->FieldByName(QString::fromLatin1(field)).AsVariant());
}

} // namespace

// m_parts is set in the initialiser list before the body runs, and CreateComponents reads its
// editors, styles and host.
TWhatToReadPage::TWhatToReadPage(const SWhatToReadParts& parts, QWidget* parent) : QWidget(parent), m_parts(parts)
{
    CreateComponents();
}

TWhatToReadPage::~TWhatToReadPage()
{
    // The worker is stopped first because it writes into the suggestion card view. After that the
    // event hooks are deleted and the children's connections are dropped.
    StopBestSellersSearch();
    LetGoOfChildren();
}

// The hooks in m_EventHooks are deleted first, then DisconnectChildren runs over the page.
void TWhatToReadPage::LetGoOfChildren()
{
    m_EventHooks.DeleteAll();
    DisconnectChildren(this);
}

// All connections from the old operations object to this page are dropped before the new one is
// connected. This way one wishListChanged is never delivered twice, and the old object no longer
// reaches the page. A null ops leaves the page connected to nothing.
void TWhatToReadPage::SetCatalogueOperations(CatalogueOperations* ops)
{
    if (m_ops)
        disconnect(m_ops, nullptr, this, nullptr);
    m_ops = ops;
    if (ops)
        connect(ops, &CatalogueOperations::wishListChanged, this, &TWhatToReadPage::WishListChanged);
}

void TWhatToReadPage::SetWishListData(ClientDataSet* ds)
{
    m_cxGrid_WishListDBCardView1->SetDataSet(ds);
}

void TWhatToReadPage::WishListChanged(qint64)
{
    // The cards shown follow the rows: a first wish or the last one gone changes their layout.
    Panel_WishListResize();
}

// Builds the title panel, then a splitter with the wish panel on the left and the suggestions on
// the right. After that come the search band, the rows of both card views, the two popup menus and
// every signal connection.
void TWhatToReadPage::CreateComponents()
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(4, 4, 4, 4);
    auto* header = new QFrame(this);
    header->setObjectName("Panel3");
    header->setFrameShape(QFrame::StyledPanel);
    auto* hl = new QHBoxLayout(header);
    auto* texts = new QVBoxLayout;
    texts->addWidget(TitleLabel("m_cxLabel_WhatReadTitle", "Что еще почитать?", header));
    texts->addWidget(NewLabel("m_cxLabel_WhatReadLine1",
                              "На этой вкладке представленны новинки и бестселлеры мировой литературы", header));
    texts->addWidget(
        NewLabel("m_cxLabel_WhatReadLine2", "А так же список книг, которые Вы желаете когда-нибудь приобрести", header));
    hl->addLayout(texts, 1);
    m_cxImage_Reclama_Book4 = NewLabel("m_cxImage_Reclama_Book4", QString(), header);
    m_cxImage_Reclama_Book4->setProperty("Tag", 4);
    m_cxImage_Reclama_Book4->setCursor(Qt::PointingHandCursor);
    hl->addWidget(m_cxImage_Reclama_Book4, 0, Qt::AlignRight | Qt::AlignVCenter);
    outer->addWidget(header);

    auto* splitter = new QSplitter(Qt::Horizontal, this);
    splitter->setObjectName("m_cxSplitter_WishList");
    Panel_WishList = new QWidget(splitter);
    Panel_WishList->setObjectName("Panel_WishList");
    auto* wl = new QVBoxLayout(Panel_WishList);
    wl->setContentsMargins(0, 0, 0, 0);
    QLabel* wishCaption = TitleLabel("Panel_WishListCaption", "Список желаний", Panel_WishList);
    wl->addWidget(wishCaption);
    m_cxGrid_WishList = new QFrame(Panel_WishList);
    m_cxGrid_WishList->setObjectName("m_cxGrid_WishList");
    auto* wgl = new QVBoxLayout(m_cxGrid_WishList);
    wgl->setContentsMargins(0, 0, 0, 0);
    m_cxGrid_WishListDBCardView1 = new GridCardView("m_cxGrid_WishListDBCardView1", m_cxGrid_WishList);
    m_cxGrid_WishListDBCardView1->SetEmptyText("< Список желаний пуст>");
    m_cxGrid_WishListDBCardView1->SetContentStyle(m_parts.wishListContent);
    m_cxGrid_WishListDBCardView1->SetCardWidth(400);
    m_cxGrid_WishListDBCardView1->SetCardAutoWidth(true);
    m_cxGrid_WishListDBCardView1->SetCardIndent(7);
    wgl->addWidget(m_cxGrid_WishListDBCardView1);
    wl->addWidget(m_cxGrid_WishList, 1);
    m_cxCheckBox_WishListOnlyCover = new QCheckBox("Показывать только обложку", Panel_WishList);
    m_cxCheckBox_WishListOnlyCover->setObjectName("m_cxCheckBox_WishListOnlyCover");
    wl->addWidget(m_cxCheckBox_WishListOnlyCover);

    Panel_BestSellers = new QWidget(splitter);
    Panel_BestSellers->setObjectName("Panel_BestSellers");
    auto* bl = new QVBoxLayout(Panel_BestSellers);
    bl->setContentsMargins(0, 0, 0, 0);
    bl->addWidget(TitleLabel("Panel_BestSellersCaption", "Самые популярные книги на сегодня", Panel_BestSellers));
    m_cxGrid_WhatRead = new QFrame(Panel_BestSellers);
    m_cxGrid_WhatRead->setObjectName("m_cxGrid_WhatRead");
    auto* rgl = new QVBoxLayout(m_cxGrid_WhatRead);
    rgl->setContentsMargins(0, 0, 0, 0);
    m_cxGrid_WhatReadCardView1 = new GridCardView("m_cxGrid_WhatReadCardView1", m_cxGrid_WhatRead);
    m_cxGrid_WhatReadCardView1->SetContentStyle(m_parts.whatReadContent);
    m_cxGrid_WhatReadCardView1->SetCardWidth(400);
    m_cxGrid_WhatReadCardView1->SetCardAutoWidth(true);
    m_cxGrid_WhatReadCardView1->SetCardIndent(7);
    rgl->addWidget(m_cxGrid_WhatReadCardView1);
    bl->addWidget(m_cxGrid_WhatRead, 1);
    // The suggestions panel starts 497 wide. On resize, stretch factor 1 gives the extra width to
    // the wish panel, while factor 0 keeps the suggestions at their size.
    Panel_BestSellers->resize(497, Panel_BestSellers->height());
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 0);
    outer->addWidget(splitter, 1);
    m_cxSplitter_WishList = splitter;

    // The search band in the page's title panel.
    {
        auto* band = new QHBoxLayout;
        const QString hint = QStringLiteral("Поиск по названию, автору, ISBN... и сравнение цен в интернете");
        m_cxTextEdit_FindForBuy = new QLineEdit(header);
        m_cxTextEdit_FindForBuy->setObjectName(QStringLiteral("m_cxTextEdit_FindForBuy"));
        m_cxTextEdit_FindForBuy->setAlignment(Qt::AlignCenter);
        m_cxTextEdit_FindForBuy->setToolTip(hint);
        m_cxTextEdit_FindForBuy->setMinimumWidth(260);
        m_cxButton_FindForBuy = new WrapButton(QStringLiteral("     Найти!      сравнить цены"), header);
        m_cxButton_FindForBuy->setObjectName(QStringLiteral("m_cxButton_FindForBuy"));
        m_cxButton_FindForBuy->setToolTip(hint);
        // A Tag of 0 means the search type is picked from the query text when the button is
        // clicked.
        m_cxButton_FindForBuy->setProperty("Tag", 0);
        m_cxButton_FindForBuy->setAutoDefault(false);
        band->addWidget(m_cxTextEdit_FindForBuy);
        band->addWidget(m_cxButton_FindForBuy);
        // Inserting at index 1 puts the search band between the text column and the image label in
        // the title panel.
        hl->insertLayout(1, band);
        connect(m_cxButton_FindForBuy, &QPushButton::clicked, this, [this] { m_cxButton_FindForBuyClick(); });
        // Both Return and keypad Enter are passed on as key code 13, the only code the key handler
        // acts on. The filter returns false, so the line edit still receives the key.
        auto* enter = new EventHook(m_cxTextEdit_FindForBuy, [this](QObject*, QEvent* e) {
            if (e->type() == QEvent::KeyPress) {
                const int key = static_cast<QKeyEvent*>(e)->key();
                if (key == Qt::Key_Return || key == Qt::Key_Enter)
                    m_cxTextEdit_FindForBuyKeyPress(13);
            }
            return false;
        });
        m_cxTextEdit_FindForBuy->installEventFilter(enter);
        enter->setObjectName(QStringLiteral("m_FindForBuyHook"));
        // The hook is kept in m_EventHooks so that LetGoOfChildren can delete it.
        m_EventHooks << enter;
    }

    // Wish cards.
    GridCardView* wish = m_cxGrid_WishListDBCardView1;
    struct WishRowDef {
        const char* end;
        const char* caption;
        const char* field;
        EditRepositoryItem* item;
        bool captionVisible;
    };
    // Each entry gives the row name ending, caption, dataset field, editor and whether the caption
    // shows, and the table's order is the order of rows on a card. The Empty row has no field and
    // shows the caption Аннотация, while the Annotation row below it shows only the text with its
    // caption hidden.
    const WishRowDef wishRows[] = {
        {"Cover", "Обложка", "cover", m_parts.coverItem, false},
        {"Name", "Название", "name", m_parts.textItem, true},
        {"Author", "Авторы", "author", m_parts.textItem, true},
        {"Series", "Серия", "series", m_parts.textItem, true},
        {"Price", "Цена", "price", m_parts.floatItem, true},
        {"Currency", "Валюта", "currency", m_parts.textItem, true},
        {"MyComment", "Мои комментарии", "my_comment", m_parts.textItem, true},
        {"Empty", "Аннотация", "", nullptr, true},
        {"Annotation", "Аннотация", "annotation", m_parts.textItem, false},
    };
    for (const WishRowDef& d : wishRows) {
        GridCardRow* r = wish->CreateRow(WishRowName(d.end));
        r->SetCaption(QString::fromUtf8(d.caption));
        r->SetDataField(QString::fromLatin1(d.field));
        r->SetEditItem(d.item);
        r->SetCaptionVisible(d.captionVisible);
    }
    wish->RowByName(WishRowName("Name"))->SetStyle(m_parts.groupBooks);
    // Currency is hidden, but the Price display text still reads its value from the same record.
    wish->RowByName(WishRowName("Currency"))->SetVisible(false);
    wish->RowByName(WishRowName("Price"))->OnGetDisplayText = [this](int record, const QVariant& v) {
        return m_cxGrid_WishListDBCardView1Row_PriceGetDisplayText(record, v);
    };
    wish->SetNavigatorVisible(true);

    // Suggestion cards: each row is named by the record key it shows.
    GridCardView* what = m_cxGrid_WhatReadCardView1;
    struct WhatRowDef {
        const char* end;
        const char* caption;
        bool visible;
        bool captionVisible;
        EditRepositoryItem* item;
    };
    // Rows are named by the parser's row prefix plus the ending. The hidden rows, such as isbn or
    // year, are not shown but can be read through Value when a suggestion is copied into the wish
    // list.
    const WhatRowDef whatRows[] = {
        {"DetailUrl", "Url", false, true, nullptr},
        {"Name", "Название", true, true, m_parts.textItem},
        {"Cover", "Обложка", true, false, m_parts.coverItem},
        {"Price", "Цена", true, false, nullptr},
        {"Currency", "Валюта", true, false, nullptr},
        {"Author", "Авторы", true, true, m_parts.textItem},
        {"Seria", "Серия", true, true, m_parts.textItem},
        {"Empty", "", true, false, nullptr},
        {"Annotation", "Аннотация", true, false, m_parts.textItem},
        {"auth_collection", "", false, false, nullptr},
        {"language", "", false, false, nullptr},
        {"publisher", "", false, false, nullptr},
        {"isbn", "", false, false, nullptr},
        {"year", "", false, false, nullptr},
        {"pages", "", false, false, nullptr},
        {"format", "", false, false, nullptr},
        {"circulation", "", false, false, nullptr},
        {"pereplet", "", false, false, nullptr},
        {"content", "", false, false, nullptr},
        {"tags", "", false, false, nullptr},
    };
    what->BeginUpdate();
    for (const WhatRowDef& d : whatRows) {
        GridCardRow* r = what->CreateRow(Parserbestsellers::RowPrefix() + QString::fromLatin1(d.end));
        r->SetCaption(QString::fromUtf8(d.caption));
        r->SetVisible(d.visible);
        r->SetCaptionVisible(d.captionVisible);
        r->SetEditItem(d.item);
    }
    what->RowByName(Parserbestsellers::RowPrefix() + "Name")->SetStyle(m_parts.groupBooks);
    what->RowByName(Parserbestsellers::RowPrefix() + "Price")->SetAlignment(Qt::AlignRight | Qt::AlignTop);
    what->SetNavigatorVisible(true);
    what->EndUpdate();

    // Menus.
    PopupMenu_WishList = new QMenu(this);
    PopupMenu_WishList->setObjectName(QStringLiteral("PopupMenu_WishList"));
    // Each action gets an object name so it can be found by name.
    auto item = [](QMenu* m, const char* name, const QString& text) {
        QAction* a = m->addAction(text);
        a->setObjectName(QString::fromLatin1(name));
        return a;
    };
    m_MenuItem_FindBookForWishList =
        item(PopupMenu_WishList, "m_MenuItem_FindBookForWishList", QStringLiteral("Найти книгу для списка желаний"));
    PopupMenu_WishList->addSeparator();
    m_MenuItem_AddWishManual = item(PopupMenu_WishList, "m_MenuItem_AddWishManual",
                                    QStringLiteral("Добавить новую книгу в список желаний вручную"));
    m_MenuItem_WishChange = item(PopupMenu_WishList, "m_MenuItem_WishChange",
                                 QStringLiteral("Изменить комментарий для книги в списке желаний"));
    PopupMenu_WishList->addSeparator();
    // Price comparison is a submenu, and its menuAction is what PopupMenu_WishListPopup enables or
    // disables.
    m_MenuItem_WishList_ComparePrice = PopupMenu_WishList->addMenu(QStringLiteral("Сравнить цены"));
    m_MenuItem_WishList_ComparePrice->setObjectName(QStringLiteral("m_MenuItem_WishList_ComparePrice"));
    m_MenuItem_WishList_ComparePrice_ByISBN =
        item(m_MenuItem_WishList_ComparePrice, "m_MenuItem_WishList_ComparePrice_ByISBN", QStringLiteral("По ISBN"));
    m_MenuItem_WishList_ComparePrice_ByName =
        item(m_MenuItem_WishList_ComparePrice, "m_MenuItem_WishList_ComparePrice_ByName", QStringLiteral("По названию"));
    PopupMenu_WishList->addSeparator();
    m_MenuItem_MoveWishToBooks = item(PopupMenu_WishList, "m_MenuItem_MoveWishToBooks",
                                      QStringLiteral("Переместить книгу из списка желаний в основную Базу Данных"));
    m_MenuItem_DeleteWish =
        item(PopupMenu_WishList, "m_MenuItem_DeleteWish", QStringLiteral("Удалить книгу из списка желаний"));
    PopupMenu_WishList->addSeparator();
    m_MenuItem_GoToWishUrl =
        item(PopupMenu_WishList, "m_MenuItem_GoToWishUrl", QStringLiteral("Перейти на страницу с описанием книги"));
    wish->SetPopupMenu(PopupMenu_WishList);

    PopupMenu_GridWhatRead = new QMenu(this);
    PopupMenu_GridWhatRead->setObjectName(QStringLiteral("PopupMenu_GridWhatRead"));
    m_MenuItem_AddWhatReadToWishList =
        item(PopupMenu_GridWhatRead, "m_MenuItem_AddWhatReadToWishList", QStringLiteral("Добавить книгу в список желаний"));
    PopupMenu_GridWhatRead->addSeparator();
    m_MenuItem_GoToWhatReadUrl =
        item(PopupMenu_GridWhatRead, "m_MenuItem_GoToWhatReadUrl", QStringLiteral("Перейти на страницу с описанием книги"));
    what->SetPopupMenu(PopupMenu_GridWhatRead);

    // The enabled state of the items is worked out again each time a menu is about to open.
    connect(PopupMenu_WishList, &QMenu::aboutToShow, this, [this] { PopupMenu_WishListPopup(); });
    connect(PopupMenu_GridWhatRead, &QMenu::aboutToShow, this, [this] { PopupMenu_GridWhatReadPopup(); });
    connect(m_MenuItem_FindBookForWishList, &QAction::triggered, this, [this] { m_MenuItem_FindBookForWishListClick(); });
    connect(m_MenuItem_AddWishManual, &QAction::triggered, this, [this] { m_MenuItem_AddWishManualClick(); });
    connect(m_MenuItem_WishChange, &QAction::triggered, this, [this] { m_MenuItem_WishChangeClick(); });
    connect(m_MenuItem_WishList_ComparePrice_ByISBN, &QAction::triggered, this,
            [this] { m_MenuItem_WishList_ComparePrice_ByISBNClick(); });
    connect(m_MenuItem_WishList_ComparePrice_ByName, &QAction::triggered, this,
            [this] { m_MenuItem_WishList_ComparePrice_ByNameClick(); });
    connect(m_MenuItem_MoveWishToBooks, &QAction::triggered, this, [this] { m_MenuItem_MoveWishToBooksClick(); });
    connect(m_MenuItem_DeleteWish, &QAction::triggered, this, [this] { m_MenuItem_DeleteWishClick(); });
    connect(m_MenuItem_GoToWishUrl, &QAction::triggered, this, [this] { m_MenuItem_GoToWishUrlClick(); });
    connect(m_MenuItem_AddWhatReadToWishList, &QAction::triggered, this,
            [this] { m_MenuItem_AddWhatReadToWishListClick(); });
    connect(m_MenuItem_GoToWhatReadUrl, &QAction::triggered, this, [this] { m_MenuItem_GoToWhatReadUrlClick(); });

    connect(wish, &GridCardView::cellDoubleClicked, this,
            [this](int rec, Qt::MouseButton b) { m_cxGrid_WishListDBCardView1CellDblClick(rec, b); });
    connect(what, &GridCardView::cellDoubleClicked, this,
            [this](int rec, Qt::MouseButton b) { m_cxGrid_WhatReadCardView1CellDblClick(rec, b); });
    connect(wish, &GridCardView::mouseEntered, this, [this] { m_cxGrid_WishListDBCardView1MouseEnter(); });
    connect(what, &GridCardView::mouseEntered, this, [this] { m_cxGrid_WhatReadCardView1MouseEnter(); });
    connect(m_cxCheckBox_WishListOnlyCover, &QCheckBox::toggled, this, [this] { m_cxCheckBox_WishListOnlyCoverClick(); });
    // Each resize of the wish panel lays the wish cards out again. The filter returns false, so
    // the panel still handles the event itself.
    auto* resize = new EventHook(Panel_WishList, [this](QObject*, QEvent* e) {
        if (e->type() == QEvent::Resize)
            Panel_WishListResize();
        return false;
    });
    Panel_WishList->installEventFilter(resize);
    resize->setObjectName(QStringLiteral("m_WishListResizeHook"));
    m_EventHooks << resize;
}

// ---------------------------------------------------------------------------------------------
// Price comparison

void TWhatToReadPage::m_cxTextEdit_FindForBuyKeyPress(int key)
{
    // Only code 13 starts the search. The Enter hook sends 13 for both Return and keypad Enter.
    if (key == 13)
        m_cxButton_FindForBuyClick();
}

void TWhatToReadPage::SetFindForBuyText(const QString& text)
{
    if (m_cxTextEdit_FindForBuy)
        m_cxTextEdit_FindForBuy->setText(text);
}

QString TWhatToReadPage::FindForBuyText() const
{
    return m_cxTextEdit_FindForBuy ? m_cxTextEdit_FindForBuy->text() : QString();
}

// The search type is stored in the button's Tag, and the click handler uses it once and then
// resets it to 0.
void TWhatToReadPage::StartPriceComparison(const QString& query, int searchType)
{
    SetFindForBuyText(query);
    if (m_cxButton_FindForBuy)
        m_cxButton_FindForBuy->setProperty("Tag", searchType);
    m_cxButton_FindForBuyClick();
}

void TWhatToReadPage::m_cxButton_FindForBuyClick()
{
    // Without a search line or a search setup the click does nothing.
    SWebSourceSearchSetup* const setup = DataOf(m_parts.host).searchSetup;
    if (!m_cxTextEdit_FindForBuy || !setup)
        return;
    try {
        // An empty query is replaced by the word бестселлер, and that word is also written into
        // the search line.
        if (m_cxTextEdit_FindForBuy->text().isEmpty())
            m_cxTextEdit_FindForBuy->setText(QStringLiteral("бестселлер"));
        const QString query = m_cxTextEdit_FindForBuy->text();

        // A comparison started from an open comparison window lies above it.
        QWidget* owner = TfrmFindBookForBuySearchResult::Topmost();
        if (!owner)
            owner = QApplication::activeModalWidget();
        // The result window belongs to the unique_ptr, so it is destroyed when this method
        // returns, after the modal loop or on an exception.
        std::unique_ptr<TfrmFindBookForBuySearchResult> w(new TfrmFindBookForBuySearchResult(m_parts.host, m_ops, owner ? owner : window()));
        w->SetQuery(query);
        w->ClearResults();

        // A nonzero Tag, set by StartPriceComparison, is used for this search only and reset to 0,
        // so the next typed search picks its type again. With Tag 0 the type is 2 when
        // FirstLetterPos of the query is above 0, otherwise 1.
        int type = m_cxButton_FindForBuy->property("Tag").toInt();
        if (type != 0)
            m_cxButton_FindForBuy->setProperty("Tag", 0);
        else
            type = FirstLetterPos(query) > 0 ? 2 : 1;

        // The worker gets the query, type, price comparison mode, search setup and a pointer to
        // itself. The result window holds it in m_pSearchThread, and it starts before the modal
        // window opens.
        auto* t = new TThreadBookWebSearch(true);
        t->m_pDll->m_sSearchText = query;
        t->m_pDll->m_iSearchType = type;
        t->m_pDll->m_iSearchMode = smPriceComparison;
        t->m_pDll->m_pSearchSetup = setup;
        t->m_pDll->m_pThread = t;
        w->m_pSearchThread = t;
        t->Start();
        Dialogs::ExecModal(w.get());
    } catch (const std::exception& e) {
        Dialogs::ShowException(e);
    }
}

// ---------------------------------------------------------------------------------------------
// Menus of the two card views

qint64 TWhatToReadPage::FocusedWishId() const
{
    // Returns -1 when no card is focused or the wish dataset is missing, inactive or empty.
    // Otherwise it returns the id of the dataset's current record.
    ClientDataSet* const wishList = DataOf(m_parts.host).wishList;
    if (m_cxGrid_WishListDBCardView1->FocusedRecordIndex() < 0 || !wishList || !wishList->Active() || wishList->IsEmpty())
        return -1;
    return wishList->FieldByName(QStringLiteral("id")).AsInteger();
}

void TWhatToReadPage::PopupMenu_WishListPopup()
{
    // The commands that act on one wish are enabled only while a card is focused. Finding a book
    // and adding a wish by hand stay enabled at all times.
    const bool focused = m_cxGrid_WishListDBCardView1->FocusedRecordIndex() >= 0;
    for (QAction* a : {m_MenuItem_MoveWishToBooks, m_MenuItem_DeleteWish, m_MenuItem_GoToWishUrl, m_MenuItem_WishChange,
                       m_MenuItem_WishList_ComparePrice->menuAction()})
        a->setEnabled(focused);
}

void TWhatToReadPage::PopupMenu_GridWhatReadPopup()
{
    const bool focused = m_cxGrid_WhatReadCardView1->FocusedRecordIndex() >= 0;
    m_MenuItem_AddWhatReadToWishList->setEnabled(focused);
    m_MenuItem_GoToWhatReadUrl->setEnabled(focused);
}

void TWhatToReadPage::m_MenuItem_FindBookForWishListClick()
{
    // Moves the mouse pointer to a point offset from the window's corner and puts focus in the
    // search line, where the user then types the book to find.
    QCursor::setPos(window()->x() + 350, window()->y() + 120);
    if (m_cxTextEdit_FindForBuy)
        m_cxTextEdit_FindForBuy->setFocus();
}

void TWhatToReadPage::m_MenuItem_AddWishManualClick()
{
    const SCatalogueData d = DataOf(m_parts.host);
    // Without a connected database, adding a wish does nothing.
    if (!d.connection || !d.connection->Connected())
        return;
    try {
        TfrmAddNewWishManual dlg(window());
        if (Dialogs::ExecModal(&dlg) != QDialog::Accepted)
            return;
        // The new wish gets only a name, an author and a comment. Clearing the cover-only box
        // shows the text rows; if the box was already clear, setChecked emits no toggled and no
        // re-layout follows from it.
        m_ops->AddWish({{QStringLiteral("name"), dlg.Name()},
                        {QStringLiteral("author"), dlg.Author()},
                        {QStringLiteral("my_comment"), dlg.Comment()}});
        m_cxCheckBox_WishListOnlyCover->setChecked(false);
    } catch (const std::exception& e) {
        Dialogs::ShowException(e);
    }
}

void TWhatToReadPage::m_MenuItem_WishChangeClick()
{
    const qint64 id = FocusedWishId();
    if (id < 0)
        return;
    try {
        TfrmAddNewWishManual dlg(window());
        // The book's name and author are fixed from the current wish record, so only the comment
        // can be changed and stored under the same id.
        dlg.SetFixedBook(WishText(m_parts.host, "name"), WishText(m_parts.host, "author"));
        dlg.SetComment(WishText(m_parts.host, "my_comment"));
        if (Dialogs::ExecModal(&dlg) != QDialog::Accepted)
            return;
        m_ops->ChangeWishComment(id, dlg.Comment());
    } catch (const std::exception& e) {
        Dialogs::ShowException(e);
    }
}

void TWhatToReadPage::m_MenuItem_DeleteWishClick()
{
    const qint64 id = FocusedWishId();
    if (id < 0)
        return;
    try {
        // The wish is deleted by the id read before the call, not by whatever record is current at
        // that moment.
        m_ops->DeleteWish(id);
    } catch (const std::exception& e) {
        Dialogs::ShowException(e);
    }
}

void TWhatToReadPage::m_MenuItem_MoveWishToBooksClick()
{
    // The wish that was focused when the command started is the one moved, whatever the card
    // editor does to the current record meanwhile.
    const qint64 id = FocusedWishId();
    if (id < 0)
        return;
    // The saved card, its history row and the removal of the wish are one write of the card
    // editor; a cancelled card writes nothing and the wish stays.
    try {
        SCardOpening with;
        with.wishId = id;
        TfrmAddNewBook* card = m_parts.bookCard();
        card->PrepareCard(ECardCaller::WishToBooks, with);
        if (Dialogs::ExecModal(card) != QDialog::Accepted)
            return;
    } catch (const std::exception& e) {
        Dialogs::ShowException(e);
    }
}

void TWhatToReadPage::m_MenuItem_WishList_ComparePrice_ByISBNClick()
{
    if (FocusedWishId() < 0)
        return;
    // The ISBN is taken from the current wish record. A blank or whitespace-only value shows a
    // message and starts no search.
    const QString isbn = WishText(m_parts.host, "isbn");
    if (isbn.trimmed().isEmpty()) {
        Dialogs::ShowMessage(QStringLiteral("ISBN отсутствует, поиск не возможен!"));
        return;
    }
    // stIsbn is passed as the type, which overrides the choice made from the query text.
    StartPriceComparison(isbn, stIsbn);
}

void TWhatToReadPage::m_MenuItem_WishList_ComparePrice_ByNameClick()
{
    if (FocusedWishId() < 0)
        return;
    const QString name = WishText(m_parts.host, "name");
    if (name.trimmed().isEmpty()) {
        Dialogs::ShowMessage(QStringLiteral("Название книги отсутствует, поиск не возможен!"));
        return;
    }
    StartPriceComparison(name, stTitle);
}

void TWhatToReadPage::m_MenuItem_GoToWishUrlClick()
{
    if (FocusedWishId() < 0)
        return;
    // Opens the address stored in the wish's url_description field.
    OpenBookStorePage(WishText(m_parts.host, "url_description"));
}

void TWhatToReadPage::m_cxGrid_WishListDBCardView1CellDblClick(int, Qt::MouseButton button)
{
    // Only a left double-click opens the page; other buttons do nothing.
    if (button == Qt::LeftButton)
        m_MenuItem_GoToWishUrlClick();
}

void TWhatToReadPage::m_MenuItem_AddWhatReadToWishListClick()
{
    GridCardView* v = m_cxGrid_WhatReadCardView1;
    const int card = v->FocusedRecordIndex();
    if (card < 0)
        return;
    // Every column in WishFoundColumns starts as an empty string, so columns the card does not
    // fill are present but empty. Rows whose name WishColumnOfRow maps to no column are skipped.
    WishValues values;
    for (const QString& c : WishFoundColumns())
        values[c] = QVariant(QString());
    for (int i = 0; i < v->RowCount(); ++i) {
        GridCardRow* r = v->Row(i);
        const QString column = Parserbestsellers::WishColumnOfRow(r->objectName());
        if (!column.isEmpty())
            values[column] = v->Value(card, r);
    }
    if (m_ops)
        AddBookToWishList(*m_ops, values, false);
}

void TWhatToReadPage::m_MenuItem_GoToWhatReadUrlClick()
{
    GridCardView* v = m_cxGrid_WhatReadCardView1;
    const int card = v->FocusedRecordIndex();
    if (card < 0)
        return;
    // The DetailUrl row is hidden but holds the page address. An invalid or null value opens
    // nothing.
    const QVariant url = v->Value(card, v->RowByName(Parserbestsellers::RowPrefix() + "DetailUrl"));
    if (!url.isValid() || url.isNull())
        return;
    OpenBookStorePage(VariantText(url));
}

void TWhatToReadPage::m_cxGrid_WhatReadCardView1CellDblClick(int, Qt::MouseButton button)
{
    if (button == Qt::LeftButton)
        m_MenuItem_GoToWhatReadUrlClick();
}

void TWhatToReadPage::m_cxGrid_WishListDBCardView1MouseEnter()
{
    // Focus moves to a card list when the pointer enters it, except while the search line has
    // focus, so typing a query is not interrupted.
    if (m_cxTextEdit_FindForBuy && m_cxTextEdit_FindForBuy->hasFocus())
        return;
    m_cxGrid_WishListDBCardView1->List()->setFocus();
}

void TWhatToReadPage::m_cxGrid_WhatReadCardView1MouseEnter()
{
    if (m_cxTextEdit_FindForBuy && m_cxTextEdit_FindForBuy->hasFocus())
        return;
    m_cxGrid_WhatReadCardView1->List()->setFocus();
}

// ---------------------------------------------------------------------------------------------
// Layout of the wish cards

void TWhatToReadPage::m_cxCheckBox_WishListOnlyCoverClick()
{
    const int w = Panel_WishList->contentsRect().width();
    // When cover-only is off and the wish panel is narrower than 770, the splitter gives the
    // suggestions the page width minus 800 and the wish panel the rest. For example, a page 1000
    // wide with sizes 500 and 500 gives best 200 and new sizes 800 and 200. A page 700 wide gives
    // best 0, and the suggestions collapse to 0.
    if (!m_cxCheckBox_WishListOnlyCover->isChecked() && w < 770 && m_cxSplitter_WishList) {
        // Widen the wish panel: the suggestions keep the width beyond 800 (none on a narrow page).
        const int best = std::max(0, this->contentsRect().width() - 800);
        QList<int> sizes = m_cxSplitter_WishList->sizes();
        if (sizes.size() == 2) {
            const int total = sizes[0] + sizes[1];
            m_cxSplitter_WishList->setSizes({std::max(0, total - best), std::min(best, total)});
        }
    }
    Panel_WishListResize();
}

void TWhatToReadPage::Panel_WishListResize()
{
    GridCardView* v = m_cxGrid_WishListDBCardView1;
    // With no records nothing is laid out, so the layout is first applied when a wish arrives
    // through WishListChanged.
    if (!v || v->RecordCount() == 0)
        return;
    const int w = Panel_WishList->contentsRect().width();
    // Cover-only is also forced when the panel is narrower than 400, whatever the check box says.
    const bool onlyCover = m_cxCheckBox_WishListOnlyCover->isChecked() || w < 400;
    v->BeginUpdate();
    for (const char* end : {"Annotation", "Author", "Name", "Price", "Series", "Empty", "MyComment"})
        if (GridCardRow* r = v->RowByName(WishRowName(end)))
            r->SetVisible(!onlyCover);
    if (onlyCover) {
        v->SetCardAutoWidth(true);
        // Card width is w minus 50 below 200, half of w minus 50 below 650, and 300 otherwise. So
        // w 150 gives 100, w 500 gives 200, and w 800 gives 300.
        v->SetCardWidth(w < 200 ? w - 50 : w < 650 ? w / 2 - 50 : 300);
    } else {
        v->SetCardAutoWidth(false);
        // Full cards are w minus 50 wide with no automatic width. The cover picture takes a third
        // of the card width the view reports after layout.
        v->SetCardWidth(w - 50);
        if (GridCardRow* cover = v->RowByName(WishRowName("Cover")))
            cover->SetPictureWidth(v->LaidOutCardWidth() / 3);
    }
    v->EndUpdate();
}

// An empty value shows nothing. Otherwise the value goes through the float editor's display text
// when there is one, then a space, then the same record's hidden Currency value. So 350 with RUB
// shows the formatted 350, a space and RUB.
QString TWhatToReadPage::m_cxGrid_WishListDBCardView1Row_PriceGetDisplayText(int recordIndex, const QVariant& value) const
{
    const QString price = VariantText(value);
    if (price.isEmpty())
        return QString();
    GridCardView* v = m_cxGrid_WishListDBCardView1;
    const QString shown = m_parts.floatItem ? m_parts.floatItem->DisplayText(value) : price;
    return shown + QStringLiteral(" ") + VariantText(v->Value(recordIndex, v->RowByName(WishRowName("Currency"))));
}

// ---------------------------------------------------------------------------------------------
// The bestseller worker

void TWhatToReadPage::StartBestSellersSearch()
{
    // Once a worker has been made, this method starts no other until m_pBestSellersThread is
    // cleared, and it never clears the pointer itself, even after the worker finishes.
    if (m_pBestSellersThread)
        return;
    m_pBestSellersThread = new TThreadBookBestSellersSearch(true);
    // The worker writes its results straight into the suggestion card view.
    m_pBestSellersThread->m_pCardView = m_cxGrid_WhatReadCardView1;
    m_pBestSellersThread->Start();
}

void TWhatToReadPage::StopBestSellersSearch()
{
    TThreadBookBestSellersSearch::StopAndFree(m_pBestSellersThread);
}

bool TWhatToReadPage::BestSellersSearchRunning() const
{
    // Counts as running only when a worker exists and has not finished.
    return m_pBestSellersThread && !m_pBestSellersThread->Finished();
}
