// The history page's report of books held too long.
#include "catalogue/HistoryPage.h"
#include "catalogue/LendingDates.h"

#include "platform/core/DateText.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/GridFilter.h"
#include "platform/ui/GridTableView.h"
#include "ops/HistoryText.h"
#include "platform/core/SqlConnection.h"

#include <QComboBox>
#include <QHash>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>


#include <algorithm>
#include <vector>

using namespace LendingDates;

namespace {

// The date and time of a key, without a time zone (local-time conversions are slow and the
// grid compares the wall-clock fields only).
QDateTime KeyDateTime(qint64 key)
{
    return QDateTime(QDate::fromJulianDay(key / kMsPerDay), QTime::fromMSecsSinceStartOfDay(int(key % kMsPerDay)),
                     Qt::UTC);
}

} // namespace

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
    SqlQuery q(m_history.catalogue);
    q.SetSQL(QStringLiteral(
        "SELECT b.id, h.date_create FROM h_books h CROSS JOIN books b ON b.id = h.book_id AND b.place_storage2 = h.place_storage2 "
        "WHERE b.place_storage2 <> '' AND h.operation_comment LIKE :lent ORDER BY b.id;"));
    q.Bind(QStringLiteral("lent"), HistoryText::LentLikePattern());
    const qint64 held = qint64(n) * kMsPerDay;
    qint64 book = 0;
    qint64 latest = kNoDue;
    auto closeBook = [&] {
        if (latest != kNoDue && latest + held < nowKey)
            report.push_back({book, latest});
    };
    q.ForEachRow([&](const std::vector<QVariant>& row) {
        const qint64 id = row[0].toLongLong();
        if (id != book) {
            closeBook();
            book = id;
            latest = kNoDue;
        }
        // A row whose date cannot be read (NoDate, the least key) does not end the report.
        latest = std::max(latest, DateKey(row[1].toString()));
    });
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
