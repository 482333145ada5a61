// The books view of the main window over a catalogue of 100 000 books (no covers): start-up to
// the first paint (what the books add to it over an empty catalogue), a LIKE filter on the title,
// grouping by author and sorting by year, each beside a baseline that does the least the same
// result needs (the SQLite C API reading the rows, a plain scan or hash of the same texts in
// memory). Prints each figure, its ratio and the peak RSS.
#include "BenchSupport.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/GridFilter.h"
#include "platform/ui/GridTableView.h"
#include "platform/core/SqlConnection.h"
#include "shell/Unit_dmData.h"
#include "catalogue/Unit_frmEdiitAtributsValues_forTypeList.h"
#include "catalogue/Unit_frmMain.h"

#include <QApplication>
#include <QAbstractItemView>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QStandardItemModel>
#include <QTableView>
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

// Every row and column read with the C API into a QVariant per cell, texts made into QStrings:
// kept as an extra line beside the plain read, which takes the texts without converting them.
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

// Notes the first paint a widget receives.
class PaintSeen : public QObject
{
public:
    bool seen = false;
    bool eventFilter(QObject*, QEvent* ev) override
    {
        if (ev->type() == QEvent::Paint)
            seen = true;
        return false;
    }
};

QImage Paint(QWidget* w)
{
    QImage img(w->size(), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::white);
    QPainter p(&img);
    w->render(&p);
    return img;
}

// As the program starts: the data module, the main window, its show, and the first paint of the
// books grid that show sets off, timed by t from its start. The window stays open; seen says
// whether the paint came.
double OpenToFirstPaint(const QString& home, QElapsedTimer& t, bool& seen)
{
    // Every start without a stored layout, as the first one.
    QFile::remove(home + "/data/f_main.ini");
    QFile::remove(home + "/data/f_main.ini2");
    t.start();
    dmData = new TdmData;
    dmData->DataModuleCreate(true);
    frmMain = new TfrmMain;
    dmData->FinishOpen(); // the rows were read while the window was built, as at start
    frmMain->SetCatalogueOperations(&dmData->Operations());
    frmMain->FormCreate();
    PaintSeen painted;
    QWidget* viewport = frmMain->BookView()->findChild<QAbstractItemView*>()->viewport();
    viewport->installEventFilter(&painted);
    frmMain->show();
    while (!painted.seen && t.elapsed() < 20000)
        QCoreApplication::processEvents();
    const double ms = t.nsecsElapsed() / 1e6;
    viewport->removeEventFilter(&painted);
    seen = painted.seen;
    return ms;
}

void CloseProgram()
{
    delete frmMain;
    frmMain = nullptr;
    delete dmData;
    dmData = nullptr;
}

} // namespace

int main(int argc, char** argv)
{
    // A screen of 1400x900, where the maximised window lays out and paints its rows once.
    QTemporaryDir screen;
    {
        QFile cfg(screen.path() + "/screen.json");
        cfg.open(QIODevice::WriteOnly);
        cfg.write(R"({"screens": [{"name": "bench", "x": 0, "y": 0, "width": 1400, "height": 900,
                      "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
    }
    qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + screen.path() + "/screen.json").toLocal8Bit());
    QApplication app(argc, argv);
    QTemporaryDir home;
    if (!BenchSupport::UseProgramFolderCopy(home.path()))
        return 1;
    const QString db = home.path() + "/main.sflr";
    Dialogs::ScriptedAnswers answers;
    QElapsedTimer t;
    bool seen = false;
    // A first open pays what a process pays once whatever the catalogue holds (fonts, style,
    // plugins, the shipped catalogue's upgrade): it is not measured.
    OpenToFirstPaint(home.path(), t, seen);
    CloseProgram();
    const QString emptyDb = home.path() + "/empty.sflr", booksDb = home.path() + "/books.sflr";
    QFile::copy(db, booksDb);
    QFile::rename(db, emptyDb);
    QElapsedTimer fill;
    fill.start();
    FillCatalogue(booksDb, kBooks);
    std::printf("catalogue of %d books made in %.0f ms\n", kBooks, fill.nsecsElapsed() / 1e6);

    std::vector<QString> names, authors;
    std::vector<int> years;
    // The first read also pays for fresh memory pages; each figure is the faster of two runs.
    double readMs = ReadWithCApi(booksDb, names, authors, years);
    {
        std::vector<QString> n2, a2;
        std::vector<int> y2;
        readMs = std::min(readMs, ReadWithCApi(booksDb, n2, a2, y2));
    }

    // The window costs the same with no books: the goal is on what the books add, the open and
    // first paint with the books less the same on the empty catalogue. It swings with the load:
    // five runs, each the empty open, the plain read (the faster of two) and the open with the
    // books, and the run of the median ratio. The last window stays for what follows.
    struct OpenRun { double emptyMs, stepMs, booksMs; };
    std::vector<OpenRun> runs;
    std::vector<double> ratios;
    long long stepped = 0;
    int emptyRows = -1;
    for (int run = 0; run < 5; ++run) {
        OpenRun r{};
        QFile::rename(emptyDb, db);
        r.emptyMs = OpenToFirstPaint(home.path(), t, seen);
        emptyRows = frmMain->BookView()->RecordCount();
        CloseProgram();
        QFile::rename(db, emptyDb);
        r.stepMs = std::min(StepAllRows(booksDb, "SELECT * FROM books", &stepped), StepAllRows(booksDb));
        QFile::rename(booksDb, db);
        r.booksMs = OpenToFirstPaint(home.path(), t, seen);
        if (run < 4) {
            CloseProgram();
            QFile::rename(db, booksDb);
        }
        runs.push_back(r);
        ratios.push_back((r.booksMs - r.emptyMs) / r.stepMs);
    }
    const OpenRun& m = runs[MedianAt(ratios)];
    const double openMs = m.booksMs, stepMs = m.stepMs;
    GridTableView* v = frmMain->BookView();
    QWidget* viewport = v->findChild<QAbstractItemView*>()->viewport();
    std::printf("  (first paint of the grid at %dx%d%s; the empty catalogue %.1f ms, %d rows)\n", viewport->width(),
                viewport->height(), seen ? "" : ", NOT SEEN", m.emptyMs, emptyRows);
    Goal("open + first paint: the books' part", openMs - m.emptyMs, "ms", stepMs, "sqlite3_step taking every text", 1.2);
    SameAnswer(v->RecordCount(), stepped, "rows");
    std::printf("  (median of 5; ratios");
    for (double r : ratios)
        std::printf(" %.2f", r);
    std::printf(")\n");
    Report("  also: open + columns + first paint", openMs, stepMs, "sqlite3_step taking every text");
    // The figure as it was measured before: the window given 1400x900 and the grid rendered once more.
    frmMain->setWindowState(Qt::WindowNoState);
    frmMain->resize(1400, 900);
    frmMain->show();
    QCoreApplication::processEvents();
    QImage img = Paint(v);
    const double renderedMs = t.nsecsElapsed() / 1e6;
    Report("  also: with one more render of the grid", renderedMs, stepMs, "sqlite3_step taking every text");
    Report("  also: open beside", openMs, readMs, "a QVariant and QString per cell");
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
    // Baseline: the titles folded once beforehand, then one scan for the folded pattern.
    t.restart();
    std::vector<QString> folded;
    folded.reserve(names.size());
    for (const QString& s : names)
        folded.push_back(s.toCaseFolded());
    const double foldMs = t.nsecsElapsed() / 1e6;
    const QString pattern = QStringLiteral("звезда").toCaseFolded();
    double scanMs = 1e18;
    int plain = 0;
    for (int run = 0; run < 3; ++run) {
        t.restart();
        plain = 0;
        for (const QString& s : folded)
            if (s.contains(pattern))
                ++plain;
        scanMs = std::min(scanMs, t.nsecsElapsed() / 1e6);
    }
    Goal("LIKE filter on the title", likeMs, "ms", scanMs, "one scan of folded titles", 2.0);
    SameAnswer(found, plain, "rows");
    std::printf("  (folding the titles once: %.1f ms; then painting the filtered view: %.1f ms)\n", foldMs, likePaintMs);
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
    // Baseline: std::stable_sort of the keys, plus one paint of the rows it puts on screen by a
    // plain QTableView of the same size and columns (its model filled outside the time).
    double stdSortMs = 1e18;
    std::vector<int> idx(years.size());
    for (int run = 0; run < 3; ++run) {
        std::iota(idx.begin(), idx.end(), 0);
        t.restart();
        std::stable_sort(idx.begin(), idx.end(), [&](int a, int b) { return years[a] < years[b]; });
        stdSortMs = std::min(stdSortMs, t.nsecsElapsed() / 1e6);
    }
    double plainPaintMs = 1e18;
    {
        std::vector<GridColumn*> shown;
        for (GridColumn* c : v->ColumnsInPositionOrder())
            if (c->Visible())
                shown.push_back(c);
        const int screenRows = std::min<int>(int(order.size()), 200);
        QStandardItemModel model(screenRows, int(shown.size()));
        for (int c = 0; c < int(shown.size()); ++c)
            model.setHorizontalHeaderItem(c, new QStandardItem(shown[c]->Caption()));
        for (int r = 0; r < screenRows; ++r)
            for (int c = 0; c < int(shown.size()); ++c)
                model.setItem(r, c, new QStandardItem(v->DisplayText(order[r], shown[c])));
        QTableView plainView;
        plainView.setModel(&model);
        for (int c = 0; c < int(shown.size()); ++c)
            plainView.setColumnWidth(c, shown[c]->Width());
        plainView.resize(v->size());
        plainView.setAttribute(Qt::WA_DontShowOnScreen);
        plainView.show();
        Paint(&plainView);
        for (int run = 0; run < 3; ++run) {
            plainView.viewport()->update();
            t.restart();
            Paint(&plainView);
            plainPaintMs = std::min(plainPaintMs, t.nsecsElapsed() / 1e6);
        }
    }
    Goal("sorting by year, with its repaint", sortMs, "ms", stdSortMs + plainPaintMs, "stable_sort + QTableView paint", 3.0);
    {
        // The view keeps equal years in the order of the records, as the stable sort does.
        long long same = 0;
        for (size_t i = 0; i < order.size() && i < idx.size(); ++i)
            same += years[order[i]] == years[idx[i]];
        SameAnswer(same, (long long)idx.size(), "rows with the year the stable sort puts there");
    }
    std::printf("  (%zu rows in order; sorted %.1f ms, painted %.1f ms; baseline sort %.1f ms, paint %.1f ms)\n",
                order.size(), sortedMs, sortMs - sortedMs, stdSortMs, plainPaintMs);
    v->ClearSorting(true);

    // The first sort by a date column: the return dates as the catalogue keeps them (locale text).
    dmData->m_conShelfora.ExecSQL(
        "UPDATE books SET date_return = printf('%02d.%02d.%04d %d:%02d:00', 1 + id % 28, 1 + id % 12, "
        "1990 + id % 30, id % 24, id % 60)");
    // Each the first sort after the rows were read again, which drops the view's keys. The figure
    // swings with the machine's load across its goal: five runs, each sorting by year and then by
    // return date, and the run of the median ratio.
    auto firstSort = [&](const char* field, size_t* rows) {
        v->ClearSorting(true);
        dmData->ReopenDataSets();
        Paint(v);
        QCoreApplication::processEvents();
        t.restart();
        v->ColumnByField(field)->SetSortOrder(GridColumn::Sort::Ascending);
        *rows = v->RecordsInViewOrder().size();
        Paint(v);
        return t.nsecsElapsed() / 1e6;
    };
    std::vector<double> byYearMs, byDateMs, sortRatios;
    size_t dateRows = 0, yearRows = 0;
    for (int run = 0; run < 5; ++run) {
        byYearMs.push_back(firstSort("year", &yearRows));
        byDateMs.push_back(firstSort("date_return", &dateRows));
        sortRatios.push_back(byDateMs.back() / byYearMs.back());
    }
    const size_t mid = MedianAt(sortRatios);
    // The goal: as fast as the view's first sort of number keys.
    Goal("first sort by return date (median of 5)", byDateMs[mid], "ms", byYearMs[mid], "the view's sort by year", 1.0);
    std::printf("  (%zu rows in order; ratios", dateRows);
    for (double r : sortRatios)
        std::printf(" %.2f", r);
    std::printf("; TZ %s)\n", qEnvironmentVariableIsSet("TZ") ? "set" : "unset");
    v->ClearSorting(true);

    // The list-value dialog reading 40 000 distinct series, beside the query and sort it needs.
    dmData->m_conShelfora.ExecSQL("UPDATE books SET series = 'Серия ' || (id % 40000)");
    {
        t.restart();
        TfrmEdiitAtributsValues_forTypeList dlg(frmMain);
        dlg.SetCatalogueOperations(&dmData->Operations());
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
    CloseProgram();
    return 0;
}
