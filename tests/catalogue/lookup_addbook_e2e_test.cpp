// The whole road of a found book: wizard -> lookup result window -> card editor -> catalogue.
#include <gtest/gtest.h>
#include "Named.h"

#include "BookCardTestSupport.h"
#include "../engine/FixtureStore.h"

#include "platform/ui/GridTableView.h"
#include "platform/core/Thread.h"
#include "engine/Unit_thThreadBookWebSearch.h"
#include "lookup/Unit_AddBookToWishList.h"
#include "lookup/Unit_frmAddBookMaster.h"
#include "lookup/Unit_frmAddBookSearchResult.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTabWidget>
#include <QTimer>
#include <gtest/gtest.h>

using namespace BookCardTest;

namespace {

// The Cyrillic literals in this file are UTF-8 bytes, so they must be decoded with fromUtf8 before
// they can equal the widget and database texts they are compared with.
QString U(const char* s) { return QString::fromUtf8(s); }

// Polls for up to 30 000 ms, handling pending events and sleeping 5 ms between rounds, and returns
// false on timeout so a stuck search fails the calling EXPECT_TRUE instead of hanging the test.
bool WaitSearchDone(TfrmAddBookSearchResult* w)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 30000) {
        QApplication::processEvents();
        // The search counts as done only when all three hold together: no search is running, the
        // Prev button has been enabled again and the timer that shows the form has stopped.
        if (!w->Searching() && Named<QPushButton>(w, "m_cxButton_Prev")->isEnabled() && !w->m_Timer_ShowForm->isActive())
            return true;
        Thread::Sleep(5);
    }
    return false;
}

// Each test gets a store with two books, 11 and 12, and one search for each of them that answers
// with exactly that book. The web-search setup is pointed at this store as its only source, so
// both result grids below hold one row.
struct LookupApp : CardApp
{
    LookupApp() : CardApp(false)
    {
        frmMain->AddBookWizard();
        frmMain->AddBookResultWindow();
        store = std::make_unique<fixture::Store>();
        store->AddBook(11, false, U("Мастер и Маргарита"));
        store->AddBook(12, true, U("Белая гвардия"));
        store->AddSearch(U("978-5-389-01686-6"), 1, 36, {{11}});
        store->AddSearch(U("Белая гвардия"), 1, 36, {{12}});
        fixture::SetSources(dmData->m_WebSearchSetup, {{store->Key(), 1}});
    }
    // Kept as a member so that a test can add more books and searches to the running store later,
    // as the first test does with book 13.
    std::unique_ptr<fixture::Store> store;
};

// Counts the rows in the wizard's list of books added during the current showing.
int WizardRows() { return Named<GridTableView>(frmMain->AddBookWizard(), "m_cxGrid_LastAddBooksTableView")->RecordCount(); }

// Goes through RecordsInViewOrder so that row 0 is the top row as the list displays it, not the
// first record stored; the ordering checks below rely on this.
QString WizardCell(int visibleRow, GridColumn* c)
{
    GridTableView* v = Named<GridTableView>(frmMain->AddBookWizard(), "m_cxGrid_LastAddBooksTableView");
    return v->Value(v->RecordsInViewOrder().at(size_t(visibleRow)), c).toString();
}

// Answers for one found book: the result window takes its first row, the card is saved as
// shown, the confirmation is answered (its check box left as `keepShowing`).
void PushFoundBookAnswers(Dialogs::ScriptedAnswers& answers, QString& shownId, QString& shownName, int& rows,
                          bool expectConfirmation, bool keepShowing = true)
{
    // Answers the result window: it waits for the search to finish, records how many rows were
    // found and presses Next. That opens the card editor, which takes the next queued answer.
    answers.PushAction([&rows](Dialogs::DialogRequest& req) {
        EXPECT_EQ(req.dialogName, QStringLiteral("frmAddBookSearchResult"));
        EXPECT_TRUE(WaitSearchDone(frmMain->AddBookResultWindow()));
        rows = Named<GridTableView>(frmMain->AddBookResultWindow(), "m_cxGrid_ResultTableView1")->RecordCount();
        Click(req.dialog, "m_cxButton_Next");
        return Dialogs::kDialogResult;
    });
    // Answers the card editor: it captures the id and name the card shows, fills in the storage
    // place and presses Ok to save the card.
    answers.PushAction([&shownId, &shownName](Dialogs::DialogRequest& req) {
        EXPECT_EQ(req.dialogName, QStringLiteral("frmAddNewBook"));
        EXPECT_EQ(req.caption, U("Добавление новой книги"));
        shownId = RowText("id");
        shownName = RowText("name");
        TypeIntoRow("place_storage", U("Полка 2")); // a required field the store does not give
        Click(req.dialog, "m_cxButton_Ok");
        return Dialogs::kDialogResult;
    });
    // The confirmation answer is queued only when a confirmation is expected; an answer that was
    // queued but never used would stay pending and fail the Pending() check.
    if (expectConfirmation)
        answers.PushAction([keepShowing](Dialogs::DialogRequest& req) {
            EXPECT_EQ(req.caption, U("Сообщение")) << req.text.toStdString();
            auto* dlg = qobject_cast<TfrmMsgDlg*>(req.dialog);
            EXPECT_NE(dlg, nullptr);
            if (dlg) {
                EXPECT_EQ(Named<QLabel>(dlg, "m_cxLabel_Text")->text(), U("Книга успешно добавлена в базу данных!"));
                EXPECT_EQ(Named<QCheckBox>(dlg, "m_cxCheckBox")->text(), U("Вседа показывать это окно"));
                EXPECT_TRUE(Named<QCheckBox>(dlg, "m_cxCheckBox")->isChecked());
                // Leaving the box checked keeps the confirmation on; unchecking it switches it
                // off, which later shows up as m_bShowAddedMessage being false.
                Named<QCheckBox>(dlg, "m_cxCheckBox")->setChecked(keepShowing);
            }
            return int(QDialog::Accepted);
        });
}

} // namespace

// Runs two additions in one showing of the wizard, one from its ISBN tab and one from its title
// tab, then opens the wizard a second time to check that the switched-off confirmation stays off
// and that each showing starts with an empty list.
TEST(AddBookRoad, ByISBNThenByTitleInOneShowing)
{
    LookupApp app;
    ASSERT_EQ(FileCount("books"), 0);
    Dialogs::ScriptedAnswers answers;
    QString id1, name1, id2, name2;
    int rows1 = -1, rows2 = -1;
    QString topAfterFirst, topAfterSecond, secondRowName;
    int confirmations = 0;

    // Every nested answer is queued before the click that opens its dialog, because each click
    // runs that dialog modally and only returns once the dialog has closed.
    answers.PushAction([&](Dialogs::DialogRequest& req) {
        EXPECT_EQ(req.dialogName, QStringLiteral("frmAddBookMaster"));
        // The wizard opens on tab 1 with an empty list of added books.
        EXPECT_EQ(Named<QTabWidget>(frmMain->AddBookWizard(), "cxPageControl1")->currentIndex(), 1);
        EXPECT_EQ(WizardRows(), 0);

        // By ISBN.
        PushFoundBookAnswers(answers, id1, name1, rows1, true);
        Named<QLineEdit>(frmMain->AddBookWizard(), "m_cxTextEdit_ISBN")->setText(U("978-5-389-01686-6"));
        Click(req.dialog, "m_cxButton_Next_ISBN");
        // Read after the first addition; the expectations below check that the new book is on top
        // with the storage place that was typed in, and that the ISBN field was cleared.
        topAfterFirst = WizardCell(0, Named<GridColumn>(frmMain->AddBookWizard(), "m_cxGrid_LastAddBooksTableViewColumn_Name"));
        EXPECT_EQ(WizardCell(0, Named<GridColumn>(frmMain->AddBookWizard(), "m_cxGrid_LastAddBooksTableViewColumn_PlaceStorage")), U("Полка 2"));
        EXPECT_TRUE(Named<QLineEdit>(frmMain->AddBookWizard(), "m_cxTextEdit_ISBN")->text().isEmpty());

        // By title: the new book is listed above the first one.
        Named<QTabWidget>(frmMain->AddBookWizard(), "cxPageControl1")->setCurrentIndex(0);
        // Here keepShowing is false, so the second confirmation switches further confirmations
        // off.
        PushFoundBookAnswers(answers, id2, name2, rows2, true, false);
        Named<QLineEdit>(frmMain->AddBookWizard(), "m_cxTextEdit_Name")->setText(U("Белая гвардия"));
        Click(req.dialog, "m_cxButton_Next_Name");
        // The top row now shows id 2 and row 1 still shows the first book, which proves that newer
        // books are listed above older ones.
        topAfterSecond = WizardCell(0, Named<GridColumn>(frmMain->AddBookWizard(), "m_cxGrid_LastAddBooksTableViewColumn_ID"));
        secondRowName = WizardCell(1, Named<GridColumn>(frmMain->AddBookWizard(), "m_cxGrid_LastAddBooksTableViewColumn_Name"));
        Click(req.dialog, "Button_Close");
        return Dialogs::kDialogResult;
    });
    Dialogs::ExecModal(frmMain->AddBookWizard());
    // Both confirmations were recorded under the caption "Сообщение"; counting them expects
    // exactly 2.
    for (const auto& r : Dialogs::Recorded())
        if (r.caption == U("Сообщение"))
            ++confirmations;

    EXPECT_EQ(rows1, 1);
    // The ids are the catalogue's own, 1 and 2, not the store's book ids 11 and 12.
    EXPECT_EQ(id1, "1");
    EXPECT_EQ(name1, U("Мастер и Маргарита"));
    EXPECT_EQ(topAfterFirst, U("Мастер и Маргарита"));
    EXPECT_EQ(rows2, 1);
    EXPECT_EQ(id2, "2");
    EXPECT_EQ(name2, U("Белая гвардия"));
    EXPECT_EQ(topAfterSecond, "2");
    EXPECT_EQ(secondRowName, U("Мастер и Маргарита"));
    EXPECT_EQ(confirmations, 2);
    EXPECT_FALSE(frmMain->AddBookWizard()->m_bShowAddedMessage);
    EXPECT_EQ(answers.Pending(), 0);
    // The result window holds no search thread once its search and its showing are over.
    EXPECT_EQ(frmMain->AddBookResultWindow()->m_pSearchThread, nullptr);

    EXPECT_EQ(FileCount("books"), 2);
    EXPECT_EQ(FileValue("SELECT name FROM books WHERE id = 1").toString(), U("Мастер и Маргарита"));
    EXPECT_EQ(FileValue("SELECT author FROM books WHERE id = 1").toString(), U("Михаил Булгаков"));
    // The description link keeps the store's book id 11, which ties the saved card to the book
    // that was found.
    EXPECT_TRUE(FileValue("SELECT url_description FROM books WHERE id = 1").toString().contains("/context/detail/id/11/"));
    // Both covers begin with the JPEG start-of-image marker FF D8, so the image bytes were stored
    // as they were received.
    EXPECT_TRUE(FileValue("SELECT cover FROM books WHERE id = 1").toByteArray().startsWith("\xFF\xD8"));
    EXPECT_TRUE(FileValue("SELECT cover FROM books WHERE id = 2").toByteArray().startsWith("\xFF\xD8"));
    EXPECT_EQ(FileValue("SELECT operation FROM h_books WHERE book_id = 1").toString(), U("Добавление"));
    EXPECT_EQ(FileValue("SELECT operation FROM h_books WHERE book_id = 2").toString(), U("Добавление"));

    // The confirmation was switched off: a third book shows none.
    app.store->AddBook(13, false, U("Собачье сердце"));
    // Book 13 and its search are added to the same running store, so the wizard finds it without
    // being rebuilt.
    app.store->AddSearch(U("Собачье"), 1, 36, {{13}});
    QString id3, name3;
    int rows3 = -1;
    answers.PushAction([&](Dialogs::DialogRequest& req) {
        // No confirmation is queued this time; the loop at the end checks that none was shown at
        // all.
        PushFoundBookAnswers(answers, id3, name3, rows3, false);
        Named<QLineEdit>(frmMain->AddBookWizard(), "m_cxTextEdit_Name")->setText(U("Собачье"));
        Click(req.dialog, "m_cxButton_Next_Name");
        // Only the one book added in this showing is listed; the two from the earlier showing are
        // gone.
        EXPECT_EQ(WizardRows(), 1); // each showing starts with an empty list
        return int(QDialog::Rejected);
    });
    // Clears the records so the last check sees only this showing.
    Dialogs::ClearRecorded();
    Dialogs::ExecModal(frmMain->AddBookWizard());
    // The third book gets catalogue id 3.
    EXPECT_EQ(id3, "3");
    for (const auto& r : Dialogs::Recorded())
        EXPECT_NE(r.caption, U("Сообщение"));
}

// A card editor that is cancelled writes no book and leaves the result window open with its rows,
// and the wizard keeps its ISBN text.
TEST(AddBookRoad, CancelledCardAddsNothingAndKeepsTheResults)
{
    LookupApp app;
    Dialogs::ScriptedAnswers answers;
    int cardsShown = 0;
    bool stillOpen = false;
    answers.PushAction([&](Dialogs::DialogRequest& req) {
        answers.PushAction([&](Dialogs::DialogRequest& rr) {
            EXPECT_TRUE(WaitSearchDone(frmMain->AddBookResultWindow()));
            // A plain Rejected answer is queued for the card editor before Next opens it.
            answers.Push(int(QDialog::Rejected)); // the card is cancelled
            Click(rr.dialog, "m_cxButton_Next");
            ++cardsShown;
            // Checked after the cancelled card and before Prev: the result window must still be
            // visible with its single row.
            stillOpen = frmMain->AddBookResultWindow()->isVisible()
                        && Named<GridTableView>(frmMain->AddBookResultWindow(), "m_cxGrid_ResultTableView1")->RecordCount() == 1;
            Click(rr.dialog, "m_cxButton_Prev");
            return Dialogs::kDialogResult;
        });
        Named<QLineEdit>(frmMain->AddBookWizard(), "m_cxTextEdit_ISBN")->setText(U("978-5-389-01686-6"));
        Click(req.dialog, "m_cxButton_Next_ISBN");
        // With nothing added, the wizard's list stays empty and the ISBN is not cleared, unlike
        // after a saved card.
        EXPECT_EQ(WizardRows(), 0);
        EXPECT_EQ(Named<QLineEdit>(frmMain->AddBookWizard(), "m_cxTextEdit_ISBN")->text(), U("978-5-389-01686-6"));
        return int(QDialog::Rejected);
    });
    Dialogs::ExecModal(frmMain->AddBookWizard());
    EXPECT_EQ(cardsShown, 1);
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(FileCount("books"), 0);
    for (const auto& r : Dialogs::Recorded())
        EXPECT_NE(r.caption, U("Сообщение"));
}

// Adds a found book to the wish list from the result window, then tries again and expects the
// duplicate check to stop the second attempt.
TEST(AddBookRoad, FoundBookGoesToTheWishListOnce)
{
    LookupApp app;
    Dialogs::ScriptedAnswers answers;
    QString presetName, presetAuthor;
    bool nameLocked = false;
    Named<QLineEdit>(frmMain->AddBookWizard(), "m_cxTextEdit_ISBN")->setText(U("978-5-389-01686-6"));
    answers.PushAction([&](Dialogs::DialogRequest& req) {
        // This answer belongs to the result window; AddBookByISBN is given the result window and
        // the wizard.
        EXPECT_TRUE(WaitSearchDone(frmMain->AddBookResultWindow()));
        // Only one wish dialog answer is queued, since the second trigger is expected to stop at
        // the duplicate check before any dialog opens.
        answers.PushAction([&](Dialogs::DialogRequest& d) {
            auto* w = qobject_cast<TfrmAddNewWishManual*>(d.dialog);
            EXPECT_NE(w, nullptr);
            if (!w)
                return int(QDialog::Rejected);
            presetName = Named<QLineEdit>(w, "m_cxTextEdit_Name")->text();
            presetAuthor = Named<QLineEdit>(w, "m_cxTextEdit_Author")->text();
            // The name comes prefilled from the found book and its field is disabled.
            nameLocked = !Named<QLineEdit>(w, "m_cxTextEdit_Name")->isEnabled();
            Named<QPlainTextEdit>(w, "m_cxMemo_MyComment")->setPlainText(U("купить\nв подарок"));
            Click(d.dialog, "cxButton_Ok");
            return Dialogs::kDialogResult;
        });
        Named<QAction>(frmMain->AddBookResultWindow(), "m_MenuItem_AddBookToWishList")->trigger();
        // The second time the duplicate test stops it.
        Named<QAction>(frmMain->AddBookResultWindow(), "m_MenuItem_AddBookToWishList")->trigger();
        Click(req.dialog, "m_cxButton_Prev");
        return Dialogs::kDialogResult;
    });
    AddBookByISBN(frmMain->AddBookResultWindow(), frmMain->AddBookWizard());
    EXPECT_EQ(presetName, U("Мастер и Маргарита"));
    EXPECT_EQ(presetAuthor, U("Михаил Булгаков"));
    EXPECT_TRUE(nameLocked);
    const QStringList msgs = Messages();
    EXPECT_TRUE(msgs.contains(U("Ok! Книга успешно добавлена в список желаний"))) << msgs.join("|").toStdString();
    EXPECT_TRUE(msgs.contains(U("Данная книга уже есть в списке желаний!"))) << msgs.join("|").toStdString();
    // Exactly one wish-list row exists despite the two triggers.
    EXPECT_EQ(FileCount("wish_list"), 1);
    EXPECT_EQ(FileValue("SELECT my_comment FROM wish_list").toString(), U("купить\nв подарок"));
    EXPECT_TRUE(FileValue("SELECT url_description FROM wish_list").toString().contains("/context/detail/id/11/"));
    // Absent values are empty texts, not nulls.
    EXPECT_EQ(FileValue("SELECT count(*) FROM wish_list WHERE tags IS NULL").toInt(), 0);
    EXPECT_TRUE(FileValue("SELECT cover FROM wish_list").toByteArray().startsWith("\xFF\xD8"));
}

// The single-card edit lookup refills the current card with the found title and keeps its id and
// storage place.
TEST(AddBookRoad, EditWindowRefillsTheCurrentBookAndKeepsItsPlace)
{
    LookupApp app;
    frmMain->EditBookResultWindow();
    Dialogs::ScriptedAnswers answers;
    // First a book to refill.
    QString id1, name1;
    int rows1 = -1;
    Named<QLineEdit>(frmMain->AddBookWizard(), "m_cxTextEdit_ISBN")->setText(U("978-5-389-01686-6"));
    // The confirmation is switched off beforehand, which matches the false passed below for
    // expectConfirmation.
    frmMain->AddBookWizard()->m_bShowAddedMessage = false;
    answers.PushAction([&](Dialogs::DialogRequest& req) {
        PushFoundBookAnswers(answers, id1, name1, rows1, false);
        Click(req.dialog, "m_cxButton_Next_ISBN");
        return int(QDialog::Rejected);
    });
    Dialogs::ExecModal(frmMain->AddBookWizard());
    // One card, with storage place "Полка 2", exists for the refill to work on.
    ASSERT_EQ(FileCount("books"), 1);

    // The single-card lookup's contract, by title.
    frmMain->EditBookResultWindow()->CreateResultColumns();
    auto* t = new TThreadBookWebSearch(true);
    t->m_pDll->m_sSearchText = U("Белая гвардия");
    t->m_pDll->m_iSearchType = 2;
    t->m_pDll->m_pSearchSetup = &dmData->m_WebSearchSetup;
    t->m_pDll->m_pThread = t;
    frmMain->EditBookResultWindow()->m_pSearchThread = t;
    t->Start();
    QString caption, shownId, shownName, shownPlace;
    bool navigatorShown = false;
    answers.PushAction([&](Dialogs::DialogRequest& req) {
        EXPECT_EQ(req.caption, U("Полуавтоматический поиск описания книги в интернете"));
        EXPECT_TRUE(WaitSearchDone(frmMain->EditBookResultWindow()));
        answers.PushAction([&](Dialogs::DialogRequest& card) {
            caption = card.caption;
            shownId = RowText("id");
            shownName = RowText("name");
            shownPlace = RowText("place_storage");
            // In this edit mode the card editor shows its navigator panel.
            navigatorShown = !card.dialog->findChild<QWidget*>("m_Panel_Navigator")->isHidden();
            Click(card.dialog, "m_cxButton_Ok");
            return Dialogs::kDialogResult;
        });
        Click(req.dialog, "m_cxButton_Next");
        return Dialogs::kDialogResult;
    });
    const int result = Dialogs::ExecModal(frmMain->EditBookResultWindow());
    EXPECT_EQ(result, int(QDialog::Accepted));
    EXPECT_EQ(caption, U("Редактирование книги"));
    // The card keeps id 1 and storage place "Полка 2" while its name changes to the found title,
    // and the book count stays 1, so the card was refilled rather than added.
    EXPECT_EQ(shownId, "1");
    EXPECT_EQ(shownName, U("Белая гвардия"));
    EXPECT_EQ(shownPlace, U("Полка 2"));
    EXPECT_TRUE(navigatorShown);
    EXPECT_EQ(frmMain->EditBookResultWindow()->m_pSearchThread, nullptr);
    EXPECT_EQ(FileCount("books"), 1);
    EXPECT_EQ(FileValue("SELECT name FROM books WHERE id = 1").toString(), U("Белая гвардия"));
    EXPECT_EQ(FileValue("SELECT place_storage FROM books WHERE id = 1").toString(), U("Полка 2"));
}

// Each case writes a wish-list row whose auth_collection is given as a different kind of value and
// checks the text that gets stored.
TEST(AddBookRoad, WishListWritesYesNoValuesAsTrueAndFalse)
{
    LookupApp app;
    Dialogs::ScriptedAnswers answers;
    struct Case { const char* name; QVariant value; const char* stored; };
    const std::vector<Case> cases = {
        {"Сборник", QVariant(true), "True"},
        {"Не сборник", QVariant(false), "False"},
        {"Текстом", QVariant(QStringLiteral("true")), "True"},
        {"Без отметки", QVariant(), ""},
    };
    // Each call opens the wish dialog once, so one Ok answer is queued per case.
    for (const Case& c : cases) {
        answers.PushAction([](Dialogs::DialogRequest& d) {
            Click(d.dialog, "cxButton_Ok");
            return Dialogs::kDialogResult;
        });
        WishValues values;
        values[QStringLiteral("name")] = U(c.name);
        // The link is made unique per case by appending the name.
        values[QStringLiteral("url_description")] = QStringLiteral("http://www.localhost/") + U(c.name);
        values[QStringLiteral("auth_collection")] = c.value;
        values[QStringLiteral("pages")] = QVariant(320);
        ASSERT_TRUE(AddBookToWishList(dmData->Operations(), values, false)) << c.name;
    }
    for (const Case& c : cases) {
        SqlQuery q;
        q.SetConnection(&dmData->m_conShelfora);
        q.SetSQL(QStringLiteral("SELECT auth_collection, pages FROM wish_list WHERE name = :n"));
        q.Bind(QStringLiteral("n"), U(c.name));
        q.Open();
        ASSERT_FALSE(q.Eof()) << c.name;
        // Boolean true and the text "true" both become "True", false becomes "False", and a null
        // value becomes empty text; the integer pages value reads back as "320".
        EXPECT_EQ(q.Fields(0).AsString(), U(c.stored)) << c.name;
        EXPECT_EQ(q.Fields(1).AsString(), "320");
    }
}
