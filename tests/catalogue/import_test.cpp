/*
 * Tests importing delimited text files into the book catalogue through the mapping window, its
 * preview window and the operations' import session. Each test starts the main window with or
 * without demo books, writes a file and scripts the dialogs through the fixture's answers queue.
 * Each pushed action handles the next dialog that opens, so the preview's action is pushed inside
 * the mapping window's action before that window's "Далее >>" is clicked. Results are read from
 * the books and h_books tables with SQL and compared as Stored rows. The last recorded message
 * gives the outcome text.
 */
#include "CatalogueFixture.h"
#include "Named.h"
#include "catalogue/Unit_frmImportFromTxt.h"
#include "catalogue/Unit_frmImportFromTxtPreView.h"

#include "ops/CatalogueOperations.h"
#include "platform/ui/GridTableView.h"

#include <QAction>
#include <QApplication>
#include <QTreeView>
#include <QHeaderView>
#include <QStyle>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QStringEncoder>

namespace {

// One imported book as the checks compare it: five columns read back from books as strings, so an
// empty ISBN or year compares as an empty text.
struct Stored
{
    QString name, author, place, isbn, year;
    // Field-by-field equality, which EXPECT_EQ on vectors of Stored needs.
    bool operator==(const Stored& o) const
    {
        return name == o.name && author == o.author && place == o.place && isbn == o.isbn && year == o.year;
    }
};

// gtest finds this PrintTo by argument lookup in the same namespace and uses it to print a failing
// row as its five fields joined by '|'.
void PrintTo(const Stored& s, std::ostream* os)
{
    *os << (s.name + "|" + s.author + "|" + s.place + "|" + s.isbn + "|" + s.year).toStdString();
}

} // namespace

// The fixture's helpers read the catalogue database directly, so the checks do not depend on what
// the views have reloaded.
class Import : public MainWindowFixture
{
protected:
    // SetMapping takes the captions that the mapping window's combo boxes list, so a field name is
    // turned into its caption here. An unknown name fails the test and returns an empty caption.
    QString Caption(const QString& field)
    {
        for (MBookField* f : frmMain->BookFields())
            if (f->field_name == field)
                return f->field_caption;
        ADD_FAILURE() << "no field " << field.toStdString();
        return QString();
    }
    // Import through the mapping window: the file's columns take the given fields ("" = none).
    // When preview is false the test only looks at the mapping window after "Далее >>".
    bool RunImport(const QString& file, const QStringList& fields, bool finish = true,
                   std::function<void(TfrmImportFromTxt*)> inspect = {})
    {
        // Queued before Execute opens the mapping window. It sets each column's field in order,
        // then queues the preview's answer before clicking "Далее >>", because that click opens
        // the preview at once and the preview takes the next queued answer.
        answers.PushAction([=, this](Dialogs::DialogRequest& req) {
            auto* w = static_cast<TfrmImportFromTxt*>(req.dialog);
            for (int i = 0; i < fields.size(); ++i)
                w->SetMapping(i, fields[i].isEmpty() ? QString() : Caption(fields[i]));
            if (finish)
                answers.PushAction([](Dialogs::DialogRequest& p) {
                    p.dialog->findChild<QPushButton*>("m_cxButton_Next")->click();
                    return Dialogs::kDialogResult;
                });
            w->findChild<QPushButton*>("m_cxButton_Next")->click();
            // inspect runs after the click has returned, so it sees the mapping window as the
            // click left it, for example still visible after a file is refused.
            if (inspect)
                inspect(w);
            return Dialogs::kDialogResult;
        });
        return frmMain->ImportWindow()->Execute(file);
    }
    // Returns the books added after afterId, oldest first. Passing a MaxId taken before an import
    // keeps the demo books and earlier imports out of the result.
    std::vector<Stored> BooksAfter(qint64 afterId)
    {
        std::vector<Stored> out;
        SqlQuery q(&dmData->m_conShelfora);
        q.SetSQL("SELECT name, author, place_storage, isbn, year FROM books WHERE id > :id ORDER BY id");
        q.Bind("id", afterId);
        q.Open();
        for (; !q.Eof(); q.Next())
            out.push_back({q.Fields(0).AsString(), q.Fields(1).AsString(), q.Fields(2).AsString(), q.Fields(3).AsString(),
                           q.Fields(4).AsString()});
        return out;
    }
    // coalesce turns an empty books table into 0, so BooksAfter(0) then returns every book.
    qint64 MaxId()
    {
        SqlQuery q(&dmData->m_conShelfora);
        q.SetSQL("SELECT coalesce(max(id), 0) FROM books");
        q.Open();
        return q.Fields(0).AsInteger();
    }
    // Counts only history rows carrying the import's fixed comment; other history rows are not
    // counted.
    int HistoryImports()
    {
        SqlQuery q(&dmData->m_conShelfora);
        q.SetSQL("SELECT count(*) FROM h_books WHERE operation_comment = 'Импорт из файла'");
        q.Open();
        return int(q.Fields(0).AsInteger());
    }
    // Walks the recorded dialogs from newest to oldest and returns the latest plain message.
    // Returns nullptr when no message was shown since the last ClearRecorded.
    const Dialogs::DialogRequest* LastMessage()
    {
        const auto& r = Dialogs::Recorded();
        for (auto it = r.rbegin(); it != r.rend(); ++it)
            if (it->kind == Dialogs::Kind::Message)
                return &*it;
        return nullptr;
    }
};

namespace {
// The header names five columns, and each of the rows below has five fields, so they map one to
// one onto kFields.
const QString kHeader = QStringLiteral("Название;Автор;Место;ISBN;Год");
// The second row quotes a field that holds the ';' separator and leaves the ISBN empty. The third
// row leaves the year empty.
const QStringList kRows = {
    QStringLiteral("Война и мир;Толстой Л. Н.;Полка 1;0062703218;1869"),
    QStringLiteral("\"Книга; с точкой\";O'Brien «ё»;Полка 2;;2001"),
    QStringLiteral("Idiot;Достоевский Ф. М.;Полка 3;978-5;"),
};
// What kRows must become in the database: the quotes are removed, the quoted ';' stays in the
// title, and empty fields are stored as empty texts.
const std::vector<Stored> kStored = {
    {"Война и мир", "Толстой Л. Н.", "Полка 1", "0062703218", "1869"},
    {"Книга; с точкой", "O'Brien «ё»", "Полка 2", "", "2001"},
    {"Idiot", "Достоевский Ф. М.", "Полка 3", "978-5", ""},
};
const QStringList kFields = {"name", "author", "place_storage", "isbn", "year"};
}

TEST_F(Import, TheSameBooksFromEveryEncodingAndLineEnd)
{
    Start(true);
    const QString text = kHeader + "\n" + kRows.join("\n");
    // Builds single-byte text by hand. ASCII passes through, one contiguous range of code points
    // is shifted by a fixed offset, three single characters get their own bytes, and anything else
    // becomes '?'.
    auto cp1251 = [](const QString& t) {
        QByteArray b;
        for (QChar c : t) {
            const char16_t u = c.unicode();
            b += u < 0x80 ? char(u) : u >= 0x410 && u <= 0x44F ? char(0xC0 + (u - 0x410)) : u == 0xAB ? char(0xAB)
                 : u == 0xBB ? char(0xBB) : u == 0x451 ? char(0xB8) : '?';
        }
        return b;
    };
    // Created once and captured by reference in the UTF-16 case below.
    QStringEncoder le(QStringConverter::Utf16LE);
    struct Enc { const char* name; std::function<QByteArray(const QString&)> bytes; };
    // Four encodings, two of which start with a byte order mark; every one must give the same
    // three stored books.
    const Enc encodings[] = {
        {"utf-8", [](const QString& t) { return t.toUtf8(); }},
        {"utf-8 bom", [](const QString& t) { return "\xEF\xBB\xBF" + t.toUtf8(); }},
        {"utf-16 bom", [&](const QString& t) { return "\xFF\xFE" + QByteArray(le(t)); }},
        {"windows-1251", cp1251},
    };
    for (const Enc& e : encodings)
        for (const char* eol : {"\r\n", "\n", "\r"}) {
            QString t = text;
            // Every LF between lines is swapped for the chosen line end, so the whole file uses
            // one kind.
            t.replace("\n", QString::fromLatin1(eol));
            t += QString::fromLatin1(eol); // a final line end adds no line
            const QString file = TestEnv::WriteFile("import.csv", e.bytes(t));
            // The highest id is taken anew before each run, so BooksAfter sees only this run's
            // three books even though earlier runs stored the same titles.
            const qint64 before = MaxId();
            Dialogs::ClearRecorded();
            RunImport(file, kFields);
            // The line end is printed as hex because CR and LF would not show in the failure
            // message.
            EXPECT_EQ(BooksAfter(before), kStored) << e.name << " " << QByteArray(eol).toHex().toStdString();
            ASSERT_NE(LastMessage(), nullptr);
            // The count must read 3 in every variant, so a trailing line end adds no blank record.
            EXPECT_EQ(LastMessage()->text, "Ok! В базу данных из файла успешно добавленно 3 записей.");
        }
    // 4 encodings times 3 line ends is 12 imports, each writing 3 history rows, which makes 36.
    // This also requires that the demo catalogue starts with no import rows.
    EXPECT_EQ(HistoryImports(), 12 * 3);
}

TEST_F(Import, ThroughTheMenuIntoTheEmptyCatalogue)
{
    // The empty catalogue's views have no columns yet, so they must gain them from the import.
    Start(false);
    ASSERT_EQ(dmData->m_cdsBooks->RecordCount(), 0);
    const QString file = TestEnv::WriteFile("books.txt", (kHeader + "\r\n" + kRows.join("\r\n")).toUtf8());
    // The menu path first shows a help page, rejected here, then asks for a file, which is
    // answered with the path. The third answer handles the mapping window.
    answers.Push(QDialog::Rejected); // the help page
    answers.PushFile(file);
    bool separatorShown = false;
    answers.PushAction([&](Dialogs::DialogRequest& req) {
        auto* w = static_cast<TfrmImportFromTxt*>(req.dialog);
        EXPECT_EQ(w->windowTitle(), "Импорт карточек книг в Базу Данных из текстового файла");
        EXPECT_EQ(w->FirstLineText(), kHeader);
        separatorShown = w->SeparatorText() == ";";
        auto* combo = w->findChild<QComboBox*>("m_cxGrid_ImportTableView1Column_DBField_0");
        // The first file column's combo has one item per book field.
        EXPECT_EQ(combo->count(), int(frmMain->BookFields().size()));
        EXPECT_EQ(combo->itemText(0), QString()); // the key field
        for (int i = 0; i < kFields.size(); ++i)
            w->SetMapping(i, Caption(kFields[i]));
        answers.PushAction([](Dialogs::DialogRequest& p) {
            EXPECT_EQ(p.caption, "Предварительный просмотрт импортируемых карточек книг из файла");
            auto* pv = static_cast<TfrmImportFromTxtPreView*>(p.dialog);
            EXPECT_EQ(pv->PreviewView()->RecordCount(), 3);
            p.dialog->findChild<QPushButton*>("m_cxButton_Next")->click();
            return Dialogs::kDialogResult;
        });
        w->findChild<QPushButton*>("m_cxButton_Next")->click();
        // Still inside the mapping window's action: once the preview has finished the import, the
        // mapping window has already closed.
        EXPECT_FALSE(w->isVisible()); // a finished import closes the mapping window too
        return Dialogs::kDialogResult;
    });
    // The checks below rely on all three scripted dialogs having run during this trigger.
    frmMain->findChild<QAction*>("a_Action_ImportBooksFromTxt")->trigger();
    EXPECT_TRUE(separatorShown);
    EXPECT_EQ(BooksAfter(0), kStored);
    EXPECT_EQ(dmData->m_cdsBooks->RecordCount(), 3);
    EXPECT_EQ(frmMain->BookView()->RecordCount(), 3);
    // Edit becomes enabled because a book is now focused in a catalogue that had none.
    EXPECT_TRUE(Named<QAction>(frmMain, "a_Action_EditBook")->isEnabled());
    // The views show the new books in their columns.
    ASSERT_NE(frmMain->BookView()->ColumnByField("name"), nullptr);
    EXPECT_EQ(frmMain->BookView()->Value(0, frmMain->BookView()->ColumnByField("name")).toString().isEmpty(), false);
    ASSERT_NE(frmMain->HistoryView()->ColumnByField("name"), nullptr);
    EXPECT_EQ(frmMain->HistoryView()->RecordCount(), 3);
    // One history row per book, with its new id and name.
    SqlQuery q(&dmData->m_conShelfora);
    // Each book is joined to its history rows; exactly 3 rows means one history row per imported
    // book. The checks then read the first row.
    q.SetSQL("SELECT b.id, h.book_id, h.book_str_id, h.operation, h.operation_comment, h.name, h.date_create "
             "FROM books b JOIN h_books h ON h.book_id = b.id ORDER BY b.id");
    q.Open();
    ASSERT_EQ(q.RecordCount(), 3);
    // book_str_id holds the name and the author joined by "; ".
    EXPECT_EQ(q.Fields(2).AsString(), "Война и мир; Толстой Л. Н.");
    EXPECT_EQ(q.Fields(3).AsString(), "Добавление");
    EXPECT_EQ(q.Fields(4).AsString(), "Импорт из файла");
    EXPECT_EQ(q.Fields(5).AsString(), "Война и мир");
    // The creation date is only required to be filled, since its value depends on when the test
    // runs.
    EXPECT_FALSE(q.Fields(6).AsString().isEmpty());
}

TEST_F(Import, AMalformedFileImportsNothing)
{
    Start(true);
    const qint64 before = MaxId();
    // Fewer than two lines: no window.
    Dialogs::ClearRecorded();
    // A header line alone is refused before the mapping window opens; the trailing line end does
    // not count as a second line.
    EXPECT_FALSE(frmMain->ImportWindow()->Execute(TestEnv::WriteFile("one.csv", kHeader.toUtf8() + "\n")));
    EXPECT_EQ(LastMessage()->text, "В файле должно быть минимум две строки!");
    EXPECT_FALSE(frmMain->ImportWindow()->isVisible());
    // A line with another field count, and an empty line.
    for (const QString& bad : {QStringLiteral("a;b;c"), QString()}) {
        const QString file = TestEnv::WriteFile("bad.csv", (kHeader + "\n" + kRows[0] + "\n" + bad + "\n" + kRows[1]).toUtf8());
        bool stays = false;
        Dialogs::ClearRecorded();
        // With finish false no preview answer is queued. The mapping window must stay open after
        // the refused "Далее >>", and no book is written.
        RunImport(file, kFields, false, [&](TfrmImportFromTxt* w) { stays = w->isVisible(); });
        EXPECT_TRUE(stays);
        EXPECT_EQ(LastMessage()->text, "В 3 строке файла ошибка! Кол-во колонок в этой строке не совпадает с кол-вом колонок в "
                                       "первой строке файла!!!");
        EXPECT_EQ(MaxId(), before);
    }
    // None of the refused files leaves an import history row.
    EXPECT_EQ(HistoryImports(), 0);
}

TEST_F(Import, MappingRules)
{
    Start(true);
    // Two file columns on one field: the right-hand one wins; the empty item and unmapped columns are
    // not imported; a row with nothing to write is skipped.
    const QString file = TestEnv::WriteFile(
        "map.csv", QStringLiteral("A;B;C;D\nleft;right;skip;Полка\nx;;;\n;;ignored;\n").toUtf8());
    const qint64 before = MaxId();
    Dialogs::ClearRecorded();
    // Trace: A and B both map to name and D maps to place. "left;right;skip;Полка" stores name
    // "right" and place "Полка". "x;;;" takes its name from the empty B and its place from the
    // empty D, so it has nothing to write and is skipped. ";;ignored;" has a value only in the
    // unmapped C and is skipped too. One book results.
    RunImport(file, {"name", "name", "", "place_storage"});
    const auto got = BooksAfter(before);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].name, "right");
    EXPECT_EQ(got[0].place, "Полка");
    EXPECT_EQ(LastMessage()->text, "Ok! В базу данных из файла успешно добавленно 1 записей.");
}

// The preview shows each record's mapped cells as the file has them (quotes resolved, a line
// break inside quotes kept, the right-hand of two columns on one field, nothing where no column
// goes), and the same rows again after "<< Назад" and "Далее >>".
TEST_F(Import, ThePreviewShowsTheRecordsAsTheyWillBeImported)
{
    Start(true);
    const QString file = TestEnv::WriteFile(
        "preview.csv", QStringLiteral("A;B;C;D;E\r\n"
                                      "\"Книга; \"\"с\"\" кавычками\";left;right;skip;1999\r\n"
                                      "\"две\r\nстроки\";;правый;;\r\n"
                                      "\"q\"tail;l;;x;\"open\r\n")
                           .toUtf8());
    // A goes to name, B and C both go to place_storage (C wins), D goes nowhere and E goes to
    // year. The author field is read too, though no column maps to it.
    const QStringList fields = {"name", "place_storage", "place_storage", "", "year"};
    const QStringList shown = {"name", "place_storage", "year", "author"};
    // Row 2 keeps its quoted CRLF. In row 3, "q" closes its quote and "tail" is appended, giving
    // "qtail". Row 3's C is empty, so its place is empty even though B holds "l". Its last field
    // opens a quote that is never closed, and the line end after it is dropped, giving "open".
    const std::vector<QStringList> want = {
        {"Книга; \"с\" кавычками", "right", "1999", ""},
        {"две\r\nстроки", "правый", "", ""},
        {"qtail", "", "open", ""},
    };
    const qint64 before = MaxId();
    // One entry each time the preview opens; two openings are expected, one before going back and
    // one after.
    std::vector<std::vector<QStringList>> seen; // per opening of the preview
    auto look = [&](Dialogs::DialogRequest& p) {
        GridTableView* v = static_cast<TfrmImportFromTxtPreView*>(p.dialog)->PreviewView();
        std::vector<QStringList> rows;
        for (int r = 0; r < v->RecordCount(); ++r) {
            QStringList row;
            for (const QString& f : shown)
                row << v->Value(r, v->ColumnByField(f)).toString();
            rows.push_back(row);
        }
        seen.push_back(rows);
    };
    // The first preview answer (look, then "<< Назад") is queued before the first "Далее >>".
    // After that click returns, the second answer (look, then finish) is queued and "Далее >>" is
    // clicked again. So this one mapping-window action drives both openings.
    answers.PushAction([&](Dialogs::DialogRequest& req) {
        auto* w = static_cast<TfrmImportFromTxt*>(req.dialog);
        for (int i = 0; i < fields.size(); ++i)
            w->SetMapping(i, fields[i].isEmpty() ? QString() : Caption(fields[i]));
        answers.PushAction([&](Dialogs::DialogRequest& p) {
            look(p);
            p.dialog->findChild<QPushButton*>("cxButton2")->click(); // "<< Назад"
            return Dialogs::kDialogResult;
        });
        w->findChild<QPushButton*>("m_cxButton_Next")->click();
        answers.PushAction([&](Dialogs::DialogRequest& p) {
            look(p);
            p.dialog->findChild<QPushButton*>("m_cxButton_Next")->click();
            return Dialogs::kDialogResult;
        });
        w->findChild<QPushButton*>("m_cxButton_Next")->click();
        return Dialogs::kDialogResult;
    });
    frmMain->ImportWindow()->Execute(file);
    // Both openings must show the same rows, so going back and forward changes no row.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], want);
    EXPECT_EQ(seen[1], want);
    const auto got = BooksAfter(before);
    ASSERT_EQ(got.size(), 3u);
    // The stored texts keep the quoted CRLF and the unterminated field, exactly as the preview
    // showed them.
    EXPECT_EQ(got[1].name, "две\r\nстроки");
    EXPECT_EQ(got[2].year, "open");
}

// A finished import lets go of the file's records; the windows stay for the next import, which
// reads its own file.
TEST_F(Import, AFinishedImportLetsGoOfTheRecords)
{
    Start(true);
    const QString file = TestEnv::WriteFile("held.csv", (kHeader + "\n" + kRows.join("\n")).toUtf8());
    // -1 in either value means the preview action never ran.
    qsizetype heldInPreview = -1;
    int rowsInPreview = -1;
    answers.PushAction([&](Dialogs::DialogRequest& req) {
        auto* w = static_cast<TfrmImportFromTxt*>(req.dialog);
        for (int i = 0; i < kFields.size(); ++i)
            w->SetMapping(i, Caption(kFields[i]));
        answers.PushAction([&](Dialogs::DialogRequest& p) {
            // Taken while the preview is open: the mapping window still holds the file's text at
            // that point.
            heldInPreview = w->Text().size();
            rowsInPreview = static_cast<TfrmImportFromTxtPreView*>(p.dialog)->PreviewView()->RecordCount();
            p.dialog->findChild<QPushButton*>("m_cxButton_Next")->click();
            return Dialogs::kDialogResult;
        });
        w->findChild<QPushButton*>("m_cxButton_Next")->click();
        return Dialogs::kDialogResult;
    });
    frmMain->ImportWindow()->Execute(file);
    EXPECT_GT(heldInPreview, 0);
    EXPECT_EQ(rowsInPreview, 3);
    TfrmImportFromTxt* w = frmMain->ImportWindow();
    // After the import the text is released (capacity 0, not just emptied), and the preview grid
    // is emptied too.
    EXPECT_EQ(w->Text().capacity(), 0);
    EXPECT_EQ(frmMain->ImportPreviewWindow()->PreviewView()->RecordCount(), 0);
    EXPECT_EQ(w->FirstLineText(), kHeader); // the header and the mapping stay
    const qint64 before = MaxId();
    Dialogs::ClearRecorded();
    // The same windows are reused: a second import of the same file reads it again and stores the
    // same three books.
    RunImport(file, kFields);
    EXPECT_EQ(BooksAfter(before), kStored);
    EXPECT_EQ(w->Text().capacity(), 0);
}

TEST_F(Import, SeparatorChoiceCountsOnlyAfterSetting)
{
    Start(true);
    const QString file = TestEnv::WriteFile("sep.csv", QStringLiteral("A|B;C\nx|y;z\n").toUtf8());
    const qint64 before = MaxId();
    answers.PushAction([&](Dialogs::DialogRequest& req) {
        auto* w = static_cast<TfrmImportFromTxt*>(req.dialog);
        // In "A|B;C" the characters '|' and ';' each occur once. The tie goes to the lower code,
        // ';', which gives two header fields.
        EXPECT_EQ(w->SeparatorText(), ";"); // equal counts: the lower code
        EXPECT_EQ(w->HeaderFieldCount(), 2);
        // Only the first character of ";x" is taken, and only the Set button applies it; the field
        // count stays 2.
        w->SetSeparatorText(";x");               // the first character counts
        w->findChild<QPushButton*>("m_cxButton_SetSeparator")->click();
        EXPECT_EQ(w->HeaderFieldCount(), 2);
        w->SetMapping(0, Caption("name"));
        w->SetMapping(1, Caption("author"));
        // The text changes without a click on Set, so the split stays on ';' and "x|y;z" becomes
        // name "x|y" and author "z".
        w->SetSeparatorText("Символ табуляции"); // not applied: the preview splits by ';'
        answers.PushAction([](Dialogs::DialogRequest& p) {
            p.dialog->findChild<QPushButton*>("m_cxButton_Next")->click();
            return Dialogs::kDialogResult;
        });
        w->findChild<QPushButton*>("m_cxButton_Next")->click();
        return Dialogs::kDialogResult;
    });
    frmMain->ImportWindow()->Execute(file);
    const auto got = BooksAfter(before);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].name, "x|y");
    EXPECT_EQ(got[0].author, "z");
}

TEST_F(Import, AFailingBookKeepsTheBooksBeforeItAndShowsTheError)
{
    Start(true);
    // SQLite aborts the insert of any book named BAD, so the second data row fails partway through
    // the import.
    Exec("CREATE TRIGGER refuse BEFORE INSERT ON books WHEN NEW.name = 'BAD' BEGIN SELECT RAISE(ABORT, 'bad book'); END");
    const QString file = TestEnv::WriteFile("fail.csv", QStringLiteral("n;p\nfirst;a\nBAD;b\nthird;c\n").toUtf8());
    const qint64 before = MaxId();
    const int booksBefore = dmData->m_cdsBooks->RecordCount();
    bool previewStays = false;
    answers.PushAction([&](Dialogs::DialogRequest& req) {
        auto* w = static_cast<TfrmImportFromTxt*>(req.dialog);
        w->SetMapping(0, Caption("name"));
        w->SetMapping(1, Caption("place_storage"));
        answers.PushAction([&](Dialogs::DialogRequest& p) {
            p.dialog->findChild<QPushButton*>("m_cxButton_Next")->click();
            // Checked right after the failing finish click: the preview is still open. The action
            // then returns Rejected as the user's answer.
            previewStays = p.dialog->isVisible();
            return int(QDialog::Rejected);
        });
        w->findChild<QPushButton*>("m_cxButton_Next")->click();
        return Dialogs::kDialogResult;
    });
    Dialogs::ClearRecorded();
    frmMain->ImportWindow()->Execute(file);
    EXPECT_TRUE(previewStays);
    const auto got = BooksAfter(before);
    // Only the row before the failure is kept. "third", after it, is not imported, and the single
    // history row matches the single book.
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].name, "first");
    EXPECT_EQ(HistoryImports(), 1);
    // The count rises by one, which shows the data sets were reloaded after the partial import.
    EXPECT_EQ(dmData->m_cdsBooks->RecordCount(), booksBefore + 1); // the data sets were read again
    bool errorShown = false;
    for (const auto& r : Dialogs::Recorded())
        errorShown |= r.icon == Dialogs::Icon::Error && r.text.contains("bad book");
    EXPECT_TRUE(errorShown);
    // The failure leaves no open transaction on the connection.
    EXPECT_FALSE(dmData->m_conShelfora.InTransaction());
}

// The rows go before the commit; when the commit fails the preview shows them again, read from
// the file, so a second "Готово >>" imports them.
TEST_F(Import, AFailedCommitShowsTheRowsAgain)
{
    Start(true);
    // A deferred foreign key is checked at the commit only.
    Exec("PRAGMA foreign_keys = ON");
    Exec("CREATE TABLE import_parent (id INTEGER PRIMARY KEY)");
    Exec("CREATE TABLE import_guard (book REFERENCES import_parent(id) DEFERRABLE INITIALLY DEFERRED)");
    // A book named "guarded" adds an import_guard row that points to an id missing from the empty
    // import_parent. The deferred key rejects it only at commit, after both books are written.
    Exec("CREATE TRIGGER import_guard_t AFTER INSERT ON books WHEN NEW.name = 'guarded' "
         "BEGIN INSERT INTO import_guard VALUES (NEW.id); END");
    const QString file = TestEnv::WriteFile("commit.csv", QStringLiteral("n;p\nguarded;a\nsecond;b\n").toUtf8());
    const qint64 before = MaxId();
    int rowsAfterFailure = -1;
    QString secondName;
    answers.PushAction([&](Dialogs::DialogRequest& req) {
        auto* w = static_cast<TfrmImportFromTxt*>(req.dialog);
        w->SetMapping(0, Caption("name"));
        w->SetMapping(1, Caption("place_storage"));
        answers.PushAction([&](Dialogs::DialogRequest& p) {
            auto* pv = static_cast<TfrmImportFromTxtPreView*>(p.dialog);
            // The same preview is read right after the failing click. Its rows have been read
            // again from the file, so both "guarded" and "second" are there for a retry.
            p.dialog->findChild<QPushButton*>("m_cxButton_Next")->click();
            GridTableView* v = pv->PreviewView();
            rowsAfterFailure = v->RecordCount();
            if (rowsAfterFailure == 2)
                secondName = v->Value(1, v->ColumnByField("name")).toString();
            return int(QDialog::Rejected);
        });
        w->findChild<QPushButton*>("m_cxButton_Next")->click();
        return Dialogs::kDialogResult;
    });
    Dialogs::ClearRecorded();
    frmMain->ImportWindow()->Execute(file);
    ASSERT_NE(LastMessage(), nullptr);
    EXPECT_TRUE(LastMessage()->text.startsWith("Импорт прерван ошибкой. Ни одна книга не добавлена в Базу Данных."))
        << LastMessage()->text.toStdString();
    // The failed commit rolls back both books, so no id is above the one taken before.
    EXPECT_EQ(MaxId(), before);
    EXPECT_EQ(rowsAfterFailure, 2);
    EXPECT_EQ(secondName, "second");
    EXPECT_FALSE(dmData->m_conShelfora.InTransaction());
}

TEST_F(Import, TypedColumnsKeepTheFilesText)
{
    Start(true);
    // Texts a conversion by field type would change: a decimal comma, a thousands separator, a
    // yes/no written as a digit. (A well-formed number may still be stored as a number by the
    // column's affinity: it reads back as the same text.)
    const QString file = TestEnv::WriteFile(
        "typed.csv", QStringLiteral("Название;Цена;Страниц;Год;Сборник\nТипы;220,90;1,234;1999;1\n").toUtf8());
    const qint64 before = MaxId();
    ASSERT_FALSE(RunImport(file, {"name", "price", "pages", "year", "auth_collection"}));
    // The same texts must reach both the book and its history copy; history rows are matched by
    // book_id.
    for (const char* table : {"books", "h_books"}) {
        SqlQuery q(&dmData->m_conShelfora);
        q.SetSQL(QString("SELECT CAST(price AS TEXT), CAST(pages AS TEXT), CAST(year AS TEXT), CAST(auth_collection AS TEXT), "
                         "typeof(price), typeof(pages) FROM %1 WHERE name = 'Типы' AND %2 > :id")
                     .arg(table, QString(table) == "books" ? "id" : "book_id"));
        q.Bind("id", before);
        q.Open();
        ASSERT_FALSE(q.Eof()) << table;
        // The two typeof checks show that the comma texts stayed text rather than being converted.
        const QStringList want = {"220,90", "1,234", "1999", "1", "text", "text"};
        for (int i = 0; i < want.size(); ++i)
            EXPECT_EQ(q.Fields(i).AsString(), want[i]) << table << " column " << i;
    }
}

TEST_F(Import, AFullDiskShowsTheRealCauseAndWhatHappenedToTheBooks)
{
    Start(true);
    // The file may grow by a few pages only: SQLite reports "database or disk is full" as on a
    // full disk.
    QString rows = QStringLiteral("n;a\n");
    // 400 rows, each with a 400-character annotation, meant to outgrow the four spare pages
    // allowed below.
    for (int i = 0; i < 400; ++i)
        rows += QStringLiteral("Книга %1;%2\n").arg(i).arg(QString(400, 'x'));
    const QString file = TestEnv::WriteFile("full.csv", rows.toUtf8());
    SqlQuery pages(&dmData->m_conShelfora);
    pages.SetSQL("PRAGMA page_count");
    pages.Open();
    // The database may grow only four pages beyond its current count before SQLite refuses further
    // writes.
    Exec(QString("PRAGMA max_page_count = %1").arg(pages.Fields(0).AsInteger() + 4));
    const qint64 before = MaxId();
    const int historyBefore = HistoryImports();
    Dialogs::ClearRecorded();
    answers.PushAction([&](Dialogs::DialogRequest& req) {
        auto* w = static_cast<TfrmImportFromTxt*>(req.dialog);
        w->SetMapping(0, Caption("name"));
        w->SetMapping(1, Caption("annotation"));
        answers.PushAction([&](Dialogs::DialogRequest& p) {
            p.dialog->findChild<QPushButton*>("m_cxButton_Next")->click();
            return int(QDialog::Rejected);
        });
        w->findChild<QPushButton*>("m_cxButton_Next")->click();
        return Dialogs::kDialogResult;
    });
    frmMain->ImportWindow()->Execute(file);
    // The limit is lifted again right after the import, so it cannot affect the checks or the
    // teardown that follow.
    Exec("PRAGMA max_page_count = 1073741823");
    const auto* m = LastMessage();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->icon, Dialogs::Icon::Error);
    EXPECT_TRUE(m->text.startsWith("Импорт прерван ошибкой.")) << m->text.toStdString();
    EXPECT_TRUE(m->text.contains("database or disk is full")) << m->text.toStdString();
    // The message must give SQLite's own cause, not a transaction error that followed from it.
    EXPECT_FALSE(m->text.contains("transaction", Qt::CaseInsensitive)) << m->text.toStdString();
    // The message tells what the catalogue holds now.
    const int kept = int(BooksAfter(before).size());
    EXPECT_LT(kept, 400);
    EXPECT_EQ(HistoryImports() - historyBefore, kept);
    if (kept == 0)
        EXPECT_TRUE(m->text.contains("Ни одна книга не добавлена в Базу Данных.")) << m->text.toStdString();
    else
        EXPECT_TRUE(m->text.contains(QString("книги до ошибки: %1.").arg(kept))) << m->text.toStdString();
    EXPECT_FALSE(dmData->m_conShelfora.InTransaction());
}

TEST_F(Import, TheTextExportReadsBackExactly)
{
    Start(true);
    // Texts that stress the export's quoting: quotes at either end, inside or alone, tabs, each
    // kind of line break, surrounding blanks, and the ';' separator.
    const QStringList hostile = {
        "\"begins with a quote", "ends with a quote\"", "in\"side", "tab\there", "line\nbreak", "cr\ronly",
        "crlf\r\nand\n\nmore", "\"\"", " blanks around ", "semi;colon", "\"", "\t", "\n"};
    // Grouping is cleared so the export holds plain book rows.
    frmMain->BookView()->ClearGrouping();
    for (const QString& h : hostile)
        dmData->Operations().AddBook({{"name", h}, {"author", "Враг " + h}});
    const QString exported = static_cast<CatalogueHost*>(frmMain)->ExportGrid(ptBooks, TestEnv::Home() + "round", GridExport::Format::Text, true);
    // The export's columns are the visible columns in on-screen order. The mapping sends only the
    // name and author columns to their fields and skips the rest.
    std::vector<GridColumn*> cols;
    for (GridColumn* c : frmMain->BookView()->ColumnsInPositionOrder())
        if (c->Visible())
            cols.push_back(c);
    QStringList mapping;
    for (GridColumn* c : cols)
        mapping << (c->DataField() == "name" || c->DataField() == "author" ? c->DataField() : QString());
    const qint64 before = MaxId();
    Dialogs::ClearRecorded();
    // The exported file goes back through the normal mapping window and preview.
    ASSERT_FALSE(RunImport(exported, mapping));
    ASSERT_NE(LastMessage(), nullptr);
    ASSERT_TRUE(LastMessage()->text.startsWith("Ok!")) << LastMessage()->text.toStdString();
    QStringList names, authors;
    for (const Stored& s : BooksAfter(before)) {
        names << s.name;
        authors << s.author;
    }
    // Every hostile text must come back unchanged, in the name and in the author.
    for (const QString& h : hostile) {
        EXPECT_TRUE(names.contains(h)) << h.toStdString();
        EXPECT_TRUE(authors.contains("Враг " + h)) << h.toStdString();
    }

    // Python's csv module reads the same texts (excel-tab dialect).
    QProcess py;
    // Python's csv reader with the excel-tab dialect parses the export independently; the
    // utf-8-sig encoding also accepts a leading byte order mark.
    py.start("/usr/bin/python3", {"-c", "import csv, json, sys\n"
                                         "rows = list(csv.reader(open(sys.argv[1], encoding='utf-8-sig', newline=''), "
                                         "dialect='excel-tab'))\n"
                                         "print(json.dumps(rows))",
                                  exported});
    // If the interpreter is missing or fails, the rest of the test is skipped rather than failed.
    if (!py.waitForFinished(60000) || py.exitCode() != 0)
        GTEST_SKIP() << "python3 is not available";
    const QJsonArray rows = QJsonDocument::fromJson(py.readAllStandardOutput()).array();
    int nameCol = -1;
    for (int i = 0; i < int(cols.size()); ++i)
        if (cols[i]->DataField() == "name")
            nameCol = i;
    ASSERT_GE(nameCol, 0);
    QStringList pyNames;
    for (const auto& r : rows) {
        // Every parsed row must have one cell per visible column, so no quoted tab or line break
        // has split a record.
        EXPECT_EQ(r.toArray().size(), qsizetype(cols.size()));
        pyNames << r.toArray()[nameCol].toString();
    }
    for (const QString& h : hostile)
        EXPECT_TRUE(pyNames.contains(h)) << h.toStdString();
}

// The preview's columns are as wide as their texts; when the import windows have gone the
// catalogue's window has the keyboard again.
TEST_F(Import, ThePreviewFitsItsColumnsAndTheMainWindowIsActiveAfterwards)
{
    Start(false);
    frmMain->show();
    // The main window is shown and activated first, so the final active-window check has something
    // to return to.
    frmMain->activateWindow();
    QApplication::processEvents();
    const QString longName = QStringLiteral("Очень длинное название книги, которое не помещается в узкую колонку");
    const QString file = TestEnv::WriteFile(
        "fit.csv", (kHeader + "\n" + longName + ";Толстой Л. Н.;Полка 1;0062703218;1869").toUtf8());
    answers.Push(QDialog::Rejected); // the help page
    answers.PushFile(file);
    // Holds a column's width and its text's pixel width, for the single data row.
    std::vector<std::pair<int, int>> widthAndText; // per column with a value
    answers.PushAction([&](Dialogs::DialogRequest& req) {
        auto* w = static_cast<TfrmImportFromTxt*>(req.dialog);
        for (int i = 0; i < kFields.size(); ++i)
            w->SetMapping(i, Caption(kFields[i]));
        answers.PushAction([&](Dialogs::DialogRequest& p) {
            GridTableView* v = static_cast<TfrmImportFromTxtPreView*>(p.dialog)->PreviewView();
            // Measured in the tree's own font; the next test covers cells painted in a different
            // font.
            const QFontMetrics fm(v->findChild<QTreeView*>()->font());
            for (int i = 0; i < v->ColumnCount(); ++i) {
                const QString text = v->DisplayText(0, v->Column(i));
                if (!text.isEmpty())
                    widthAndText.push_back({v->Column(i)->Width(), fm.horizontalAdvance(text)});
            }
            p.dialog->findChild<QPushButton*>("m_cxButton_Next")->click();
            return Dialogs::kDialogResult;
        });
        w->findChild<QPushButton*>("m_cxButton_Next")->click();
        return Dialogs::kDialogResult;
    });
    frmMain->findChild<QAction*>("a_Action_ImportBooksFromTxt")->trigger();
    // All five mapped columns hold a value in this row, which gives five pairs.
    ASSERT_EQ(widthAndText.size(), 5u);
    for (const auto& [width, text] : widthAndText)
        EXPECT_GT(width, text);
    QApplication::processEvents();
    // Once both import windows have closed, the main window must be active again.
    EXPECT_EQ(QApplication::activeWindow(), frmMain);
}

// The fit measures each text in the font its cell is painted in: with the largest font size the
// content style is larger than the tree's own font, and no ISBN or title may end in an ellipsis.
TEST_F(Import, AfterTheFitEveryCellsTextFitsAtThePaintedFont)
{
    Start(false);
    Named<QAction>(frmMain, "a_Action_SetAppFontSize_12")->trigger();
    const QString longName =
        QStringLiteral("Название книги, которое в крупном шрифте шире");
    const QString file = TestEnv::WriteFile(
        "fitfont.csv", (kHeader + "\n" + longName + ";Толстой Л. Н.;Полка 1;978-5-389-07435-9;1869\n" +
                        "Война и мир;Достоевский Фёдор Михайлович;Полка 12;978-5-17-090630-7;2015")
                           .toUtf8());
    struct Cell
    {
        QString text;
        int need = 0, room = 0;
        bool larger = false; // painted in a font larger than the tree's
    };
    std::vector<Cell> cells;
    auto inspectPreview = [&](Dialogs::DialogRequest& p) {
        auto* tree = static_cast<TfrmImportFromTxtPreView*>(p.dialog)->PreviewView()->findChild<QTreeView*>();
        // room is the header section's width. need is the text's advance plus the style's
        // focus-frame margin and one pixel, on each side.
        const int margin = tree->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, tree) + 1;
        QAbstractItemModel* m = tree->model();
        for (int r = 0; r < m->rowCount(); ++r)
            for (int c = 0; c < m->columnCount(); ++c) {
                const QModelIndex i = m->index(r, c);
                const QString text = i.data(Qt::DisplayRole).toString();
                if (text.isEmpty())
                    continue;
                const QVariant f = i.data(Qt::FontRole);
                // A cell without its own font role is painted in the tree's font.
                const QFont font = f.isValid() ? f.value<QFont>() : tree->font();
                cells.push_back({text, QFontMetrics(font).horizontalAdvance(text) + 2 * margin,
                                 tree->header()->sectionSize(c),
                                 QFontInfo(font).pixelSize() > QFontInfo(tree->font()).pixelSize()});
            }
        return int(QDialog::Rejected);
    };
    answers.PushAction([&](Dialogs::DialogRequest& req) {
        auto* w = static_cast<TfrmImportFromTxt*>(req.dialog);
        for (int i = 0; i < kFields.size(); ++i)
            w->SetMapping(i, Caption(kFields[i]));
        answers.PushAction(inspectPreview);
        w->findChild<QPushButton*>("m_cxButton_Next")->click();
        return int(QDialog::Rejected);
    });
    frmMain->ImportWindow()->Execute(file);
    // Two data rows with all five mapped fields filled give 10 cells.
    ASSERT_EQ(cells.size(), 10u);
    // The first cell must be painted larger than the tree's font, otherwise the check could pass
    // while measuring in the wrong font.
    EXPECT_TRUE(cells.front().larger);
    for (const Cell& c : cells) {
        if (c.need > 480) // the fit's widest column; the rest of such a text is elided
            EXPECT_EQ(c.room, 480) << c.text.toStdString();
        else
            EXPECT_LE(c.need, c.room) << c.text.toStdString();
    }
}

// The views follow an import through the operations' signal alone (the import session, no
// window): the groups of the three views close, a catalogue that was empty gets its columns, one
// with books goes to the last book and its last history row, and the book actions follow.
TEST_F(Import, TheViewsFollowAnImportThroughTheSignalAlone)
{
    // Runs once on an empty catalogue and once on demo books; each pass starts afresh and tears
    // down at its end.
    for (const bool demo : {false, true}) {
        SCOPED_TRACE(demo ? "demo catalogue" : "empty catalogue");
        Start(demo);
        GridTableView* const views[] = {frmMain->BookView(), frmMain->HistoryView(), frmMain->ReaderView()};
        auto allCollapsed = [](GridTableView* v) {
            for (int r = 0; r < v->VisibleRowCount(); ++r)
                if (v->IsGroupRow(r) && v->IsRowExpanded(r))
                    return false;
            return true;
        };
        if (demo) {
            // The demo views are grouped (by author if not grouped already) and expanded, so any
            // collapse seen after the import is the signal's doing.
            for (GridTableView* v : {frmMain->BookView(), frmMain->HistoryView()}) {
                if (v->GroupedColumns().empty())
                    v->ColumnByField("author")->SetGroupIndex(0);
                v->ExpandAll();
                ASSERT_FALSE(allCollapsed(v)) << v->objectName().toStdString();
            }
        }
        const int before = dmData->m_cdsBooks->RecordCount();
        {
            // Books go in through the session with no window; the session's scope ends before the
            // views are checked.
            CatalogueOperations::ImportSession session(dmData->Operations());
            session.AddBook({{"name", "Из файла 1"}, {"author", "Автор А"}, {"place_storage", "Полка"}});
            session.AddBook({{"name", "Из файла 2"}, {"author", "Автор Б"}, {"place_storage", "Полка"}});
            session.Commit();
        }
        EXPECT_EQ(frmMain->BookView()->RecordCount(), before + 2);
        ASSERT_NE(frmMain->BookView()->ColumnByField("name"), nullptr);
        ASSERT_NE(frmMain->HistoryView()->ColumnByField("name"), nullptr);
        for (GridTableView* v : views)
            EXPECT_TRUE(allCollapsed(v)) << v->objectName().toStdString();
        EXPECT_TRUE(Named<QAction>(frmMain, "a_Action_EditBook")->isEnabled());
        if (demo) {
            // In the demo catalogue the current records move to the last added book and to its
            // history row.
            EXPECT_EQ(dmData->m_cdsBooks->FieldByName("name").AsString(), "Из файла 2");
            EXPECT_EQ(dmData->m_cdsHBooks->FieldByName("name").AsString(), "Из файла 2");
        }
        TearDown();
    }
}
