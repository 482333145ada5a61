// The books page's lending commands: lend and return, the marks of lent and overdue books and
// the return-date filters.
#include "catalogue/BooksPage.h"
#include "catalogue/CatalogueHost.h"
#include "catalogue/LendingDates.h"

#include "platform/core/ClientDataSet.h"
#include "platform/core/Clock.h"
#include "platform/core/DateText.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/GridStyle.h"
#include "platform/ui/GridFilter.h"
#include "platform/ui/GridTableView.h"
#include "catalogue/Unit_frmGiveBook.h"
#include "ops/HistoryText.h"
#include "shell/Unit_frmInfo.h"

#include <QAction>

#include <memory>

using namespace LendingDates;

namespace {

// Runs a dialog made for one use and frees it.
template <class TDialog>
void RunLendingDialog(QWidget* owner, CatalogueHost* host, CatalogueOperations* ops)
{
    // The dialog is built on the host's books data set, or on null when there is no host. The
    // unique_ptr frees it when ExecModal returns or throws, so each command works with a newly
    // made dialog.
    std::unique_ptr<TDialog> dlg(new TDialog(owner, host ? host->Data().books : nullptr));
    dlg->SetCatalogueOperations(ops);
    dlg->SetHost(host);
    // The operations and the host are handed over before FormCreate and before the modal run, and
    // this order is kept.
    dlg->FormCreate();
    Dialogs::ExecModal(dlg.get());
}

} // namespace

// Wires the lending and filter actions, the dropping of the cached due dates and the book grid's
// cell style handler. The book view must already exist, because it is used here without a null
// check.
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
    // The three filter actions are switched on unconditionally here, whatever the state of the
    // data.
    for (QAction* a : {a_Action_Filter_NoReturnedBooks, a_Action_Filter_TodayReturnedBooks, a_Action_Filter_ShowAllBooks})
        a->setEnabled(true);

    // Any reset, insert, removal or change of a row clears the due-date cache, so the next painted
    // cell rebuilds it. This matters because the size check alone would miss a change that keeps
    // the record count.
    if (ClientDataSet* books = m_books.books) {
        connect(books, &ClientDataSet::resetDone, this, [this] { ForgetDueDates(); });
        connect(books, &ClientDataSet::rowInserted, this, [this] { ForgetDueDates(); });
        connect(books, &ClientDataSet::rowRemoved, this, [this] { ForgetDueDates(); });
        connect(books, &ClientDataSet::rowChanged, this, [this] { ForgetDueDates(); });
    }
    m_cxGrid_BookDBTableView1->SetContentStyleHandler(
        [this](int recordIndex, GridColumn* column) { return m_cxGrid_BookDBTableView1StylesGetContentStyle(recordIndex, column); });
}

void TBooksPage::a_Action_GiveBookExecute()
{
    // Lending needs a current book: with no data set, a closed one or no rows, the command does
    // nothing.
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
    // The info text is shown first. The export action then runs only if the page was given one.
    m_books.infoWindow()->ShowInfo(QStringLiteral("info_givelistbookstofriend.rtf"));
    if (m_books.exportBooks)
        m_books.exportBooks->trigger();
}

// Returns the style of one book grid cell. It returns nullptr for a null column, a negative
// record, and any field other than place_storage2, place_storage and date_return.
GridStyle* TBooksPage::m_cxGrid_BookDBTableView1StylesGetContentStyle(int recordIndex, GridColumn* column)
{
    if (!column || recordIndex < 0)
        return nullptr;
    GridTableView* view = m_cxGrid_BookDBTableView1;
    const QString field = column->DataField();
    if (field == QLatin1String("place_storage2"))
        return view->DisplayText(recordIndex, column).isEmpty() ? m_books.content : m_books.placeStorage2;
    // The first storage place is struck out only when the same record also has text in
    // place_storage2. For example, storage "Shelf 3" with place_storage2 "Room A" paints struck
    // out, while an empty place_storage2 paints it plain.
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
        // This rounds now down to the start of its day in key units: now = 5·kMsPerDay + 100 gives
        // today = 5·kMsPerDay.
        const qint64 today = now - now % kMsPerDay;
        // A due date anywhere in today is yellow, even one earlier than now, because this test
        // comes before the overdue test.
        if (due >= today && due < today + kMsPerDay)
            return m_books.dateReturnYellow;
        // Only days before today reach red here; dates after today keep the plain content style.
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
    // A size that differs from RecordCount is the signal to rebuild. ForgetDueDates empties the
    // cache, so any non-empty data set is read again; an empty one matches at size 0 and yields
    // kNoDue.
    if (m_DueDates.size() != size_t(books->RecordCount())) {
        // Without a date_return field, every record keeps kNoDue.
        const int field = books->FieldIndex(QStringLiteral("date_return"));
        m_DueDates.assign(size_t(books->RecordCount()), kNoDue);
        QStringView text;
        if (field >= 0)
            for (int r = 0; r < books->RecordCount(); ++r) {
                // When the cell comes back as text, its trimmed text gives the order key.
                // Otherwise the value is read, and only a non-null one is converted.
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
    // A negative or too-large record index yields kNoDue instead of reading outside the cache.
    return recordIndex >= 0 && size_t(recordIndex) < m_DueDates.size() ? m_DueDates[size_t(recordIndex)] : kNoDue;
}

void TBooksPage::ForgetDueDates()
{
    m_DueDates.clear();
}

// Replaces any earlier filter with two root conditions on date_return: before the start of today,
// and later than the zero date. If the view has no such column, the root stays empty but the
// filter is still switched on.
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

// The two conditions sit in an And group, so a book matches from midnight today up to but not
// including midnight tomorrow. For example, run on the 10th, it matches 10th 00:00 ≤ date < 11th
// 00:00.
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
    // Goes through the same reset path as the reset button, always for the books page.
    m_cxButton_ResetFilterClick(ptBooks);
}

