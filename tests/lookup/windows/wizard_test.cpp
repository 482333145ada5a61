/*
 * Tests the add-book wizard reached through the main window: AddBookWizard() gives the wizard,
 * BookCard() the card editor and BookView()/HistoryView() the main grids. SetUp replaces the three
 * run hooks with counters, so pressing a way's button runs no real lookup. WhileShown opens the
 * wizard modally, runs the test's lambda from the scripted answer and then rejects the wizard. The
 * tests cover the starting texts, Enter in an empty box, that only a card OK left by the current
 * run lists a book, fast mode detaching the main grids while the wizard is shown, and the
 * fast-mode box surviving a wizard that is deleted and made anew.
 */
#include "WindowsFixture.h"
#include "Named.h"

#include "LayoutStore.h"
#include "Unit_frmAddNewBook.h"

#include <QCheckBox>
#include <QFile>
#include <QKeyEvent>
#include <QTabWidget>

using namespace wf;

namespace {
// Global because the hooks are plain function pointers that cannot capture. SetUp resets them for
// each test.
int g_byName = 0, g_byISBN = 0, g_byManual = 0;
void CountName() { ++g_byName; }
void CountISBN() { ++g_byISBN; }
void CountManual() { ++g_byManual; }
// A run whose card editor ended with OK although no card was saved.
void LeaveOkBehind()
{
    // Sets the card editor's result from inside the run hook, as if the run had ended with OK.
    frmMain->BookCard()->setResult(QDialog::Accepted);
}
void PressEnter(QWidget* w)
{
    // The key event is sent straight to the widget, so the box does not need focus.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QApplication::sendEvent(w, &press);
}
} // namespace

class Wizard : public WindowsTest
{
protected:
    void SetUp() override
    {
        WindowsTest::SetUp();
        g_byName = g_byISBN = g_byManual = 0;
        // The real lookups are replaced with counters so only the wizard's dispatch is tested.
        frmMain->AddBookWizard()->m_pRunByName = &CountName;
        frmMain->AddBookWizard()->m_pRunByISBN = &CountISBN;
        frmMain->AddBookWizard()->m_pRunByManual = &CountManual;
    }
    // Shows the wizard and runs `drive` while it is open.
    void WhileShown(const std::function<void()>& drive)
    {
        Dialogs::ScriptedAnswers answers;
        answers.PushAction([&](Dialogs::DialogRequest&) {
            drive();
            return int(QDialog::Rejected);
        });
        // Returns once the scripted action has run `drive` and rejected the wizard.
        Dialogs::ExecModal(frmMain->AddBookWizard());
    }
};

TEST_F(Wizard, StartsOnTheISBNTabWithTheTexts)
{
    EXPECT_EQ(frmMain->AddBookWizard()->windowTitle(), U("Добавление новой книги в Базу Данных"));
    EXPECT_EQ(Named<QTabWidget>(frmMain->AddBookWizard(), "cxPageControl1")->currentIndex(), 1);
    EXPECT_EQ(Named<QTabWidget>(frmMain->AddBookWizard(), "cxPageControl1")->tabText(0), U("По названию"));
    EXPECT_EQ(Named<QTabWidget>(frmMain->AddBookWizard(), "cxPageControl1")->tabText(1), U("По ISBN"));
    EXPECT_EQ(Named<QTabWidget>(frmMain->AddBookWizard(), "cxPageControl1")->tabText(2), U("Вручную"));
    EXPECT_EQ(Named<QPushButton>(frmMain->AddBookWizard(), "m_cxButton_Next_ISBN")->text(), U("Далее >>"));
    EXPECT_EQ(Named<GridColumn>(frmMain->AddBookWizard(), "m_cxGrid_LastAddBooksTableViewColumn_ID")->Caption(), U("ID (№ Карточки)"));
    EXPECT_TRUE(frmMain->AddBookWizard()->m_bShowAddedMessage);
}

TEST_F(Wizard, EnterRunsTheLookupEvenWithAnEmptyBox)
{
    WhileShown([&] {
        PressEnter(Named<QLineEdit>(frmMain->AddBookWizard(), "m_cxTextEdit_ISBN"));
        PressEnter(Named<QLineEdit>(frmMain->AddBookWizard(), "m_cxTextEdit_Name"));
        Named<QPushButton>(frmMain->AddBookWizard(), "m_cxButton_Next_Manual")->click();
    });
    EXPECT_EQ(g_byISBN, 1);
    EXPECT_EQ(g_byName, 1);
    EXPECT_EQ(g_byManual, 1);
}

// The Accepted result set before the show belongs to no run. The first click must therefore list
// nothing and keep the text; only the second run, whose hook leaves OK behind, adds a row, clears
// the box and shows one confirmation.
TEST_F(Wizard, AnEarlierOkOfTheCardDoesNotCount)
{
    frmMain->BookCard()->setResult(QDialog::Accepted);
    WhileShown([&] {
        Named<QLineEdit>(frmMain->AddBookWizard(), "m_cxTextEdit_ISBN")->setText(U("123"));
        Named<QPushButton>(frmMain->AddBookWizard(), "m_cxButton_Next_ISBN")->click();
        EXPECT_EQ(Named<GridTableView>(frmMain->AddBookWizard(), "m_cxGrid_LastAddBooksTableView")->RecordCount(), 0);
        EXPECT_EQ(Named<QLineEdit>(frmMain->AddBookWizard(), "m_cxTextEdit_ISBN")->text(), U("123"));
        // A run that ends with OK is confirmed and listed.
        frmMain->AddBookWizard()->m_pRunByISBN = &LeaveOkBehind;
        Named<QPushButton>(frmMain->AddBookWizard(), "m_cxButton_Next_ISBN")->click();
        EXPECT_EQ(Named<GridTableView>(frmMain->AddBookWizard(), "m_cxGrid_LastAddBooksTableView")->RecordCount(), 1);
        EXPECT_TRUE(Named<QLineEdit>(frmMain->AddBookWizard(), "m_cxTextEdit_ISBN")->text().isEmpty());
    });
    int confirmations = 0;
    for (const auto& r : Dialogs::Recorded())
        if (r.caption == U("Сообщение"))
            ++confirmations;
    EXPECT_EQ(confirmations, 1);
}

TEST_F(Wizard, FastModeDetachesTheMainGridsOnlyWhileShown)
{
    GridTableView* books = frmMain->BookView();
    GridTableView* history = frmMain->HistoryView();
    books->SetDataSet(dmData->m_cdsBooks);
    history->SetDataSet(dmData->m_cdsHBooks);
    ASSERT_NE(books->DataSource(), nullptr);

    // Hidden: setting the box detaches nothing.
    Named<QCheckBox>(frmMain->AddBookWizard(), "m_cxCheckBox_SpeedUp")->setChecked(true);
    // While the wizard is hidden, the click handler leaves the main grids attached.
    frmMain->AddBookWizard()->m_cxCheckBox_SpeedUpClick();
    EXPECT_NE(books->DataSource(), nullptr);

    WhileShown([&] {
        // The show follows the box: ticked, so detached.
        EXPECT_EQ(books->DataSource(), nullptr);
        EXPECT_EQ(history->DataSource(), nullptr);
        Named<QCheckBox>(frmMain->AddBookWizard(), "m_cxCheckBox_SpeedUp")->click(); // unticked: attached at once
        EXPECT_NE(books->DataSource(), nullptr);
        EXPECT_NE(history->DataSource(), nullptr);
        Named<QCheckBox>(frmMain->AddBookWizard(), "m_cxCheckBox_SpeedUp")->click(); // ticked again
        EXPECT_EQ(books->DataSource(), nullptr);
    });
    // Closing with the box ticked attaches both again.
    EXPECT_NE(books->DataSource(), nullptr);
    EXPECT_NE(history->DataSource(), nullptr);
    EXPECT_TRUE(Named<QCheckBox>(frmMain->AddBookWizard(), "m_cxCheckBox_SpeedUp")->isChecked());
}

TEST_F(Wizard, TheFastModeBoxIsKeptForTheNextStart)
{
    Named<QCheckBox>(frmMain->AddBookWizard(), "m_cxCheckBox_SpeedUp")->setChecked(true);
    // A wizard destroyed is made anew on its next use, as at the next start.
    delete frmMain->AddBookWizard();
    const QString file = TestEnv::Home() + "data/f_addbookmaster.ini";
    EXPECT_TRUE(QFile::exists(file));
    EXPECT_TRUE(Named<QCheckBox>(frmMain->AddBookWizard(), "m_cxCheckBox_SpeedUp")->isChecked());
    Named<QCheckBox>(frmMain->AddBookWizard(), "m_cxCheckBox_SpeedUp")->setChecked(false);
    delete frmMain->AddBookWizard();
    EXPECT_FALSE(Named<QCheckBox>(frmMain->AddBookWizard(), "m_cxCheckBox_SpeedUp")->isChecked());
}
