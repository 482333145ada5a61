/*
 * Runs the book export end to end and checks the files it writes against the grid views. Each test
 * sets the export dialog's choices through a queued dialog action, queues the file name for the
 * save dialog, then triggers the export action. XLS files are checked through a python3 script
 * that uses xlrd, or through a headless LibreOffice conversion to CSV. HTML and XML files go
 * through xmllint, and text files are read directly. Dialogs::Recorded keeps every request, so
 * LastOf reads the newest message or save request, and tests call ClearRecorded first when only
 * that run's messages count.
 */
#include "CatalogueFixture.h"
#include "platform/ui/GridExport.h"
#include "catalogue/Unit_frmExportDB.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStandardPaths>

namespace {

// Fixed interpreter path, so the xlrd check and the dump run the same python3 and one found on
// PATH is not used.
const char* const kPython = "/usr/bin/python3";

bool HaveXlrd()
{
    // The exit code is 0 only when the import succeeds, so without xlrd the XLS tests skip instead
    // of failing.
    return QProcess::execute(kPython, {"-c", "import xlrd"}) == 0;
}

QJsonArray ReadXls(const QString& path)
{
    QProcess p;
    // The script's standard output is parsed as JSON. Tests index it as one object per sheet with
    // a "cells" array of rows, each cell a pair of a type and a value.
    p.start(kPython, {QStringLiteral(SHELFORA_SOURCE_DIR) + "/tests/support/xls_dump.py", path});
    p.waitForFinished(120000);
    // A non-zero exit fails the test with the script's stderr. The output is still parsed, so a
    // bad file yields an empty array and the later size assertions fail as well.
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return QJsonDocument::fromJson(p.readAllStandardOutput()).array();
}

// The name of a workbook's first sheet, read from its first BOUNDSHEET record (type 0x85: the
// sheet's offset, its flags, the name's length and a UTF-16 flag, then the name).
QString FirstSheetName(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // Reads at most 16 MiB, so a sheet record beyond that is not found.
    const QByteArray b = f.read(16 << 20);
    const auto u8 = [&](qsizetype i) { return quint8(b[i]); };
    // Scans every byte offset rather than walking the records, so only the checks below decide a
    // match; i + 12 < size keeps the fixed header bytes inside the buffer.
    for (qsizetype i = 0; i + 12 < b.size(); ++i) {
        if (u8(i) != 0x85 || u8(i + 1) != 0)
            continue;
        // The record length is little-endian in bytes 2 and 3.
        const int length = u8(i + 2) | (u8(i + 3) << 8);
        const int chars = u8(i + 10);
        // The length must be the 8 header bytes plus two bytes per character, so a 5-character
        // name needs 18. This rejects 0x85 bytes that occur by chance in other data. Names stored
        // as 8-bit text, with a flag other than 1, are skipped.
        if (u8(i + 11) != 1 || chars == 0 || length != 8 + 2 * chars || i + 12 + 2 * chars > b.size())
            continue;
        QString name;
        for (int c = 0; c < chars; ++c)
            name += QChar(char16_t(u8(i + 12 + 2 * c) | (u8(i + 13 + 2 * c) << 8)));
        return name;
    }
    // Empty when the file cannot be opened or no record passes the checks, which the title test
    // asserts against.
    return {};
}

// Returns xmllint's exit code, which is 0 when the file parses as XML, or as HTML when html is
// set; --noout keeps the parsed tree from being printed.
int Xmllint(const QString& path, bool html)
{
    QStringList args{"--noout"};
    if (html)
        args << "--html";
    args << path;
    return QProcess::execute("xmllint", args);
}

// Fields of a CSV text as LibreOffice writes it (quotes, doubled quotes, line breaks inside).
std::vector<QStringList> ParseCsv(const QString& t)
{
    // Starts with one empty row so the first field always has a row to go into.
    std::vector<QStringList> rows(1);
    QString field;
    bool quoted = false, any = false;
    for (qsizetype i = 0; i < t.size(); ++i) {
        const QChar c = t[i];
        if (quoted) {
            // Inside quotes a doubled quote is one literal quote, and the index skips the second
            // one.
            if (c == '"' && i + 1 < t.size() && t[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            rows.back() << field;
            field.clear();
        } else if (c == '\n' || c == '\r') {
            // CRLF counts as a single break, so Windows line ends do not create empty rows.
            if (c == '\r' && i + 1 < t.size() && t[i + 1] == '\n')
                ++i;
            rows.back() << field;
            field.clear();
            rows.emplace_back();
        } else {
            field += c;
        }
        any = true;
    }
    // Flushes the last field when the text does not end in a line break. "a,b" leaves {"a"} with
    // field "b", giving {"a","b"}, and "a," gives {"a",""} because the row is not empty.
    if (!field.isEmpty() || (any && !rows.back().isEmpty()))
        rows.back() << field;
    // A trailing line break leaves an empty last row, which is dropped here; an empty text gives
    // no rows at all.
    if (rows.back().isEmpty())
        rows.pop_back();
    return rows;
}

} // namespace

class Export : public MainWindowFixture
{
protected:
    // The main window's single export dialog, kept across triggers, which is why choices made
    // before one run are still there at the next.
    TfrmExportDB* Dialog()
    {
        return frmMain->ExportWindow();
    }
    // Looked up by object name on each call, so it always refers to the current dialog.
    QPushButton* Next() { return Dialog()->findChild<QPushButton*>("m_cxButton_Next"); }
    // Runs the export command: the dialog gets the given choices and "Далее >>" with the chosen name.
    void RunExport(int format, bool books, bool history, bool all, const QString& chosen)
    {
        // The action answers the export dialog and the file queued after it answers the save
        // dialog, in the order the export asks for them.
        answers.PushAction([=, this](Dialogs::DialogRequest& req) {
            auto* d = static_cast<TfrmExportDB*>(req.dialog);
            d->SetFileFormatIndex(format);
            d->SetTableChecked(0, books);
            d->SetTableChecked(1, history);
            // Index 0 exports every record and 1 only the focused one, as the selected-row test
            // relies on.
            d->SetTypeSaveIndex(all ? 0 : 1);
            // The click runs the export while the dialog is being answered, so the files exist by
            // the time trigger returns.
            Next()->click();
            return Dialogs::kDialogResult;
        });
        answers.PushFile(chosen);
        frmMain->findChild<QAction*>("a_Action_ExportBooks")->trigger();
    }
    const Dialogs::DialogRequest* LastOf(Dialogs::Kind kind)
    {
        // Walks the recorded requests from newest to oldest, so the latest one of that kind wins;
        // returns null when none was recorded.
        const auto& r = Dialogs::Recorded();
        for (auto it = r.rbegin(); it != r.rend(); ++it)
            if (it->kind == kind)
                return &*it;
        return nullptr;
    }
};

TEST_F(Export, DialogChoicesAndTheNextButton)
{
    Start(true);
    TfrmExportDB* d = Dialog();
    EXPECT_EQ(d->windowTitle(), "Экспорт БД в файл");
    EXPECT_EQ(d->FileFormatIndex(), 0);
    // By default both tables are checked, the first format is chosen and every record is exported.
    EXPECT_TRUE(d->TableChecked(0) && d->TableChecked(1));
    EXPECT_EQ(d->TypeSaveIndex(), 0);
    EXPECT_TRUE(Next()->isEnabled());
    d->SetTableChecked(0, false);
    d->SetTableChecked(1, false);
    // With no table checked there is nothing to export, so Next is disabled.
    EXPECT_FALSE(Next()->isEnabled());
    d->SetTableChecked(1, true);
    EXPECT_TRUE(Next()->isEnabled());

    const QStringList formats = {"XLS (Microsoft Excel)", "HTML (Web page)", "XML (Extensible format)", "TXT (Text format)"};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(d->findChild<QRadioButton*>(QStringLiteral("m_cxRadioGroup_FileFormat_%1").arg(i))->text(), formats[i]);
    // A filter is the format's caption and its file pattern joined by '|'.
    EXPECT_EQ(TfrmExportDB::FormatFilter(1), "HTML (Web page)|*.html");

    // The choices survive closing and opening the dialog again.
    d->SetFileFormatIndex(2);
    d->SetTypeSaveIndex(1);
    // Rejecting closes the dialog without exporting; because the dialog object is kept, the values
    // set above can be read back.
    answers.Push(QDialog::Rejected);
    frmMain->findChild<QAction*>("a_Action_ExportBooks")->trigger();
    EXPECT_EQ(d->FileFormatIndex(), 2);
    EXPECT_EQ(d->TypeSaveIndex(), 1);
    // Still unchecked from the start of the test.
    EXPECT_FALSE(d->TableChecked(0));
}

TEST_F(Export, OutputNames)
{
    struct Case { const char* chosen; int format; const char* books; const char* history; };
    // The extension always comes from the format, not from the chosen name. "catalog.txt" with
    // HTML gives catalog.html, an existing ".xls" is not doubled, and a dot in a directory name is
    // not taken as an extension. The history file adds _history before the extension.
    const Case cases[] = {
        {"catalog", 0, "catalog.xls", "catalog_history.xls"},
        {"catalog.xls", 0, "catalog.xls", "catalog_history.xls"},
        {"catalog.txt", 1, "catalog.html", "catalog_history.html"},
        {"dir.v1/catalog", 2, "dir.v1/catalog.xml", "dir.v1/catalog_history.xml"},
    };
    for (const Case& c : cases) {
        const QString ext = TfrmExportDB::FormatExtension(c.format);
        EXPECT_EQ(TfrmExportDB::BooksFileName(c.chosen, ext), c.books);
        EXPECT_EQ(TfrmExportDB::HistoryFileName(c.chosen, ext), c.history);
    }
}

TEST_F(Export, DemoCatalogueToXlsHasTheGridsCells)
{
    if (!HaveXlrd())
        GTEST_SKIP() << "python3-xlrd is not installed";
    Start(true);
    // Ungrouped, so that the file's rows are the records one to one (group rows are tested apart).
    frmMain->BookView()->ClearGrouping();
    frmMain->HistoryView()->ClearGrouping();
    const QString base = TestEnv::Home() + "out/catalog";
    QDir().mkpath(TestEnv::Home() + "out");
    // The chosen name ends in .txt while the format is XLS, so both files are written with .xls.
    RunExport(0, true, true, true, base + ".txt");
    ASSERT_TRUE(QFile::exists(base + ".xls"));
    ASSERT_TRUE(QFile::exists(base + "_history.xls"));
    // The save dialog offers only the chosen format's filter.
    EXPECT_EQ(LastOf(Dialogs::Kind::SaveFile)->filter, Dialogs::FilterFromPairs("XLS (Microsoft Excel)|*.xls"));

    struct Grid { GridTableView* view; QString file; };
    for (const Grid& g : {Grid{frmMain->BookView(), base + ".xls"},
                          Grid{frmMain->HistoryView(), base + "_history.xls"}}) {
        const QJsonArray book = ReadXls(g.file);
        ASSERT_EQ(book.size(), 1);
        const QJsonArray cells = book[0].toObject()["cells"].toArray();
        // Only visible columns are exported, in display order, and this list is compared with the
        // file's cells by index.
        std::vector<GridColumn*> cols;
        for (GridColumn* c : g.view->ColumnsInPositionOrder())
            if (c->Visible())
                cols.push_back(c);
        const std::vector<int> records = g.view->RecordsInViewOrder();
        ASSERT_GT(records.size(), 0u);
        ASSERT_EQ(cells.size(), qsizetype(records.size() + 1)); // captions first; the views are not grouped
        for (size_t c = 0; c < cols.size(); ++c)
            EXPECT_EQ(cells[0].toArray()[c].toArray()[1].toString(), cols[c]->Caption());
        int checked = 0;
        for (size_t r = 0; r < records.size(); ++r)
            for (size_t c = 0; c < cols.size(); ++c) {
                const QJsonArray x = cells[r + 1].toArray()[c].toArray();
                const TableFileWriter::Cell want = GridExport::CellOf(g.view, records[r], cols[c]);
                if (want.isNumber) {
                    // Numeric cells carry type 2 and their value as a double; every other cell is
                    // compared by its text.
                    EXPECT_EQ(x[0].toInt(), 2);
                    EXPECT_DOUBLE_EQ(x[1].toDouble(), want.number);
                } else {
                    EXPECT_EQ(x[1].toString(), want.text) << cols[c]->DataField().toStdString();
                }
                ++checked;
            }
        // More than 50 cells compared per file, so a nearly empty grid cannot pass by accident.
        EXPECT_GT(checked, 50);
    }
    // The Cyrillic title of the first book and the yes/no and picture columns as texts.
    GridTableView* v = frmMain->BookView();
    const QJsonArray cells = ReadXls(base + ".xls")[0].toObject()["cells"].toArray();
    const int first = v->RecordsInViewOrder().front();
    int col = 0;
    for (GridColumn* c : v->ColumnsInPositionOrder()) {
        if (!c->Visible())
            continue;
        // toVariant().toString() also turns a numeric cell into text for comparison.
        const QString got = cells[1].toArray()[col].toArray()[1].toVariant().toString();
        if (c->DataField() == "name") {
            EXPECT_EQ(got, v->DisplayText(first, c));
        }
        if (c->DataField() == "cover") {
            EXPECT_EQ(got, GridExport::PictureText());
        }
        if (c->DataField() == "auth_collection") {
            // A yes/no column is written as the text "True" or "False".
            EXPECT_TRUE(got == "True" || got == "False") << got.toStdString();
        }
        ++col;
    }
}

TEST_F(Export, DemoCatalogueXlsOpensInLibreOffice)
{
    const QString soffice = QStandardPaths::findExecutable("soffice");
    if (soffice.isEmpty())
        GTEST_SKIP() << "LibreOffice is not installed";
    Start(true);
    GridTableView* v = frmMain->BookView();
    v->ClearGrouping();
    const QString base = TestEnv::Home() + "lo/catalog";
    QDir().mkpath(TestEnv::Home() + "lo");
    // Books only, every record, and a name without an extension.
    RunExport(0, true, false, true, base);
    ASSERT_TRUE(QFile::exists(base + ".xls"));
    QProcess p;
    // A separate profile under the test home keeps headless LibreOffice away from the user's own
    // profile.
    p.start(soffice, {"-env:UserInstallation=file://" + TestEnv::Home() + "lo-profile", "--headless", "--convert-to",
                      "csv:Text - txt - csv (StarCalc):44,34,76", "--outdir", TestEnv::Home() + "lo", base + ".xls"});
    // Three-minute limit for the conversion.
    ASSERT_TRUE(p.waitForFinished(180000));
    QFile csv(base + ".csv");
    // When the conversion fails no CSV exists, and LibreOffice's stderr explains why.
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly)) << p.readAllStandardError().toStdString();
    const std::vector<QStringList> rows = ParseCsv(QString::fromUtf8(csv.readAll()));
    std::vector<GridColumn*> cols;
    for (GridColumn* c : v->ColumnsInPositionOrder())
        if (c->Visible())
            cols.push_back(c);
    const std::vector<int> records = v->RecordsInViewOrder();
    // One CSV row per record plus the captions, because grouping was cleared.
    ASSERT_EQ(rows.size(), records.size() + 1);
    for (size_t c = 0; c < cols.size(); ++c)
        EXPECT_EQ(rows[0].value(int(c)), cols[c]->Caption());
    for (size_t r = 0; r < records.size(); ++r)
        for (size_t c = 0; c < cols.size(); ++c) {
            // Text is compared even for numeric cells, so a converted number must read exactly as
            // the grid's text.
            QString want = GridExport::CellOf(v, records[r], cols[c]).text;
            // Line breaks inside a cell are compared as LF, so the expected CRLF is folded to
            // match.
            want.replace("\r\n", "\n");
            EXPECT_EQ(rows[r + 1].value(int(c)), want) << r << " " << cols[c]->DataField().toStdString();
        }
}

TEST_F(Export, HtmlXmlAndTextOfTheSelectedRowOnly)
{
    Start(true);
    GridTableView* v = frmMain->BookView();
    const std::vector<int> records = v->RecordsInViewOrder();
    ASSERT_GE(records.size(), 3u);
    // Focusing the third record makes it the one "selected only" export writes.
    v->SetFocusedRecordIndex(records[2]);
    GridColumn* name = v->ColumnByField("name");
    const QString title = v->DisplayText(records[2], name);
    for (int format : {1, 2, 3}) {
        const QString base = TestEnv::Home() + QStringLiteral("sel%1").arg(format);
        // Books only, focused record only; no history file may appear.
        RunExport(format, true, false, false, base);
        const QString file = base + "." + TfrmExportDB::FormatExtension(format);
        ASSERT_TRUE(QFile::exists(file));
        EXPECT_FALSE(QFile::exists(base + "_history." + TfrmExportDB::FormatExtension(format)));
        // HTML and XML must both be well-formed XML, and HTML must also pass the HTML parser.
        if (format != 3) {
            EXPECT_EQ(Xmllint(file, false), 0);
        }
        if (format == 1) {
            EXPECT_EQ(Xmllint(file, true), 0);
        }
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(f.readAll());
        // The title may be escaped in the markup formats and raw in the text file.
        EXPECT_TRUE(text.contains(TableFileWriter::XmlEscape(title)) || text.contains(title));
        for (int r : {0, 1})
            EXPECT_FALSE(text.contains(v->DisplayText(records[r], name))) << format;
        if (format == 3) {
            // CRLF ends each line, so two means the caption line plus exactly one record.
            EXPECT_EQ(text.count("\r\n"), 2); // the captions and the one row
        }
    }
}

TEST_F(Export, AWebPageIsTitledAsTheWorkbookNamesTheTable)
{
    Start(true);
    for (int table : {0, 1}) {
        const QString base = TestEnv::Home() + QStringLiteral("titled%1").arg(table);
        // The history table's files carry the _history suffix.
        const QString file = base + (table == 0 ? "" : "_history");
        // XLS and then HTML from the same base, so each table's two files sit side by side.
        RunExport(0, table == 0, table == 1, true, base);
        RunExport(1, table == 0, table == 1, true, base);
        const QString sheet = FirstSheetName(file + ".xls");
        ASSERT_FALSE(sheet.isEmpty()) << table;
        QFile f(file + ".html");
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QString page = QString::fromUtf8(f.readAll());
        // The whole <title> text on its line must equal the workbook's first sheet name.
        static const QRegularExpression titleRe("<title>(.*)</title>");
        const QRegularExpressionMatch m = titleRe.match(page);
        ASSERT_TRUE(m.hasMatch()) << table;
        EXPECT_EQ(m.captured(1), sheet) << table;
    }
}

TEST_F(Export, GroupRowsComeBeforeTheirRecords)
{
    Start(true);
    GridTableView* v = frmMain->BookView();
    v->ClearGrouping();
    // Groups the books by author and collapses every group before the export.
    v->ColumnByField("author")->SetGroupIndex(0);
    v->CollapseAll();
    const QString base = TestEnv::Home() + "grouped";
    RunExport(3, true, false, true, base);
    QFile f(base + ".txt");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Lines split on CRLF with empty ones dropped, so the count is captions, groups and records
    // only.
    const QStringList lines = QString::fromUtf8(f.readAll()).split("\r\n", Qt::SkipEmptyParts);
    // Lines containing " : " are counted as group rows.
    const int groups = int(std::count_if(lines.begin(), lines.end(), [](const QString& l) { return l.contains(" : "); }));
    EXPECT_GT(groups, 0);
    // Every record is written although the groups were collapsed: captions + groups + records.
    EXPECT_EQ(lines.size(), 1 + groups + v->RecordCount());
    EXPECT_TRUE(lines[1].contains(" : "));
}

TEST_F(Export, AFailedExportLeavesNoFileAndTheDialogOpen)
{
    Start(true);
    // Neither parent directory exists, so creating the file fails.
    const QString base = TestEnv::Home() + "missing/dir/catalog";
    bool stillOpen = false;
    // Clicks Next, notes whether the dialog stayed visible after the failure, then rejects it so
    // the dialog closes.
    answers.PushAction([&](Dialogs::DialogRequest& req) {
        Next()->click();
        stillOpen = req.dialog->isVisible();
        return int(QDialog::Rejected);
    });
    answers.PushFile(base);
    // Cleared so that the error found below belongs to this run.
    Dialogs::ClearRecorded();
    frmMain->findChild<QAction*>("a_Action_ExportBooks")->trigger();
    EXPECT_TRUE(stillOpen);
    const Dialogs::DialogRequest* err = LastOf(Dialogs::Kind::Message);
    ASSERT_NE(err, nullptr);
    EXPECT_EQ(err->icon, Dialogs::Icon::Error);
    // Not even the first missing directory was created.
    EXPECT_FALSE(QFileInfo::exists(TestEnv::Home() + "missing"));
}

TEST_F(Export, XlsCardNumbersAreNumbersAndCutTextsAreCounted)
{
    Start(true);
    // The first book's annotation gets 40 000 characters, which is past the XLS cell limit.
    Exec(QString("UPDATE books SET annotation = '%1' WHERE id = (SELECT min(id) FROM books)").arg(QString(40000, 'a')));
    // The last book's content gets exactly 32 767 characters.
    Exec(QString("UPDATE books SET content = '%1' WHERE id = (SELECT max(id) FROM books)").arg(QString(32767, 'b')));
    dmData->m_cdsBooks->Refresh();
    GridTableView* v = frmMain->BookView();
    GridColumn* id = nullptr;
    for (GridColumn* c : v->ColumnsInPositionOrder())
        if (c->DataField() == "id")
            id = c;
    ASSERT_NE(id, nullptr);
    ASSERT_TRUE(id->Visible());
    // Every id cell must be a number whose text reads the same as the number.
    for (int r : v->RecordsInViewOrder()) {
        const TableFileWriter::Cell cell = GridExport::CellOf(v, r, id);
        EXPECT_TRUE(cell.isNumber) << cell.text.toStdString();
        EXPECT_EQ(QString::number(cell.number), cell.text);
    }
    Dialogs::ClearRecorded();
    const QString base = TestEnv::Home() + "cut";
    RunExport(0, true, false, true, base + ".xls");
    ASSERT_TRUE(QFile::exists(base + ".xls"));
    const Dialogs::DialogRequest* m = LastOf(Dialogs::Kind::Message);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->icon, Dialogs::Icon::Warning);
    // The warning gives the limit with a space as the thousands separator and ends with the count
    // of cut texts, which is 1: only the 40 000-character annotation.
    EXPECT_TRUE(m->text.contains("32 767")) << m->text.toStdString();
    EXPECT_TRUE(m->text.endsWith(": 1.")) << m->text.toStdString(); // the text of exactly 32 767 is whole
    // The cell-type check runs only when xlrd is present; the warning checks above run either way.
    if (HaveXlrd()) {
        const QJsonArray cells = ReadXls(base + ".xls")[0].toObject()["cells"].toArray();
        int col = 0;
        for (GridColumn* c : v->ColumnsInPositionOrder()) {
            if (!c->Visible())
                continue;
            if (c == id) {
                // Row 0 holds the captions, so from row 1 on every id cell must carry the numeric
                // type 2.
                for (qsizetype r = 1; r < cells.size(); ++r)
                    EXPECT_EQ(cells[r].toArray()[col].toArray()[0].toInt(), 2);
            }
            ++col;
        }
    }
}

TEST_F(Export, AnExportToAFullDiskNamesTheFileAndTheCause)
{
    Start(true);
    // A real full disk: a tiny file system filled up (needs the right to mount).
    const QString dir = TestEnv::Home() + "full";
    QDir().mkpath(dir);
    // Mounting needs privileges; when it fails the test is skipped.
    if (QProcess::execute("mount", {"-t", "tmpfs", "-o", "size=16k", "tmpfs", dir}) != 0)
        GTEST_SKIP() << "cannot mount a small file system here";
    struct Unmount
    {
        QString dir;
        // The destructor unmounts on every later exit, including a failed ASSERT that returns from
        // the test body.
        ~Unmount() { QProcess::execute("umount", {dir}); }
    } unmount{dir};
    {
        QFile filler(dir + "/filler");
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
        const QByteArray block(4096, 'x');
        // Writes 4 KiB blocks until a write or a flush fails, so the 16 KiB file system is full
        // before the export starts.
        while (filler.write(block) == block.size() && filler.flush()) {
        }
    }
    // The text writer and the XLS writer must each report the failure.
    for (int format : {3, 0}) {
        Dialogs::ClearRecorded();
        const QString base = dir + "/catalog";
        RunExport(format, true, false, true, base);
        const Dialogs::DialogRequest* m = LastOf(Dialogs::Kind::Message);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->icon, Dialogs::Icon::Error);
        const QString file = base + "." + TfrmExportDB::FormatExtension(format);
        // The message must quote the full path and carry the system's error text, not a generic
        // one.
        EXPECT_TRUE(m->text.contains("'" + file + "'")) << m->text.toStdString();
        EXPECT_TRUE(m->text.contains("No space left on device")) << m->text.toStdString();
        EXPECT_FALSE(m->text.contains("Unknown error")) << m->text.toStdString();
        // The failed export leaves no partial file behind.
        EXPECT_FALSE(QFile::exists(file));
    }
}
