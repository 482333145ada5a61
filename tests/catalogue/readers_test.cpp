// Reader cards through the real windows: the first reader of an empty table, the free id when the
// counter is missing, an unchanged edit, deleting the last reader, and a reader added from the
// lending dialog.
#include "BookCardTestSupport.h"

#include "platform/ui/GridTableView.h"
#include "catalogue/Unit_frmAddNewReader.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace BookCardTest;

namespace {

// Passes false and the optional SQL to CardApp. The tests show only the effect: rows from the
// given SQL are present when a test begins, and without SQL the readers table is empty.
struct ReaderApp : CardApp
{
    explicit ReaderApp(const QString& sql = QString()) : CardApp(false, sql)
    {
        // The reader card's layout file is removed before ReaderCard is called on the next line.
        // That call makes the card, which therefore starts without a saved layout.
        QFile::remove(TestEnv::Home() + "data/f_addnewreader.ini");
        frmMain->ReaderCard();
    }
};

// On a missing name, EXPECT_NE records a failure but lets the function go on and return null, and
// callers call through that result.
QAction* Action(const char* name)
{
    auto* a = frmMain->findChild<QAction*>(name);
    EXPECT_NE(a, nullptr) << name;
    return a;
}

// Row names are the grid's own name followed by the field name. The result is null when the card
// has no such grid.
VerticalGridRow* ReaderRow(const QString& field)
{
    auto* g = frmMain->ReaderCard()->findChild<VerticalGrid*>("m_cxVerticalGrid_RowEditor");
    return g ? g->RowByName("m_cxVerticalGrid_RowEditor" + field) : nullptr;
}

// Answers the next modal window: checks it, then presses its Ok button.
void PressOkOfNext(Dialogs::ScriptedAnswers& answers, const char* okName, std::function<void(QDialog*)> check = {})
{
    // Queues a handler for the next modal dialog. The check runs while the dialog shows its
    // proposed values, then Ok is clicked, and kDialogResult is returned so the result set by the
    // click stands.
    answers.PushAction([okName, check](Dialogs::DialogRequest& req) {
        if (check)
            check(req.dialog);
        req.dialog->findChild<QPushButton*>(okName)->click();
        return Dialogs::kDialogResult;
    });
}

} // namespace

TEST(Readers, FirstReaderOfAnEmptyTableIsPrimedAndSavedWithItsId)
{
    ReaderApp app;
    Dialogs::ScriptedAnswers answers;
    // The readers table starts empty, so both reader actions start disabled.
    ASSERT_EQ(FileCount("readers"), 0);
    EXPECT_FALSE(Action("a_Action_EditReader")->isEnabled());
    EXPECT_FALSE(Action("a_Action_DeleteReader")->isEnabled());

    PressOkOfNext(answers, "m_cxButton_Ok", [](QDialog* d) {
        EXPECT_EQ(d->objectName(), "frmAddNewReader");
        EXPECT_EQ(d->windowTitle(), "Добавление нового читателя");
        // An empty table proposes id 1, and the proposed name is built from that id.
        EXPECT_EQ(ReaderRow("id")->Value().toInt(), 1);
        EXPECT_EQ(ReaderRow("fio")->Value().toString(), "Читатель #1");
        EXPECT_FALSE(d->findChild<QWidget*>("m_cxTextEdit_EditComment")->isEnabled());
    });
    Action("a_Action_AddNewReader")->trigger();
    // The dialog was accepted, and afterwards exactly one reader row holds the proposed name.
    EXPECT_EQ(LastModalResult(), QDialog::Accepted);
    EXPECT_EQ(FileCount("readers"), 1);
    EXPECT_EQ(FileValue("SELECT fio FROM readers WHERE id = 1").toString(), "Читатель #1");
    // Only the readers table was touched: no book, no history row.
    EXPECT_EQ(FileCount("books"), 0);
    EXPECT_EQ(FileCount("h_books"), 0);
    EXPECT_TRUE(Action("a_Action_EditReader")->isEnabled());
    EXPECT_TRUE(Action("a_Action_DeleteReader")->isEnabled());
}

TEST(Readers, AMissingCounterRowStillGivesAFreeId)
{
    // Readers 1, 2 and 7 exist and the table's sqlite_sequence row is deleted. The proposed id
    // must be 8, one above the highest id, not the free id 3.
    ReaderApp app("INSERT INTO readers (id, fio) VALUES (1, 'a'), (2, 'b'), (7, 'c');"
                  "DELETE FROM sqlite_sequence WHERE name = 'readers';");
    Dialogs::ScriptedAnswers answers;
    PressOkOfNext(answers, "m_cxButton_Ok", [](QDialog*) {
        EXPECT_EQ(ReaderRow("id")->Value().toInt(), 8);
        EXPECT_EQ(ReaderRow("fio")->Value().toString(), "Читатель #8");
    });
    Action("a_Action_AddNewReader")->trigger();
    EXPECT_EQ(FileCount("readers"), 4);
    // No recorded message may mention a UNIQUE constraint, so the insert did not collide with an
    // existing id.
    for (const auto& r : Dialogs::Recorded())
        EXPECT_FALSE(r.text.contains("UNIQUE")) << r.text.toStdString();
}

TEST(Readers, UnchangedEditWritesNothingAndDeletingTheLastReaderKeepsLentBooks)
{
    // The book's place_storage2 holds the reader's name, meaning the book is lent to that reader.
    ReaderApp app("INSERT INTO readers (id, fio) VALUES (1, 'Иванов');"
                  "INSERT INTO books (id, name, place_storage, place_storage2) VALUES (1, 'a', 'Шкаф', 'Иванов');");
    Dialogs::ScriptedAnswers answers;
    // Moves the readers cursor to reader 1 so the edit action opens that reader.
    ASSERT_TRUE(dmData->m_cdsReaders->Locate("id", 1));
    PressOkOfNext(answers, "m_cxButton_Ok", [](QDialog* d) {
        EXPECT_EQ(d->windowTitle(), "Редактирование карточки читателя");
        EXPECT_EQ(ReaderRow("fio")->Value().toString(), "Иванов");
    });
    Action("a_Action_EditReader")->trigger();
    // Ok with nothing changed keeps the name and adds no history row.
    EXPECT_EQ(FileValue("SELECT fio FROM readers WHERE id = 1").toString(), "Иванов");
    EXPECT_EQ(FileCount("h_books"), 0);

    answers.Push(1); // "Да" to the delete question
    Action("a_Action_DeleteReader")->trigger();
    EXPECT_EQ(FileCount("readers"), 0);
    EXPECT_FALSE(Action("a_Action_EditReader")->isEnabled());
    EXPECT_FALSE(Action("a_Action_DeleteReader")->isEnabled());
    // Deleting the last reader leaves the lent book's place_storage2 as it was.
    EXPECT_EQ(FileValue("SELECT place_storage2 FROM books WHERE id = 1").toString(), "Иванов");
    EXPECT_EQ(FileCount("h_books"), 0);
}

TEST(Readers, AReaderAddedFromTheLendingDialogIsListedAtOnce)
{
    ReaderApp app("INSERT INTO readers (id, fio) VALUES (1, 'Яковлев');"
                  "INSERT INTO books (id, name, place_storage, place_storage2) VALUES (1, 'a', 'Шкаф', '');");
    Dialogs::ScriptedAnswers answers;
    QStringList listed;
    QString chosen;
    // Answers the lending dialog. The inner handler is queued before the add-reader button is
    // clicked, so it answers the card that the click opens and not the lending dialog.
    answers.PushAction([&](Dialogs::DialogRequest& req) {
        // Inside the lending dialog the new reader card opens and is saved as proposed.
        answers.PushAction([](Dialogs::DialogRequest& card) {
            card.dialog->findChild<QPushButton*>("m_cxButton_Ok")->click();
            return Dialogs::kDialogResult;
        });
        req.dialog->findChild<QPushButton*>("m_cxButton_AddNewReader")->click();
        auto* combo = req.dialog->findChild<QComboBox*>("m_cxComboBox_List");
        for (int i = 0; i < combo->count(); ++i)
            listed << combo->itemText(i);
        chosen = combo->currentText();
        // Rejecting the lending dialog cancels the lending, so the book stays unlent.
        return int(QDialog::Rejected);
    });
    ASSERT_TRUE(dmData->m_cdsBooks->Locate("id", 1));
    Action("a_Action_GiveBook")->trigger();
    // The new reader, numbered 2 after the one that exists, appears in the list while the lending
    // dialog is still open.
    EXPECT_EQ(listed, (QStringList{"Читатель #2", "Яковлев"}));
    EXPECT_EQ(chosen, "Читатель #2"); // the list selects its first item again
    EXPECT_EQ(FileCount("readers"), 2);
    EXPECT_EQ(FileValue("SELECT place_storage2 FROM books WHERE id = 1").toString(), ""); // cancelled
}

// The six rows of a reader card in a tall window start at the top and follow each other: the
// room left below them stays below them.
TEST(Readers, TheRowsOfATallCardFollowEachOtherFromTheTop)
{
    ReaderApp app;
    Dialogs::ScriptedAnswers answers;
    std::vector<QRect> rows;
    int bodyTop = -1, viewportHeight = 0;
    answers.PushAction([&](Dialogs::DialogRequest& req) {
        // The dialog is made 1000 pixels high, and events are processed several times so the
        // layout settles before geometry is read.
        req.dialog->resize(req.dialog->width(), 1000);
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
        auto* g = req.dialog->findChild<VerticalGrid*>("m_cxVerticalGrid_RowEditor");
        viewportHeight = g->viewport()->height();
        bodyTop = g->widget()->geometry().top();
        for (int i = 0; i < g->RowCount(); ++i)
            if (g->Row(i)->Visible())
                rows.push_back(g->Row(i)->Header()->geometry().united(g->Row(i)->Editor()->geometry()));
        req.dialog->findChild<QPushButton*>("cxButton_Cancel")->click();
        return Dialogs::kDialogResult;
    });
    Action("a_Action_AddNewReader")->trigger();
    ASSERT_GE(rows.size(), 6u);
    EXPECT_EQ(bodyTop, 0);
    // The first row starts within 3 pixels of the top.
    EXPECT_LE(rows.front().top(), 3);
    for (size_t i = 1; i < rows.size(); ++i)
        EXPECT_LE(rows[i].top() - rows[i - 1].bottom() - 1, 3) << "row " << i;
    // The test means something only when the rows leave room below them.
    EXPECT_LT(rows.back().bottom() + 100, viewportHeight);
}
