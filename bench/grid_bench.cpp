// The books view of the main window over a catalogue of 100 000 books (no covers): start-up to
// the first paint, a LIKE filter on the title, grouping by author and sorting by year, each beside
// a baseline that does the least the same result needs (the SQLite C API reading the rows, a plain
// scan or hash of the same texts in memory). Prints each figure, its ratio and the peak RSS.
#include "BenchSupport.h"
#include "Dialogs.h"
#include "GridFilter.h"
#include "GridTableView.h"
#include "SqlConnection.h"
#include "Unit_dmData.h"
#include "Unit_frmEdiitAtributsValues_forTypeList.h"
#include "Unit_frmMain.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <sqlite3.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <numeric>
#include <vector>

using namespace BenchSupport;

namespace {

constexpr int kBooks = 100000;

// Baseline of the start: every row and column read with the C API, texts made into QStrings.
double ReadWithCApi(const QString& path, std::vector<QString>& names, std::vector<QString>& authors,
                    std::vector<int>& years)
{
    QElapsedTimer t;
    t.start();
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT * FROM books", -1, &st, nullptr);
    const int cols = sqlite3_column_count(st);
    int nameCol = -1, authorCol = -1, yearCol = -1;
    for (int c = 0; c < cols; ++c) {
        const QString n = QString::fromUtf8(sqlite3_column_name(st, c));
        if (n == "name") nameCol = c;
        if (n == "author") authorCol = c;
        if (n == "year") yearCol = c;
    }
    std::vector<QVariant> cells;
    cells.reserve(size_t(kBooks) * cols);
    while (sqlite3_step(st) == SQLITE_ROW) {
        for (int c = 0; c < cols; ++c) {
            QVariant& cell = cells.emplace_back();
            switch (sqlite3_column_type(st, c)) {
            case SQLITE_INTEGER: cell = qint64(sqlite3_column_int64(st, c)); break;
            case SQLITE_FLOAT: cell = sqlite3_column_double(st, c); break;
            case SQLITE_TEXT:
                cell = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, c)),
                                           sqlite3_column_bytes(st, c));
                break;
            case SQLITE_BLOB:
                cell = QByteArray(static_cast<const char*>(sqlite3_column_blob(st, c)), sqlite3_column_bytes(st, c));
                break;
            default: break;
            }
        }
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    const double ms = t.nsecsElapsed() / 1e6;
    for (size_t r = 0; r + cols <= cells.size(); r += cols) {
        names.push_back(cells[r + nameCol].toString());
        authors.push_back(cells[r + authorCol].toString());
        years.push_back(cells[r + yearCol].toInt());
    }
    return ms;
}

QImage Paint(QWidget* w)
{
    QImage img(w->size(), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::white);
    QPainter p(&img);
    w->render(&p);
    return img;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir home;
    if (!BenchSupport::UseProgramFolderCopy(home.path()))
        return 1;
    const QString db = home.path() + "/main.sflr";
    QElapsedTimer fill;
    fill.start();
    FillCatalogue(db, kBooks);
    std::printf("catalogue of %d books made in %.0f ms\n", kBooks, fill.nsecsElapsed() / 1e6);

    std::vector<QString> names, authors;
    std::vector<int> years;
    // The first read also pays for fresh memory pages; the figure is the faster of two runs.
    double readMs = ReadWithCApi(db, names, authors, years);
    {
        std::vector<QString> n2, a2;
        std::vector<int> y2;
        readMs = std::min(readMs, ReadWithCApi(db, n2, a2, y2));
    }

    Dialogs::ScriptedAnswers answers;
    QElapsedTimer t;
    t.start();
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
    QImage img = Paint(v);
    const double openMs = t.nsecsElapsed() / 1e6;
    Report("open + columns + first paint", openMs, readMs, "C API read of all rows");
    std::printf("  (%d records, %d columns, painted %dx%d)\n", v->RecordCount(), v->ColumnCount(), img.width(),
                img.height());

    // LIKE on the title, case-insensitive, as the find window sets it.
    GridColumn* nameCol = v->ColumnByField("name");
    t.restart();
    v->Filter()->Root()->AddItem(nameCol, GridFilterOperator::Like, QStringLiteral("%звезда%"));
    const int found = v->RecordCount();
    const double likeMs = t.nsecsElapsed() / 1e6;
    t.restart();
    Paint(v);
    const double likePaintMs = t.nsecsElapsed() / 1e6;
    t.restart();
    int plain = 0;
    for (const QString& s : names)
        if (s.contains(QLatin1String("звезда"), Qt::CaseInsensitive) || s.contains(QStringLiteral("звезда"), Qt::CaseInsensitive))
            ++plain;
    const double scanMs = t.nsecsElapsed() / 1e6;
    Report("LIKE filter on the title", likeMs, scanMs, "plain scan of the titles");
    std::printf("  (then painting the filtered view: %.1f ms)\n", likePaintMs);
    std::printf("  (%d found by the view, %d by the scan)\n", found, plain);
    v->Filter()->Clear();

    // Grouping by author.
    t.restart();
    v->ColumnByField("author")->SetGroupIndex(0);
    const double groupedMs = t.nsecsElapsed() / 1e6;
    const int groups = v->VisibleRowCount();
    const double countedMs = t.nsecsElapsed() / 1e6;
    Paint(v);
    const double groupMs = t.nsecsElapsed() / 1e6;
    t.restart();
    QHash<QString, int> counts;
    for (const QString& a : authors)
        ++counts[a.toLower()];
    QStringList keys = counts.keys();
    keys.sort(Qt::CaseInsensitive);
    const double hashMs = t.nsecsElapsed() / 1e6;
    Report("grouping by author", groupMs, hashMs, "hash + sort of the authors");
    std::printf("  (%d group rows, %lld distinct authors; grouped %.1f ms, rows counted %.1f ms, painted %.1f ms)\n",
                groups, (long long)keys.size(), groupedMs, countedMs - groupedMs, groupMs - countedMs);
    v->ClearGrouping();
    // The user sees the ungrouped grid before asking for the sort: its repaint is not the sort's.
    Paint(v);
    QCoreApplication::processEvents();

    // Sorting by the year.
    t.restart();
    v->ColumnByField("year")->SetSortOrder(GridColumn::Sort::Ascending);
    const std::vector<int> order = v->RecordsInViewOrder();
    const double sortedMs = t.nsecsElapsed() / 1e6;
    Paint(v);
    const double sortMs = t.nsecsElapsed() / 1e6;
    t.restart();
    std::vector<int> idx(years.size());
    std::iota(idx.begin(), idx.end(), 0);
    std::stable_sort(idx.begin(), idx.end(), [&](int a, int b) { return years[a] < years[b]; });
    const double stdSortMs = t.nsecsElapsed() / 1e6;
    Report("sorting by year", sortMs, stdSortMs, "std::stable_sort of the ints");
    std::printf("  (%zu rows in order; sorted %.1f ms, painted %.1f ms)\n", order.size(), sortedMs, sortMs - sortedMs);
    v->ClearSorting(true);

    // The first sort by a date column: the return dates as the catalogue keeps them (locale text).
    dmData->m_conShelfora.ExecSQL(
        "UPDATE books SET date_return = printf('%02d.%02d.%04d %d:%02d:00', 1 + id % 28, 1 + id % 12, "
        "1990 + id % 30, id % 24, id % 60)");
    dmData->ReopenDataSets();
    Paint(v);
    QCoreApplication::processEvents();
    t.restart();
    v->ColumnByField("date_return")->SetSortOrder(GridColumn::Sort::Ascending);
    const std::vector<int> byDate = v->RecordsInViewOrder();
    Paint(v);
    const double dateSortMs = t.nsecsElapsed() / 1e6;
    // The goal: as fast as the view's plain sort of number keys above.
    Report("first sort by return date", dateSortMs, sortMs, "the view's sort by year");
    std::printf("  (%zu rows in order; TZ %s)\n", byDate.size(), qEnvironmentVariableIsSet("TZ") ? "set" : "unset");

    // The list-value dialog reading 40 000 distinct series, beside the query and sort it needs.
    dmData->m_conShelfora.ExecSQL("UPDATE books SET series = 'Серия ' || (id % 40000)");
    {
        t.restart();
        TfrmEdiitAtributsValues_forTypeList dlg(frmMain);
        dlg.show();
        auto* names = dlg.findChild<QComboBox*>("m_ComboBox_AttributNames");
        names->setCurrentIndex(int(dlg.m_AttrFieldNames.indexOf("series")));
        const int listed = dlg.findChild<QComboBox*>("m_ComboBox_AtributValuesList")->count();
        const double listMs = t.nsecsElapsed() / 1e6;
        t.restart();
        QStringList values;
        {
            SqlQuery q(&dmData->m_conShelfora);
            q.SetSQL("SELECT DISTINCT series FROM books");
            q.Open();
            for (q.First(); !q.Eof(); q.Next())
                values << q.Fields(0).AsString();
        }
        std::sort(values.begin(), values.end(),
                  [](const QString& a, const QString& b) { return QString::localeAwareCompare(a, b) < 0; });
        const double querySortMs = t.nsecsElapsed() / 1e6;
        Report("list values of a 40 000-value list", listMs, querySortMs, "the query and the sort");
        std::printf("  (%d values listed, %lld read)\n", listed, (long long)values.size());
    }

    std::printf("peak RSS %.0f MB\n", PeakRssMb());
    delete frmMain;
    frmMain = nullptr;
    delete dmData;
    dmData = nullptr;
    return 0;
}
