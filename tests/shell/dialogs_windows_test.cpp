#include "TestEnv.h"
#include "Named.h"

#include "platform/ui/Dialogs.h"
#include "platform/core/Errors.h"
#include "platform/ui/RichTextView.h"
#include "shell/Unit_frmInfo.h"
#include "shell/Unit_frmMsgDlg.h"

#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {
// Answers a modal request by looking at the window as the user would see it and clicking.
struct Seen {
    bool yes = false, no = false, ok = false, check = false, ticked = false;
    QString caption, text;
};
Seen Look(QDialog* d)
{
    Seen s;
    s.yes = d->findChild<QPushButton*>("m_cxButton_1")->isVisibleTo(d);
    s.no = d->findChild<QPushButton*>("m_cxButton_2")->isVisibleTo(d);
    s.ok = d->findChild<QPushButton*>("m_cxButton_3")->isVisibleTo(d);
    auto* cb = d->findChild<QCheckBox*>("m_cxCheckBox");
    s.check = cb->isVisibleTo(d);
    s.ticked = cb->isChecked();
    s.caption = d->windowTitle();
    s.text = d->findChild<QLabel*>("m_cxLabel_Text")->text();
    return s;
}
}

TEST(TfrmMsgDlg, QuestionAndInformationShowTheirOwnButtons)
{
    TfrmMsgDlg dlg;
    Seen seen;
    Dialogs::ScriptedAnswers answers;
    answers.PushAction([&](Dialogs::DialogRequest& r) {
        seen = Look(r.dialog);
        r.dialog->findChild<QPushButton*>("m_cxButton_1")->click();
        return r.dialog->result();
    });
    EXPECT_EQ(dlg.ShowQuestion("Внимание", "Действительно хотите удалить карточку?", false, false), 1);
    EXPECT_TRUE(seen.yes && seen.no && !seen.ok && !seen.check);
    EXPECT_EQ(seen.caption, QString("Внимание"));
    EXPECT_EQ(Named<QPushButton>(&dlg, "m_cxButton_1")->text(), QString("Да"));
    EXPECT_EQ(Named<QPushButton>(&dlg, "m_cxButton_2")->text(), QString("Нет"));

    answers.PushAction([&](Dialogs::DialogRequest& r) {
        seen = Look(r.dialog);
        r.dialog->findChild<QCheckBox*>("m_cxCheckBox")->setChecked(false);
        r.dialog->findChild<QPushButton*>("m_cxButton_3")->click();
        return r.dialog->result();
    });
    Named<QCheckBox>(&dlg, "m_cxCheckBox")->setText("Вседа показывать это окно");
    dlg.ShowInformation("Сообщение", "Книга добавлена", true, true);
    EXPECT_TRUE(!seen.yes && !seen.no && seen.ok && seen.check && seen.ticked);
    EXPECT_FALSE(Named<QCheckBox>(&dlg, "m_cxCheckBox")->isChecked());
    EXPECT_EQ(Named<QPushButton>(&dlg, "m_cxButton_3")->text(), QString("Ok"));

    // Closing the window any other way counts as "Нет"; the check box caption stays.
    answers.PushAction([&](Dialogs::DialogRequest& r) {
        seen = Look(r.dialog);
        r.dialog->reject();
        return r.dialog->result();
    });
    EXPECT_EQ(dlg.ShowQuestion("Сообщение", QString("Очень длинный текст ").repeated(30), true, true), 2);
    EXPECT_TRUE(seen.yes && seen.no && !seen.ok && seen.check && seen.ticked);
    EXPECT_TRUE(Named<QLabel>(&dlg, "m_cxLabel_Text")->wordWrap());
    EXPECT_EQ(Named<QCheckBox>(&dlg, "m_cxCheckBox")->text(), QString("Вседа показывать это окно"));
}

TEST(TfrmInfo, ShowsAShippedPageAndRaisesForAMissingOne)
{
    TestEnv::CopyDistToHome();
    TfrmInfo info;
    QString shown;
    Dialogs::ScriptedAnswers answers;
    answers.PushAction([&](Dialogs::DialogRequest& r) {
        shown = r.dialog->findChild<RichTextView*>("m_cxRichEdit_Info")->toPlainText();
        r.dialog->findChild<QPushButton*>("cxButton1")->click();
        return r.dialog->result();
    });
    info.ShowInfo("info_import.rtf");
    EXPECT_FALSE(shown.trimmed().isEmpty());
    EXPECT_EQ(answers.Asked(), 1);
    EXPECT_THROW(info.ShowInfo("no_such_page.rtf"), EFileError);
    EXPECT_EQ(answers.Asked(), 1); // the window is not shown
}
