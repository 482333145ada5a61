/*
 * Tests the add-book wizard through the fixture's frmAddBookMaster and host. host->cardAccepted
 * stands for how the card editor ended, and host->onRunAddBook, ranAddBook and cardValues show
 * which way each button ran and what a saved card holds. In SetUp the Wizard tests replace the
 * three run hooks with counters; WhileShown opens the wizard modally, runs the test's lambda from
 * the scripted answer and rejects the wizard. WizardWithHost keeps the hooks, so each button
 * reaches the host. The settings button cxButton2 is checked against the host's web-search setup
 * action.
 */
#include "WindowsFixture.h"
#include "Named.h"

#include "platform/ui/LayoutStore.h"

#include <QCheckBox>
#include <QFile>
#include <QKeyEvent>
#include <QTabWidget>

using namespace wf;

namespace {
int g_byName = 0, g_byISBN = 0, g_byManual = 0;
void CountName() { ++g_byName; }
void CountISBN() { ++g_byISBN; }
void CountManual() { ++g_byManual; }
// A run whose card editor ended with OK although no card was saved.
void LeaveOkBehind()
{
    // The run ends with the host's card accepted, which the wizard takes as a saved card.
    host->cardAccepted = true;
}
void PressEnter(QWidget* w)
{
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
        // The counters replace the real lookups, so a click only shows which way was dispatched.
        frmAddBookMaster->m_pRunByName = &CountName;
        frmAddBookMaster->m_pRunByISBN = &CountISBN;
        frmAddBookMaster->m_pRunByManual = &CountManual;
    }
    // Shows the wizard and runs `drive` while it is open.
    void WhileShown(const std::function<void()>& drive)
    {
        Dialogs::ScriptedAnswers answers;
        answers.PushAction([&](Dialogs::DialogRequest&) {
            drive();
            return int(QDialog::Rejected);
        });
        // Returns after `drive` has run and the scripted answer has rejected the wizard.
        Dialogs::ExecModal(frmAddBookMaster);
    }
};

TEST_F(Wizard, StartsOnTheISBNTabWithTheTexts)
{
    EXPECT_EQ(frmAddBookMaster->windowTitle(), U("Добавление новой книги в Базу Данных"));
    EXPECT_EQ(Named<QTabWidget>(frmAddBookMaster, "cxPageControl1")->currentIndex(), 1);
    EXPECT_EQ(Named<QTabWidget>(frmAddBookMaster, "cxPageControl1")->tabText(0), U("По названию"));
    EXPECT_EQ(Named<QTabWidget>(frmAddBookMaster, "cxPageControl1")->tabText(1), U("По ISBN"));
    EXPECT_EQ(Named<QTabWidget>(frmAddBookMaster, "cxPageControl1")->tabText(2), U("Вручную"));
    EXPECT_EQ(Named<QPushButton>(frmAddBookMaster, "m_cxButton_Next_ISBN")->text(), U("Далее >>"));
    EXPECT_EQ(Named<GridColumn>(frmAddBookMaster, "m_cxGrid_LastAddBooksTableViewColumn_ID")->Caption(), U("ID (№ Карточки)"));
    EXPECT_TRUE(frmAddBookMaster->m_bShowAddedMessage);
}

TEST_F(Wizard, EnterRunsTheLookupEvenWithAnEmptyBox)
{
    WhileShown([&] {
        PressEnter(Named<QLineEdit>(frmAddBookMaster, "m_cxTextEdit_ISBN"));
        PressEnter(Named<QLineEdit>(frmAddBookMaster, "m_cxTextEdit_Name"));
        Named<QPushButton>(frmAddBookMaster, "m_cxButton_Next_Manual")->click();
    });
    EXPECT_EQ(g_byISBN, 1);
    EXPECT_EQ(g_byName, 1);
    EXPECT_EQ(g_byManual, 1);
}

TEST_F(Wizard, AnEarlierOkOfTheCardDoesNotCount)
{
    // Accepted is set before the show, so the first run, whose hook leaves it untouched, must not
    // count it.
    host->cardAccepted = true;
    WhileShown([&] {
        Named<QLineEdit>(frmAddBookMaster, "m_cxTextEdit_ISBN")->setText(U("123"));
        Named<QPushButton>(frmAddBookMaster, "m_cxButton_Next_ISBN")->click();
        EXPECT_EQ(Named<GridTableView>(frmAddBookMaster, "m_cxGrid_LastAddBooksTableView")->RecordCount(), 0);
        EXPECT_EQ(Named<QLineEdit>(frmAddBookMaster, "m_cxTextEdit_ISBN")->text(), U("123"));
        // A run that ends with OK is confirmed and listed.
        frmAddBookMaster->m_pRunByISBN = &LeaveOkBehind;
        Named<QPushButton>(frmAddBookMaster, "m_cxButton_Next_ISBN")->click();
        EXPECT_EQ(Named<GridTableView>(frmAddBookMaster, "m_cxGrid_LastAddBooksTableView")->RecordCount(), 1);
        EXPECT_TRUE(Named<QLineEdit>(frmAddBookMaster, "m_cxTextEdit_ISBN")->text().isEmpty());
    });
    int confirmations = 0;
    for (const auto& r : Dialogs::Recorded())
        if (r.caption == U("Сообщение"))
            ++confirmations;
    EXPECT_EQ(confirmations, 1);
}

TEST_F(Wizard, FastModeDetachesTheMainGridsOnlyWhileShown)
{
    GridTableView* books = host->BookView();
    GridTableView* history = host->HistoryView();
    books->SetDataSet(dmData->m_cdsBooks);
    history->SetDataSet(dmData->m_cdsHBooks);
    ASSERT_NE(books->DataSource(), nullptr);

    // Hidden: setting the box detaches nothing.
    Named<QCheckBox>(frmAddBookMaster, "m_cxCheckBox_SpeedUp")->setChecked(true);
    frmAddBookMaster->m_cxCheckBox_SpeedUpClick();
    EXPECT_NE(books->DataSource(), nullptr);

    WhileShown([&] {
        // The show follows the box: ticked, so detached.
        EXPECT_EQ(books->DataSource(), nullptr);
        EXPECT_EQ(history->DataSource(), nullptr);
        Named<QCheckBox>(frmAddBookMaster, "m_cxCheckBox_SpeedUp")->click(); // unticked: attached at once
        EXPECT_NE(books->DataSource(), nullptr);
        EXPECT_NE(history->DataSource(), nullptr);
        Named<QCheckBox>(frmAddBookMaster, "m_cxCheckBox_SpeedUp")->click(); // ticked again
        EXPECT_EQ(books->DataSource(), nullptr);
    });
    // Closing with the box ticked attaches both again.
    EXPECT_NE(books->DataSource(), nullptr);
    EXPECT_NE(history->DataSource(), nullptr);
    EXPECT_TRUE(Named<QCheckBox>(frmAddBookMaster, "m_cxCheckBox_SpeedUp")->isChecked());
}

TEST_F(Wizard, TheFastModeBoxIsKeptForTheNextStart)
{
    Named<QCheckBox>(frmAddBookMaster, "m_cxCheckBox_SpeedUp")->setChecked(true);
    // Deleting the wizard writes f_addbookmaster.ini. The new TfrmAddBookMaster reads the box
    // state back from it, first ticked and then unticked.
    delete frmAddBookMaster;
    const QString file = TestEnv::Home() + "data/f_addbookmaster.ini";
    EXPECT_TRUE(QFile::exists(file));
    frmAddBookMaster = new TfrmAddBookMaster;
    EXPECT_TRUE(Named<QCheckBox>(frmAddBookMaster, "m_cxCheckBox_SpeedUp")->isChecked());
    Named<QCheckBox>(frmAddBookMaster, "m_cxCheckBox_SpeedUp")->setChecked(false);
    delete frmAddBookMaster;
    frmAddBookMaster = new TfrmAddBookMaster;
    EXPECT_FALSE(Named<QCheckBox>(frmAddBookMaster, "m_cxCheckBox_SpeedUp")->isChecked());
}

// The three "Далее >>" run the host's commands; a card saved with OK is listed with the values
// the card holds.
class WizardWithHost : public WindowsTest {};

TEST_F(WizardWithHost, EachWayRunsTheHostsCommandAndASavedCardIsListed)
{
    // Only the by-hand way ends with an accepted card. So the list stays empty after the name and
    // ISBN runs and gains one row after the manual run.
    host->onRunAddBook = [](EAddBookWay way) {
        host->cardAccepted = way == EAddBookWay::ByHand;
        host->cardValues = {{"id", QVariant(QStringLiteral("42"))}, {"name", U("Солярис")}, {"place_storage", U("Полка 1")}};
    };
    // Turned off so the saved card is listed without a confirmation message.
    frmAddBookMaster->m_bShowAddedMessage = false;
    Dialogs::ScriptedAnswers answers;
    answers.PushAction([&](Dialogs::DialogRequest&) {
        Named<QPushButton>(frmAddBookMaster, "m_cxButton_Next_Name")->click();
        Named<QPushButton>(frmAddBookMaster, "m_cxButton_Next_ISBN")->click();
        EXPECT_EQ(Named<GridTableView>(frmAddBookMaster, "m_cxGrid_LastAddBooksTableView")->RecordCount(), 0);
        Named<QPushButton>(frmAddBookMaster, "m_cxButton_Next_Manual")->click();
        GridTableView* list = Named<GridTableView>(frmAddBookMaster, "m_cxGrid_LastAddBooksTableView");
        EXPECT_EQ(list->RecordCount(), 1);
        if (list->RecordCount() == 1) {
            // The id is held as the string "42" and is read back as the number 42.
            EXPECT_EQ(list->Value(0, Named<GridColumn>(frmAddBookMaster, "m_cxGrid_LastAddBooksTableViewColumn_ID")).toLongLong(), 42);
            EXPECT_EQ(list->Value(0, Named<GridColumn>(frmAddBookMaster, "m_cxGrid_LastAddBooksTableViewColumn_Name")).toString(), U("Солярис"));
        }
        return int(QDialog::Rejected);
    });
    Dialogs::ExecModal(frmAddBookMaster);
    EXPECT_EQ(host->ranAddBook, (std::vector<EAddBookWay>{EAddBookWay::ByName, EAddBookWay::ByIsbn, EAddBookWay::ByHand}));
}

TEST_F(WizardWithHost, TheSettingsButtonsMirrorAndRunTheHostsAction)
{
    // cxButton2 follows the action's enabled state, and a click on it triggers the action exactly
    // once.
    QAction* a = host->SetupBookWebSearchAction();
    int runs = 0;
    QObject::connect(a, &QAction::triggered, [&] { ++runs; });
    a->setEnabled(false);
    EXPECT_FALSE(Named<QPushButton>(frmAddBookMaster, "cxButton2")->isEnabled());
    a->setEnabled(true);
    Named<QPushButton>(frmAddBookMaster, "cxButton2")->click();
    EXPECT_EQ(runs, 1);
}
