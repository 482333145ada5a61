// Export and import on a catalogue of 100 000 books. Export: the books view (all columns) into
// TXT and XLS beside writing the same collected cell texts with one buffered write, HTML and XML
// beside minimal writers of the same bytes (checked). Import: the writer alone (the books and
// history rows of 20 000 lines) beside the same INSERTs through the SQLite C API with prepared
// statements in one transaction; and the whole import through the two windows (read, preview,
// rows, the data sets read again) of 2 000, 20 000 and 200 000 lines, each in a program started
// afresh on a copy of the catalogue, beside the plainest way to the same stored rows and open data
// sets: the file's bytes split in place, bound as they stand in one transaction, the two data
// sets opened. The stored books and history rows of both are compared. Then the memory of
// importing a file of 200 MB into an empty catalogue, in a child process: its peak above the
// program's memory before it, beside what a fresh start on the resulting catalogue adds over a
// fresh start on an empty one.
// With --export-only, the export part alone; with --import-only, the whole import and its memory. For counting instructions one side alone:
// --child import FILE (SHELFORA_HOME set) and --baseline FILE CATALOGUE, on the folder that
// --prepare DIR makes.
#include "BenchSupport.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/GridExport.h"
#include "platform/ui/GridTableView.h"
#include "platform/core/TableFileWriter.h"
#include "shell/Unit_dmData.h"
#include "ops/CatalogueOperations.h"
#include "platform/core/DelimitedText.h"
#include "catalogue/Unit_frmImportFromTxt.h"
#include "catalogue/Unit_frmImportFromTxtPreView.h"
#include "catalogue/Unit_frmMain.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QPushButton>
#include <QSet>
#include <QTemporaryDir>

#include <sqlite3.h>
#include <unistd.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

using namespace BenchSupport;

namespace {

constexpr int kBooks = 100000;

constexpr int kImportLines = 20000;

double Ms(QElapsedTimer& t) { return t.nsecsElapsed() / 1e6; }

QByteArray ImportFile(int lines = kImportLines)
{
    QByteArray s = QStringLiteral("Название;Автор;Место;ISBN;Год;Издательство;Аннотация\r\n").toUtf8();
    for (int i = 0; i < lines; ++i)
        s += QStringLiteral("Импорт %1;Автор%2 Имя;Полка %3;978-1-%1;%4;Наука;Короткая аннотация книги номер %1\r\n")
                 .arg(i).arg(i % 700).arg(i % 40).arg(1950 + i % 70).toUtf8();
    return s;
}

// The same books and history rows as the import of the file stores, the plainest way: the
// file's UTF-8 bytes split in place at ';' and the line ends, every cell bound as it stands (an
// empty one as null, as the import leaves it unwritten), the history's "name; author" joined
// from the same bytes, one transaction. Then, as the data sets come to hold the result:
// NewRows, the two data sets open before (untimed, as in the running program) read the new
// rows only, the written ones being this connection's; Reopen, they are opened on the result.
// books and history get the rows the data sets hold.
enum class Then { Nothing, NewRows, Reopen };
double ImportBaseline(const QString& file, const QString& dbPath, const QString& now, Then then, int* books = nullptr,
                      int* history = nullptr)
{
    SqlConnection con;
    ClientDataSet booksSet, historySet;
    auto openSets = [&] {
        con.Open(dbPath, true);
        for (ClientDataSet* ds : {&booksSet, &historySet}) {
            ds->SetConnection(&con);
            ds->SetTableName(ds == &booksSet ? "books" : "h_books");
            ds->Open();
        }
    };
    if (then == Then::NewRows)
        openSets();
    QElapsedTimer t;
    t.start();
    QFile f(file);
    f.open(QIODevice::ReadOnly);
    const QByteArray bytes = f.readAll();
    const char* p = bytes.constData();
    const char* const end = p + bytes.size();
    p = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p))) + 1; // past the captions
    sqlite3* db = nullptr;
    if (then == Then::NewRows)
        db = con.Handle();
    else
        sqlite3_open(dbPath.toUtf8().constData(), &db);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* b = nullptr;
    sqlite3_stmt* h = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO books (name, author, place_storage, isbn, year, publisher, annotation) VALUES (?,?,?,?,?,?,?)", -1, &b, nullptr);
    sqlite3_prepare_v2(db, "INSERT INTO h_books (name, author, place_storage, isbn, year, publisher, annotation, date_create, "
                           "book_id, book_str_id, operation, operation_comment) VALUES (?,?,?,?,?,?,?,?,?,?,?,?)", -1, &h, nullptr);
    const QByteArray nowU = now.toUtf8();
    std::string str;
    char idText[24];
    while (p < end) {
        const char* cell[7];
        int len[7];
        for (int k = 0; k < 7; ++k) {
            const char* q = p;
            while (q < end && *q != ';' && *q != '\r' && *q != '\n')
                ++q;
            cell[k] = p;
            len[k] = int(q - p);
            p = q + 1;
        }
        if (p < end && p[-1] == '\r' && *p == '\n')
            ++p;
        for (sqlite3_stmt* st : {b, h})
            for (int k = 0; k < 7; ++k) {
                if (len[k])
                    sqlite3_bind_text(st, k + 1, cell[k], len[k], SQLITE_STATIC);
                else
                    sqlite3_bind_null(st, k + 1);
            }
        sqlite3_step(b);
        sqlite3_reset(b);
        const int idLen = std::snprintf(idText, sizeof idText, "%lld", (long long)sqlite3_last_insert_rowid(db));
        str.assign(cell[0], size_t(len[0])).append("; ").append(cell[1], size_t(len[1]));
        sqlite3_bind_text(h, 8, nowU.constData(), int(nowU.size()), SQLITE_STATIC);
        sqlite3_bind_text(h, 9, idText, idLen, SQLITE_STATIC);
        sqlite3_bind_text(h, 10, str.data(), int(str.size()), SQLITE_STATIC);
        sqlite3_bind_text(h, 11, "Добавление", -1, SQLITE_STATIC);
        sqlite3_bind_text(h, 12, "Импорт из файла", -1, SQLITE_STATIC);
        sqlite3_step(h);
        sqlite3_reset(h);
    }
    sqlite3_finalize(b);
    sqlite3_finalize(h);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    if (then == Then::NewRows) {
        booksSet.RefreshNewRows();
        historySet.RefreshNewRows();
    } else {
        sqlite3_close(db);
        if (then == Then::Nothing)
            return Ms(t);
        openSets();
    }
    const double ms = Ms(t);
    if (books)
        *books = booksSet.RecordCount();
    if (history)
        *history = historySet.RecordCount();
    return ms;
}

// A digest of every stored book and history row, each value with its kind (the history's moment
// left out: each side writes its own), and the number of rows.
long long StoredDigest(const QString& dbPath, long long* rows)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(dbPath.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    quint64 d = 1469598103934665603ull;
    auto mix = [&d](const void* data, size_t n) {
        for (size_t i = 0; i < n; ++i)
            d = (d ^ static_cast<const unsigned char*>(data)[i]) * 1099511628211ull;
    };
    *rows = 0;
    for (const char* sql : {"SELECT * FROM books ORDER BY rowid", "SELECT * FROM h_books ORDER BY rowid"}) {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
        const int cols = sqlite3_column_count(st);
        while (sqlite3_step(st) == SQLITE_ROW) {
            ++*rows;
            for (int c = 0; c < cols; ++c) {
                if (qstrcmp(sqlite3_column_name(st, c), "date_create") == 0)
                    continue;
                const int type = sqlite3_column_type(st, c);
                mix(&type, sizeof type);
                const void* v = sqlite3_column_blob(st, c);
                mix(v, size_t(sqlite3_column_bytes(st, c)));
            }
        }
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return (long long)d;
}

QString DistDir()
{
    const QString dist = qEnvironmentVariable("SHELFORA_DIST");
    return dist.isEmpty() ? QCoreApplication::applicationDirPath() + "/../dist" : dist;
}

// The file read as the import reads it: decoded, the first line, the records split.
double ReadFile(const QString& path, std::vector<std::vector<QString>>* rows = nullptr)
{
    QElapsedTimer t;
    t.start();
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    const QString text = DelimitedText::Decode(f.readAll());
    const QStringList lines = DelimitedText::SplitLines(text);
    qsizetype pos = lines.isEmpty() ? text.size() : lines[0].size() + 2;
    size_t n = 0;
    while (pos < text.size()) {
        const QStringList parts = DelimitedText::ReadRecord(text, pos, QChar(';'));
        if (rows)
            rows->emplace_back(parts.begin(), parts.end());
        n += size_t(parts.size());
    }
    if (n == 0)
        std::printf("nothing read\n");
    return Ms(t);
}

// Memory of this process from /proc/self/status, in MB ("VmRSS", "VmHWM").
double StatusMb(const char* key)
{
    QFile f("/proc/self/status");
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(qsizetype(qstrlen(key)) + 1).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

constexpr int kBigRows = 100000;

// About 200 MB: the seven columns of the small file, an annotation of some 2 000 bytes.
void WriteBigImportFile(const QString& path)
{
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(QStringLiteral("Название;Автор;Место;ISBN;Год;Издательство;Аннотация\r\n").toUtf8());
    QString annotation;
    while (annotation.toUtf8().size() < 1960)
        annotation += QStringLiteral("Аннотация книги, том %1 (издание 3-е, 2001 г.). ").arg(annotation.size() % 7);
    QByteArray chunk;
    for (int i = 0; i < kBigRows; ++i) {
        chunk += QStringLiteral("Книга %1;Автор%2 Имя;Полка %3;978-1-%1;%4;Наука;%5 %1\r\n")
                     .arg(i).arg(i % 700).arg(i % 40).arg(1950 + i % 70).arg(annotation)
                     .toUtf8();
        if (chunk.size() > (8 << 20)) {
            f.write(chunk);
            chunk.clear();
        }
    }
    f.write(chunk);
}

// The program started on SHELFORA_HOME's catalogue, as the benchmark starts it.
void StartProgram()
{
    dmData = new TdmData;
    dmData->DataModuleCreate();
    frmMain = new TfrmMain;
    frmMain->SetCatalogueOperations(&dmData->Operations());
    frmMain->FormCreate();
    QApplication::processEvents();
}

// The import of file through its two windows, answered as the user answers them, with what the
// events left after it; its own function so that an instruction count can take it alone.
[[gnu::noinline]] double TimedImport(const QString& file)
{
    QElapsedTimer t;
    t.start();
    frmMain->ImportWindow()->Execute(file);
    QApplication::processEvents();
    return Ms(t);
}

// Child: "start" prints the memory after a start; "import FILE" prints the memory before the
// import, its peak, and the import's last message.
int Child(const QString& what, const QString& file)
{
    Dialogs::ScriptedAnswers answers;
    StartProgram();
    if (what == QLatin1String("start")) {
        std::printf("rss %.1f\n", StatusMb("VmRSS:"));
        std::fflush(stdout);
        delete frmMain;
        frmMain = nullptr;
        delete dmData;
        dmData = nullptr;
        return 0;
    }
    answers.PushAction([&](Dialogs::DialogRequest& req) {
        auto* w = static_cast<TfrmImportFromTxt*>(req.dialog);
        const QStringList fields = {"name", "author", "place_storage", "isbn", "year", "publisher", "annotation"};
        for (int i = 0; i < fields.size(); ++i)
            for (MBookField* f : frmMain->BookFields())
                if (f->field_name == fields[i])
                    w->SetMapping(i, f->field_caption);
        answers.PushAction([](Dialogs::DialogRequest& p) {
            p.dialog->findChild<QPushButton*>("m_cxButton_Next")->click();
            return Dialogs::kDialogResult;
        });
        w->findChild<QPushButton*>("m_cxButton_Next")->click();
        return Dialogs::kDialogResult;
    });
    const double before = StatusMb("VmRSS:");
    {
        QFile clear("/proc/self/clear_refs");
        if (clear.open(QIODevice::WriteOnly))
            clear.write("5"); // the peak starts again from here
    }
    const double ms = TimedImport(file);
    const double peak = StatusMb("VmHWM:");
    QString message;
    for (const auto& r : Dialogs::Recorded())
        if (r.kind == Dialogs::Kind::Message)
            message = r.text;
    std::printf("before %.1f\npeak %.1f\nms %.1f\nbooks %d\nhistory %d\nmessage %s\n", before, peak, ms,
                dmData->m_cdsBooks->RecordCount(), dmData->m_cdsHBooks->RecordCount(), message.toUtf8().constData());
    std::fflush(stdout);
    // As the program ends: its update check stopped before the windows go.
    delete frmMain;
    frmMain = nullptr;
    delete dmData;
    dmData = nullptr;
    return 0;
}

// Runs this benchmark as a child on the program folder home; its output lines by first word.
QHash<QString, QString> RunChild(const QString& home, const QStringList& args)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("SHELFORA_HOME", home + "/");
    env.insert("XDG_RUNTIME_DIR", home);
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QCoreApplication::applicationFilePath(), QStringList{"--child"} + args);
    p.waitForFinished(-1);
    QHash<QString, QString> out;
    for (const QByteArray& line : p.readAllStandardOutput().split('\n')) {
        const qsizetype sp = line.indexOf(' ');
        if (sp > 0)
            out.insert(QString::fromUtf8(line.left(sp)), QString::fromUtf8(line.mid(sp + 1)));
    }
    return out;
}

// The import of 200 MB against the memory its catalogue takes on a fresh start.
void BigImportMemory(const QString& tmp)
{
    const QString dist = DistDir();
    const QString empty = tmp + "/empty", imported = tmp + "/imported";
    if (!CopyDir(dist, empty) || !CopyDir(dist, imported)) {
        std::printf("no program folder at %s\n", qPrintable(dist));
        return;
    }
    const QString file = tmp + "/big.csv";
    WriteBigImportFile(file);
    const double mb = QFileInfo(file).size() / 1048576.0;
    const auto run = RunChild(imported, {"import", file});
    QFile::remove(file);
    const auto startEmpty = RunChild(empty, {"start"});
    const auto startFull = RunChild(imported, {"start"});
    const double added = run.value("peak").toDouble() - run.value("before").toDouble();
    const double startAdds = startFull.value("rss").toDouble() - startEmpty.value("rss").toDouble();
    std::printf("import %.0f MB, %d rows: %.0f ms, %s\n", mb, kBigRows, run.value("ms").toDouble(),
                run.value("message").toUtf8().constData());
    std::printf("  peak above the program before it %.0f MB; a fresh start on the result adds %.0f MB over an empty one\n",
                added, startAdds);
    const double ratio = startAdds > 0 ? added / startAdds : 0;
    constexpr double kGoal = 1.3;
    std::printf("ratio %.2f  goal <= %.1f  %s\n", ratio, kGoal, ratio > 0 && ratio <= kGoal ? "met" : "NOT MET");
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc >= 3 && qstrcmp(argv[1], "--child") == 0)
        return Child(QString::fromLocal8Bit(argv[2]), argc >= 4 ? QString::fromLocal8Bit(argv[3]) : QString());
    if (argc >= 4 && qstrcmp(argv[1], "--baseline") == 0) {
        int books = 0, history = 0;
        const double ms = ImportBaseline(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                                         QStringLiteral("15.12.2026 20:00:00"), Then::NewRows, &books, &history);
        std::printf("ms %.1f\nbooks %d\nhistory %d\n", ms, books, history);
        return 0;
    }
    if (argc >= 3 && qstrcmp(argv[1], "--prepare") == 0) {
        // A program folder with the catalogue and the three files, for the two modes above.
        const QString dir = QString::fromLocal8Bit(argv[2]);
        if (!CopyDir(DistDir(), dir))
            return 1;
        QFile::remove(dir + "/main.sflr");
        QFile::copy(DistDir() + "/main.sflr", dir + "/baseline.sflr");
        FillCatalogue(dir + "/baseline.sflr", kBooks);
        for (const int lines : {2000, 20000, 200000}) {
            QFile f(dir + QStringLiteral("/import%1.csv").arg(lines));
            f.open(QIODevice::WriteOnly);
            f.write(ImportFile(lines));
        }
        return 0;
    }
    QTemporaryDir home;
    if (argc >= 2 && qstrcmp(argv[1], "--memory-only") == 0) {
        BigImportMemory(home.path());
        return 0;
    }
    if (!BenchSupport::UseProgramFolderCopy(home.path()))
        return 1;
    const QString db = home.path() + "/main.sflr";
    FillCatalogue(db, kBooks);
    QFile::copy(db, home.path() + "/baseline.sflr");

    const bool importOnly = argc >= 2 && qstrcmp(argv[1], "--import-only") == 0;
    if (!importOnly) {
    Dialogs::ScriptedAnswers answers;
    dmData = new TdmData;
    dmData->DataModuleCreate();
    frmMain = new TfrmMain;
    frmMain->SetCatalogueOperations(&dmData->Operations());
    frmMain->FormCreate();
    GridTableView* v = frmMain->BookView();
    v->ClearGrouping();
    std::vector<GridColumn*> cols;
    for (GridColumn* c : v->ColumnsInPositionOrder())
        if (c->Visible())
            cols.push_back(c);
    std::printf("export of %d rows x %zu columns\n", v->RecordCount(), cols.size());

    // The texts the export writes, collected beforehand for the baseline.
    std::vector<QString> texts;
    texts.reserve(size_t(v->RecordCount()) * cols.size());
    for (int r : v->RecordsInViewOrder())
        for (GridColumn* c : cols)
            texts.push_back(GridExport::CellOf(v, r, c).text);
    auto baselineWrite = [&](const QString& path) {
        QElapsedTimer t;
        t.start();
        QByteArray all;
        qsizetype chars = 0;
        for (const QString& x : texts)
            chars += x.size() + 1;
        all.reserve(chars * 2 + v->RecordCount() * 2);
        size_t i = 0;
        for (int r = 0; r < v->RecordCount(); ++r) {
            for (size_t c = 0; c < cols.size(); ++c, ++i) {
                if (c)
                    all += '\t';
                all += texts[i].toUtf8();
            }
            all += "\r\n";
        }
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(all);
        f.close();
        return Ms(t);
    };
    double base = 1e18;
    for (int run = 0; run < 3; ++run)
        base = std::min(base, baselineWrite(home.path() + "/base.txt"));
    // Minimal HTML and XML writers of the same bytes: the collected texts escaped (the library's
    // escape only for a text that needs it), a row at a time into a buffer written by the megabyte.
    QStringList captions, fields;
    for (GridColumn* c : cols)
        captions << c->Caption(), fields << c->DataField();
    auto minimal = [&](const QString& path, bool html) {
        QElapsedTimer t;
        t.start();
        auto esc = [html](QString& out, const QString& x) {
            for (QChar ch : x)
                if (ch == '&' || ch == '<' || ch == '>' || ch == '"' || ch == '\'' || ch == '\r' || ch == '\n' || ch.unicode() < 0x20 || ch.unicode() >= 0xD800) {
                    QString e = TableFileWriter::XmlEscape(x);
                    out += html ? e.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace('\r', '\n').replace(QLatin1String("\n"), QLatin1String("<br/>")) : e;
                    return;
                }
            out += x;
        };
        QString line = html ? QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE html>\n<html xmlns=\"http://www.w3.org/1999/xhtml\">\n<head>\n"
                                             "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\"/>\n<title>%1</title>\n</head>\n<body>\n"
                                             "<table border=\"1\" cellspacing=\"0\" cellpadding=\"2\">\n<thead>\n<tr>").arg(TableFileWriter::SheetName(0))
                            : QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<table name=\"%1\">\n<columns>\n").arg(v->objectName());
        for (qsizetype c = 0; c < captions.size(); ++c) {
            line += html ? QStringLiteral("<th>") : QStringLiteral("<column name=\"%1\">").arg(fields[c]);
            esc(line, captions[c]);
            line += html ? QStringLiteral("</th>") : QStringLiteral("</column>\n");
        }
        line += html ? QStringLiteral("</tr>\n</thead>\n<tbody>\n") : QStringLiteral("</columns>\n<rows>\n");
        std::vector<QByteArray> open, close;
        for (const QString& f : fields)
            open.push_back(html ? "<td>" : "<" + f.toLatin1() + ">"), close.push_back(html ? "</td>" : "</" + f.toLatin1() + ">");
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        QByteArray all = line.toUtf8();
        size_t i = 0;
        for (int r = 0; r < v->RecordCount(); ++r) {
            line = html ? QStringLiteral("<tr>") : QStringLiteral("<row>");
            for (size_t c = 0; c < cols.size(); ++c, ++i) {
                line += QLatin1String(open[c]);
                esc(line, texts[i]);
                line += QLatin1String(close[c]);
            }
            line += html ? QLatin1String("</tr>\n") : QLatin1String("</row>\n");
            all += line.toUtf8();
            if (all.size() >= (1 << 20)) {
                f.write(all);
                all.clear();
            }
        }
        all += html ? "</tbody>\n</table>\n</body>\n</html>\n" : "</rows>\n</table>\n";
        f.write(all);
        f.close();
        return Ms(t);
    };
    double htmlBase = 1e18, xmlBase = 1e18;
    for (int run = 0; run < 3; ++run) {
        htmlBase = std::min(htmlBase, minimal(home.path() + "/base.html", true));
        xmlBase = std::min(xmlBase, minimal(home.path() + "/base.xml", false));
    }
    auto bytesOf = [](const QString& p) { QFile f(p); f.open(QIODevice::ReadOnly); return f.readAll(); };
    struct Kind { const char* name; GridExport::Format f; double limit; };
    for (const Kind& k : {Kind{"TXT", GridExport::Format::Text, 3}, Kind{"HTML", GridExport::Format::Html, 1.5},
                          Kind{"XML", GridExport::Format::Xml, 1.5}, Kind{"XLS", GridExport::Format::Xls, 4}}) {
        double best = 1e18;
        qint64 size = 0;
        QString file;
        for (int run = 0; run < 2; ++run) {
            QElapsedTimer t;
            t.start();
            file = GridExport::ExportGridToFile(home.path() + "/export", v, k.f, true, true);
            best = std::min(best, Ms(t));
            size = QFileInfo(file).size();
        }
        char what[64];
        std::snprintf(what, sizeof what, "export %s (%lld MB)", k.name, (long long)(size >> 20));
        const bool markup = k.f == GridExport::Format::Html || k.f == GridExport::Format::Xml;
        if (!markup) {
            Goal(what, best, "ms", base, "collected texts, one write", k.limit);
            continue;
        }
        const QString basePath = home.path() + (k.f == GridExport::Format::Html ? "/base.html" : "/base.xml");
        Goal(what, best, "ms", k.f == GridExport::Format::Html ? htmlBase : xmlBase, "a minimal writer, same bytes", k.limit);
        std::printf("  same bytes: %s (%lld bytes, minimal writer %lld)\n", bytesOf(file) == bytesOf(basePath) ? "yes" : "NO",
                    (long long)size, (long long)QFileInfo(basePath).size());
        Report("  also: beside", best, base, "collected texts, one write");
    }
    if (argc >= 2 && qstrcmp(argv[1], "--export-only") == 0) {
        delete frmMain;
        delete dmData;
        return 0;
    }

    // Import.
    const QString file = home.path() + "/import.csv";
    {
        QFile f(file);
        f.open(QIODevice::WriteOnly);
        f.write(ImportFile());
    }
    // The writer alone, on a copy of the catalogue, beside the same inserts through the C API.
    QFile::copy(home.path() + "/baseline.sflr", home.path() + "/writer.sflr");
    QFile::copy(home.path() + "/baseline.sflr", home.path() + "/plain.sflr");
    {
        std::vector<std::vector<QString>> rows;
        ReadFile(file, &rows);
        const QStringList fields = {"name", "author", "place_storage", "isbn", "year", "publisher", "annotation"};
        // ImportBooks takes rows per book field, position 0 (the key) left out.
        QStringList byField = QStringList{"id"} + fields;
        for (auto& r : rows)
            r.insert(r.begin(), QString());
        QSet<QString> bookColumns(byField.begin(), byField.end());
        SqlConnection con;
        con.Open(home.path() + "/writer.sflr", true);
        CatalogueOperations ops(con);
        QElapsedTimer w;
        w.start();
        const int n = TfrmImportFromTxtPreView::ImportBooks(
            ops, byField, int(rows.size()),
            [&rows](int r, int c) { return c < int(rows[size_t(r)].size()) ? rows[size_t(r)][size_t(c)] : QString(); },
            bookColumns);
        const double writerMs = Ms(w);
        const double plainMs = ImportBaseline(file, home.path() + "/plain.sflr", QStringLiteral("15.12.2026 20:00:00"), Then::Nothing);
        Report("import writer, 20 000 books", writerMs, plainMs, "the file's bytes, C API inserts");
        std::printf("  (%d books; target: ratio <= 2)\n", n);
    }
    std::printf("peak RSS %.0f MB\n", PeakRssMb());
    delete frmMain;
    frmMain = nullptr;
    delete dmData;
    dmData = nullptr;
    }

    // The whole import at three sizes, each run in a program started afresh on a copy of the
    // catalogue of 100 000 books; the baseline on another copy, the runs taking turns.
    for (const int lines : {2000, 20000, 200000}) {
        const QString csv = home.path() + QStringLiteral("/import%1.csv").arg(lines);
        {
            QFile f(csv);
            f.open(QIODevice::WriteOnly);
            f.write(ImportFile(lines));
        }
        // The goal's figure swings across it with the machine's load: five runs taken in pairs
        // with their baseline, and the pair of the median ratio. The others are the best of four.
        const bool withGoal = lines >= 200000;
        const int runs = withGoal ? 5 : 4;
        double best = 1e18, bestBase = 1e18, bestReopen = 1e18;
        std::vector<std::pair<double, double>> pairs; // the import and its baseline, run by run
        QHash<QString, QString> out;
        int baseBooks = 0, baseHistory = 0;
        const QString runHome = home.path() + "/run", plain = home.path() + "/plain.sflr";
        for (int run = 0; run < runs; ++run) {
            QDir(runHome).removeRecursively();
            if (!CopyDir(DistDir(), runHome)) {
                std::printf("no program folder at %s\n", qPrintable(DistDir()));
                return 1;
            }
            QFile::remove(runHome + "/main.sflr");
            QFile::copy(home.path() + "/baseline.sflr", runHome + "/main.sflr");
            // Each side starts with no write of the other still going out to the disk: the
            // kernel's write-back of one run's pages otherwise slows the next one by up to 2x.
            ::sync();
            out = RunChild(runHome, {"import", csv});
            std::printf("  run %d: %s ms", run + 1, qPrintable(out.value("ms", "(none)")));
            if (out.contains("ms"))
                best = std::min(best, out.value("ms").toDouble());
            QFile::remove(plain);
            QFile::copy(home.path() + "/baseline.sflr", plain);
            ::sync();
            const double baseMs = ImportBaseline(csv, plain, QStringLiteral("15.12.2026 20:00:00"), Then::NewRows, &baseBooks, &baseHistory);
            QFile::remove(plain);
            QFile::copy(home.path() + "/baseline.sflr", plain);
            ::sync();
            const double reopenMs = ImportBaseline(csv, plain, QStringLiteral("15.12.2026 20:00:00"), Then::Reopen);
            std::printf(", baseline %.1f ms, reopening all %.1f ms\n", baseMs, reopenMs);
            bestBase = std::min(bestBase, baseMs);
            bestReopen = std::min(bestReopen, reopenMs);
            if (out.contains("ms"))
                pairs.emplace_back(out.value("ms").toDouble(), baseMs);
        }
        if (withGoal && !pairs.empty()) {
            std::sort(pairs.begin(), pairs.end(),
                      [](const auto& a, const auto& b) { return a.first / a.second < b.first / b.second; });
            std::tie(best, bestBase) = pairs[pairs.size() / 2];
        }
        QFile load("/proc/loadavg");
        load.open(QIODevice::ReadOnly);
        std::printf("import of %d lines (%s of %d; load %s)\n", lines, withGoal ? "median" : "best", runs,
                    load.readAll().trimmed().constData());
        char what[64];
        std::snprintf(what, sizeof what, "import %d lines", lines);
        // Below 200 000 lines the preview's fit and the windows, fixed costs about as large as
        // the baseline, set the ratio: a figure without a goal.
        if (withGoal)
            Goal(what, best, "ms", bestBase, "bytes split, C API, new rows read", 1.3);
        else
            Report(what, best, bestBase, "bytes split, C API, new rows read");
        // The baseline the goal was first set against: the program, too, read every row again then.
        Report("  also: beside", best, bestReopen, "bytes split, C API, all rows read again");
        std::printf("  %s\n", out.value("message").toUtf8().constData());
        long long rows = 0, baseRows = 0;
        const long long digest = StoredDigest(runHome + "/main.sflr", &rows), baseDigest = StoredDigest(plain, &baseRows);
        SameAnswer(rows, baseRows, "stored rows");
        SameAnswer(digest, baseDigest, "digest of the stored rows");
        SameAnswer(out.value("books").toLongLong() * 1000000 + out.value("history").toLongLong(),
                   baseBooks * 1000000LL + baseHistory, "books x 1e6 + history rows in the data sets");
        QFile::remove(csv);
    }
    QDir(home.path() + "/run").removeRecursively();
    BigImportMemory(home.path());
    return 0;
}
