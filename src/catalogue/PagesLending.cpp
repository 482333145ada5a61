// The pages' lending commands: lend and return, the marks of lent and overdue books, the
// return-date filters (books page), a reader's history (readers page) and the report of books
// held too long (history page).
#include "catalogue/BooksPage.h"
#include "catalogue/CatalogueHost.h"
#include "catalogue/HistoryPage.h"
#include "catalogue/ReadersPage.h"

#include "platform/core/ClientDataSet.h"
#include "platform/core/Clock.h"
#include "platform/core/DateText.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Guarded.h"
#include "platform/ui/GridStyle.h"
#include "platform/ui/GridTableView.h"
#include "platform/core/SqlConnection.h"
#include "catalogue/Unit_frmGiveBook.h"
#include "shell/Unit_frmInfo.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QHash>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTabWidget>

#include <sqlite3.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <memory>

namespace {

// Dates are read as the grids read them (so a mark and a filter always agree), as a wall-clock
// key; text that is no date gives NoDate() and is never compared.
constexpr qint64 kNoDue = DateText::NoDate();
constexpr qint64 kMsPerDay = 86400000LL;

qint64 DateKey(const QString& text)
{
    return DateText::OrderKey(QStringView(text).trimmed());
}

// The date and time of a key, without a time zone (local-time conversions are slow and the
// grid compares the wall-clock fields only).
QDateTime KeyDateTime(qint64 key)
{
    return QDateTime(QDate::fromJulianDay(key / kMsPerDay), QTime::fromMSecsSinceStartOfDay(int(key % kMsPerDay)),
                     Qt::UTC);
}

qint64 NowKey()
{
    return DateText::OrderKey(Clock::Now());
}

// Replaces the conditions of a view's filter with those fill adds, makes it active and shows
// every row of the result.
void ReplaceFilter(GridTableView* view, const std::function<void(GridFilterGroup* root)>& fill)
{
    GridFilter* f = view->Filter();
    f->BeginUpdate();
    f->Root()->Clear();
    fill(f->Root());
    f->SetActive(true);
    f->EndUpdate();
    view->ExpandAll();
}

// Runs a dialog made for one use and frees it.
template <class TDialog>
void RunLendingDialog(QWidget* owner, CatalogueHost* host, CatalogueOperations* ops)
{
    std::unique_ptr<TDialog> dlg(new TDialog(owner, host ? host->Data().books : nullptr));
    dlg->SetCatalogueOperations(ops);
    dlg->SetHost(host);
    dlg->FormCreate();
    Dialogs::ExecModal(dlg.get());
}

} // namespace

void TBooksPage::SetupLending()
{
    connect(a_Action_GiveBook, &QAction::triggered, this, GuardedSlot(this, &TBooksPage::a_Action_GiveBookExecute));
    connect(a_Action_ReturnBook, &QAction::triggered, this, GuardedSlot(this, &TBooksPage::a_Action_ReturnBookExecute));
    connect(a_Action_GiveListMyBooksToFriend, &QAction::triggered, this,
            GuardedSlot(this, &TBooksPage::a_Action_GiveListMyBooksToFriendExecute));
    connect(a_Action_Filter_NoReturnedBooks, &QAction::triggered, this,
            GuardedSlot(this, &TBooksPage::a_Action_Filter_NoReturnedBooksExecute));
    connect(a_Action_Filter_TodayReturnedBooks, &QAction::triggered, this,
            GuardedSlot(this, &TBooksPage::a_Action_Filter_TodayReturnedBooksExecute));
    connect(a_Action_Filter_ShowAllBooks, &QAction::triggered, this,
            GuardedSlot(this, &TBooksPage::a_Action_Filter_ShowAllBooksExecute));
    for (QAction* a : {a_Action_Filter_NoReturnedBooks, a_Action_Filter_TodayReturnedBooks, a_Action_Filter_ShowAllBooks})
        a->setEnabled(true);

    if (ClientDataSet* books = m_books.books) {
        connect(books, &ClientDataSet::resetDone, this, [this] { ForgetDueDates(); });
        connect(books, &ClientDataSet::rowInserted, this, [this] { ForgetDueDates(); });
        connect(books, &ClientDataSet::rowRemoved, this, [this] { ForgetDueDates(); });
        connect(books, &ClientDataSet::rowChanged, this, [this] { ForgetDueDates(); });
    }
    m_cxGrid_BookDBTableView1->SetContentStyleHandler(
        [this](int recordIndex, GridColumn* column) { return m_cxGrid_BookDBTableView1StylesGetContentStyle(recordIndex, column); });
}

// The report of books held too long, on the history page.
void THistoryPage::SetupReport()
{
    m_cxButton_ShowNoReturnBooks->setEnabled(true);
    m_cxComboBox_NoReturnDays->setEnabled(true);
    m_cxComboBox_NoReturnDays->setEditable(true);
    m_cxComboBox_NoReturnDays->setInsertPolicy(QComboBox::NoInsert);
    // The count typed is the count used: no inline completion of "1" to "14".
    m_cxComboBox_NoReturnDays->setCompleter(nullptr);
    m_cxComboBox_NoReturnDays->addItems({"7", "14", "21", "28", "31", "182", "365"});
    m_cxComboBox_NoReturnDays->setCurrentText(QStringLiteral("14"));
    m_cxComboBox_NoReturnDays->lineEdit()->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d+")), m_cxComboBox_NoReturnDays));
    m_cxComboBox_NoReturnDays->installEventFilter(this);
    m_cxComboBox_NoReturnDays->lineEdit()->installEventFilter(this);
    connect(m_cxButton_ShowNoReturnBooks, &QPushButton::clicked, this,
            GuardedSlot(this, &THistoryPage::m_cxButton_ShowNoReturnBooksClick));
}

void TBooksPage::a_Action_GiveBookExecute()
{
    if (!m_books.books || !m_books.books->Active() || m_books.books->IsEmpty())
        return;
    RunLendingDialog<TfrmGiveBook>(m_parts.owner, m_parts.host, m_ops);
}

void TBooksPage::a_Action_ReturnBookExecute()
{
    if (!m_books.books || !m_books.books->Active() || m_books.books->IsEmpty())
        return;
    RunLendingDialog<TfrmReturnBook>(m_parts.owner, m_parts.host, m_ops);
}

void TBooksPage::a_Action_GiveListMyBooksToFriendExecute()
{
    m_books.infoWindow()->ShowInfo(QStringLiteral("info_givelistbookstofriend.rtf"));
    if (m_books.exportBooks)
        m_books.exportBooks->trigger();
}

GridStyle* TBooksPage::m_cxGrid_BookDBTableView1StylesGetContentStyle(int recordIndex, GridColumn* column)
{
    if (!column || recordIndex < 0)
        return nullptr;
    GridTableView* view = m_cxGrid_BookDBTableView1;
    const QString field = column->DataField();
    if (field == QLatin1String("place_storage2"))
        return view->DisplayText(recordIndex, column).isEmpty() ? m_books.content : m_books.placeStorage2;
    if (field == QLatin1String("place_storage")) {
        if (view->DisplayText(recordIndex, column).isEmpty())
            return m_books.content;
        // Per painted cell: the reader's column by its field, without building the column list.
        GridColumn* rc = view->ColumnByField(QStringLiteral("place_storage2"));
        if (rc && !view->DisplayText(recordIndex, rc).isEmpty())
            return m_books.placeStorageStrikeOut;
        return m_books.content;
    }
    if (field == QLatin1String("date_return")) {
        const qint64 due = DueDateKey(recordIndex, column);
        if (due == kNoDue)
            return m_books.content;
        const qint64 now = NowKey();
        const qint64 today = now - now % kMsPerDay;
        if (due >= today && due < today + kMsPerDay)
            return m_books.dateReturnYellow;
        if (due < now)
            return m_books.dateReturnRed;
        return m_books.content;
    }
    return nullptr;
}

qint64 TBooksPage::DueDateKey(int recordIndex, GridColumn* column)
{
    // The return dates read once per change of the books, not once per painted cell.
    ClientDataSet* books = m_books.books;
    if (!books)
        return kNoDue;
    if (m_DueDates.size() != size_t(books->RecordCount())) {
        const int field = books->FieldIndex(QStringLiteral("date_return"));
        m_DueDates.assign(size_t(books->RecordCount()), kNoDue);
        QStringView text;
        if (field >= 0)
            for (int r = 0; r < books->RecordCount(); ++r) {
                if (books->TextAt(r, field, text)) {
                    m_DueDates[size_t(r)] = DateText::OrderKey(text.trimmed());
                } else {
                    // Most books are not lent: a null cell is no date without making a text of it.
                    const QVariant v = books->Value(r, field);
                    if (!v.isNull())
                        m_DueDates[size_t(r)] = DateKey(v.toString());
                }
            }
    }
    Q_UNUSED(column);
    return recordIndex >= 0 && size_t(recordIndex) < m_DueDates.size() ? m_DueDates[size_t(recordIndex)] : kNoDue;
}

void TBooksPage::ForgetDueDates()
{
    m_DueDates.clear();
}

void TBooksPage::a_Action_Filter_NoReturnedBooksExecute()
{
    m_parts.showPage(this);
    GridTableView* view = m_cxGrid_BookDBTableView1;
    GridColumn* col = view->ColumnByField(QStringLiteral("date_return"));
    ReplaceFilter(view, [&](GridFilterGroup* root) {
        if (col) {
            const QDateTime today(Clock::Now().date(), QTime(0, 0));
            root->AddItem(col, GridFilterOperator::Less, today, DateText::FormatDateTime(today));
            // A return date is set: later than the zero date.
            root->AddItem(col, GridFilterOperator::Greater, QDateTime(QDate(1899, 12, 30), QTime(0, 0)),
                          QStringLiteral("NULL"));
        }
    });
}

void TBooksPage::a_Action_Filter_TodayReturnedBooksExecute()
{
    m_parts.showPage(this);
    GridTableView* view = m_cxGrid_BookDBTableView1;
    GridColumn* col = view->ColumnByField(QStringLiteral("date_return"));
    ReplaceFilter(view, [&](GridFilterGroup* root) {
        if (col) {
            const QDateTime today(Clock::Now().date(), QTime(0, 0));
            const QDateTime tomorrow = today.addDays(1);
            GridFilterGroup* g = root->AddGroup(GridFilterBool::And);
            g->AddItem(col, GridFilterOperator::GreaterEqual, today, DateText::FormatDateTime(today));
            g->AddItem(col, GridFilterOperator::Less, tomorrow, DateText::FormatDateTime(tomorrow));
        }
    });
}

void TBooksPage::a_Action_Filter_ShowAllBooksExecute()
{
    m_cxButton_ResetFilterClick(0);
}

void TReadersPage::a_Action_GoToReaderHistoryExecute()
{
    if (FindWindowShowing())
        return;
    ClientDataSet* readers = m_readers.readers;
    if (!readers || !readers->Active() || readers->IsEmpty())
        return;
    const QString name = readers->FieldByName(QStringLiteral("fio")).AsString();
    TGridPage* history = PageOfTag(ptHistory);
    m_parts.showPage(history);
    GridTableView* view = history->View();
    GridColumn* col = view->ColumnByField(QStringLiteral("operation_comment"));
    ReplaceFilter(view, [&](GridFilterGroup* root) {
        if (col) {
            // The name is matched as it stands: its '%' and '_' are no wildcards.
            const QString pattern = QStringLiteral("%") + GridFilter::EscapeLike(name) + QStringLiteral("%");
            root
                ->AddGroup(GridFilterBool::Or)
                ->AddItem(col, GridFilterOperator::Like, pattern, QStringLiteral("%") + name + QStringLiteral("%"))
                ->SetEscape(QLatin1Char('\\'));
        }
    });
}

void THistoryPage::m_cxButton_ShowNoReturnBooksClick()
{
    bool ok = false;
    const qint64 wide = m_cxComboBox_NoReturnDays->currentText().trimmed().toLongLong(&ok);
    // Beyond a few thousand years no date can be held longer.
    const int n = ok && wide > 0 && wide <= 3000000 ? int(wide) : 0;
    if (n <= 0) {
        Dialogs::ShowMessage(QStringLiteral("Вы не указали кол-во дней!"));
        return;
    }
    if (!m_history.catalogue || !m_history.catalogue->Connected())
        return;
    const qint64 nowKey = NowKey();

    struct Hit
    {
        qint64 bookId;
        qint64 dateKey;
    };
    std::vector<Hit> report;
    // One query: each lending row joined to its book, kept when the book is lent now to the
    // same reader, in the books' order; of each book's rows the latest by date is taken. The
    // history is read through and each book found by its key: fewer steps than reading every
    // book and seeking its history.
    SqlConnection& con = *m_history.catalogue;
    sqlite3_stmt* st = con.Prepare(QStringLiteral(
        "SELECT b.id, h.date_create FROM h_books h CROSS JOIN books b ON b.id = h.book_id AND b.place_storage2 = h.place_storage2 "
        "WHERE b.place_storage2 <> '' AND h.operation_comment LIKE ?1 ORDER BY b.id;"));
    SqlStmtGuard guard{st};
    SqlConnection::BindValue(st, 1, QStringLiteral("Книга отдана:%"));
    const qint64 held = qint64(n) * kMsPerDay;
    qint64 book = 0;
    qint64 latest = kNoDue;
    auto closeBook = [&] {
        if (latest != kNoDue && latest + held < nowKey)
            report.push_back({book, latest});
    };
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        const qint64 id = sqlite3_column_int64(st, 0);
        if (id != book) {
            closeBook();
            book = id;
            latest = kNoDue;
        }
        const QString text = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)),
                                               sqlite3_column_bytes(st, 1));
        // A row whose date cannot be read (NoDate, the least key) does not end the report.
        latest = std::max(latest, DateKey(text));
    }
    if (rc != SQLITE_DONE)
        con.ThrowError();
    closeBook();

    if (report.empty()) {
        Dialogs::ShowMessage(QStringLiteral("Книг не возвращенных более ") + QString::number(n)
                             + QStringLiteral(" дней - нет!"));
        return;
    }
    GridTableView* view = m_cxGrid_BookHistoryDBTableView1;
    GridColumn* idCol = view->ColumnByField(QStringLiteral("book_id"));
    GridColumn* dateCol = view->ColumnByField(QStringLiteral("date_create"));
    ReplaceFilter(view, [&](GridFilterGroup* root) {
        if (idCol && dateCol) {
            GridFilterGroup* any = root->AddGroup(GridFilterBool::Or);
            // Lending dates repeat: each date and its text made once.
            QHash<qint64, std::pair<QVariant, QString>> dates;
            for (const Hit& h : report) {
                GridFilterGroup* g = any->AddGroup(GridFilterBool::And);
                g->AddItem(idCol, GridFilterOperator::Equal, h.bookId, QString::number(h.bookId));
                auto it = dates.find(h.dateKey);
                if (it == dates.end()) {
                    const QDateTime t = KeyDateTime(h.dateKey);
                    it = dates.insert(h.dateKey, {QVariant(t), DateText::FormatDateTime(t)});
                }
                g->AddItem(dateCol, GridFilterOperator::Equal, it->first, it->second);
            }
        }
    });
}

bool THistoryPage::m_cxComboBox_NoReturnDaysKeyPress(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        Guarded([this] { m_cxButton_ShowNoReturnBooksClick(); });
        return true;
    }
    return false;
}
