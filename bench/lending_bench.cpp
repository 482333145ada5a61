// The lending marks, the return-date filters and the report of books held too long over a
// catalogue of 100 000 books with 20 000 lent: the marks and filters beside a plain loop over the
// same dates parsed beforehand, the report beside the two queries it needs and the latest lending
// date of each held book (the least the same answer needs). Prints each figure and its ratio.
#include "BenchSupport.h"
#include "platform/core/Clock.h"
#include "platform/core/DateText.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/GridFilter.h"
#include "platform/ui/GridTableView.h"
#include "shell/Unit_dmData.h"
#include "catalogue/BooksPage.h"
#include "catalogue/Unit_frmMain.h"
#include "ops/HistoryText.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QPushButton>
#include <QTemporaryDir>

#include <sqlite3.h>
#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <vector>


namespace {

constexpr int kBooks = 100000;
constexpr int kLent = 20000;
const QDateTime kNow(QDate(2026, 3, 14), QTime(15, 9, 26));

void Report(const char* what, double ms, double baseMs, const char* baseWhat)
{
    std::printf("%-36s %9.2f ms   baseline %-34s %8.2f ms   ratio %6.2f\n", what, ms, baseWhat, baseMs,
                baseMs > 0 ? ms / baseMs : 0.0);
}

using BenchSupport::Goal;
using BenchSupport::SameAnswer;

// Every fifth book is lent, due from 60 days before to 30 days after now, with its lending row.
void FillCatalogue(const QString& path, std::vector<QDateTime>& due)
{
    sqlite3* db = nullptr;
    sqlite3_open(path.toUtf8().constData(), &db);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* book = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO books (id, name, author, place_storage, place_storage2, date_return) VALUES (?,?,?,?,?,?)",
                       -1, &book, nullptr);
    sqlite3_stmt* hist = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO h_books (book_id, date_create, place_storage2, operation, operation_comment) "
                           "VALUES (?,?,?,'Изменение',?)",
                       -1, &hist, nullptr);
    due.assign(kBooks, QDateTime());
    for (int i = 0; i < kBooks; ++i) {
        const bool lent = i % (kBooks / kLent) == 0;
        const QByteArray name = QStringLiteral("Книга %1").arg(i).toUtf8();
        const QByteArray reader = QStringLiteral("Читатель %1").arg(i % 500).toUtf8();
        QByteArray date;
        if (lent) {
            const QDateTime d = kNow.addDays(-60 + (i / 5) % 90).addSecs((i % 7) * 3600 - 3 * 3600);
            due[i] = d;
            date = DateText::FormatDateTime(d).toUtf8();
        }
        sqlite3_bind_int(book, 1, i + 1);
        sqlite3_bind_text(book, 2, name.constData(), name.size(), SQLITE_TRANSIENT);
        sqlite3_bind_text(book, 3, "Автор", -1, SQLITE_STATIC);
        sqlite3_bind_text(book, 4, "Шкаф 1", -1, SQLITE_STATIC);
        sqlite3_bind_text(book, 5, lent ? reader.constData() : "", -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(book, 6, date.constData(), date.size(), SQLITE_TRANSIENT);
        sqlite3_step(book);
        sqlite3_reset(book);
        if (lent) {
            const QByteArray id = QByteArray::number(i + 1);
            const QByteArray when = DateText::FormatDateTime(kNow.addDays(-(i % 40))).toUtf8();
            const QByteArray comment = HistoryText::Lent(QString::fromUtf8(reader), QString::fromUtf8(date)).toUtf8();
            sqlite3_bind_text(hist, 1, id.constData(), id.size(), SQLITE_TRANSIENT);
            sqlite3_bind_text(hist, 2, when.constData(), when.size(), SQLITE_TRANSIENT);
            sqlite3_bind_text(hist, 3, reader.constData(), reader.size(), SQLITE_TRANSIENT);
            sqlite3_bind_text(hist, 4, comment.constData(), comment.size(), SQLITE_TRANSIENT);
            sqlite3_step(hist);
            sqlite3_reset(hist);
        }
    }
    sqlite3_finalize(book);
    sqlite3_finalize(hist);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir home;
    if (!BenchSupport::UseProgramFolderCopy(home.path()))
        return 1;
    std::vector<QDateTime> due;
    FillCatalogue(home.path() + "/main.sflr", due);
    Clock::SetFixed(kNow);

    Dialogs::ScriptedAnswers answers;
    dmData = new TdmData;
    dmData->DataModuleCreate();
    frmMain = new TfrmMain;
    frmMain->SetCatalogueOperations(&dmData->Operations());
    frmMain->FormCreate();
    auto* v = frmMain->findChild<GridTableView*>("m_cxGrid_BookDBTableView1");
    GridColumn* dueCol = v->ColumnByField("date_return");

    // Baseline: the same three-way decision over dates parsed beforehand.
    QElapsedTimer t;
    t.start();
    int red = 0, yellow = 0;
    const QDate today = kNow.date();
    for (const QDateTime& d : due) {
        if (!d.isValid())
            continue;
        if (d.date() == today)
            ++yellow;
        else if (d < kNow)
            ++red;
    }
    const double plainMs = t.nsecsElapsed() / 1e6;

    // The style of every return-date cell, twice: the first pass reads the dates once.
    double firstMs = 0, styleMs = 0;
    int red2 = 0, yellow2 = 0;
    for (int pass = 0; pass < 2; ++pass) {
        red2 = yellow2 = 0;
        t.restart();
        for (int r = 0; r < kBooks; ++r) {
            GridStyle* s = frmMain->BooksPage()->m_cxGrid_BookDBTableView1StylesGetContentStyle(r, dueCol);
            if (s && s->objectName() == QLatin1String("cxStyle_DateReturnRed"))
                ++red2;
            else if (s && s->objectName() == QLatin1String("cxStyle_DateReturnYellow"))
                ++yellow2;
        }
        (pass == 0 ? firstMs : styleMs) = t.nsecsElapsed() / 1e6;
    }
    Report("styles of 100 000 return dates", styleMs, plainMs, "loop over parsed dates");
    std::printf("  (first pass, reading the dates: %.1f ms; red %d/%d, due today %d/%d)\n", firstMs, red2, red, yellow2,
                yellow);

    // Overdue filter: dates earlier than today at 0:00.
    t.restart();
    int plainOverdue = 0;
    const QDateTime midnight(today, QTime(0, 0));
    for (const QDateTime& d : due)
        if (d.isValid() && d < midnight)
            ++plainOverdue;
    const double plainFilterMs = t.nsecsElapsed() / 1e6;
    frmMain->findChild<QAction*>("a_Action_Filter_NoReturnedBooks")->trigger(); // reads the grid's date cache once
    frmMain->findChild<QAction*>("a_Action_Filter_ShowAllBooks")->trigger();
    t.restart();
    frmMain->findChild<QAction*>("a_Action_Filter_NoReturnedBooks")->trigger();
    const int overdue = v->RecordCount();
    const double filterMs = t.nsecsElapsed() / 1e6;
    Report("overdue filter", filterMs, plainFilterMs, "loop over parsed dates");
    std::printf("  (%d shown, %d by the loop)\n", overdue, plainOverdue);
    t.restart();
    frmMain->findChild<QAction*>("a_Action_Filter_TodayReturnedBooks")->trigger();
    const double todayMs = t.nsecsElapsed() / 1e6;
    Report("due-today filter", todayMs, plainFilterMs, "loop over parsed dates");
    std::printf("  (%d shown)\n", v->RecordCount());

    // Report of books held more than 14 days: the lending rows come from the file. The figure
    // swings with the machine's load across its goal: five runs, each the report and then its
    // baseline, and the run of the median ratio.
    auto* days = frmMain->findChild<QComboBox*>("m_cxComboBox_NoReturnDays");
    days->setEditText("14");
    auto* historyView = frmMain->findChild<GridTableView*>("m_cxGrid_BookHistoryDBTableView1");
    auto* showButton = frmMain->findChild<QPushButton*>("m_cxButton_ShowNoReturnBooks");
    sqlite3* db = nullptr;
    sqlite3_open_v2((home.path() + "/main.sflr").toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    // The lending comments as the program writes them.
    const QByteArray lentPattern = HistoryText::LentLikePattern().toUtf8();
    // Baseline: the two queries the answer needs (the current holders, the lending rows) and the
    // latest lending date of each held book, read with the same date reader.
    auto fair = [&](int* held) {
        t.restart();
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, "SELECT id, place_storage2 FROM books WHERE place_storage2 <> ''", -1, &st, nullptr);
        QHash<qint64, QByteArray> holder;
        while (sqlite3_step(st) == SQLITE_ROW)
            holder.insert(sqlite3_column_int64(st, 0),
                          QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)), sqlite3_column_bytes(st, 1)));
        sqlite3_finalize(st);
        QHash<qint64, qint64> latest;
        sqlite3_prepare_v2(db, "SELECT book_id, place_storage2, date_create FROM h_books WHERE operation_comment LIKE ?",
                           -1, &st, nullptr);
        sqlite3_bind_text(st, 1, lentPattern.constData(), int(lentPattern.size()), SQLITE_STATIC);
        while (sqlite3_step(st) == SQLITE_ROW) {
            const auto h = holder.constFind(sqlite3_column_int64(st, 0));
            if (h == holder.constEnd()
                || *h != QByteArrayView(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)), sqlite3_column_bytes(st, 1)))
                continue;
            const QString date = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 2)),
                                                   sqlite3_column_bytes(st, 2));
            const qint64 key = DateText::OrderKey(QStringView(date).trimmed());
            if (key == DateText::NoDate())
                continue;
            qint64& l = latest[h.key()];
            l = std::max(l, key);
        }
        sqlite3_finalize(st);
        const qint64 limit = DateText::OrderKey(kNow) - 14 * 86400000LL;
        *held = 0;
        for (qint64 l : latest)
            *held += l < limit;
        return t.nsecsElapsed() / 1e6;
    };
    std::vector<double> reportMs, fairMs, reportRatios;
    int shown = 0, held = 0;
    for (int run = 0; run < 5; ++run) {
        // Each run as the first: the memory the last one freed goes back to the system.
        malloc_trim(0);
        t.restart();
        showButton->click();
        reportMs.push_back(t.nsecsElapsed() / 1e6);
        shown = historyView->RecordCount();
        malloc_trim(0);
        fairMs.push_back(fair(&held));
        reportRatios.push_back(reportMs.back() / fairMs.back());
    }
    // The weaker limit printed before: the lending rows only, without their holders.
    double rowsOnlyMs = 1e18;
    int rows = 0;
    for (int run = 0; run < 3; ++run) {
        t.restart();
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, "SELECT book_id, place_storage2, date_create FROM h_books WHERE operation_comment LIKE ?",
                           -1, &st, nullptr);
        sqlite3_bind_text(st, 1, lentPattern.constData(), int(lentPattern.size()), SQLITE_STATIC);
        rows = 0;
        while (sqlite3_step(st) == SQLITE_ROW)
            ++rows;
        sqlite3_finalize(st);
        rowsOnlyMs = std::min(rowsOnlyMs, t.nsecsElapsed() / 1e6);
    }
    sqlite3_close(db);
    const size_t mid = BenchSupport::MedianAt(reportRatios);
    Goal("report (held more than 14 days, median of 5)", reportMs[mid], "ms", fairMs[mid],
         "holders + lending rows, C API", 2.0);
    std::printf("  (ratios");
    for (double r : reportRatios)
        std::printf(" %.2f", r);
    std::printf("; the first report %.1f ms)\n", reportMs[0]);
    SameAnswer(shown, held, "lending rows of books held too long");
    Report("  also: report beside", reportMs[mid], rowsOnlyMs, "reading the lending rows only");
    std::printf("  (%d lending rows)\n", rows);

    delete frmMain;
    frmMain = nullptr;
    delete dmData;
    dmData = nullptr;
    return 0;
}
