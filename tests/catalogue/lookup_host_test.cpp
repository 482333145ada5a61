// The main window as the host of the lookup windows: the wizard's settings buttons speak for the
// main window's action, and the card outcome the wizard reads is the card editor's.
#include "BookCardTestSupport.h"
#include "platform/ui/GridTableView.h"
#include "Named.h"

#include "lookup/Unit_frmAddBookMaster.h"

#include <QAction>

using namespace BookCardTest;

namespace {
// Turns a UTF-8 source literal into a QString, so the Russian captions compare correctly.
QString U(const char* s) { return QString::fromUtf8(s); }

struct HostApp : CardApp
{
    // Takes the add-book wizard from the main window once, so each test reads the same instance
    // the main window hosts.
    HostApp() : CardApp(true) { frmAddBookMaster = frmMain->AddBookWizard(); }
    TfrmAddBookMaster* frmAddBookMaster = nullptr;
};
}

TEST(LookupHost, SettingsButtonsCarryTheActionsCaptionAndState)
{
    HostApp app;
    TfrmAddBookMaster* frmAddBookMaster = app.frmAddBookMaster;
    QAction* a = Named<QAction>(frmMain, "a_Action_ShowDlg_SetupBookWebSearch");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->text(), U("Настройка поиска"));
    // Both wizard buttons must mirror the action: the same caption and the same enabled state the
    // action has right now, whatever that starts as.
    for (QPushButton* b : {Named<QPushButton>(frmAddBookMaster, "cxButton1"), Named<QPushButton>(frmAddBookMaster, "cxButton2")}) {
        EXPECT_EQ(b->text(), U("Настройка поиска"));
        EXPECT_EQ(b->isEnabled(), a->isEnabled());
    }
    // The action is enabled first because a disabled QPushButton ignores click(), which would
    // leave the trigger count below at zero.
    a->setEnabled(true);
    EXPECT_TRUE(Named<QPushButton>(frmAddBookMaster, "cxButton1")->isEnabled());
    EXPECT_TRUE(Named<QPushButton>(frmAddBookMaster, "cxButton2")->isEnabled());
    int runs = 0;
    QObject::connect(a, &QAction::triggered, [&] { ++runs; });
    Named<QPushButton>(frmAddBookMaster, "cxButton1")->click();
    EXPECT_EQ(runs, 1);
    a->setEnabled(false);
    EXPECT_FALSE(Named<QPushButton>(frmAddBookMaster, "cxButton1")->isEnabled());
    EXPECT_FALSE(Named<QPushButton>(frmAddBookMaster, "cxButton2")->isEnabled());
}

TEST(LookupHost, TheCardOutcomeIsTheCardEditors)
{
    HostApp app;
    // frmMain converts to LookupHost, so the calls below go through the interface the lookup
    // windows see.
    LookupHost* host = frmMain;
    frmMain->BookCard()->PrepareCard(ECardCaller::EditBook);
    const QString name = RowText("name");
    ASSERT_FALSE(name.isEmpty());
    EXPECT_EQ(host->CardValue("name").toString(), name);
    // A field the card does not have gives an invalid QVariant, not an empty string.
    EXPECT_FALSE(host->CardValue("no_such_field").isValid());

    frmMain->BookCard()->setResult(QDialog::Accepted);
    EXPECT_TRUE(host->CardAccepted());
    // Forgetting resets the card editor's own dialog result to Rejected, so a later read no longer
    // sees the old accept.
    host->ForgetCardResult();
    EXPECT_FALSE(host->CardAccepted());
    EXPECT_EQ(frmMain->BookCard()->result(), QDialog::Rejected);
}

TEST(LookupHost, BookFieldsByTagAndTheThreeWaysOfTheWizard)
{
    HostApp app;
    LookupHost* host = frmMain;
    for (GridColumn* c : host->BookView()->ColumnsInPositionOrder()) {
        const MBookField* f = host->BookFieldOfTag(c->Tag());
        ASSERT_NE(f, nullptr) << c->Caption().toStdString();
        EXPECT_EQ(f->field_name, c->DataField());
    }
    // Valid tags run from 0 to BookFields().size() - 1; -1 and size() are the first values past
    // each end, so both must give nullptr.
    EXPECT_EQ(host->BookFieldOfTag(-1), nullptr);
    EXPECT_EQ(host->BookFieldOfTag(int(frmMain->BookFields().size())), nullptr);

    // Each way runs the main window's own command.
    struct Case { EAddBookWay way; const char* action; };
    for (const Case& c : {Case{EAddBookWay::ByName, "a_Action_AddBook_ByName"}, Case{EAddBookWay::ByIsbn, "a_Action_AddBook_ByISBN"}}) {
        int runs = 0;
        auto conn = QObject::connect(Named<QAction>(frmMain, c.action), &QAction::triggered, [&] { ++runs; });
        Dialogs::ScriptedAnswers answers;
        // Every dialog the command opens is rejected, so only the action's trigger is measured.
        answers.PushAction([](Dialogs::DialogRequest&) { return int(QDialog::Rejected); });
        host->RunAddBook(c.way);
        // The connection is dropped inside the loop because the lambda captures this pass's runs;
        // if it stayed connected, a later trigger would write to a dead variable.
        QObject::disconnect(conn);
        EXPECT_EQ(runs, 1) << c.action;
    }
    Dialogs::ScriptedAnswers answers;
    QString caption;
    answers.PushAction([&](Dialogs::DialogRequest& req) {
        caption = req.caption;
        return int(QDialog::Rejected);
    });
    host->RunAddBook(EAddBookWay::ByHand);
    EXPECT_EQ(caption, U("Добавление новой книги"));
}
