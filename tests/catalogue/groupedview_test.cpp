// The book actions in a grouped view: a group row is no book, the delete question says which
// book goes, and a right click focuses the row under the pointer.
#include "BookCardTestSupport.h"
#include "DesktopInput.h"
#include "Named.h"

#include "platform/ui/GridModel.h"
#include "platform/ui/GridTableView.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QTabWidget>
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
    // Grouping is cleared first so that only the author grouping applies. With every group
    // collapsed, row 0 is a group row.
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
        answers.PushNotAsked(1);
        for (const char* name : {"a_Action_DeleteBook", "a_Action_EditBook"}) {
            auto* a = Named<QAction>(frmMain, name);
            // A disabled QAction ignores trigger(), so each action is enabled by hand to reach its
            // handler with a group row focused.
            a->setEnabled(true);
            a->trigger();
        }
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
    // With the groups collapsed, row 1 is the second group; expanding it makes row 2 that group's
    // first book.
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
            // Answering 1 lets the deletion go ahead, as the final check on the table shows.
            return 1;
        });
        Named<QAction>(frmMain, "a_Action_DeleteBook")->trigger();
    }
    EXPECT_TRUE(asked.startsWith(QStringLiteral("Действительно хотите удалить карточку?"))) << asked.toStdString();
    EXPECT_TRUE(asked.contains(name)) << asked.toStdString();
    EXPECT_TRUE(asked.contains(QStringLiteral("№ ") + id)) << asked.toStdString();
    // An invalid value means no row with that id is left.
    EXPECT_FALSE(FileValue("SELECT id FROM books WHERE id = " + id).isValid());
}

// The rows lying whole inside the tree's viewport, top to bottom.
std::vector<QModelIndex> RowsOnScreen(QTreeView* t)
{
    // Starts at the topmost visible row and follows indexBelow, which also steps into expanded
    // groups. Stops at the first row whose bottom reaches the viewport's height, so only rows
    // lying whole in the viewport are returned.
    std::vector<QModelIndex> out;
    for (QModelIndex i = t->indexAt(QPoint(1, 1)); i.isValid(); i = t->indexBelow(i)) {
        if (t->visualRect(i).bottom() >= t->viewport()->height())
            break;
        out.push_back(i);
    }
    return out;
}

void RightClick(QTreeView* t, const QModelIndex& i)
{
    // Clicks the row's centre, in viewport coordinates as visualRect gives them.
    DesktopInput::RightClick(t->viewport(), t->visualRect(i).center());
}

TEST(GridRightClick, FocusesTheRowUnderThePointerAtEveryFontGroupedAndFlat)
{
    CardApp app(true);
    // A fixed size keeps several rows on screen in every grid.
    frmMain->resize(1200, 800);
    frmMain->show();
    auto* pages = Named<QTabWidget>(frmMain, "cxPageControl1");
    const struct
    {
        GridTableView* view;
        const char* page;
        const char* bookAction; // on only for a focused book
    } grids[] = {{frmMain->BookView(), "cxTabSheet_Books", "a_Action_EditBook"},
                 {frmMain->HistoryView(), "cxTabSheet_History", nullptr},
                 {frmMain->ReaderView(), "cxTabSheet_Readers", nullptr}};
    // Each font size changes the row heights and so where every row lies.
    for (int size : {8, 10, 12}) {
        Named<QAction>(frmMain, qPrintable("a_Action_SetAppFontSize_" + QString::number(size)))->trigger();
        for (const auto& g : grids) {
            pages->setCurrentWidget(Named<QWidget>(frmMain, g.page));
            for (bool grouped : {true, false}) {
                SCOPED_TRACE(testing::Message() << g.page << " font " << size << (grouped ? " grouped" : " flat"));
                GridTableView* v = g.view;
                v->ClearGrouping();
                if (grouped)
                    v->GroupByColumn(v->ColumnsInPositionOrder()[1]);
                v->ExpandAll();
                QApplication::processEvents();
                std::vector<QModelIndex> rows;
                // Group rows are left out because they have no data row to focus.
                for (const QModelIndex& i : RowsOnScreen(v->Tree()))
                    if (!v->Model()->IsGroup(i))
                        rows.push_back(i);
                // At least three rows, so rows[1] is a different row from the last one.
                ASSERT_GE(rows.size(), 3u);
                // The last data row on screen, then one near the top.
                for (const QModelIndex& i : {rows.back(), rows[1]}) {
                    RightClick(v->Tree(), i);
                    // DataRow maps the clicked view index to its record, which must become the
                    // focused one.
                    EXPECT_EQ(v->FocusedRecordIndex(), v->Model()->DataRow(i));
                    if (g.bookAction) {
                        EXPECT_TRUE(Named<QAction>(frmMain, g.bookAction)->isEnabled());
                    }
                }
            }
        }
    }
}

} // namespace
