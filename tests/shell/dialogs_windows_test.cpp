/*
 * Tests the message and info windows by driving each modal request through
 * Dialogs::ScriptedAnswers. Each pushed action inspects the live dialog, finds its widgets by
 * object name, then clicks or rejects it and returns the dialog's result. Look copies into Seen
 * which buttons and check box would show, the check state, the title and the text. Assertions made
 * after the call therefore see the window as it looked while it was open. Tests also check state
 * that persists on the dialog object between calls, such as the check box's state and caption, and
 * that a missing page raises an error before any window is shown.
 */
#include "TestEnv.h"
#include "Named.h"

#include "platform/ui/Dialogs.h"
#include "platform/core/Errors.h"
#include "platform/ui/RichTextView.h"
#include "shell/Unit_frmInfo.h"
#include "shell/Unit_frmMsgDlg.h"

#include <QCheckBox>
#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {
// Answers a modal request by looking at the window as the user would see it and clicking.
struct Seen {
    // yes, no and ok are the visibility of buttons 1 to 3; check is the check box's visibility and
    // ticked is its state.
    bool yes = false, no = false, ok = false, check = false, ticked = false;
    QString caption, text;
};
Seen Look(QDialog* d)
{
    Seen s;
    // isVisibleTo(d) reports whether the widget would show along with the dialog, whatever the
    // dialog's own on-screen state at that moment.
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
    // Clicking button 1 makes ShowQuestion return 1.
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
    // The information window shows only the third button and a ticked check box. Unticking it
    // inside the dialog stays on the dialog object after it closes.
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
    // Rejecting the window makes ShowQuestion return 2. The 600-character text must turn word
    // wrapping on for the label.
    EXPECT_EQ(dlg.ShowQuestion("Сообщение", QString("Очень длинный текст ").repeated(30), true, true), 2);
    EXPECT_TRUE(seen.yes && seen.no && !seen.ok && seen.check && seen.ticked);
    EXPECT_TRUE(Named<QLabel>(&dlg, "m_cxLabel_Text")->wordWrap());
    EXPECT_EQ(Named<QCheckBox>(&dlg, "m_cxCheckBox")->text(), QString("Вседа показывать это окно"));
}

// A word wider than the panel (a long title without blanks) breaks at the panel's edge: every
// painted line fits, nothing is painted at the edges, and the lines hold the whole text.
TEST(TfrmMsgDlg, AWordWiderThanThePanelBreaks)
{
    TfrmMsgDlg dlg;
    const QString word = QString("Длинноеназваниекниги").repeated(15);
    // 20 letters repeated 15 times, one unbroken word far wider than the label.
    ASSERT_EQ(word.size(), 300);
    const QString text = "Действительно хотите удалить карточку?\n\n№ 7: " + word;
    QStringList lines;
    int room = 0, widest = 0;
    bool inkAtEdge = true, ink = false;
    Dialogs::ScriptedAnswers answers;
    answers.PushAction([&](Dialogs::DialogRequest& r) {
        auto* label = r.dialog->findChild<QLabel*>("m_cxLabel_Text");
        // room is the label's usable width; each shown line is measured with the label's own font.
        room = label->contentsRect().width();
        lines = dlg.ShownLines();
        const QFontMetrics fm(label->font());
        for (const QString& l : lines)
            widest = std::max(widest, fm.horizontalAdvance(l));
        const QImage img = label->grab().toImage();
        const QColor textColour = label->palette().color(QPalette::WindowText);
        auto isInk = [&](int x, int y) {
            const QColor c = img.pixelColor(x, y);
            // A pixel counts as ink when its lightness is within 60 of the text colour and it is
            // mostly opaque.
            return std::abs(c.lightness() - textColour.lightness()) < 60 && c.alpha() > 128;
        };
        inkAtEdge = false;
        for (int y = 0; y < img.height(); ++y) {
            for (int x = 0; x < img.width(); ++x)
                ink = ink || isInk(x, y);
            // Only the first and last pixel columns are tested for ink at the edge, in every row.
            inkAtEdge = inkAtEdge || isInk(0, y) || isInk(img.width() - 1, y);
        }
        r.dialog->reject();
        return r.dialog->result();
    });
    dlg.ShowQuestion("Внимание", text, false, false);
    EXPECT_GT(lines.size(), 4);
    EXPECT_LE(widest, room);
    EXPECT_TRUE(ink);
    EXPECT_FALSE(inkAtEdge);
    // The shown lines, joined, must equal the text without its newlines, so wrapping neither drops
    // nor adds a character.
    EXPECT_EQ(lines.join(QString()), QString(text).remove('\n'));
}

TEST(TfrmInfo, ShowsAShippedPageAndRaisesForAMissingOne)
{
    // Copies the shipped pages into the home directory so ShowInfo can find the page.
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
    // A missing page raises EFileError before any window opens, which leaves Asked() at 1.
    EXPECT_THROW(info.ShowInfo("no_such_page.rtf"), EFileError);
    EXPECT_EQ(answers.Asked(), 1); // the window is not shown
}
