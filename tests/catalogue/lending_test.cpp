// Lending and return through the real dialogs, the marks of lent and overdue books, the
// return-date filters, a reader's history and the report of books held too long.
#include "BookCardTestSupport.h"
#include "DesktopInput.h"
#include "Named.h"
#include "catalogue/BooksPage.h"

#include "platform/core/Clock.h"
#include "platform/ui/EditRepositoryItem.h"
#include "platform/ui/GridStyle.h"
#include "platform/ui/GridTableView.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

using namespace BookCardTest;

namespace {

// Fixed "now" for every test, set with Clock::SetFixed right after each CardApp, so overdue marks,
// due-today filters and day-count reports have set results. For example, a return date of
// 13.03.2026 23:00 is already past, and 14.03.2026 9:00 is today with its hour gone.
const QDateTime kNow(QDate(2026, 3, 14), QTime(15, 9, 26));

// Two readers, the second with an apostrophe and a '%' in the name; three books at home.
const char* const kSetup =
    "INSERT INTO readers (id, fio) VALUES (1, 'Иванов И.И.');"
    "INSERT INTO readers (id, fio) VALUES (2, 'О''Брайен 100%');"
    "INSERT INTO books (id, name, author, place_storage, place_storage2, date_return) VALUES "
    "(1, 'Книга А', 'Автор А', 'Шкаф 1', '', ''),"
    "(2, 'Книга Б', 'Автор Б', 'Полка', '', ''),"
    "(3, 'Книга В', 'Автор В', 'Полка', '', '');";

QAction* Action(const char* name)
{
    auto* a = frmMain->findChild<QAction*>(name);
    // EXPECT is used rather than ASSERT because gtest's ASSERT macros only work in functions that
    // return void. A missing action is reported by its name, and null is returned.
    EXPECT_NE(a, nullptr) << name;
    return a;
}

GridTableView* View(const char* name)
{
    // Returns null, with no test failure, when no grid view has that object name.
    return frmMain->findChild<GridTableView*>(name);
}

GridTableView* Books()
{
    // The main window's books grid, which FocusBook, the style checks and the return-date filters
    // all work on.
    return View("m_cxGrid_BookDBTableView1");
}

// Makes a book the current one of the books data set and the view.
void FocusBook(int id)
{
    // ASSERT is allowed here because the helper returns void, so a missing id ends only this
    // helper. Both the data set cursor and the view's focused record are moved, and RecNo is used
    // as the view's record index.
    ASSERT_TRUE(dmData->m_cdsBooks->Locate("id", id));
    Books()->SetFocusedRecordIndex(dmData->m_cdsBooks->RecNo());
}

// One h_books row as the tests read it. The fields are QVariant so that a NULL column can be told
// apart from an empty string, which the return checks rely on (place.isNull versus reader "").
struct HistoryRow
{
    // reader is read from place_storage2, date from date_return and place from place_storage, in
    // the order the SELECT lists them.
    QVariant operation, comment, bookId, bookStr, reader, date, place;
};

HistoryRow LastHistory(int bookId)
{
    // A separate connection to the catalogue file, so the test sees what reached the file and not
    // what the app's data sets hold in memory.
    SqlConnection con;
    con.Open(CataloguePath(), true);
    SqlQuery q(&con);
    q.SetSQL("SELECT operation, operation_comment, book_id, book_str_id, place_storage2, date_return, place_storage "
             "FROM h_books WHERE book_id = :id ORDER BY rowid DESC LIMIT 1");
    q.Bind("id", QString::number(bookId));
    q.Open();
    q.First();
    // If the book has no history row, every field is a default, null QVariant.
    if (q.Eof())
        return {};
    return {q.Fields(0).AsVariant(), q.Fields(1).AsVariant(), q.Fields(2).AsVariant(), q.Fields(3).AsVariant(),
            q.Fields(4).AsVariant(), q.Fields(5).AsVariant(), q.Fields(6).AsVariant()};
}

QString BookText(int id, const char* column)
{
    // The column name and id are pasted into the SQL text, so only fixed column names from these
    // tests are passed in.
    return FileValue(QString("SELECT %1 FROM books WHERE id = %2").arg(column).arg(id)).toString();
}

// Answers the next modal window by driving it: fill, then press its Ok button.
void DriveDialog(Dialogs::ScriptedAnswers& answers, std::function<void(QDialog*)> fill, bool pressOk = true)
{
    // Queues one scripted answer for the next modal window. fill is captured by value because the
    // lambda runs later, when the triggered action opens the dialog, after DriveDialog has
    // returned. With pressOk false, the dialog is only inspected.
    answers.PushAction([fill, pressOk](Dialogs::DialogRequest& req) {
        fill(req.dialog);
        if (pressOk)
            req.dialog->findChild<QPushButton*>("cxButton_Ok")->click();
        return Dialogs::kDialogResult;
    });
}

void SetDate(QDialog* dlg, const QString& text)
{
    // The date is set through the editor's repository item rather than by typing, so the value
    // arrives exactly as given, e.g. "20.03.2026 18:30:00".
    auto* item = dlg->findChild<EditRepositoryItem*>("DateItem_Return");
    auto* editor = dlg->findChild<QWidget*>("m_cxDateEdit_Return");
    ASSERT_TRUE(item && editor);
    item->SetEditorValue(editor, text);
}

void SetList(QDialog* dlg, const QString& text)
{
    auto* combo = dlg->findChild<QComboBox*>("m_cxComboBox_List");
    ASSERT_NE(combo, nullptr);
    // setEditText puts free text into the editable combo, so a reader or place missing from its
    // list can be entered, as "Коробка" is later.
    combo->setEditText(text);
}

std::vector<int> VisibleIds(GridTableView* v, const char* idField)
{
    std::vector<int> out;
    GridColumn* c = v->ColumnByField(idField);
    for (int r : v->RecordsInViewOrder())
        out.push_back(v->Value(r, c).toInt());
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace

TEST(Lending, LendWithAndWithoutDateAndReturnToTheSameAndANewPlace)
{
    // Starts the app on a catalogue seeded with kSetup. Books 1 and 2 are then lent and returned
    // in the same app, so history builds up to one row per operation.
    CardApp app(false, kSetup);
    Clock::SetFixed(kNow);
    // Lives for the whole test. Each DriveDialog pushes one answer, which the next dialog opened
    // by an action uses up.
    Dialogs::ScriptedAnswers answers;

    // Without a date: the comment says so and the book keeps no date.
    FocusBook(1);
    DriveDialog(answers, [](QDialog* d) {
        auto* combo = d->findChild<QComboBox*>("m_cxComboBox_List");
        // Both seeded readers are listed, and the first one is preselected.
        EXPECT_EQ(combo->count(), 2);
        EXPECT_EQ(combo->currentText(), "Иванов И.И."); // the first reader is chosen
        EXPECT_EQ(d->windowTitle(), "Отдать книгу почитать");
    });
    Action("a_Action_GiveBook")->trigger();
    EXPECT_EQ(LastModalResult(), QDialog::Accepted);
    EXPECT_EQ(BookText(1, "place_storage2"), "Иванов И.И.");
    EXPECT_EQ(BookText(1, "date_return"), "");
    EXPECT_EQ(BookText(1, "place_storage"), "Шкаф 1");
    HistoryRow h = LastHistory(1);
    EXPECT_EQ(h.operation.toString(), "Изменение");
    // With no date, the comment carries "(дата не указана)" in place of a date, and date_return
    // stays empty.
    EXPECT_EQ(h.comment.toString(), "Книга отдана: Иванов И.И. до: (дата не указана)");
    EXPECT_EQ(h.bookId.toString(), "1");
    EXPECT_EQ(h.bookStr.toString(), "Книга А; Автор А");
    EXPECT_EQ(h.reader.toString(), "Иванов И.И.");
    EXPECT_EQ(h.date.toString(), "");
    // A lending writes no place into the history row, so that column stays NULL.
    EXPECT_TRUE(h.place.isNull());

    // With a date: the comment ends with the date as the box shows it; the book holds the same text.
    FocusBook(2);
    DriveDialog(answers, [](QDialog* d) {
        // This name has an apostrophe and a '%'. The expectations check that it is stored and
        // quoted exactly as typed.
        SetList(d, "О'Брайен 100%");
        SetDate(d, "20.03.2026 18:30:00");
    });
    Action("a_Action_GiveBook")->trigger();
    EXPECT_EQ(BookText(2, "place_storage2"), "О'Брайен 100%");
    EXPECT_EQ(BookText(2, "date_return"), "20.03.2026 18:30:00");
    h = LastHistory(2);
    EXPECT_EQ(h.comment.toString(), "Книга отдана: О'Брайен 100% до: 20.03.2026 18:30:00");
    // The history row's date column holds the same text as the book's date_return.
    EXPECT_EQ(h.date.toString(), "20.03.2026 18:30:00");

    // Return to the same place: the place is not written into the history row.
    FocusBook(1);
    DriveDialog(answers, [](QDialog* d) {
        // The return dialog reuses the list combo for the place, preselected with the book's
        // current place. It hides the date box and the add-reader button.
        EXPECT_EQ(d->windowTitle(), "Вернуть ранее отданную книгу");
        EXPECT_EQ(d->findChild<QComboBox*>("m_cxComboBox_List")->currentText(), "Шкаф 1");
        EXPECT_TRUE(d->findChild<QWidget*>("m_cxDateEdit_Return")->isHidden());
        EXPECT_TRUE(d->findChild<QWidget*>("m_cxButton_AddNewReader")->isHidden());
    });
    Action("a_Action_ReturnBook")->trigger();
    EXPECT_EQ(BookText(1, "place_storage2"), "");
    EXPECT_EQ(BookText(1, "date_return"), "");
    EXPECT_EQ(BookText(1, "place_storage"), "Шкаф 1");
    h = LastHistory(1);
    EXPECT_EQ(h.operation.toString(), "Изменение");
    EXPECT_EQ(h.comment.toString(), "Книга возвращена в:Шкаф 1, от:Иванов И.И.");
    // The place is unchanged, so it stays NULL. The reader and date columns are written as empty
    // strings, not NULL.
    EXPECT_TRUE(h.place.isNull());
    EXPECT_EQ(h.reader.toString(), "");
    EXPECT_EQ(h.date.toString(), "");

    // Return to a newly typed place: both the book and the history row get it.
    FocusBook(2);
    // A place not in the list, typed in, becomes the book's place_storage and is also written into
    // the history row.
    DriveDialog(answers, [](QDialog* d) { SetList(d, "Коробка"); });
    Action("a_Action_ReturnBook")->trigger();
    EXPECT_EQ(BookText(2, "place_storage"), "Коробка");
    EXPECT_EQ(BookText(2, "place_storage2"), "");
    h = LastHistory(2);
    EXPECT_EQ(h.comment.toString(), "Книга возвращена в:Коробка, от:О'Брайен 100%");
    EXPECT_EQ(h.place.toString(), "Коробка");
    // Two lendings and two returns, one history row each.
    EXPECT_EQ(FileCount("h_books"), 4);
}

TEST(Lending, BothDialogsNameTheBookTheyActOn)
{
    CardApp app(false, kSetup);
    Clock::SetFixed(kNow);
    Dialogs::ScriptedAnswers answers;
    QString shown;
    // A missing label gives "(none)", so the contains checks fail and show what was read.
    auto read = [&](QDialog* d) {
        auto* label = Named<QLabel>(d, "cxLabel_Book");
        shown = label ? label->text() : QString("(none)");
    };
    FocusBook(2);
    // Opened only to read the label. Ok is not pressed.
    DriveDialog(answers, read, false);
    Action("a_Action_GiveBook")->trigger();
    EXPECT_TRUE(shown.contains("Книга Б")) << shown.toStdString();
    // This time Ok is pressed, so book 2 is lent before the return dialog is opened on it.
    DriveDialog(answers, read);
    Action("a_Action_GiveBook")->trigger();
    DriveDialog(answers, read, false);
    Action("a_Action_ReturnBook")->trigger();
    EXPECT_TRUE(shown.contains("Книга Б")) << shown.toStdString();
}

// The date box typed into with the keyboard, the way a user does it: Home, digits, then a mouse
// click on Ok. The dialog takes exactly what the box shows, or names a text that is no date.
TEST(Lending, TheDateTakenIsTheOneTheBoxShows)
{
    CardApp app(false, kSetup);
    Clock::SetFixed(kNow);
    const struct
    {
        const char* before; // the box's value when the typing starts
        const char* typed;
        // The text expected in books.date_return. It is left unchecked for bad cases, which must
        // write nothing.
        const char* stored; // "" with bad: nothing written
        const char* comment;
        bool bad;
    } cases[] = {
        {"20.03.2026 18:30:00", "25", "25.03.2026 18:30:00", "до: 25.03.2026 18:30:00", false},
        {"20.03.2026 18:30:00", "3", "30.03.2026 18:30:00", "до: 30.03.2026 18:30:00", false},
        {"20.03.2026 18:30:00", "05", "05.03.2026 18:30:00", "до: 05.03.2026 18:30:00", false},
        {"", "01042026", "01.04.2026", "до: 01.04.2026", false},
        {"", "010420260705", "01.04.2026 7:05:00", "до: 01.04.2026 07:05:00", false},
        {"", "99999999", "", "", true},
        {"", "31022026", "", "", true},
        {"28.02.2026", "31", "", "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.before << " + " << c.typed);
        // Each case first puts book 1 back home in the file. It then refreshes the data set so the
        // lend dialog opens on an unlent book, and records the history count so a bad date can be
        // shown to add no row.
        ExecOnFile("UPDATE books SET place_storage2 = '', date_return = '' WHERE id = 1");
        dmData->m_cdsBooks->Refresh();
        FocusBook(1);
        Dialogs::ClearRecorded();
        const int history = FileCount("h_books");
        bool stillOpen = false;
        Dialogs::ScriptedAnswers answers;
        // The lambda captures the case by reference. This is sound only because it runs inside the
        // trigger() call of the same iteration.
        answers.PushAction([&](Dialogs::DialogRequest& req) {
            QDialog* d = req.dialog;
            // An empty before leaves the box as the dialog opens it.
            if (*c.before)
                SetDate(d, c.before);
            Named<QWidget>(d, "m_cxDateEdit_Return")->setFocus(Qt::TabFocusReason);
            // Home puts the caret at the start, so digits overwrite from the day onward. "3" typed
            // over "20.03.2026 18:30:00" replaces only the first digit and gives 30.03.2026. "31"
            // typed over "28.02.2026" gives 31.02.2026, which is refused.
            DesktopInput::Key(d, Qt::Key_Home);
            DesktopInput::Type(d, c.typed);
            DesktopInput::Key(d, Qt::Key_Escape); // closes the calendar the digits opened
            DesktopInput::Click(Named<QPushButton>(d, "cxButton_Ok"));
            // Read right after the click. A refused date leaves the dialog shown.
            stillOpen = d->isVisible();
            return Dialogs::kDialogResult;
        });
        Action("a_Action_GiveBook")->trigger();
        if (c.bad) {
            EXPECT_TRUE(stillOpen);
            // A bad date gives exactly one message, starting with "Дата ". The book stays unlent
            // and no history row is added.
            ASSERT_EQ(Messages().size(), 1);
            EXPECT_TRUE(Messages()[0].startsWith("Дата ")) << Messages()[0].toStdString();
            EXPECT_EQ(FileCount("h_books"), history);
            EXPECT_EQ(BookText(1, "place_storage2"), "");
        } else {
            EXPECT_FALSE(stillOpen);
            EXPECT_EQ(Messages(), QStringList());
            // The stored text follows the date box's format, while the comment pads the hour.
            // "010420260705" is stored as "01.04.2026 7:05:00" but ends the comment as "07:05:00".
            EXPECT_EQ(BookText(1, "date_return"), c.stored);
            const QString comment = LastHistory(1).comment.toString();
            EXPECT_TRUE(comment.endsWith(c.comment)) << comment.toStdString();
        }
    }
}

TEST(Lending, EmptyInputOrAFailedWriteKeepsTheDialogOpenAndWritesNothing)
{
    CardApp app(false, kSetup);
    Clock::SetFixed(kNow);
    Dialogs::ScriptedAnswers answers;
    FocusBook(3);

    // An empty reader: the message, and the dialog stays.
    bool stillOpen = false;
    answers.PushAction([&](Dialogs::DialogRequest& req) {
        // A reader of spaces only counts as empty input.
        SetList(req.dialog, "   ");
        req.dialog->findChild<QPushButton*>("cxButton_Ok")->click();
        stillOpen = req.dialog->isVisible();
        // The answer returns Rejected itself, since Ok left the dialog open.
        return int(QDialog::Rejected);
    });
    Action("a_Action_GiveBook")->trigger();
    EXPECT_TRUE(stillOpen);
    EXPECT_TRUE(Messages().contains("Вы не ввели данные!"));
    EXPECT_EQ(FileCount("h_books"), 0);

    // The book row cannot be written: neither it nor the history row is kept, the error shows.
    dmData->m_conShelfora.ExecSQL(
        "CREATE TRIGGER refuse BEFORE UPDATE ON books BEGIN SELECT RAISE(ABORT, 'disk full'); END;");
    // The trigger aborts every UPDATE on books with "disk full", so the lending's book write
    // fails. ClearRecorded drops the first part's message so that only this attempt's dialogs are
    // searched.
    Dialogs::ClearRecorded();
    answers.PushAction([&](Dialogs::DialogRequest& req) {
        req.dialog->findChild<QPushButton*>("cxButton_Ok")->click();
        stillOpen = req.dialog->isVisible();
        return int(QDialog::Rejected);
    });
    Action("a_Action_GiveBook")->trigger();
    EXPECT_TRUE(stillOpen);
    bool errorShown = false;
    for (const auto& r : Dialogs::Recorded())
        errorShown = errorShown || r.text.contains("disk full");
    EXPECT_TRUE(errorShown);
    EXPECT_EQ(FileCount("h_books"), 0);
    EXPECT_EQ(BookText(3, "place_storage2"), "");
    // The file, the in-memory history data set and the books data set's cached field all hold
    // nothing of the failed lending.
    EXPECT_EQ(dmData->m_cdsHBooks->RecordCount(), 0);
    ASSERT_TRUE(dmData->m_cdsBooks->Locate("id", 3));
    EXPECT_EQ(dmData->m_cdsBooks->FieldByName("place_storage2").AsString(), "");
}

TEST(Lending, ReturnDatesAreMarkedAsDatesAndGarbageIsNoDate)
{
    // Yesterday, today at an hour already passed, tomorrow, none, text that is no date, and a
    // date written as ISO text, which is read as the date it is.
    CardApp app(false,
                "INSERT INTO books (id, name, place_storage, place_storage2, date_return) VALUES "
                "(1, 'a', 'Шкаф', 'Иванов', '13.03.2026 23:00:00'),"
                "(2, 'b', 'Шкаф', 'Иванов', '14.03.2026 9:00:00'),"
                "(3, 'c', 'Шкаф', 'Иванов', '15.03.2026'),"
                "(4, 'd', 'Шкаф', 'Иванов', ''),"
                "(5, 'e', 'Шкаф', 'Иванов', 'abc'),"
                "(6, 'f', 'Шкаф', 'Иванов', '2026-03-13'),"
                "(7, 'g', 'Шкаф', '', '');");
    Clock::SetFixed(kNow);
    GridTableView* v = Books();
    // Finds the record index by scanning the data set's id column, then asks the page's
    // content-style handler for that record and column. The result is "missing" when no record has
    // the id and "none" when the handler gives no style.
    auto style = [&](int id, const char* field) -> QString {
        GridColumn* c = v->ColumnByField(field);
        for (int r = 0; r < dmData->m_cdsBooks->RecordCount(); ++r)
            if (dmData->m_cdsBooks->Value(r, dmData->m_cdsBooks->FieldIndex("id")).toInt() == id) {
                GridStyle* s = frmMain->BooksPage()->m_cxGrid_BookDBTableView1StylesGetContentStyle(r, c);
                return s ? s->objectName() : QString("none");
            }
        return "missing";
    };
    const struct
    {
        int id;
        const char* expected;
    } dates[] = {{1, "cxStyle_DateReturnRed"},   {2, "cxStyle_DateReturnYellow"}, {3, "cxStyle_BooksContent"},
                 {4, "cxStyle_BooksContent"},    {5, "cxStyle_BooksContent"},     {6, "cxStyle_DateReturnRed"}};
    for (const auto& d : dates)
        EXPECT_EQ(style(d.id, "date_return"), d.expected) << d.id;
    // On a lent book, the reader column gets its own style and the place column gets
    // cxStyle_PlaseStorageStrikeOut. Book 7, which is not lent, gets plain content in both.
    EXPECT_EQ(style(1, "place_storage2"), "cxStyle_PlaceStorage2");
    EXPECT_EQ(style(1, "place_storage"), "cxStyle_PlaseStorageStrikeOut");
    EXPECT_EQ(style(7, "place_storage"), "cxStyle_BooksContent");
    EXPECT_EQ(style(7, "place_storage2"), "cxStyle_BooksContent");
    // Columns without a rule get no style at all.
    EXPECT_EQ(style(1, "name"), "none");

    // The filters compare dates as the marks do: overdue shows the two books due yesterday,
    // due today only today's; no date and garbage are in neither.
    Action("a_Action_Filter_NoReturnedBooks")->trigger();
    // Overdue holds books 1 and 6 only. Book 2, due today at an hour already passed, is left out,
    // matching its yellow mark rather than red.
    EXPECT_EQ(VisibleIds(v, "id"), (std::vector<int>{1, 6}));
    Action("a_Action_Filter_TodayReturnedBooks")->trigger();
    EXPECT_EQ(VisibleIds(v, "id"), std::vector<int>{2});
    Action("a_Action_Filter_ShowAllBooks")->trigger();
    // Show-all brings back all seven books, including book 7, which is not lent.
    EXPECT_EQ(v->RecordCount(), 7);
}

TEST(Lending, ReportOfBooksHeldTooLongTakesTheLastLendingByDate)
{
    // Book 1: lent to O'Brien twice (the later lending, 20.02, counts), plus a row whose date is
    // no date. Book 2: lent recently. Book 3: lent without any lending row. Book 4: at home.
    CardApp app(false,
                "INSERT INTO readers (id, fio) VALUES (1, 'О''Брайен 100%'), (2, 'Иванов');"
                "INSERT INTO books (id, name, place_storage, place_storage2) VALUES "
                "(1, 'a', 'Шкаф', 'О''Брайен 100%'), (2, 'b', 'Шкаф', 'Иванов'), (3, 'c', 'Шкаф', 'Иванов'),"
                "(4, 'd', 'Шкаф', '');"
                "INSERT INTO h_books (book_id, date_create, place_storage2, operation, operation_comment) VALUES "
                "('1', '01.01.2026 10:00:00', 'О''Брайен 100%', 'Изменение', 'Книга отдана: О''Брайен 100% до: (дата не указана)'),"
                "('1', '09.01.2026 10:00:00', '', 'Изменение', 'Книга возвращена в:Шкаф, от:О''Брайен 100%'),"
                "('1', '20.02.2026 8:05:00', 'О''Брайен 100%', 'Изменение', 'Книга отдана: О''Брайен 100% до: (дата не указана)'),"
                "('1', 'abc', 'О''Брайен 100%', 'Изменение', 'Книга отдана: О''Брайен 100% до: (дата не указана)'),"
                "('2', '10.03.2026 12:00:00', 'Иванов', 'Изменение', 'Книга отдана: Иванов до: (дата не указана)'),"
                "('4', '01.01.2026 12:00:00', 'О''Брайен 1000', 'Изменение', 'Книга отдана: О''Брайен 1000 до: (дата не указана)');");
    Clock::SetFixed(kNow);
    auto* days = frmMain->findChild<QComboBox*>("m_cxComboBox_NoReturnDays");
    auto* button = frmMain->findChild<QPushButton*>("m_cxButton_ShowNoReturnBooks");
    ASSERT_TRUE(days && button);
    // The report's defaults: 14 days preselected out of seven items.
    EXPECT_EQ(days->currentText(), "14");
    EXPECT_EQ(button->text(), "Книги хранящиеся у читателей более");
    EXPECT_EQ(button->toolTip(), "Т.е. книги отданные читателю более N дней назад");
    EXPECT_EQ(days->count(), 7);

    GridTableView* h = View("m_cxGrid_BookHistoryDBTableView1");
    // With 14 days, book 1's latest lending by date is 20.02.2026 8:05, which is 22 days before
    // 14.03 and so counts. Its "abc" row is no date and is ignored. Book 2's 10.03 lending is only
    // 4 days old, book 3 has no lending row, and book 4 is at home despite its row, so one row
    // remains.
    button->click();
    const std::vector<int> rows = h->RecordsInViewOrder();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(h->Value(rows[0], h->ColumnByField("date_create")).toString(), "20.02.2026 8:05:00");
    EXPECT_EQ(h->Value(rows[0], h->ColumnByField("book_id")).toString(), "1");

    // Enter in the box runs it too; nothing held that long gives the message.
    Dialogs::ClearRecorded();
    // Even book 1's 22 days fall short of 400, so the report finds nothing and shows the message.
    days->setEditText("400");
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    // Return is sent straight to the combo's line edit.
    QApplication::sendEvent(days->lineEdit(), &enter);
    EXPECT_TRUE(Messages().contains("Книг не возвращенных более 400 дней - нет!"));
    // A report that finds nothing leaves the 14-day result in the history grid.
    EXPECT_EQ(h->RecordsInViewOrder().size(), 1u); // the filter stays as it was

    // From the keyboard the key goes to the focused combo box, not to its line edit.
    frmMain->show();
    // The history tab is shown so the combo box can take keyboard focus.
    frmMain->findChild<QTabWidget*>("cxPageControl1")->setCurrentWidget(frmMain->findChild<QWidget*>("cxTabSheet_History"));
    days->setFocus(Qt::TabFocusReason);
    for (int key : {Qt::Key_Return, Qt::Key_Enter}) {
        Dialogs::ClearRecorded();
        days->setEditText("401");
        // The key is sent to the window with the text "\r". Both Return and Enter must run the
        // report exactly once, which the single expected message checks.
        DesktopInput::Key(frmMain, key, "\r");
        EXPECT_EQ(Messages(), QStringList{"Книг не возвращенных более 401 дней - нет!"}) << key;
    }

    // Empty, zero and an over-long number are each refused with the same message.
    for (const char* bad : {"", "0", "99999999999999999999"}) {
        Dialogs::ClearRecorded();
        days->setEditText(bad);
        button->click();
        EXPECT_EQ(Messages(), QStringList{"Вы не указали кол-во дней!"}) << bad;
    }
}

TEST(Lending, TheReportRunsForTheDaysTypedNotForAnItemTheyBegin)
{
    // Lent 10.03 10:00, 12.03 16:00 and 11.03 16:00; now is 14.03 15:09.
    CardApp app(false,
                "INSERT INTO readers (id, fio) VALUES (1, 'Иванов');"
                "INSERT INTO books (id, name, place_storage, place_storage2) VALUES "
                "(1, 'a', 'Шкаф', 'Иванов'), (2, 'b', 'Шкаф', 'Иванов'), (3, 'c', 'Шкаф', 'Иванов');"
                "INSERT INTO h_books (book_id, date_create, place_storage2, operation, operation_comment) VALUES "
                "('1', '10.03.2026 10:00:00', 'Иванов', 'Изменение', 'Книга отдана: Иванов до: (дата не указана)'),"
                "('2', '12.03.2026 16:00:00', 'Иванов', 'Изменение', 'Книга отдана: Иванов до: (дата не указана)'),"
                "('3', '11.03.2026 16:00:00', 'Иванов', 'Изменение', 'Книга отдана: Иванов до: (дата не указана)');");
    Clock::SetFixed(kNow);
    auto* days = frmMain->findChild<QComboBox*>("m_cxComboBox_NoReturnDays");
    ASSERT_TRUE(days);
    GridTableView* h = View("m_cxGrid_BookHistoryDBTableView1");
    frmMain->show();
    // The window is made active so QTest key clicks reach the focused widget.
    QApplication::setActiveWindow(frmMain);
    frmMain->findChild<QTabWidget*>("cxPageControl1")->setCurrentWidget(frmMain->findChild<QWidget*>("cxTabSheet_History"));
    const struct
    {
        const char* typed;
        std::vector<int> held; // the books held longer than that many days
    } cases[] = {{"1", {1, 2, 3}}, {"2", {1, 3}}, {"3", {1}}};
    for (const auto& c : cases) {
        Dialogs::ClearRecorded();
        days->setFocus(Qt::TabFocusReason);
        QWidget* focused = QApplication::focusWidget();
        // Focus may land on the combo itself or on its line edit child.
        ASSERT_TRUE(focused == days || days->isAncestorOf(focused));
        // Ctrl+A selects the old text so the typed digits replace it.
        QTest::keyClick(focused, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(focused, c.typed);
        // The box must show exactly the typed digits, and not a list item they begin, such as 14
        // for "1".
        EXPECT_EQ(days->currentText().toStdString(), c.typed);
        QTest::keyClick(focused, Qt::Key_Return);
        EXPECT_TRUE(Messages().isEmpty()) << c.typed << ": " << Messages().join("|").toStdString();
        EXPECT_EQ(VisibleIds(h, "book_id"), c.held) << c.typed;
    }
}

TEST(Lending, ReaderHistoryMatchesTheNameLiterally)
{
    // Row 2's reader differs from the name only where the name has its '%'. Row 3 holds the name
    // in a return comment, after "от:".
    CardApp app(false,
                "INSERT INTO readers (id, fio) VALUES (1, 'О''Брайен 100%');"
                "INSERT INTO h_books (book_id, date_create, operation, operation_comment) VALUES "
                "('1', '01.01.2026', 'Изменение', 'Книга отдана: О''Брайен 100% до: (дата не указана)'),"
                "('2', '01.01.2026', 'Изменение', 'Книга отдана: О''Брайен 1005 до: (дата не указана)'),"
                "('3', '01.01.2026', 'Изменение', 'Книга возвращена в:Шкаф, от:О''Брайен 100%');");
    // Makes reader 1 the current reader for the go-to-history action.
    ASSERT_TRUE(dmData->m_cdsReaders->Locate("id", 1));
    Action("a_Action_GoToReaderHistory")->trigger();
    auto* pages = frmMain->findChild<QTabWidget*>("cxPageControl1");
    EXPECT_EQ(pages->currentWidget()->objectName(), "cxTabSheet_History");
    GridTableView* h = View("m_cxGrid_BookHistoryDBTableView1");
    // Rows 1 and 3 match, and row 2 does not, so the name's own '%' matched only itself.
    EXPECT_EQ(VisibleIds(h, "book_id"), (std::vector<int>{1, 3}));
    // The filter text shows the name between added '%' signs.
    EXPECT_TRUE(h->Filter()->FilterText().contains("%О'Брайен 100%%"));
}

TEST(Lending, TheCardTakesTheDateItsBoxShowsOrNamesIt)
{
    CardApp app(false,
                QString(kSetup) + "UPDATE books SET place_storage2 = 'Иванов И.И.', date_return = '28.02.2026' WHERE id = 1;"
                                  "UPDATE tables_fields SET visible = 1 WHERE table_name = 'books' AND field_name = 'date_return';");
    Clock::SetFixed(kNow);
    FocusBook(1);
    Dialogs::ClearRecorded();
    QString shownAfterBad;
    bool openAfterBad = false;
    Dialogs::ScriptedAnswers answers;
    answers.PushAction([&](Dialogs::DialogRequest& req) {
        QDialog* d = req.dialog;
        // The card's row for date_return, whose editor is typed into like the lend dialog's date
        // box.
        VerticalGridRow* row = Row("date_return");
        auto type = [&](const QString& digits) {
            row->Editor()->setFocus(Qt::TabFocusReason);
            DesktopInput::Key(d, Qt::Key_Home);
            DesktopInput::Type(d, digits);
            DesktopInput::Key(d, Qt::Key_Escape); // the calendar the digits opened
            DesktopInput::Click(Named<QPushButton>(d, "m_cxButton_Ok"));
        };
        // "31" typed over "28.02.2026" gives 31.02.2026, a day that does not exist.
        type("31"); // 31.02.2026: no such day
        openAfterBad = d->isVisible();
        // After the refusal, the box still shows the typing so it can be corrected.
        shownAfterBad = row->Editor()->findChild<QLineEdit*>("DateText")->displayText();
        // "25" typed over "31.02.2026" gives 25.02.2026, which the card accepts and closes.
        type("25");
        return Dialogs::kDialogResult;
    });
    Action("a_Action_EditBook")->trigger();
    EXPECT_TRUE(openAfterBad);
    EXPECT_EQ(shownAfterBad.left(10), "31.02.2026"); // the typing stays to be corrected
    ASSERT_FALSE(Messages().isEmpty());
    // The message starts with "Поле '" and quotes the text that is no date.
    EXPECT_TRUE(Messages()[0].startsWith("Поле '")) << Messages()[0].toStdString();
    EXPECT_TRUE(Messages()[0].contains("31.02.2026")) << Messages()[0].toStdString();
    EXPECT_EQ(LastModalResult(), QDialog::Accepted);
    EXPECT_EQ(BookText(1, "date_return"), "25.02.2026");
}
