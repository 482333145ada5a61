// Dialogs with a fixed frame: once open they have no maximise button and one size only, large
// enough for their contents.
#include "BookCardTestSupport.h"
#include "Named.h"
#include "platform/ui/GridTableView.h"

#include <QAction>
#include <QApplication>
#include <QLayout>
#include <gtest/gtest.h>

using namespace BookCardTest;

namespace {

struct Opened
{
    QString name;
    bool seen = false;
    Qt::WindowFlags flags;
    QSize minimum, maximum, size, needed;
};

} // namespace

TEST(FixedDialogs, OpenWithOneSizeAndNoMaximiseButton)
{
    CardApp app(true);
    frmMain->show();
    QApplication::processEvents();
    // A book that is not lent is focused: the lending dialog is for it.
    ASSERT_TRUE(dmData->m_cdsBooks->Locate("id", 2));
    frmMain->BookView()->SetFocusedRecordIndex(dmData->m_cdsBooks->RecNo());
    const char* const actions[] = {"a_Action_GiveBook", "a_Action_AddNewBookAttribut", "m_MenuItem_AddWishManual"};
    const char* const dialogs[] = {"frmGiveBook", "frmAddNewAttribut", "frmAddNewWishManual"};
    for (int i = 0; i < 3; ++i) {
        Opened o;
        Dialogs::ScriptedAnswers answers;
        if (i == 1)
            answers.Push(QMessageBox::Ok); // the notice before the attribute dialog
        answers.PushAction([&](Dialogs::DialogRequest& req) {
            o.seen = true;
            o.name = req.dialogName;
            QApplication::processEvents();
            o.flags = req.dialog->windowFlags();
            o.minimum = req.dialog->minimumSize();
            o.maximum = req.dialog->maximumSize();
            o.size = req.dialog->size();
            o.needed = req.dialog->layout()->totalMinimumSize();
            return int(QDialog::Rejected);
        });
        QAction* a = frmMain->findChild<QAction*>(actions[i]);
        ASSERT_NE(a, nullptr) << actions[i];
        a->trigger();
        EXPECT_TRUE(o.seen) << actions[i];
        EXPECT_EQ(o.name, QString(dialogs[i]));
        EXPECT_FALSE(o.flags & Qt::WindowMaximizeButtonHint) << dialogs[i];
        EXPECT_EQ(o.minimum, o.maximum) << dialogs[i];
        EXPECT_EQ(o.size, o.minimum) << dialogs[i];
        EXPECT_GE(o.size.width(), o.needed.width()) << dialogs[i];
        EXPECT_GE(o.size.height(), o.needed.height()) << dialogs[i];
    }
}
