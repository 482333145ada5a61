/*
 * Shows in a grid the offers a search worker finds for one query, and lets the user sort them,
 * open a store page, start a further comparison or add an offer to the wish list. The constructor
 * builds the 21 grid columns from kColumns, the popup menu and the handler connections, and
 * records the window in g_windows; the destructor removes it and stops the worker.
 * m_Timer_ShowFormTimer fills the grid: RunPollLoop hands each record to AddResultRow, and
 * afterwards either the nothing-found panel is shown or the first row gets focus. While m_bPolling
 * is set, the handlers that start other work return at once.
 */
#include "lookup/Unit_frmFindBookForBuySearchResult.h"

#include "platform/core/ClientDataSet.h"
#include "platform/core/DateText.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/EditRepositoryItem.h"
#include "platform/core/Errors.h"
#include "platform/ui/GridDataSource.h"
#include "platform/ui/GridTableView.h"
#include "engine/MParserDll.h"
#include "lookup/LookupHost.h"
#include "lookup/Unit_AddBookToWishList.h"
#include "engine/Unit_thThreadBookWebSearch.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

namespace {

// Together with kColumnPrefix, this forms the object names that ResultColumn and tests look
// columns up by, so changing either string breaks every lookup of "Name", "Price", "ISBN" and the
// rest.
const QString kViewName = QStringLiteral("m_cxGrid_ResultTableView1");
const QString kColumnPrefix = QStringLiteral("m_cxGrid_ResultTableView1Column_");

// One entry per grid column. editor picks two things: the value kind of the source field (1 stores
// bytes, every other value stores text) and which of the host's edit items the column gets.
struct ColumnDef {
    const char* end;      // name after the prefix
    const char* field;    // the source field (the record key it is filled from)
    const char* caption;
    bool visible;
    int editor;           // 0 none, 1 picture, 2 memo, 3 float
    bool sorting;
};

// The 21 columns in their order.
const ColumnDef kColumns[] = {
    {"DetailUrl", "url_description", "Url", false, 0, false},
    {"ISBN", "isbn", "ISBN", false, 0, false},
    {"Cover", "cover", "Обложка", true, 1, false},
    {"Name", "name", "Название", true, 2, true},
    {"Author", "author", "Авторы", true, 2, true},
    {"Annotation", "annotation", "Аннотация", true, 2, false},
    {"Information", "information", "Информация", true, 2, false},
    {"Site", "site", "Сайт", true, 2, true},
    {"Price", "price", "Цена", true, 3, true},
    {"Currency", "currency", "Валюта", true, 2, true},
    {"auth_collection", "auth_collection", "", false, 0, false},
    {"language", "language", "", false, 0, false},
    {"publisher", "publisher", "", false, 0, false},
    {"year", "year", "", false, 0, false},
    {"pages", "pages", "", false, 0, false},
    {"format", "format", "", false, 0, false},
    {"circulation", "circulation", "", false, 0, false},
    {"pereplet", "pereplet", "", false, 0, false},
    {"content", "content", "", false, 0, false},
    {"tags", "tags", "", false, 0, false},
    {"series", "series", "", false, 0, false},
};

// Keys whose value goes unchanged into the column of the same field.
bool IsDirectKey(const QString& k)
{
    // AddResultRow copies the values of these keys unchanged into their columns. url_description,
    // isbn and the hidden keys have their own branches there.
    return k == QLatin1String("cover") || k == QLatin1String("name") || k == QLatin1String("author") ||
           k == QLatin1String("annotation") || k == QLatin1String("price") || k == QLatin1String("currency");
}

// The keys of the hidden attribute columns. Their raw values are stored in those columns and also
// appear as captioned lines in the Information text.
bool IsHiddenKey(const QString& k)
{
    static const QStringList keys = {"auth_collection", "language", "publisher", "year", "pages", "format",
                                     "circulation", "pereplet", "content", "tags", "series"};
    return keys.contains(k);
}

// The host of a store key without its leading "www." label.
QString DomainOfKey(const QString& key)
{
    QString host = key;
    if (host.startsWith(QLatin1String("http://")))
        host = host.mid(7);
    if (host.startsWith(QLatin1String("www.")))
        host = host.mid(4);
    return host;
}

// The comparison windows in the order they were made.
std::vector<TfrmFindBookForBuySearchResult*> g_windows;

// When VariantNumber cannot read a value, the value counts as 0. In the compare handler,
// unreadable prices therefore sort together with a real price of zero.
double NumberOrZero(const QVariant& v)
{
    double d = 0;
    return VariantNumber(v, d) ? d : 0.0;
}

} // namespace

TfrmFindBookForBuySearchResult::TfrmFindBookForBuySearchResult(LookupHost* host, CatalogueOperations* ops, QWidget* owner)
    : TSearchResultDialog(owner), m_host(host), m_ops(ops)
{
    setObjectName(QStringLiteral("frmFindBookForBuySearchResult"));
    setWindowTitle(QStringLiteral("Поиск книги в интернете"));
    resize(1016, 600);

    auto* root = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    m_cxLabel_Caption = new QLabel(QStringLiteral("Результат поиска по запросу: ''"), this);
    m_cxLabel_Caption->setObjectName(QStringLiteral("m_cxLabel_Caption"));
    // A query is shown as it was typed, never as markup.
    m_cxLabel_Caption->setTextFormat(Qt::PlainText);
    QFont bold = m_cxLabel_Caption->font();
    bold.setBold(true);
    m_cxLabel_Caption->setFont(bold);
    top->addWidget(m_cxLabel_Caption, 1);
    m_cxButton_SortByNameAndPrice = new QPushButton(QStringLiteral("Сортировать по названию и цене"), this);
    m_cxButton_SortByNameAndPrice->setObjectName(QStringLiteral("m_cxButton_SortByNameAndPrice"));
    m_cxButton_SortByNameAndPrice->setFont(bold);
    m_cxButton_SortByNameAndPrice->setAutoDefault(false);
    top->addWidget(m_cxButton_SortByNameAndPrice);
    root->addLayout(top);

    m_cxGrid_Result = new QWidget(this);
    m_cxGrid_Result->setObjectName(QStringLiteral("m_cxGrid_Result"));
    auto* gl = new QVBoxLayout(m_cxGrid_Result);
    gl->setContentsMargins(0, 0, 0, 0);
    m_cxGrid_ResultTableView1 = new GridTableView(kViewName, m_cxGrid_Result);
    gl->addWidget(m_cxGrid_ResultTableView1);
    root->addWidget(m_cxGrid_Result, 1);

    // The fields are added in the same order as the columns. Price is stored as text, so numeric
    // ordering comes only from the compare handler, and only when the column's edit item is
    // numeric.
    m_source = new GridMemorySource({}, m_cxGrid_ResultTableView1);
    m_source->setObjectName(QStringLiteral("m_ResultSource"));
    GridTableView* v = m_cxGrid_ResultTableView1;
    v->BeginUpdate();
    for (const ColumnDef& d : kColumns) {
        const QString field = QString::fromLatin1(d.field);
        m_source->AddField(field, d.editor == 1 ? GridDataSource::ValueKind::Bytes : GridDataSource::ValueKind::Text);
        GridColumn* c = v->CreateColumn(kColumnPrefix + QString::fromLatin1(d.end));
        c->SetDataField(field);
        c->SetCaption(QString::fromUtf8(d.caption));
        c->SetVisible(d.visible);
        // Without a host no column gets an edit item. The compare handler then returns nullopt for
        // every column, and the grid falls back to its own comparison.
        if (m_host) {
            if (d.editor == 1)
                c->SetEditItem(m_host->GridItemForType(bftPicture));
            else if (d.editor == 2)
                c->SetEditItem(m_host->GridItemForType(bftText));
            else if (d.editor == 3)
                c->SetEditItem(m_host->GridItemForType(bftDecimal));
        }
        // Filtering, grouping and moving are off for every column; only sorting follows the table.
        c->Filtering = false;
        c->Grouping = false;
        c->Moving = false;
        c->Sorting = d.sorting;
        if (d.editor == 1)
            c->SetWidth(94);
    }
    v->SetDataSource(m_source);
    v->EndUpdate();
    v->SetFilterBoxVisible(false);
    v->SetGroupBoxVisible(false);
    v->SetColumnAutoWidth(true);
    v->SetDataRowHeight(200);
    v->SetHeaderHeight(22);
    if (m_host)
        m_host->ApplyBookGridStyles(v);
    // Columns whose edit item is a date, an integer or a float spinner are compared by value. For
    // all other columns the handler gives nullopt.
    v->SetCompareHandler([this](const QVariant& a, const QVariant& b, int item) {
        return m_cxGrid_ResultTableView1DataControllerCompare(a, b, item);
    });

    m_cxLabel_ResultGridHint = new QLabel(
        QStringLiteral("Двойной щелчек левой кнопкой мыши по строке - переход на сайт с описанием книги. Щелчек по "
                       "заголовку столбца - сортировка. Правая кнопка мыши - сравнение цен."),
        this);
    m_cxLabel_ResultGridHint->setObjectName(QStringLiteral("m_cxLabel_ResultGridHint"));
    m_cxLabel_ResultGridHint->setTextFormat(Qt::PlainText);
    m_cxLabel_ResultGridHint->setWordWrap(true);
    root->addWidget(m_cxLabel_ResultGridHint);

    m_Panel_NothingFind = new QWidget(this);
    m_Panel_NothingFind->setObjectName(QStringLiteral("m_Panel_NothingFind"));
    auto* np = new QVBoxLayout(m_Panel_NothingFind);
    auto* l1 = new QLabel(QStringLiteral("К сожалению по вашему запросу ничего не найдено :("), m_Panel_NothingFind);
    auto* l2 = new QLabel(QStringLiteral("Попробуйте его изменить"), m_Panel_NothingFind);
    l1->setAlignment(Qt::AlignCenter);
    l2->setAlignment(Qt::AlignCenter);
    np->addWidget(l1);
    np->addWidget(l2);
    auto* nb = new QHBoxLayout;
    m_cxTextEdit_FindNew = new QLineEdit(m_Panel_NothingFind);
    m_cxTextEdit_FindNew->setObjectName(QStringLiteral("m_cxTextEdit_FindNew"));
    m_cxTextEdit_FindNew->setMinimumWidth(300);
    // Routes keys to eventFilter, where Enter in this box starts a new search. Because every
    // button has autoDefault off, Enter does not press a dialog button instead.
    m_cxTextEdit_FindNew->installEventFilter(this);
    m_cxButton_SearchNew = new QPushButton(QStringLiteral("Поиск"), m_Panel_NothingFind);
    m_cxButton_SearchNew->setObjectName(QStringLiteral("m_cxButton_SearchNew"));
    m_cxButton_SearchNew->setAutoDefault(false);
    nb->addWidget(m_cxTextEdit_FindNew, 1);
    nb->addWidget(m_cxButton_SearchNew);
    np->addLayout(nb);
    m_Panel_NothingFind->hide();
    root->addWidget(m_Panel_NothingFind, 0, Qt::AlignHCenter);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(CreateProgressBar(), 1);
    m_cxButton_ShowMoreResults = new QPushButton(QStringLiteral("Показать еще..."), this);
    m_cxButton_ShowMoreResults->setObjectName(QStringLiteral("m_cxButton_ShowMoreResults"));
    m_cxButton_ShowMoreResults->setAutoDefault(false);
    m_cxButton_Close = new QPushButton(QStringLiteral("Закрыть"), this);
    m_cxButton_Close->setObjectName(QStringLiteral("m_cxButton_Close"));
    m_cxButton_Close->setAutoDefault(false);
    bottom->addWidget(m_cxButton_ShowMoreResults);
    bottom->addWidget(m_cxButton_Close);
    root->addLayout(bottom);

    m_Timer_ShowForm = new QTimer(this);
    m_Timer_ShowForm->setObjectName(QStringLiteral("m_Timer_ShowForm"));
    // The handler stops the timer on its first timeout, so each start of the timer leads to
    // exactly one run of m_Timer_ShowFormTimer.
    m_Timer_ShowForm->setInterval(1);

    m_PopupMenu_GridResult = new QMenu(this);
    m_PopupMenu_GridResult->setObjectName(QStringLiteral("m_PopupMenu_GridResult"));
    auto item = [this](const char* name, const QString& text) {
        QAction* a = m_PopupMenu_GridResult->addAction(text);
        a->setObjectName(QString::fromLatin1(name));
        return a;
    };
    m_MenuItem_ComparePriceByISBN = item("m_MenuItem_ComparePriceByISBN", QStringLiteral("Сравнить цены по ISBN"));
    m_MenuItem_ComparePriceByName = item("m_MenuItem_ComparePriceByName", QStringLiteral("Сравнить цены по названию книги"));
    m_PopupMenu_GridResult->addSeparator();
    m_MenuItem_AddBookToWishList = item("m_MenuItem_AddBookToWishList", QStringLiteral("Добавить в список желаний"));
    m_PopupMenu_GridResult->addSeparator();
    m_MenuItem_GoToSite = item("m_MenuItem_GoToSite", QStringLiteral("Перейти на страницу с описанием книги"));
    v->SetPopupMenu(m_PopupMenu_GridResult);

    connect(m_Timer_ShowForm, &QTimer::timeout, this, [this] { m_Timer_ShowFormTimer(); });
    connect(m_cxButton_ShowMoreResults, &QPushButton::clicked, this, [this] { m_cxButton_ShowMoreResultsClick(); });
    connect(m_cxButton_Close, &QPushButton::clicked, this, [this] { m_cxButton_CloseClick(); });
    connect(m_cxButton_SearchNew, &QPushButton::clicked, this, [this] { m_cxButton_SearchNewClick(); });
    connect(m_cxButton_SortByNameAndPrice, &QPushButton::clicked, this, [this] { m_cxButton_SortByNameAndPriceClick(); });
    connect(v, &GridTableView::cellDoubleClicked, this,
            [this](int rec, Qt::MouseButton b) { m_cxGrid_ResultTableView1CellDblClick(rec, b); });
    connect(m_PopupMenu_GridResult, &QMenu::aboutToShow, this, [this] { m_PopupMenu_GridResultPopup(); });
    connect(m_MenuItem_ComparePriceByISBN, &QAction::triggered, this, [this] { m_MenuItem_ComparePriceByISBNClick(); });
    connect(m_MenuItem_ComparePriceByName, &QAction::triggered, this, [this] { m_MenuItem_ComparePriceByNameClick(); });
    connect(m_MenuItem_AddBookToWishList, &QAction::triggered, this, [this] { m_MenuItem_AddBookToWishListClick(); });
    connect(m_MenuItem_GoToSite, &QAction::triggered, this, [this] { m_MenuItem_GoToSiteClick(); });

    setWindowState(windowState() | Qt::WindowMaximized);
    // Topmost relies on windows being appended here in creation order. The destructor removes the
    // entry, so the vector never keeps a freed window.
    g_windows.push_back(this);
}

TfrmFindBookForBuySearchResult::~TfrmFindBookForBuySearchResult()
{
    g_windows.erase(std::remove(g_windows.begin(), g_windows.end(), this), g_windows.end());
    m_Timer_ShowForm->stop();
    // The worker is stopped and freed only after the timer is stopped, so no further timeout can
    // reach it.
    if (m_pSearchThread)
        TThreadBookWebSearch::StopAndFree(m_pSearchThread);
}

void TfrmFindBookForBuySearchResult::SetQuery(const QString& query)
{
    // The box starts with the query, so Enter or "Поиск" repeats it unchanged unless the user
    // edits it. The caption is plain text, so quotes or markup characters in the query show
    // literally.
    m_cxTextEdit_FindNew->setText(query);
    m_cxLabel_Caption->setText(QStringLiteral("Результат поиска по запросу: '") + query + QStringLiteral("'"));
}

// Searches from the newest window backwards and skips hidden ones. It returns nullptr when no
// comparison window is visible.
TfrmFindBookForBuySearchResult* TfrmFindBookForBuySearchResult::Topmost()
{
    for (auto it = g_windows.rbegin(); it != g_windows.rend(); ++it)
        if ((*it)->isVisible())
            return *it;
    return nullptr;
}

GridColumn* TfrmFindBookForBuySearchResult::ResultColumn(const QString& end) const
{
    return m_cxGrid_ResultTableView1->ColumnByName(kColumnPrefix + end);
}

void TfrmFindBookForBuySearchResult::ClearResults()
{
    GridTableView* v = m_cxGrid_ResultTableView1;
    v->BeginUpdate();
    m_source->Clear();
    v->ClearSorting(true);
    v->EndUpdate();
}

// Stores are tried in enum order, and the first domain that occurs anywhere in the address wins.
// Empty domains are skipped, because every string contains the empty string. If no domain matches,
// the Site column shows the full address.
QString TfrmFindBookForBuySearchResult::SiteOfUrl(const QString& url)
{
    for (int k = 0; k < MParserDll::kStoreCount; ++k) {
        const QString domain = DomainOfKey(MParserDll::StoreKey(MParserDll::EStore(k)));
        if (!domain.isEmpty() && url.contains(domain))
            return domain;
    }
    return url;
}

// Walks every key of the record. Keys with a null value are skipped, so their columns stay empty.
// Every key that is not a direct key or url_description may add a "caption: text" line to
// Information, but only when the host knows a caption for it. A row with no such keys still gets
// an empty Information value.
void TfrmFindBookForBuySearchResult::AddResultRow(const MRecord& record)
{
    const int row = m_source->AppendRow();
    QString info;
    for (const auto& kv : record) {
        const QString& key = kv.first;
        if (!kv.second)
            continue;
        const QVariant& value = *kv.second;
        if (IsDirectKey(key)) {
            m_source->SetValue(row, key, value);
        } else if (key == QLatin1String("url_description")) {
            m_source->SetValue(row, key, value);
            m_source->SetValue(row, QStringLiteral("site"), SiteOfUrl(VariantText(value)));
        } else {
            // auth_collection shows "Да" in Information whatever its value, while its hidden
            // column keeps the raw value. isbn is stored as its text form.
            const QString text = key == QLatin1String("auth_collection") ? QStringLiteral("Да") : VariantText(value);
            if (key == QLatin1String("isbn"))
                m_source->SetValue(row, key, text);
            else if (IsHiddenKey(key))
                m_source->SetValue(row, key, value);
            // A field without a column in the book view has no caption: no line for it.
            QString caption;
            // content is kept out of Information, even when the host has a caption for it.
            if (key != QLatin1String("content") && m_host && m_host->GetBookColumnCaption(key, caption))
                info += caption + QStringLiteral(": ") + text + QStringLiteral("\r\n");
        }
    }
    m_source->SetValue(row, QStringLiteral("information"), info);
}

// A negative `from` counts as 0. A null entry still appends an empty row, so row k - from always
// corresponds to results[k]. The guard batches all the appends into a single grid update.
void TfrmFindBookForBuySearchResult::AddResultRows(MVector<MRecord*>& results, int from)
{
    GridUpdateGuard guard(m_cxGrid_ResultTableView1);
    for (size_t k = size_t(from < 0 ? 0 : from); k < results.size(); ++k)
        if (results[k])
            AddResultRow(*results[k]);
        else
            m_source->AppendRow();
}

// Returns at once if a poll loop is already running, so a second timeout cannot nest a second
// loop. Without a worker, the only effect is that the close button is enabled again.
void TfrmFindBookForBuySearchResult::m_Timer_ShowFormTimer()
{
    m_Timer_ShowForm->stop();
    if (m_bPolling)
        return;
    SetMarquee(true);
    SetProgressText(QStringLiteral("Идет поиск книги в интернете..."));
    m_cxButton_Close->setEnabled(false);
    m_cxLabel_ResultGridHint->hide();
    m_cxButton_ShowMoreResults->hide();
    m_Panel_NothingFind->hide();
    m_cxGrid_ResultTableView1->setFocus();
    if (!m_pSearchThread) {
        m_cxButton_Close->setEnabled(true);
        return;
    }

    MParserDll* dll = m_pSearchThread->m_pDll;
    int R = 0;
    // For each record RunPollLoop hands over, one row is appended under its own update guard.
    // RunPollLoop is also given R, the more-results button and the current row count.
    const bool ran = RunPollLoop(
        [this](MRecord& r) {
            GridUpdateGuard guard(m_cxGrid_ResultTableView1);
            AddResultRow(r);
        },
        R, m_cxButton_ShowMoreResults, [this] { return m_cxGrid_ResultTableView1->RecordCount(); });
    if (!ran) {
        // The close button comes back also after a failed copy.
        m_cxButton_Close->setEnabled(true);
        return;
    }

    // With a connection, R left at 0 shows the nothing-found panel. Otherwise the first row in
    // view order gets focus, unless a row already has it.
    if (dll->m_bConnected) {
        if (R == 0)
            m_Panel_NothingFind->show();
        else if (m_cxGrid_ResultTableView1->FocusedRecordIndex() < 0)
            m_cxGrid_ResultTableView1->SetFocusedRecordIndex(m_cxGrid_ResultTableView1->RecordsInViewOrder().front());
    } else {
        // Without a connection, the user gets a warning and the panel, so a changed query can be
        // typed right away.
        WarnNotConnected();
        m_Panel_NothingFind->show();
    }
    m_cxButton_Close->setEnabled(true);
    m_cxLabel_ResultGridHint->show();

    // A close asked for while the loop ran takes effect now.
    FinishPendingClose();
}

bool TfrmFindBookForBuySearchResult::eventFilter(QObject* o, QEvent* e)
{
    // Enter or Return in the new-search box is consumed here and starts the search. All other
    // events go to QDialog's filter.
    if (o == m_cxTextEdit_FindNew && e->type() == QEvent::KeyPress) {
        auto* ke = static_cast<QKeyEvent*>(e);
        if (ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter) {
            m_cxButton_SearchNewClick();
            return true;
        }
    }
    return QDialog::eventFilter(o, e);
}

void TfrmFindBookForBuySearchResult::m_cxButton_ShowMoreResultsClick()
{
    // Does nothing without a worker or while a poll loop runs, so "more" cannot overlap a fill
    // that is still in progress.
    if (!m_pSearchThread || m_bPolling)
        return;
    // The worker empties its list and counter itself, and only while idle.
    m_pSearchThread->ShowMore();
    FormShow();
    m_cxGrid_ResultTableView1->setFocus();
}

// Returns nullopt when the column has no edit item or its kind is not handled, which leaves the
// comparison to the grid. In the date case, an invalid or unparseable value counts as second 0 and
// sorts first in ascending order.
std::optional<int> TfrmFindBookForBuySearchResult::m_cxGrid_ResultTableView1DataControllerCompare(const QVariant& v1,
                                                                                                const QVariant& v2,
                                                                                                int itemIndex) const
{
    GridColumn* c = m_cxGrid_ResultTableView1->Column(itemIndex);
    EditRepositoryItem* item = c ? c->EditItem() : nullptr;
    if (!item)
        return std::nullopt;
    auto sign = [](double d) { return d < 0 ? -1 : d > 0 ? 1 : 0; };
    switch (item->EditKind()) {
    case EditRepositoryItem::Kind::DateTime: {
        auto seconds = [](const QVariant& v) -> double {
            QDateTime t = v.typeId() == QMetaType::QDateTime ? v.toDateTime() : DateText::Parse(VariantText(v));
            return t.isValid() ? double(t.toSecsSinceEpoch()) : 0.0;
        };
        return sign(seconds(v1) - seconds(v2));
    }
    case EditRepositoryItem::Kind::SpinInteger:
        // Both values are truncated before subtracting: "12.7" against "3" gives 12 - 3 = 9, which
        // is positive, so the first value sorts after the second.
        return int(NumberOrZero(v1)) - int(NumberOrZero(v2));
    case EditRepositoryItem::Kind::SpinFloat:
        // Only the sign is returned: 9.5 against 10 gives -1, equal prices give 0.
        return sign(NumberOrZero(v1) - NumberOrZero(v2));
    default:
        return std::nullopt;
    }
}

void TfrmFindBookForBuySearchResult::m_cxButton_SortByNameAndPriceClick()
{
    GridTableView* v = m_cxGrid_ResultTableView1;
    v->BeginUpdate();
    // Clearing first leaves title and then price as the only sort keys. For example, offers with
    // the same title end up ordered from cheapest to dearest.
    v->ClearSorting(true);
    GridColumn* name = ResultColumn(QStringLiteral("Name"));
    GridColumn* price = ResultColumn(QStringLiteral("Price"));
    name->SetSortOrder(GridColumn::Sort::Ascending);
    name->SetSortIndex(0);
    price->SetSortOrder(GridColumn::Sort::Ascending);
    price->SetSortIndex(1);
    v->EndUpdate();
}

void TfrmFindBookForBuySearchResult::m_PopupMenu_GridResultPopup()
{
    const bool focused = m_cxGrid_ResultTableView1->FocusedRecordIndex() >= 0;
    // The menu items need a focused row, a worker that reports itself idle, and no poll loop
    // running. Without a worker, all items stay disabled.
    const bool idle = m_pSearchThread && m_pSearchThread->m_bIdle.load() && !m_bPolling;
    for (QAction* a : {m_MenuItem_ComparePriceByISBN, m_MenuItem_ComparePriceByName, m_MenuItem_AddBookToWishList,
                       m_MenuItem_GoToSite})
        a->setEnabled(focused && idle);
}

// Returns an empty string when no row has focus or no column has that name end.
QString TfrmFindBookForBuySearchResult::FocusedText(const char* column) const
{
    const int r = m_cxGrid_ResultTableView1->FocusedRecordIndex();
    GridColumn* c = ResultColumn(QString::fromLatin1(column));
    if (r < 0 || !c)
        return QString();
    return VariantText(m_cxGrid_ResultTableView1->Value(r, c));
}

void TfrmFindBookForBuySearchResult::m_MenuItem_GoToSiteClick()
{
    if (m_cxGrid_ResultTableView1->FocusedRecordIndex() < 0)
        return;
    OpenBookStorePage(FocusedText("DetailUrl"));
}

void TfrmFindBookForBuySearchResult::m_cxGrid_ResultTableView1CellDblClick(int, Qt::MouseButton)
{
    m_MenuItem_GoToSiteClick();
}

// The tag goes to the host with the text: 1 when comparing by ISBN, 2 when comparing by title.
// Text that is blank after trimming shows emptyMessage instead. Without a host, nothing happens.
void TfrmFindBookForBuySearchResult::CompareFocused(const char* column, int tag, const QString& emptyMessage)
{
    if (m_cxGrid_ResultTableView1->FocusedRecordIndex() < 0 || m_bPolling)
        return;
    const QString text = FocusedText(column);
    if (text.trimmed().isEmpty()) {
        Dialogs::ShowMessage(emptyMessage);
        return;
    }
    if (m_host)
        m_host->StartPriceComparison(text, tag);
}

void TfrmFindBookForBuySearchResult::m_MenuItem_ComparePriceByISBNClick()
{
    CompareFocused("ISBN", 1, QStringLiteral("ISBN отсутствует, поиск не возможен!"));
}

void TfrmFindBookForBuySearchResult::m_MenuItem_ComparePriceByNameClick()
{
    CompareFocused("Name", 2, QStringLiteral("Название книги отсутствует, поиск не возможен!"));
}

// Builds the wish-list values from the focused row, mapping each wish key to the column it is read
// from. A missing column gives an empty QVariant. Information and Site are not passed on.
void TfrmFindBookForBuySearchResult::m_MenuItem_AddBookToWishListClick()
{
    const int r = m_cxGrid_ResultTableView1->FocusedRecordIndex();
    if (r < 0 || m_bPolling)
        return;
    static const std::pair<const char*, const char*> kFrom[] = {
        {"cover", "Cover"},       {"name", "Name"},           {"author", "Author"},
        {"content", "content"},   {"tags", "tags"},           {"auth_collection", "auth_collection"},
        {"publisher", "publisher"}, {"series", "series"},     {"language", "language"},
        {"pages", "pages"},       {"format", "format"},       {"circulation", "circulation"},
        {"pereplet", "pereplet"}, {"year", "year"},           {"annotation", "Annotation"},
        {"isbn", "ISBN"},         {"price", "Price"},         {"currency", "Currency"},
        {"url_description", "DetailUrl"},
    };
    WishValues values;
    for (const auto& f : kFrom) {
        GridColumn* c = ResultColumn(QString::fromLatin1(f.second));
        values[QString::fromLatin1(f.first)] = c ? m_cxGrid_ResultTableView1->Value(r, c) : QVariant();
    }
    if (m_ops)
        AddBookToWishList(*m_ops, values, true);
}

// Starts a comparison by title (tag 2) for the box's current text. It is ignored while a poll loop
// runs.
void TfrmFindBookForBuySearchResult::m_cxButton_SearchNewClick()
{
    if (m_bPolling)
        return;
    if (m_host)
        m_host->StartPriceComparison(m_cxTextEdit_FindNew->text(), 2);
}

// The new-search text is handed back to the host before the window closes, including any edits the
// user made.
void TfrmFindBookForBuySearchResult::m_cxButton_CloseClick()
{
    if (m_host)
        m_host->SetFindForBuyText(m_cxTextEdit_FindNew->text());
    done(QDialog::Rejected);
}
