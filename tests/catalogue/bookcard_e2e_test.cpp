// The main road of the catalogue, driven through the real windows: the first book of the
// shipped empty catalogue is added by hand, edited and deleted, each step with its history row.
#include "BookCardTestSupport.h"
#include "Named.h"

#include "platform/core/Clock.h"
#include "platform/core/DateText.h"
#include "platform/ui/GridTableView.h"

#include <QAction>
#include <gtest/gtest.h>

using namespace BookCardTest;

namespace {

struct HistoryRow
{
    QString operation, comment, bookId, bookStr, name, author, place, cover;
    int nonNullBookColumns = 0;
};

// The last history row of a book in the file, and how many of its book columns hold a value.
HistoryRow LastHistoryRow(int bookId)
{
    SqlConnection con;
    con.Open(CataloguePath(), true);
    SqlQuery q(&con);
    q.SetSQL("SELECT * FROM h_books WHERE book_id = :id ORDER BY rowid DESC LIMIT 1");
    q.Bind("id", bookId);
    q.Open();
    q.First();
    HistoryRow r;
    if (q.Eof())
        return r;
    r.operation = q.FieldByName("operation").AsString();
    r.comment = q.FieldByName("operation_comment").AsString();
    r.bookId = q.FieldByName("book_id").AsString();
    r.bookStr = q.FieldByName("book_str_id").AsString();
    r.name = q.FieldByName("name").AsString();
    r.author = q.FieldByName("author").AsString();
    r.place = q.FieldByName("place_storage").AsString();
    const QStringList historyOwn{"date_create", "book_id", "book_str_id", "operation", "operation_comment"};
    for (int i = 0; i < q.FieldCount(); ++i)
        if (!historyOwn.contains(q.FieldName(i)) && !q.Fields(i).IsNull())
            ++r.nonNullBookColumns;
    return r;
}

} // namespace

TEST(BookCardRoad, FirstBookAddedEditedAndDeletedInTheEmptyCatalogue)
{
    CardApp app(false);
    Clock::SetFixed(QDateTime(QDate(2026, 3, 14), QTime(15, 9, 26)));
    Dialogs::ClearRecorded();
    ASSERT_EQ(FileCount("books"), 0);
    EXPECT_FALSE(Named<QAction>(frmMain, "a_Action_EditBook")->isEnabled());
    EXPECT_FALSE(Named<QAction>(frmMain, "a_Action_DeleteBook")->isEnabled());

    // 1. The manual card: new id 1, the default title, saved with a storage place.
    {
        Dialogs::ScriptedAnswers answers;
        QString shownId, shownName, caption;
        bool navigatorHidden = false;
        answers.PushAction([&](Dialogs::DialogRequest& req) {
            caption = req.caption;
            shownId = RowText("id");
            shownName = RowText("name");
            navigatorHidden = req.dialog->findChild<QWidget*>("m_Panel_Navigator")->isHidden();
            TypeIntoRow("name", "Пикник на обочине");
            TypeIntoRow("author", "Стругацкие");
            TypeIntoRow("place_storage", "Шкаф 3");
            Click(req.dialog, "m_cxButton_Ok");
            return Dialogs::kDialogResult;
        });
        Named<QAction>(frmMain, "a_Action_AddBook_ByManual")->trigger();
        EXPECT_EQ(caption, "Добавление новой книги");
        EXPECT_EQ(shownId, "1");
        EXPECT_EQ(shownName, "Название книги #1");
        EXPECT_TRUE(navigatorHidden);
        EXPECT_EQ(LastModalResult(), QDialog::Accepted);
        EXPECT_TRUE(Messages().isEmpty()) << Messages().join("\n").toStdString();
    }
    EXPECT_EQ(FileCount("books"), 1);
    EXPECT_EQ(FileValue("SELECT id FROM books").toInt(), 1);
    EXPECT_EQ(FileValue("SELECT name FROM books WHERE id = 1").toString(), "Пикник на обочине");
    // The priming left the counter at the id shown on the card and no placeholder rows.
    EXPECT_EQ(FileValue("SELECT seq FROM sqlite_sequence WHERE name = 'books'").toInt(), 1);
    EXPECT_EQ(FileCount("h_books"), 1);
    HistoryRow added = LastHistoryRow(1);
    EXPECT_EQ(added.operation, "Добавление");
    EXPECT_EQ(added.comment, "");
    EXPECT_EQ(added.bookStr, "Пикник на обочине; Стругацкие");
    EXPECT_EQ(added.name, "Пикник на обочине");
    EXPECT_EQ(added.place, "Шкаф 3");
    // name, author, place_storage and the yes/no field left empty ("False").
    EXPECT_EQ(added.nonNullBookColumns, 4);
    EXPECT_EQ(FileValue("SELECT date_create FROM h_books").toString(),
              DateText::FormatDateTime(QDateTime(QDate(2026, 3, 14), QTime(15, 9, 26))));
    EXPECT_EQ(dmData->m_cdsBooks->RecordCount(), 1);
    EXPECT_TRUE(Named<QAction>(frmMain, "a_Action_EditBook")->isEnabled());
    EXPECT_TRUE(Named<QAction>(frmMain, "a_Action_DeleteBook")->isEnabled());

    // 2. Editing the book: one changed field, with a comment.
    {
        Dialogs::ScriptedAnswers answers;
        QString caption, shownAuthor;
        answers.PushAction([&](Dialogs::DialogRequest& req) {
            caption = req.caption;
            shownAuthor = RowText("author");
            TypeIntoRow("author", "Стругацкий Аркадий, Стругацкий Борис");
            auto* comment = req.dialog->findChild<QLineEdit*>("m_cxTextEdit_EditComment");
            comment->setText("уточнил");
            Click(req.dialog, "m_cxButton_Ok");
            return Dialogs::kDialogResult;
        });
        Named<QAction>(frmMain, "a_Action_EditBook")->trigger();
        EXPECT_EQ(caption, "Редактирование книги");
        EXPECT_EQ(shownAuthor, "Стругацкие");
        EXPECT_EQ(LastModalResult(), QDialog::Accepted);
    }
    EXPECT_EQ(FileValue("SELECT author FROM books WHERE id = 1").toString(), "Стругацкий Аркадий, Стругацкий Борис");
    EXPECT_EQ(FileCount("h_books"), 2);
    HistoryRow changed = LastHistoryRow(1);
    EXPECT_EQ(changed.operation, "Изменение");
    EXPECT_EQ(changed.comment, "уточнил:[Автор]");
    EXPECT_EQ(changed.bookStr, "Пикник на обочине; Стругацкий Аркадий, Стругацкий Борис");
    EXPECT_EQ(changed.author, "Стругацкий Аркадий, Стругацкий Борис");
    EXPECT_EQ(changed.nonNullBookColumns, 1);

    // 3. Deleting it: the history stays, one "Удаление" row with only the history columns.
    {
        Dialogs::ScriptedAnswers answers;
        answers.Push(1); // "Да"
        Named<QAction>(frmMain, "a_Action_DeleteBook")->trigger();
        ASSERT_FALSE(Dialogs::Recorded().empty());
        EXPECT_EQ(Dialogs::Recorded().back().caption, "Внимание");
    }
    EXPECT_EQ(FileCount("books"), 0);
    EXPECT_EQ(FileCount("h_books"), 3);
    HistoryRow deleted = LastHistoryRow(1);
    EXPECT_EQ(deleted.operation, "Удаление");
    EXPECT_EQ(deleted.comment, "");
    EXPECT_EQ(deleted.bookId, "1");
    EXPECT_EQ(deleted.bookStr, "Пикник на обочине; Стругацкий Аркадий, Стругацкий Борис");
    EXPECT_EQ(deleted.nonNullBookColumns, 0);
    EXPECT_TRUE(dmData->m_cdsBooks->IsEmpty());
    EXPECT_FALSE(Named<QAction>(frmMain, "a_Action_EditBook")->isEnabled());
    EXPECT_FALSE(Named<QAction>(frmMain, "a_Action_DeleteBook")->isEnabled());
    Clock::SetFixed(QDateTime());
}

TEST(BookCardRoad, DeleteAnsweredNoKeepsTheBook)
{
    CardApp app(true);
    const int before = FileCount("books");
    Dialogs::ScriptedAnswers answers;
    answers.Push(2);
    Named<QAction>(frmMain, "a_Action_DeleteBook")->trigger();
    EXPECT_EQ(FileCount("books"), before);
    EXPECT_EQ(FileCount("h_books"), 11);
}

TEST(BookCardRoad, TheCardKeepsItsPlaceAndRowHeaderWidthAcrossARestart)
{
    {
        CardApp app(true);
        // The user had the card open: only a card shown in a run keeps a place of its own.
        frmMain->BookCard()->show();
        frmMain->BookCard()->findChild<VerticalGrid*>("m_cxVerticalGrid_RowEditor")->SetRowHeaderWidth(190);
        frmMain->BookCard()->resize(900, 500);
        frmMain->BookCard()->move(60, 70);
    }
    ASSERT_TRUE(QFile::exists(TestEnv::Home() + "data/f_addnewbook.ini"));
    // A second run over the same program folder (the copy of the shipped files keeps the ini).
    dmData = new TdmData;
    dmData->DataModuleCreate();
    frmMain = new TfrmMain;
    frmMain->SetCatalogueOperations(&dmData->Operations());
    frmMain->FormCreate();
    EXPECT_EQ(frmMain->BookCard()->findChild<VerticalGrid*>("m_cxVerticalGrid_RowEditor")->RowHeaderWidth(), 190);
    EXPECT_EQ(frmMain->BookCard()->width(), 900);
    EXPECT_EQ(frmMain->BookCard()->pos(), QPoint(60, 70));
    delete frmMain;
    frmMain = nullptr;
    delete dmData;
    dmData = nullptr;
}

TEST(BookCardRoad, AFailingFirstSaveLeavesTheEmptyCatalogueEmpty)
{
    CardApp app(false, "CREATE TRIGGER no_history BEFORE INSERT ON h_books BEGIN SELECT RAISE(ABORT, 'no history'); END;");
    Dialogs::ClearRecorded();
    bool stillOpen = false;
    {
        Dialogs::ScriptedAnswers answers;
        answers.PushAction([&](Dialogs::DialogRequest& req) {
            TypeIntoRow("place_storage", "Шкаф 1");
            Click(req.dialog, "m_cxButton_Ok");
            stillOpen = req.dialog->isVisible();
            Click(req.dialog, "cxButton_Cancel");
            return Dialogs::kDialogResult;
        });
        Named<QAction>(frmMain, "a_Action_AddBook_ByManual")->trigger();
    }
    EXPECT_TRUE(stillOpen);
    ASSERT_EQ(Messages().size(), 1);
    EXPECT_TRUE(Messages().first().contains("no history"));
    // No book, no placeholder row, no counter: the next card still gets id 1.
    EXPECT_EQ(FileCount("books"), 0);
    EXPECT_EQ(FileCount("h_books"), 0);
    EXPECT_FALSE(FileValue("SELECT seq FROM sqlite_sequence WHERE name = 'books'").isValid());
    EXPECT_TRUE(dmData->m_cdsBooks->IsEmpty());
    EXPECT_FALSE(Named<QAction>(frmMain, "a_Action_EditBook")->isEnabled());
}
