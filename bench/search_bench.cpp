// The books page over a catalogue of 100 000 books: quick find per keystroke on the default view
// (grouped by author, collapsed) and on a flat view beside one scan of the same column folded
// once; sorting by a number and a date column with the main window's compare handler beside the
// same sort without it; adding a user attribute end to end beside the statements it needs, and
// removing it beside ALTER TABLE DROP plus one reopen of the data sets. Prints each figure and its ratio.
#include "BenchSupport.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/GridFilter.h"
#include "platform/ui/GridTableView.h"
#include "platform/core/SqlConnection.h"
#include "shell/Unit_dmData.h"
#include "ops/MBookField.h"
#include "catalogue/Unit_frmAddNewAttribut.h"
#include "catalogue/BooksPage.h"
#include "catalogue/Unit_frmMain.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <vector>


namespace {

constexpr int kBooks = 100000;

void Report(const char* what, double ms, double baseMs, const char* baseWhat)
{
    std::printf("%-40s %9.2f ms   baseline %-34s %8.2f ms   ratio %5.2f\n", what, ms, baseWhat, baseMs,
                baseMs > 0 ? ms / baseMs : 0.0);
}

void FillCatalogue(const QString& path)
{
    sqlite3* db = nullptr;
    sqlite3_open(path.toUtf8().constData(), &db);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO books (name, author, annotation, publisher, isbn, pages, price, year, "
                       "date_return, place_storage2, auth_collection) VALUES (?,?,?,?,?,?,?,?,?,?,?)",
                       -1, &st, nullptr);
    static const char* const words[] = {"Мир", "Война", "Тень", "Дом", "Река", "Город", "Ночь", "Сад"};
    static const char* const publishers[] = {"Эксмо", "АСТ", "Азбука", "Питер", "Наука"};
    unsigned seed = 12345;
    auto rnd = [&seed] { seed = seed * 1103515245u + 12345u; return (seed >> 8) & 0xffffff; };
    QString annotation;
    for (int i = 0; i < 30; ++i)
        annotation += QStringLiteral("Слово%1 ").arg(i);
    const QByteArray ann = annotation.toUtf8();
    for (int i = 0; i < kBooks; ++i) {
        const QByteArray name = QStringLiteral("%1 и %2, книга %3").arg(words[rnd() % 8], words[rnd() % 8]).arg(i).toUtf8();
        const QByteArray author = QStringLiteral("Автор%1 Имя%2").arg(rnd() % 3000).arg(rnd() % 50).toUtf8();
        const QByteArray isbn = QStringLiteral("978-5-%1").arg(i).toUtf8();
        const QByteArray date = (rnd() % 4 == 0) ? QByteArray()
                                                 : QStringLiteral("%1.%2.%3")
                                                       .arg(1 + rnd() % 28, 2, 10, QChar('0'))
                                                       .arg(1 + rnd() % 12, 2, 10, QChar('0'))
                                                       .arg(2000 + rnd() % 25)
                                                       .toUtf8();
        int k = 1;
        sqlite3_bind_text(st, k++, name.constData(), name.size(), SQLITE_TRANSIENT);
        sqlite3_bind_text(st, k++, author.constData(), author.size(), SQLITE_TRANSIENT);
        sqlite3_bind_text(st, k++, ann.constData(), ann.size(), SQLITE_STATIC);
        sqlite3_bind_text(st, k++, publishers[rnd() % 5], -1, SQLITE_STATIC);
        sqlite3_bind_text(st, k++, isbn.constData(), isbn.size(), SQLITE_TRANSIENT);
        sqlite3_bind_int(st, k++, 100 + int(rnd() % 900));
        sqlite3_bind_double(st, k++, 100.0 + rnd() % 1000);
        sqlite3_bind_int(st, k++, 1900 + int(rnd() % 125));
        sqlite3_bind_text(st, k++, date.constData(), date.size(), SQLITE_TRANSIENT);
        sqlite3_bind_text(st, k++, "", -1, SQLITE_STATIC);
        sqlite3_bind_text(st, k++, "False", -1, SQLITE_STATIC);
        sqlite3_step(st);
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

std::vector<QString> ColumnTexts(GridTableView* v, GridColumn* c)
{
    std::vector<QString> out;
    GridDataSource* src = v->DataSource();
    for (int r = 0; r < src->RowCount(); ++r)
        out.push_back(src->Value(r, c->FieldIndex()).toString());
    return out;
}

// Types the text one key at a time. The figure is the search each key runs (what the merged
// keystrokes run once), beside one scan of the same texts folded once beforehand for the folded
// key; laying out and painting the window afterwards is printed beside it.
void TypeText(const char* what, const QString& text, const std::vector<QString>& texts)
{
    std::vector<QString> column;
    column.reserve(texts.size());
    for (const QString& s : texts)
        column.push_back(s.toCaseFolded());
    QLineEdit* box = frmMain->findChild<QLineEdit*>("m_cxTextEdit_QuickFind");
    GridTableView* v = frmMain->BookView();
    double viewMs = 0, scanMs = 0, eventsMs = 0, worst = 0;
    int found = 0, scanned = 0;
    bool differ = false;
    QElapsedTimer t;
    for (int i = 1; i <= text.size(); ++i) {
        const QString typed = text.left(i);
        const QString key = typed.toCaseFolded();
        t.restart();
        box->setText(typed);
        frmMain->BooksPage()->m_cxTextEdit_QuickFindPropertiesChange(); // the merged search of this key
        const double one = t.nsecsElapsed() / 1e6;
        found = v->RecordCount();
        t.restart();
        QCoreApplication::processEvents();
        eventsMs += t.nsecsElapsed() / 1e6;
        t.restart();
        scanned = 0;
        for (const QString& s : column)
            if (s.contains(key))
                ++scanned;
        const double base = t.nsecsElapsed() / 1e6;
        if (qEnvironmentVariableIsSet("BENCH_DEBUG"))
            std::printf("    [%s] %d rows, %d shown: %.1f ms, scan %.1f ms\n", qPrintable(typed), found,
                        v->VisibleRowCount(), one, base);
        viewMs += one;
        scanMs += base;
        worst = std::max(worst, base > 0 ? one / base : 0.0);
        if (found != scanned)
            differ = true;
    }
    Report(what, viewMs / text.size(), scanMs / text.size(), "scan of folded texts, per key");
    std::printf("  same answer: %s (%d rows found by the view, %d by the scan, at the last key)\n",
                differ ? "NO" : "yes", found, scanned);
    std::printf("  (%d keys, worst key ratio %.2f; then layout and paint %.1f ms per key)\n", int(text.size()), worst,
                eventsMs / text.size());
    box->setText(QString());
    frmMain->BooksPage()->m_cxTextEdit_QuickFindPropertiesChange();
    QCoreApplication::processEvents();
}

double SortOnce(GridTableView* v, GridColumn* c)
{
    v->ClearSorting(true);
    QElapsedTimer t;
    t.start();
    c->SetSortOrder(GridColumn::Sort::Ascending);
    return t.nsecsElapsed() / 1e6;
}

double BestSort(GridTableView* v, GridColumn* c)
{
    double best = 1e18;
    for (int i = 0; i < 3; ++i)
        best = std::min(best, SortOnce(v, c));
    return best;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    QApplication app(argc, argv);
    QTemporaryDir home;
    if (!BenchSupport::UseProgramFolderCopy(home.path()))
        return 1;
    const QString db = home.path() + "/main.sflr";
    FillCatalogue(db);

    Dialogs::ScriptedAnswers answers;
    dmData = new TdmData;
    dmData->DataModuleCreate();
    frmMain = new TfrmMain;
    frmMain->SetCatalogueOperations(&dmData->Operations());
    frmMain->FormCreate();
    frmMain->setWindowState(Qt::WindowNoState);
    frmMain->resize(1400, 900);
    frmMain->show();
    QCoreApplication::processEvents();
    GridTableView* v = frmMain->BookView();
    std::printf("%d books, %d columns\n", v->RecordCount(), v->ColumnCount());

    const bool attrOnly = qEnvironmentVariable("BENCH_ONLY") == "attr";
    // Default view: grouped by author, collapsed.
    frmMain->findChild<QComboBox*>("m_cxComboBox_Group")->setCurrentIndex(1);
    frmMain->findChild<QComboBox*>("m_cxComboBox_Group")->setCurrentIndex(0);
    QCoreApplication::processEvents();
    std::printf("default view: %d group rows, quick find on %s\n", v->VisibleRowCount(),
                qPrintable(frmMain->BooksPage()->QuickFindColumn()->DataField()));
    const std::vector<QString> authors = ColumnTexts(v, v->ColumnByField("author"));
    if (!attrOnly)
        TypeText("quick find, grouped by author", QStringLiteral("автор12 имя3"), authors);

    // Flat view: no grouping, the quick find searches the id column; search the title instead.
    frmMain->findChild<QComboBox*>("m_cxComboBox_Group")->setCurrentIndex(1);
    frmMain->findChild<QComboBox*>("m_cxComboBox_Sort")->setCurrentIndex(1);
    QCoreApplication::processEvents();
    frmMain->BooksPage()->SetQuickFindColumn(v->ColumnByField("name"));
    const std::vector<QString> names = ColumnTexts(v, v->ColumnByField("name"));
    if (!attrOnly)
        TypeText("quick find, flat view (title)", QStringLiteral("дом и ночь"), names);

    if (qEnvironmentVariable("BENCH_ONLY") == "quick") {
        delete frmMain;
        frmMain = nullptr;
        delete dmData;
        dmData = nullptr;
        return 0;
    }
    // Typed sort with the handler against the same sort without it.
    for (const char* field : {"year", "date_return"}) {
        if (attrOnly)
            break;
        GridColumn* c = v->ColumnByField(field);
        const double with = BestSort(v, c);
        v->ClearSorting(true);
        v->SetCompareHandler({});
        const double without = BestSort(v, c);
        v->ClearSorting(true);
        frmMain->BooksPage()->SetupCompareHandlers();
        const QByteArray what = QByteArray("sort by ") + field + " with the handler";
        Report(what.constData(), with, without, "the same sort without it");
    }

    // A user attribute added and removed end to end, beside the statements each needs (the removal
    // rewrites the rows, so its data sets are read again). Each is run
    // three times, in turns, and the fastest run counts (the file's pages are warm for both).
    {
        double addMs = 1e18, removeMs = 1e18, baseAdd = 1e18, baseRemove = 1e18, reopenMs = 1e18;
        QString column;
        int columnsWith = 0, columnsWithout = 0;
        QElapsedTimer t;
        // The program's own connection, through the C API: the file is not locked by a second one.
        sqlite3* raw = dmData->m_conShelfora.Handle();
        auto exec = [raw](const char* sql) {
            if (sqlite3_exec(raw, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
                std::printf("  baseline statement failed: %s\n", sqlite3_errmsg(raw));
        };
        for (int round = 0; round < 3; ++round) {
            // What the addition needs in the file: the number taken, both columns and their
            // catalogue rows in one transaction. ADD COLUMN rewrites no row, so nothing is read again.
            t.restart();
            exec("BEGIN");
            exec("SELECT value FROM params WHERE name = 'last_user_field_id'");
            exec("UPDATE params SET value = value WHERE name = 'last_user_field_id'");
            exec("ALTER TABLE books ADD \"user_field_x\" INTEGER");
            exec("INSERT INTO tables_fields (table_name, field_name, field_caption, field_type, visible, order_num) "
                 "VALUES ('books', 'user_field_x', 'Моя оценка', 3, 1, 10000)");
            exec("ALTER TABLE h_books ADD \"user_field_x\" INTEGER");
            exec("INSERT INTO tables_fields (table_name, field_name, field_caption, field_type, visible, order_num) "
                 "VALUES ('h_books', 'user_field_x', 'Моя оценка', 3, 1, 10000)");
            exec("COMMIT");
            baseAdd = std::min(baseAdd, t.nsecsElapsed() / 1e6);
            t.restart();
            dmData->ReopenDataSets();
            reopenMs = std::min(reopenMs, t.nsecsElapsed() / 1e6);
            t.restart();
            exec("BEGIN");
            exec("DELETE FROM tables_fields WHERE field_name = 'user_field_x'");
            exec("ALTER TABLE books DROP COLUMN \"user_field_x\"");
            exec("ALTER TABLE h_books DROP COLUMN \"user_field_x\"");
            exec("COMMIT");
            dmData->ReopenDataSets();
            baseRemove = std::min(baseRemove, t.nsecsElapsed() / 1e6);

            t.restart();
            column = AddUserAttribute(dmData->Operations(), frmMain, QStringLiteral("Моя оценка"), bftInteger);
            addMs = std::min(addMs, t.nsecsElapsed() / 1e6);
            columnsWith = v->ColumnCount();
            t.restart();
            DeleteUserAttribute(dmData->Operations(), frmMain, column);
            removeMs = std::min(removeMs, t.nsecsElapsed() / 1e6);
            columnsWithout = v->ColumnCount();
        }
        Report("add an attribute", addMs, baseAdd, "ALTER TABLE ADD + catalogue rows");
        Report("  also: add beside", addMs, baseAdd + reopenMs, "the same + one reopen");
        Report("remove the attribute", removeMs, baseRemove, "ALTER TABLE DROP + one reopen");
        std::printf("  (%s: %d columns with it, %d without)\n", qPrintable(column), columnsWith, columnsWithout);
    }

    delete frmMain;
    frmMain = nullptr;
    delete dmData;
    dmData = nullptr;
    return 0;
}
