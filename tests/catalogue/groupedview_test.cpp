// The book actions in a grouped view: a group row is no book, and the delete question says
// which book goes.
#include "BookCardTestSupport.h"
#include "Named.h"

#include "GridTableView.h"

#include <QAction>
#include <QLabel>
#include <QTreeView>
#include <gtest/gtest.h>

using namespace BookCardTest;

namespace {

GridTableView* Books()
{
    return frmMain->BookView();
}

TEST(GroupedBookView, GroupRowFocusedLeavesTheBookActionsOff)
{
    CardApp app(true);
    Books()->ClearGrouping();
    Books()->GroupByColumn(Books()->ColumnByField("author"));
    Books()->CollapseAll();
    Books()->SetFocusedRowIndex(0);
    ASSERT_TRUE(Books()->IsFocusedGroupRow());
    EXPECT_FALSE(Named<QAction>(frmMain, "a_Action_EditBook")->isEnabled());
    EXPECT_FALSE(Named<QAction>(frmMain, "a_Action_DeleteBook")->isEnabled());

    // Called anyway, they act on nothing: no question, no card, nothing deleted.
    const int books = FileCount("books");
    Dialogs::ClearRecorded();
    {
        Dialogs::ScriptedAnswers answers;
        answers.Push(1);
        frmMain->a_Action_DeleteBookExecute();
        frmMain->a_Action_EditBookExecute();
        EXPECT_EQ(answers.Asked(), 0);
    }
    EXPECT_EQ(FileCount("books"), books);

    // A book row brings them back.
    Books()->SetRowExpanded(0, true);
    Books()->SetFocusedRowIndex(1);
    ASSERT_FALSE(Books()->IsFocusedGroupRow());
    EXPECT_TRUE(Named<QAction>(frmMain, "a_Action_EditBook")->isEnabled());
    EXPECT_TRUE(Named<QAction>(frmMain, "a_Action_DeleteBook")->isEnabled());
}

TEST(GroupedBookView, DeleteQuestionNamesTheFocusedBookThatGoes)
{
    CardApp app(true);
    Books()->ClearGrouping();
    Books()->GroupByColumn(Books()->ColumnByField("author"));
    Books()->CollapseAll();
    Books()->SetRowExpanded(1, true);
    Books()->SetFocusedRowIndex(2); // the first book of the second group
    const int rec = Books()->FocusedRecordIndex();
    ASSERT_GE(rec, 0);
    const QString id = Books()->Value(rec, Books()->ColumnByField("id")).toString();
    const QString name = Books()->Value(rec, Books()->ColumnByField("name")).toString();
    ASSERT_FALSE(name.isEmpty());
    Dialogs::ClearRecorded();
    QString asked;
    {
        Dialogs::ScriptedAnswers answers;
        answers.PushAction([&](Dialogs::DialogRequest& req) {
            auto* dlg = qobject_cast<TfrmMsgDlg*>(req.dialog);
            asked = dlg ? Named<QLabel>(dlg, "m_cxLabel_Text")->text() : req.text;
            return 1;
        });
        Named<QAction>(frmMain, "a_Action_DeleteBook")->trigger();
    }
    EXPECT_TRUE(asked.startsWith(QStringLiteral("Действительно хотите удалить карточку?"))) << asked.toStdString();
    EXPECT_TRUE(asked.contains(name)) << asked.toStdString();
    EXPECT_TRUE(asked.contains(QStringLiteral("№ ") + id)) << asked.toStdString();
    EXPECT_FALSE(FileValue("SELECT id FROM books WHERE id = " + id).isValid());
}

} // namespace
