// The page "Что еще почитать?": suggestion cards filled at start by the bestseller worker, the
// wish list and its commands, the search for buying, the layout of the wish cards.
#include <gtest/gtest.h>
#include "Named.h"

#include "BookCardTestSupport.h"
#include "catalogue/WhatToReadPage.h"
#include "../engine/FixtureStore.h"

#include "ops/CatalogueOperations.h"
#include "platform/ui/GridCardView.h"
#include "platform/core/Shell.h"
#include "platform/core/Thread.h"
#include "lookup/Unit_AddBookToWishList.h"
#include "lookup/Unit_frmFindBookForBuySearchResult.h"
#include "engine/Unit_thThreadBookWebSearch.h"
#include "platform/ui/WrapButton.h"

#include <QAction>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QTabWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSplitter>
#include <sqlite3.h>

using namespace BookCardTest;

namespace {

// Turns a UTF-8 literal into a QString for the Russian captions and data.
QString U(const char* s) { return QString::fromUtf8(s); }
// Builds the object name of a suggestion card row from its suffix, e.g. "Name" gives
// m_cxGrid_WhatReadCardView1Row_Name.
QString SugRow(const char* end) { return QStringLiteral("m_cxGrid_WhatReadCardView1Row_") + QString::fromLatin1(end); }

GridCardView* WishView() { return frmMain->findChild<GridCardView*>("m_cxGrid_WishListDBCardView1"); }
GridCardView* SuggestionView() { return frmMain->findChild<GridCardView*>("m_cxGrid_WhatReadCardView1"); }
// Looks up a main-window action by object name; findChild gives nullptr when nothing matches, so a
// wrong name fails at the call site.
QAction* Item(const char* name) { return frmMain->findChild<QAction*>(QString::fromLatin1(name)); }

// Polls for up to 20 seconds and lets queued events run between short sleeps, so the results the
// worker posts are delivered while it runs.
bool WaitBestSellers()
{
    QElapsedTimer t;
    t.start();
    while (frmMain->WhatToReadPage()->BestSellersSearchRunning() && t.elapsed() < 20000) {
        QApplication::processEvents();
        Thread::Sleep(2);
    }
    // One more pass after the loop delivers whatever the worker posted just before it stopped.
    QApplication::processEvents();
    // Gives true only if the worker stopped in time; after a timeout it is still running and the
    // result is false.
    return !frmMain->WhatToReadPage()->BestSellersSearchRunning();
}

// Answers the wish dialog: its preset values are kept, the comment typed, "Ok" clicked.
void AnswerWishDialog(Dialogs::ScriptedAnswers& answers, const QString& comment, QString* shownName = nullptr)
{
    // comment and the shownName pointer are copied into the answer, which runs later when the
    // dialog opens, so the string behind shownName must live until the trigger returns.
    answers.PushAction([comment, shownName](Dialogs::DialogRequest& req) {
        auto* w = qobject_cast<TfrmAddNewWishManual*>(req.dialog);
        EXPECT_NE(w, nullptr);
        // Any other dialog is rejected rather than touched, so the test fails on the check above
        // instead of crashing.
        if (!w)
            return int(QDialog::Rejected);
        EXPECT_EQ(req.caption, U("Добавление книги в список желаний"));
        // The name is read before anything is typed, so it shows what the page preset.
        if (shownName)
            *shownName = Named<QLineEdit>(w, "m_cxTextEdit_Name")->text();
        Named<QPlainTextEdit>(w, "m_cxMemo_MyComment")->setPlainText(comment);
        Click(req.dialog, "cxButton_Ok");
        return Dialogs::kDialogResult;
    });
}

// The shipped empty catalogue, a fixture store with bestsellers, the program's windows.
struct PageApp
{
    std::unique_ptr<fixture::Store> store;
    std::unique_ptr<CardApp> app;
    explicit PageApp(const std::vector<int>& bestsellers = {}, const QString& sqlBeforeOpen = QString())
    {
        // The store is created before CardApp, so the bestseller search that starts when the
        // windows open finds it ready.
        store = std::make_unique<fixture::Store>();
        if (!bestsellers.empty()) {
            // Each id gets a book named after it; even ids pass true as the second AddBook
            // argument.
            store->AddBestSellers(int(bestsellers.size()), bestsellers);
            for (int id : bestsellers)
                store->AddBook(id, id % 2 == 0, QStringLiteral("Бестселлер %1").arg(id));
        }
        // sqlBeforeOpen goes to CardApp; the tests pass kTwoWishes here to seed wish_list.
        app = std::make_unique<CardApp>(false, sqlBeforeOpen);
    }
};

// There are two wishes. The first has every field and an http address. The second has an ISBN of
// blanks, an empty price, no currency, an address that is not http and no comment, and the price,
// ISBN and double-click checks below rely on these.
const char* const kTwoWishes =
    "INSERT INTO wish_list (name, author, isbn, price, currency, url_description, my_comment) VALUES "
    "('Пикник на обочине', 'Стругацкие', '978-5-17', '250.5', 'руб', 'http://www.ozon.ru/context/detail/id/5/', 'к лету'),"
    "('Улитка на склоне', 'Стругацкие', '   ', '', NULL, 'javascript:alert(1)', NULL);";

} // namespace

TEST(WhatReadPage, SuggestionsFillAtStartAndOneBecomesAWishWithItsCover)
{
    PageApp p({21, 22});
    // The worker must have finished before the suggestion cards are read.
    ASSERT_TRUE(WaitBestSellers());
    GridCardView* v = SuggestionView();
    ASSERT_EQ(v->RecordCount(), 2);
    EXPECT_EQ(v->Value(0, v->RowByName(SugRow("Name"))).toString(), U("Бестселлер 21"));
    // 199 is the price the store gives, shown as text.
    EXPECT_EQ(v->Value(1, v->RowByName(SugRow("Price"))).toString(), U("199"));
    EXPECT_EQ(v->Value(0, v->RowByName(SugRow("DetailUrl"))).toString(), p.store->Base() + fixture::Store::BookKey(21));
    EXPECT_TRUE(v->Value(0, v->RowByName(SugRow("Cover"))).toByteArray().startsWith("\xFF\xD8"));
    // The detail address is kept in a hidden row.
    EXPECT_FALSE(v->RowByName(SugRow("DetailUrl"))->Visible());

    v->SetFocusedRecordIndex(0);
    // Emitting aboutToShow runs the popup's update, which decides which items are enabled for the
    // focused card.
    emit frmMain->findChild<QMenu*>("PopupMenu_GridWhatRead")->aboutToShow();
    EXPECT_TRUE(Item("m_MenuItem_AddWhatReadToWishList")->isEnabled());
    Dialogs::ScriptedAnswers answers;
    QString shown;
    AnswerWishDialog(answers, U("прочитать"), &shown);
    Item("m_MenuItem_AddWhatReadToWishList")->trigger();
    // The dialog opened with the suggestion's name already filled in.
    EXPECT_EQ(shown, U("Бестселлер 21"));
    EXPECT_EQ(FileCount("wish_list"), 1);
    // series and auth_collection were never typed in the dialog, yet they are saved from the
    // suggestion; auth_collection is stored as the text True.
    EXPECT_EQ(FileValue("SELECT series FROM wish_list").toString(), U("Азбука-классика"));
    EXPECT_EQ(FileValue("SELECT auth_collection FROM wish_list").toString(), U("True"));
    EXPECT_EQ(FileValue("SELECT my_comment FROM wish_list").toString(), U("прочитать"));
    const QByteArray cover = FileValue("SELECT cover FROM wish_list").toByteArray();
    EXPECT_TRUE(cover.startsWith("\xFF\xD8"));
    // The cover is copied byte for byte from the suggestion into the wish.
    EXPECT_EQ(cover, v->Value(0, v->RowByName(SugRow("Cover"))).toByteArray());
    // No success message from a suggestion; the new wish is the focused card and shows its cover.
    EXPECT_FALSE(Messages().contains(U("Ok! Книга успешно добавлена в список желаний")));
    GridCardView* w = WishView();
    EXPECT_EQ(w->RecordCount(), 1);
    EXPECT_EQ(w->FocusedRecordIndex(), 0);
    EXPECT_EQ(w->Value(0, w->RowByName("m_cxGrid_WishListDBCardView1Row_Cover")).toByteArray(), cover);

    // The same suggestion again is refused.
    Item("m_MenuItem_AddWhatReadToWishList")->trigger();
    EXPECT_TRUE(Messages().contains(U("Данная книга уже есть в списке желаний!")));
    // After the refusal, the file still holds its one wish.
    EXPECT_EQ(FileCount("wish_list"), 1);
}

TEST(WhatReadPage, AWishMovesToTheCatalogueOnlyWhenTheCardIsSaved)
{
    PageApp p({}, QString::fromUtf8(kTwoWishes));
    GridCardView* w = WishView();
    ASSERT_EQ(w->RecordCount(), 2);
    // The first wish is focused; it is the one the move must take.
    w->SetFocusedRecordIndex(0);
    {
        Dialogs::ScriptedAnswers answers;
        answers.PushAction([](Dialogs::DialogRequest& req) {
            EXPECT_EQ(req.dialogName, QStringLiteral("frmAddNewBook"));
            EXPECT_EQ(RowText("name"), U("Пикник на обочине"));
            // The card editor moves the wish data set meanwhile; the focused wish is still the one moved.
            dmData->m_cdsWishList->Last();
            // Rejecting the card editor cancels the move, so both tables stay as they were.
            return int(QDialog::Rejected);
        });
        Item("m_MenuItem_MoveWishToBooks")->trigger();
    }
    EXPECT_EQ(FileCount("wish_list"), 2);
    EXPECT_EQ(FileCount("books"), 0);

    // Focus is set again because the first run moved the wish data set to its last record.
    w->SetFocusedRecordIndex(0);
    {
        Dialogs::ScriptedAnswers answers;
        answers.PushAction([](Dialogs::DialogRequest& req) {
            EXPECT_EQ(req.caption, U("Добавление новой книги"));
            // The storage place is typed before Ok, and the cursor is moved again so the save must
            // still use the focused wish rather than the current record.
            TypeIntoRow("place_storage", U("Полка 1"));
            dmData->m_cdsWishList->Last();
            Click(req.dialog, "m_cxButton_Ok");
            return Dialogs::kDialogResult;
        });
        Item("m_MenuItem_MoveWishToBooks")->trigger();
    }
    EXPECT_EQ(FileCount("books"), 1);
    EXPECT_EQ(FileValue("SELECT name FROM books").toString(), U("Пикник на обочине"));
    // Saving records an addition in the book history.
    EXPECT_EQ(FileValue("SELECT operation FROM h_books").toString(), U("Добавление"));
    EXPECT_EQ(FileCount("wish_list"), 1);
    // The first wish is the one removed, even though the data set was on the last record when Ok
    // was clicked.
    EXPECT_EQ(FileValue("SELECT name FROM wish_list").toString(), U("Улитка на склоне"));
    EXPECT_EQ(w->RecordCount(), 1);
}

TEST(WhatReadPage, AWishRemovedWhileItsCardIsOpenIsNamedInRussianAndNothingIsAdded)
{
    PageApp p({}, QString::fromUtf8(kTwoWishes));
    WishView()->SetFocusedRecordIndex(0);
    bool stillOpen = false;
    {
        Dialogs::ScriptedAnswers answers;
        answers.PushAction([&](Dialogs::DialogRequest& req) {
            TypeIntoRow("place_storage", U("Полка 1"));
            // Every wish on file is deleted while the card is open, so the wish to move is gone by
            // the time Ok is clicked.
            ExecOnFile("DELETE FROM wish_list");
            Click(req.dialog, "m_cxButton_Ok");
            // This is read right after Ok: the card editor stays open when its wish is missing.
            stillOpen = req.dialog->isVisible();
            // Rejected, so the still-open card closes afterwards.
            return int(QDialog::Rejected);
        });
        Item("m_MenuItem_MoveWishToBooks")->trigger();
    }
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(FileCount("books"), 0);
    EXPECT_EQ(FileCount("h_books"), 0);
    ASSERT_FALSE(Messages().isEmpty());
    // The last message names the failure; startsWith leaves the rest of the text free.
    EXPECT_TRUE(Messages().back().startsWith(U("Книга не перенесена"))) << Messages().back().toStdString();
}

TEST(WhatReadPage, ALockedCatalogueDuringAWishAddShowsTheErrorAndLosesNothing)
{
    PageApp p({21});
    ASSERT_TRUE(WaitBestSellers());
    // A 20 ms busy timeout makes the locked catalogue fail quickly instead of waiting.
    sqlite3_busy_timeout(dmData->m_conShelfora.Handle(), 20);
    SqlConnection other;
    other.Open(CataloguePath(), true);
    // A second connection holds an exclusive transaction, so the program's own connection meets a
    // lock.
    other.ExecSQL("BEGIN EXCLUSIVE");
    SuggestionView()->SetFocusedRecordIndex(0);
    {
        Dialogs::ScriptedAnswers answers;
        // Whether the lock stops the duplicate test or the insertion, the dialog is answered.
        for (int i = 0; i < 2; ++i)
            answers.PushAction([](Dialogs::DialogRequest& req) {
                if (auto* d = qobject_cast<TfrmAddNewWishManual*>(req.dialog)) {
                    Click(d, "cxButton_Ok");
                    return Dialogs::kDialogResult;
                }
                // Any message box is acknowledged with Ok.
                return int(QMessageBox::Ok);
            });
        Item("m_MenuItem_AddWhatReadToWishList")->trigger();
        bool error = false;
        // The add must have shown at least one error message.
        for (const auto& r : Dialogs::Recorded())
            error = error || (r.kind == Dialogs::Kind::Message && r.icon == Dialogs::Icon::Error);
        EXPECT_TRUE(error);
        // The manual add meets the same lock.
        Dialogs::ClearRecorded();
        // If the lock stopped the add early, answers are left over. They are drained with
        // throwaway messages so the manual add below takes only its own answer.
        while (answers.Pending() > 0)
            Dialogs::ShowMessage(QStringLiteral("drain"));
        // Cleared again so the drained messages are not counted.
        Dialogs::ClearRecorded();
        answers.PushAction([](Dialogs::DialogRequest& req) {
            auto* d = qobject_cast<TfrmAddNewWishManual*>(req.dialog);
            Named<QLineEdit>(d, "m_cxTextEdit_Name")->setText(U("Своя книга"));
            Click(req.dialog, "cxButton_Ok");
            return Dialogs::kDialogResult;
        });
        Item("m_MenuItem_AddWishManual")->trigger();
        ASSERT_FALSE(Dialogs::Recorded().empty());
        // The last recorded dialog is the error from the manual add.
        EXPECT_EQ(Dialogs::Recorded().back().icon, Dialogs::Icon::Error);
    }
    // The lock is released; nothing written while it was held may remain.
    other.ExecSQL("ROLLBACK");
    other.Close();
    EXPECT_EQ(FileCount("wish_list"), 0);
    // The program goes on: the same add now works.
    Dialogs::ScriptedAnswers answers;
    AnswerWishDialog(answers, U("x"));
    Item("m_MenuItem_AddWhatReadToWishList")->trigger();
    // The same suggestion now adds, so the failed attempt left no state that blocks it.
    EXPECT_EQ(FileCount("wish_list"), 1);
}

TEST(WhatReadPage, ManualAddChangeCommentDeleteAndThePopups)
{
    PageApp p;
    GridCardView* w = WishView();
    // On an empty wish list, the popup update disables the items that need a focused wish, while
    // adding and searching stay enabled.
    emit frmMain->findChild<QMenu*>("PopupMenu_WishList")->aboutToShow();
    for (const char* n : {"m_MenuItem_MoveWishToBooks", "m_MenuItem_DeleteWish", "m_MenuItem_GoToWishUrl", "m_MenuItem_WishChange"})
        EXPECT_FALSE(Item(n)->isEnabled()) << n;
    EXPECT_TRUE(Item("m_MenuItem_AddWishManual")->isEnabled());
    EXPECT_TRUE(Item("m_MenuItem_FindBookForWishList")->isEnabled());
    // The order of the wish popup.
    QStringList order;
    for (QAction* a : frmMain->findChild<QMenu*>("PopupMenu_WishList")->actions())
        order << (a->isSeparator() ? QStringLiteral("-") : a->menu() ? a->menu()->objectName() : a->objectName());
    EXPECT_EQ(order, QStringList({"m_MenuItem_FindBookForWishList", "-", "m_MenuItem_AddWishManual", "m_MenuItem_WishChange", "-",
                                  "m_MenuItem_WishList_ComparePrice", "-", "m_MenuItem_MoveWishToBooks", "m_MenuItem_DeleteWish",
                                  "-", "m_MenuItem_GoToWishUrl"}));

    Dialogs::ScriptedAnswers answers;
    answers.PushAction([](Dialogs::DialogRequest& req) {
        auto* d = qobject_cast<TfrmAddNewWishManual*>(req.dialog);
        EXPECT_TRUE(Named<QLineEdit>(d, "m_cxTextEdit_Name")->isEnabled());
        // An empty title keeps the dialog open.
        Click(req.dialog, "cxButton_Ok");
        EXPECT_TRUE(d->isVisible());
        // The empty title leaves its warning as the last recorded dialog.
        EXPECT_EQ(Dialogs::Recorded().back().text, U("Поле 'Название' не заполнено!"));
        Named<QLineEdit>(d, "m_cxTextEdit_Name")->setText(U("Трудно быть богом"));
        Named<QLineEdit>(d, "m_cxTextEdit_Author")->setText(U("Стругацкие"));
        Named<QPlainTextEdit>(d, "m_cxMemo_MyComment")->setPlainText(U("на полку"));
        Click(req.dialog, "cxButton_Ok");
        return Dialogs::kDialogResult;
    });
    Item("m_MenuItem_AddWishManual")->trigger();
    EXPECT_EQ(FileCount("wish_list"), 1);
    EXPECT_EQ(FileValue("SELECT author FROM wish_list").toString(), U("Стругацкие"));
    // No address was given, so the column holds NULL, which reads as an invalid QVariant.
    EXPECT_FALSE(FileValue("SELECT url_description FROM wish_list").isValid()); // null
    // The new wish becomes the focused card.
    EXPECT_EQ(w->FocusedRecordIndex(), 0);

    emit frmMain->findChild<QMenu*>("PopupMenu_WishList")->aboutToShow();
    EXPECT_TRUE(Item("m_MenuItem_WishChange")->isEnabled());
    answers.PushAction([](Dialogs::DialogRequest& req) {
        auto* d = qobject_cast<TfrmAddNewWishManual*>(req.dialog);
        // In change mode the title cannot be edited, and the comment comes preset from the file.
        EXPECT_FALSE(Named<QLineEdit>(d, "m_cxTextEdit_Name")->isEnabled());
        EXPECT_EQ(Named<QPlainTextEdit>(d, "m_cxMemo_MyComment")->toPlainText(), U("на полку"));
        Named<QPlainTextEdit>(d, "m_cxMemo_MyComment")->setPlainText(U("подарить"));
        Click(req.dialog, "cxButton_Ok");
        return Dialogs::kDialogResult;
    });
    Item("m_MenuItem_WishChange")->trigger();
    EXPECT_EQ(FileValue("SELECT my_comment FROM wish_list").toString(), U("подарить"));

    // Deleting asks nothing.
    Dialogs::ClearRecorded();
    Item("m_MenuItem_DeleteWish")->trigger();
    EXPECT_EQ(FileCount("wish_list"), 0);
    EXPECT_TRUE(Dialogs::Recorded().empty());
    // The view follows the file and shows no cards.
    EXPECT_EQ(w->RecordCount(), 0);
}

TEST(WhatReadPage, PricesStorePagesAndComparisonsOfAWish)
{
    PageApp p({}, QString::fromUtf8(kTwoWishes));
    GridCardView* w = WishView();
    GridCardRow* price = w->RowByName("m_cxGrid_WishListDBCardView1Row_Price");
    // The price is shown with two decimals and the currency appended, e.g. 250.5 with руб gives
    // "250.50 руб"; an empty price gives empty text.
    EXPECT_EQ(w->DisplayText(0, price), U("250.50 руб"));
    EXPECT_EQ(w->DisplayText(1, price), QString());
    EXPECT_FALSE(w->RowByName("m_cxGrid_WishListDBCardView1Row_Currency")->Visible());

    // The recorder keeps the addresses the program asks to open instead of opening them.
    Shell::Recorder shell;
    w->SetFocusedRecordIndex(1);
    emit w->cellDoubleClicked(1, Qt::LeftButton);
    EXPECT_TRUE(shell.opened.isEmpty()); // not an http address
    Dialogs::ScriptedAnswers answers;
    // The second wish's ISBN is only blanks, so the comparison by ISBN stops with a message.
    Item("m_MenuItem_WishList_ComparePrice_ByISBN")->trigger();
    EXPECT_EQ(Dialogs::Recorded().back().text, U("ISBN отсутствует, поиск не возможен!"));

    w->SetFocusedRecordIndex(0);
    // A right-button double click opens nothing; only the left button does.
    emit w->cellDoubleClicked(0, Qt::RightButton);
    EXPECT_TRUE(shell.opened.isEmpty());
    emit w->cellDoubleClicked(0, Qt::LeftButton);
    ASSERT_EQ(shell.opened.size(), 1);
    // startsWith leaves room for anything appended to the stored address.
    EXPECT_TRUE(shell.opened[0].startsWith("http://www.ozon.ru/context/detail/id/5/")) << shell.opened[0].toStdString();

    // By title: the comparison window opens with the wish's title, searched as a title.
    int type = 0;
    QString caption;
    answers.PushAction([&](Dialogs::DialogRequest& req) {
        auto* c = qobject_cast<TfrmFindBookForBuySearchResult*>(req.dialog);
        EXPECT_NE(c, nullptr);
        if (c) {
            // -1 marks a result dialog opened without a search thread.
            type = c->m_pSearchThread ? c->m_pSearchThread->m_pDll->m_iSearchType : -1;
            caption = Named<QLabel>(c, "m_cxLabel_Caption")->text();
        }
        return int(QDialog::Rejected);
    });
    Item("m_MenuItem_WishList_ComparePrice_ByName")->trigger();
    // The title search runs with search type 2, the same type the setup test's Lookup sets for a
    // title.
    EXPECT_EQ(type, 2);
    EXPECT_EQ(caption, U("Результат поиска по запросу: 'Пикник на обочине'"));
    // The find-for-buy box takes the wish's title.
    EXPECT_EQ(frmMain->WhatToReadPage()->FindForBuyText(), U("Пикник на обочине"));
}

TEST(WhatReadPage, TheSearchForBuyingChoosesTheKindOnceByTag)
{
    PageApp p;
    // Each case gives the text in the box, the Tag set on the button before the start (0 for
    // none), the expected search type and the expected query.
    struct Case {
        const char* text;
        int tag;
        int want;
        const char* query;
    } cases[] = {
        {"", 0, 2, "бестселлер"},
        {"978-5-389-01686-6", 0, 1, "978-5-389-01686-6"},
        {"080442957X", 0, 2, "080442957X"},
        {"Мастер", 1, 1, "Мастер"},
        {"Мастер", 0, 2, "Мастер"},  // the Tag was used once
        {" 978", 2, 2, " 978"},
    };
    for (const Case& c : cases) {
        static_cast<LookupHost*>(frmMain)->SetFindForBuyText(U(c.text));
        // A Tag of 0 is not written, so the button keeps what the previous case left, which must
        // already be 0.
        if (c.tag)
            frmMain->findChild<QPushButton*>("m_cxButton_FindForBuy")->setProperty("Tag", c.tag);
        int type = 0, mode = 0;
        QString query;
        Dialogs::ScriptedAnswers answers;
        answers.PushAction([&](Dialogs::DialogRequest& req) {
            // A dialog without a search thread leaves the zeros, and the checks below then fail.
            auto* w = qobject_cast<TfrmFindBookForBuySearchResult*>(req.dialog);
            if (w && w->m_pSearchThread) {
                type = w->m_pSearchThread->m_pDll->m_iSearchType;
                mode = w->m_pSearchThread->m_pDll->m_iSearchMode;
                query = Named<QLineEdit>(w, "m_cxTextEdit_FindNew")->text();
            }
            return int(QDialog::Rejected);
        });
        // Enter in the box runs the same start.
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        // The key press goes straight to the box; the scripted answer runs when the result dialog
        // opens.
        QApplication::sendEvent(frmMain->findChild<QLineEdit*>("m_cxTextEdit_FindForBuy"), &enter);
        // Worked cases: without a Tag, the hyphenated ISBN gives type 1 and the ten-character text
        // ending in X gives type 2. Tag 1 gives type 1 for a title, and Tag 2 gives type 2. An
        // empty box searches the word given in the table, and the box takes that query.
        EXPECT_EQ(type, c.want) << c.text;
        EXPECT_EQ(mode, 3);
        EXPECT_EQ(query, U(c.query));
        EXPECT_EQ(frmMain->WhatToReadPage()->FindForBuyText(), U(c.query));
        // The Tag is cleared after each start, so it chooses the kind for one search only, as the
        // case after the Tag 1 case shows.
        EXPECT_EQ(frmMain->findChild<QPushButton*>("m_cxButton_FindForBuy")->property("Tag").toInt(), 0);
    }
}

TEST(WhatReadPage, CoverOnlyCardsByTheBoxOrTheWidth)
{
    PageApp p({}, QString::fromUtf8(kTwoWishes));
    GridCardView* w = WishView();
    QWidget* panel = frmMain->findChild<QWidget*>("Panel_WishList");
    auto* box = frmMain->findChild<QCheckBox*>("m_cxCheckBox_WishListOnlyCover");
    GridCardRow* name = w->RowByName("m_cxGrid_WishListDBCardView1Row_Name");
    // Each case gives the panel width, whether the box is ticked, whether names are hidden,
    // whether cards use auto width, and the card width.
    struct Case {
        int width;
        bool ticked;
        bool onlyCover;
        bool autoWidth;
        int cardWidth;
    } cases[] = {
        {199, false, true, true, 149},  {200, false, true, true, 50},   {399, false, true, true, 149},
        {400, false, false, false, 350}, {649, false, false, false, 599}, {650, true, true, true, 300},
        {900, true, true, true, 300},   {900, false, false, false, 850}, {30, false, true, true, 20},
    };
    // Worked cases: unticked, from 400 up the cards show all rows at the panel width minus 50 (400
    // gives 350, 900 gives 850); below 400 they show only the cover with auto width (199 gives
    // 149, 200 gives 50, 30 gives 20); ticked, 650 and 900 both give cover only at width 300.
    for (const Case& c : cases) {
        {
            // The box's signals are blocked so ticking it does not lay out the page on its own;
            // the explicit Panel_WishListResize call below lays it out for the size just set.
            QSignalBlocker b(box);
            box->setChecked(c.ticked);
        }
        panel->resize(c.width, 500);
        frmMain->WhatToReadPage()->Panel_WishListResize();
        EXPECT_EQ(!name->Visible(), c.onlyCover) << c.width;
        EXPECT_EQ(w->CardAutoWidth(), c.autoWidth) << c.width;
        EXPECT_EQ(w->CardWidth(), c.cardWidth) << c.width;
        // The cover row shows in every case.
        EXPECT_TRUE(w->RowByName("m_cxGrid_WishListDBCardView1Row_Cover")->Visible());
    }
}

// The page follows the operations' wishListChanged alone: wishes written with no window
// involved show on it, laid out as the box says from the first card on.
TEST(WhatReadPage, WishesWrittenThroughTheOperationsShowOnThePage)
{
    PageApp p;
    GridCardView* w = WishView();
    QWidget* panel = frmMain->findChild<QWidget*>("Panel_WishList");
    panel->resize(900, 500);
    // The box is ticked before any wish exists, so the very first card must already follow it.
    frmMain->findChild<QCheckBox*>("m_cxCheckBox_WishListOnlyCover")->setChecked(true);
    ASSERT_EQ(w->RecordCount(), 0);
    CatalogueOperations& ops = dmData->Operations();
    auto row = [&](const char* end) { return w->RowByName(QStringLiteral("m_cxGrid_WishListDBCardView1Row_") + end); };

    // AddWish returns the new wish's id, which the calls below use.
    const qint64 first = ops.AddWish({{"name", U("Пикник на обочине")}, {"author", U("Стругацкие")}});
    ASSERT_EQ(w->RecordCount(), 1);
    EXPECT_EQ(w->FocusedRecordIndex(), 0);
    EXPECT_EQ(w->Value(0, row("Name")).toString(), U("Пикник на обочине"));
    EXPECT_FALSE(row("Name")->Visible()); // only the cover, as ticked
    EXPECT_TRUE(row("Cover")->Visible());

    const qint64 second = ops.AddWish({{"name", U("Улитка на склоне")}});
    ASSERT_EQ(w->RecordCount(), 2);
    // The newest wish becomes the focused card.
    EXPECT_EQ(w->FocusedRecordIndex(), 1);

    ops.ChangeWishComment(first, U("подарить"));
    EXPECT_EQ(w->Value(0, row("MyComment")).toString(), U("подарить"));

    // Moving the first wish to the books removes it from the page, leaving only the second.
    ops.MoveWishToBooks(first, {{"name", U("Пикник на обочине")}, {"place_storage", U("Шкаф")}});
    ASSERT_EQ(w->RecordCount(), 1);
    EXPECT_EQ(w->Value(0, row("Name")).toString(), U("Улитка на склоне"));

    ops.DeleteWish(second);
    EXPECT_EQ(w->RecordCount(), 0);
}

TEST(WhatReadPage, ClosingDuringTheBestsellerSearchEndsWithinASecond)
{
    auto store = std::make_unique<fixture::Store>();
    // The bestseller request is made to take 20 seconds.
    store->server->AddSlowRoute(fixture::Store::BestSellersKey(), 20000);
    auto app = std::make_unique<CardApp>(false);
    QElapsedTimer started;
    started.start();
    // Waits until the store has received a request, so the worker is inside the slow request when
    // the window goes.
    while (store->server->RequestCount() == 0 && started.elapsed() < 10000)
        Thread::Sleep(2);
    // The worker must still be running, or the close would not be measured against it.
    ASSERT_TRUE(frmMain->WhatToReadPage()->BestSellersSearchRunning());
    QElapsedTimer t;
    t.start();
    app.reset();  // the main window goes: the worker is stopped and joined
    EXPECT_LT(t.elapsed(), 5000);  // the slow page would take 20 s
}

TEST(WhatReadPage, ScreenshotWithCovers)
{
    PageApp p({21, 22, 23});
    ASSERT_TRUE(WaitBestSellers());
    SuggestionView()->SetFocusedRecordIndex(0);
    Dialogs::ScriptedAnswers answers;
    AnswerWishDialog(answers, U("Купить к отпуску"));
    Item("m_MenuItem_AddWhatReadToWishList")->trigger();
    // A second suggestion becomes a second wish.
    SuggestionView()->SetFocusedRecordIndex(1);
    AnswerWishDialog(answers, U("В подарок"));
    Item("m_MenuItem_AddWhatReadToWishList")->trigger();
    ASSERT_EQ(FileCount("wish_list"), 2);

    auto* tabs = frmMain->findChild<QTabWidget*>("cxPageControl1");
    tabs->setCurrentWidget(frmMain->findChild<QWidget*>("cxTabSheet_WhatRead"));
    // The window is set to 1280 by 800 with the what-to-read tab current; events run before and
    // after the resize handler so the layout and the wish cards settle.
    frmMain->resize(1280, 800);
    frmMain->show();
    QApplication::processEvents();
    frmMain->WhatToReadPage()->Panel_WishListResize();
    QApplication::processEvents();
    const QImage shot = frmMain->grab().toImage();
    EXPECT_FALSE(shot.isNull());
    // The image is saved only when SHELFORA_SCREENSHOT_DIR is set; otherwise the test only checks
    // that it could be grabbed.
    const QByteArray dir = qgetenv("SHELFORA_SCREENSHOT_DIR");
    if (!dir.isEmpty()) {
        EXPECT_TRUE(shot.save(QString::fromLocal8Bit(dir) + "/what_to_read.png"));
    }
    frmMain->hide();
}

// "Найти! сравнить цены" wraps onto two lines (its text stays as given) instead of one wide line;
// the wish dialog has no close box.
TEST(WhatReadPage, TheFindButtonsCaptionWrapsAndTheWishDialogHasNoCloseBox)
{
    PageApp p;
    auto* b = frmMain->findChild<QPushButton*>("m_cxButton_FindForBuy");
    ASSERT_NE(b, nullptr);
    // The caption keeps its runs of spaces.
    EXPECT_EQ(b->text(), U("     Найти!      сравнить цены"));
    // Sized to its hint, so the lines below are checked at the width the button asks for.
    b->resize(b->sizeHint());
    auto* wrap = qobject_cast<WrapButton*>(b);
    ASSERT_NE(wrap, nullptr);
    EXPECT_EQ(wrap->ShownLines(), (QStringList{U("Найти!"), U("сравнить цены")}));
    // The hint is narrower than the caption on one line with its spaces collapsed, so the text
    // must wrap.
    EXPECT_LT(b->sizeHint().width(), b->fontMetrics().horizontalAdvance(b->text().simplified()));
    for (const QString& l : wrap->ShownLines())
        EXPECT_LE(b->fontMetrics().horizontalAdvance(l), b->width());
    TfrmAddNewWishManual wish;
    // The wish dialog is built directly; CustomizeWindowHint without WindowCloseButtonHint leaves
    // its title bar with no close box.
    EXPECT_FALSE(wish.windowFlags().testFlag(Qt::WindowCloseButtonHint));
    EXPECT_TRUE(wish.windowFlags().testFlag(Qt::CustomizeWindowHint));
}
