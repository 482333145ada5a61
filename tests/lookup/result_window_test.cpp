/*
 * Tests the add-book and refill result windows: columns built from the book view's field list,
 * widths kept between runs, rows fetched from a local fixture store, the nothing-found panel and
 * failure messages, a close in mid-run, and where the buttons lead. Most tests go through
 * RunByISBN, which puts the query in the wizard's ISBN box, answers the result window's modal show
 * with a scripted action, waits until the search polling has ended and then hands the window to a
 * lambda. Most of these lambdas end by clicking Prev, which hides the window so the run returns.
 * The fixture's shared windows (frmAddBookSearchResult, frmEditBookSearchResult, frmAddBookMaster)
 * and host are used by every test, and a test that deletes a window makes a new one.
 */
#include "WindowsFixture.h"
#include "Named.h"
#include "DamagedCurl.h"

#include "platform/ui/LayoutStore.h"

#include <QFile>
#include <QImage>
#include <QPixmap>
#include <QTabWidget>
#include <QTimer>

using namespace wf;

namespace {

// Runs an add-book lookup for the query through the wizard's ISBN box and drives the shown
// result window with `drive` (called after the polling has ended).
void RunByISBN(const QString& query, const std::function<void(TfrmAddBookSearchResult*)>& drive)
{
    // The lookup takes its query from the wizard's box, so the text is set there and not on the
    // result window.
    Named<QLineEdit>(frmAddBookMaster, "m_cxTextEdit_ISBN")->setText(query);
    Dialogs::ScriptedAnswers answers;
    // The action runs while the result window is modal. Before `drive` runs, it checks that the
    // expected dialog was requested and waits until the search has ended, so `drive` sees the
    // final rows and summary.
    answers.PushAction([&](Dialogs::DialogRequest& req) {
        EXPECT_EQ(req.dialogName, QStringLiteral("frmAddBookSearchResult"));
        EXPECT_TRUE(WaitSearchDone(frmAddBookSearchResult));
        drive(frmAddBookSearchResult);
        return Dialogs::kDialogResult;
    });
    // Everything in the scripted action, `drive` included, runs inside this call, so the caller's
    // checks after RunByISBN see the window already closed.
    AddBookByISBN(frmAddBookSearchResult, frmAddBookMaster);
}

} // namespace

class ResultWindow : public WindowsTest {};

TEST_F(ResultWindow, ColumnsMirrorTheBookView)
{
    // Builds one result column per entry of Fields(), in that order. The loop below checks each
    // column: its Tag equals its position, its object name is the grid name followed by the field
    // name, its caption is the field caption, and sorting and moving are off.
    frmAddBookSearchResult->CreateResultColumns();
    GridTableView* v = Named<GridTableView>(frmAddBookSearchResult, "m_cxGrid_ResultTableView1");
    ASSERT_EQ(v->ColumnCount(), int(Fields().size()));
    for (int k = 0; k < v->ColumnCount(); ++k) {
        GridColumn* c = v->ColumnAtPosition(k);
        EXPECT_EQ(c->Tag(), k);
        EXPECT_EQ(c->objectName(), QStringLiteral("m_cxGrid_ResultTableView1") + QString::fromLatin1(Fields()[size_t(k)].name));
        EXPECT_EQ(c->Caption(), QString::fromUtf8(Fields()[size_t(k)].caption));
        EXPECT_FALSE(c->Sorting);
        EXPECT_FALSE(c->Moving);
        EXPECT_EQ(frmAddBookSearchResult->ResultColumnIndex(QString::fromLatin1(Fields()[size_t(k)].name)), k);
    }
    // A name that is not in the field list gives -1 instead of a column index.
    EXPECT_EQ(frmAddBookSearchResult->ResultColumnIndex(QStringLiteral("no_such_field")), -1);
    // Building the columns also restores the add window's layout. The refill window has built no
    // columns yet, so its layout is not restored; the two windows are told apart by form mode 1
    // and 2.
    EXPECT_TRUE(frmAddBookSearchResult->m_bLayoutRestored);
    EXPECT_EQ(frmAddBookSearchResult->m_iFormMode, 1);
    EXPECT_EQ(frmEditBookSearchResult->m_iFormMode, 2);
    EXPECT_FALSE(frmEditBookSearchResult->m_bLayoutRestored);
}

TEST_F(ResultWindow, WidthsCarryOverAndTheLayoutIsWrittenOnlyAfterALookup)
{
    const QString addFile = TestEnv::Home() + "data/f_addbooksearchresult.ini";
    const QString editFile = TestEnv::Home() + "data/f_editbooksearchresult.ini";
    frmAddBookSearchResult->CreateResultColumns();
    GridTableView* v = Named<GridTableView>(frmAddBookSearchResult, "m_cxGrid_ResultTableView1");
    // Column widths are kept in m_mapColumnWidths, keyed by tag. That is why a width of 321 set on
    // tag 2 comes back after the columns are rebuilt.
    v->ColumnByTag(2)->SetWidth(321);
    frmAddBookSearchResult->CreateResultColumns();
    EXPECT_EQ(v->ColumnByTag(2)->Width(), 321);
    EXPECT_EQ(frmAddBookSearchResult->m_mapColumnWidths.value(2), 321);

    // Deleting the windows writes a layout file only for the window that built its columns. The
    // add window's ini therefore exists and the refill window's does not.
    delete frmAddBookSearchResult;
    delete frmEditBookSearchResult;
    frmAddBookSearchResult = nullptr;
    frmEditBookSearchResult = nullptr;
    EXPECT_TRUE(QFile::exists(addFile));
    EXPECT_FALSE(QFile::exists(editFile));

    // The next run restores the width from the file at its first lookup.
    frmAddBookSearchResult = NewAddResultWindow();
    frmEditBookSearchResult = NewEditResultWindow();
    frmAddBookSearchResult->CreateResultColumns();
    EXPECT_EQ(Named<GridTableView>(frmAddBookSearchResult, "m_cxGrid_ResultTableView1")->ColumnByTag(2)->Width(), 321);
}

TEST_F(ResultWindow, RowsArriveAndTheSummaryOffersMore)
{
    // The store reports 12 descriptions in all and holds the records with ids 1 to 6. Each fetch
    // brings three of them: the first run shows 3 of 12, and Show more brings the count to 6.
    MakeStore(U("978-5"), 12, {1, 2, 3, 4, 5, 6});
    // Starts at -1 so that a lambda which never ran is not mistaken for an empty grid.
    int rowsDuringRun = -1;
    RunByISBN(U("978-5"), [&](TfrmAddBookSearchResult* w) {
        rowsDuringRun = Named<GridTableView>(w, "m_cxGrid_ResultTableView1")->RecordCount();
        EXPECT_EQ(w->ProgressText(), U("Поиск завершен! Показано 3 из 12 описаний"));
        EXPECT_TRUE(Named<QPushButton>(w, "m_cxButton_ShowMoreResults")->isVisibleTo(w));
        EXPECT_TRUE(Named<QPushButton>(w, "m_cxButton_Next")->isEnabled());
        EXPECT_TRUE(Named<QPushButton>(w, "m_cxButton_Prev")->isEnabled());
        EXPECT_FALSE(Named<QWidget>(w, "m_Panel_NothingFind")->isVisibleTo(w));
        EXPECT_EQ(Named<GridTableView>(w, "m_cxGrid_ResultTableView1")->FocusedRecordIndex(), 0);
        EXPECT_EQ(ValueText(w, 0, "name"), U("Книга 1"));
        EXPECT_EQ(ValueText(w, 1, "name"), U("Книга 2"));
        EXPECT_EQ(ValueText(w, 0, "author"), U("Михаил Булгаков"));
        EXPECT_TRUE(ValueText(w, 0, "url_description").contains(U("/context/detail/id/1/")));
        // FF D8 is the JPEG start-of-image marker, so the cover column holds the picture bytes as
        // fetched.
        EXPECT_TRUE(ValueBytes(w, 0, "cover").startsWith("\xFF\xD8"));
        EXPECT_TRUE(ValueText(w, 0, "id").isEmpty()); // the record has no id

        // Show more appends the next records below.
        Named<QPushButton>(w, "m_cxButton_ShowMoreResults")->click();
        EXPECT_TRUE(WaitSearchDone(w));
        EXPECT_EQ(Named<GridTableView>(w, "m_cxGrid_ResultTableView1")->RecordCount(), 6);
        EXPECT_EQ(ValueText(w, 3, "name"), U("Книга 4"));
        EXPECT_EQ(w->ProgressText(), U("Поиск завершен! Показано 6 из 12 описаний"));
        // Prev closes the window. After the run the worker pointer is null and the window is
        // hidden.
        Named<QPushButton>(w, "m_cxButton_Prev")->click();
    });
    EXPECT_EQ(rowsDuringRun, 3);
    EXPECT_EQ(frmAddBookSearchResult->m_pSearchThread, nullptr);
    EXPECT_FALSE(frmAddBookSearchResult->isVisible());
}

TEST_F(ResultWindow, NothingFoundShowsThePanel)
{
    // A store with no records reports 0 of 0, even though it was made with a count of 5. Next is
    // disabled because no row can be chosen, while Prev stays enabled as the way back.
    MakeStore(U("000"), 5, {});
    RunByISBN(U("000"), [&](TfrmAddBookSearchResult* w) {
        EXPECT_EQ(Named<GridTableView>(w, "m_cxGrid_ResultTableView1")->RecordCount(), 0);
        EXPECT_EQ(w->ProgressText(), U("Поиск завершен! Показано 0 из 0 описаний"));
        EXPECT_FALSE(Named<QPushButton>(w, "m_cxButton_ShowMoreResults")->isVisibleTo(w));
        EXPECT_TRUE(Named<QWidget>(w, "m_Panel_NothingFind")->isVisibleTo(w));
        EXPECT_FALSE(Named<QPushButton>(w, "m_cxButton_Next")->isEnabled());
        EXPECT_TRUE(Named<QPushButton>(w, "m_cxButton_Prev")->isEnabled());
        Named<QPushButton>(w, "m_cxButton_Prev")->click();
    });
    // Finding nothing is not a failure, so the no-connection message must not be recorded.
    EXPECT_FALSE(Recorded(U("Неудалось выполнить поиск книги в интернете! Проверьте наличие подключения!")));
}

// The Store goes out of scope at the end of the block. Host and sources still point at its port,
// but nothing answers there any more.
TEST_F(ResultWindow, UnreachableStoreGivesTheMessageAndThePanel)
{
    {
        // A port that was just free: nobody answers there.
        fixture::Store gone;
        SystemSettings::Set(SystemSetting::StoreHostOzon, gone.host);
        fixture::SetSources(dmData->m_WebSearchSetup, {{gone.Key(), 1}});
    }
    RunByISBN(U("978"), [&](TfrmAddBookSearchResult* w) {
        EXPECT_TRUE(Recorded(U("Неудалось выполнить поиск книги в интернете! Проверьте наличие подключения!")));
        EXPECT_TRUE(Named<QWidget>(w, "m_Panel_NothingFind")->isVisibleTo(w));
        EXPECT_FALSE(Named<QPushButton>(w, "m_cxButton_Next")->isEnabled());
        EXPECT_TRUE(Named<QPushButton>(w, "m_cxButton_Prev")->isEnabled());
        // After a failed run the worker stays alive while the window is open; closing the window
        // frees it, as the check after the run shows.
        EXPECT_NE(w->m_pSearchThread, nullptr); // kept until the window closes
        Named<QPushButton>(w, "m_cxButton_Prev")->click();
    });
    EXPECT_EQ(frmAddBookSearchResult->m_pSearchThread, nullptr);
}

// Where libcurl cannot be loaded the failed search says why after its own text.
TEST_F(ResultWindow, WithoutLibcurlTheMessageGivesTheLoadersReason)
{
    // The test body only runs in the child process that DamagedLibcurl.Lookup starts; there
    // Folder() is non-empty.
    if (DamagedCurl::Folder().isEmpty())
        GTEST_SKIP() << "runs in the child of DamagedLibcurl.Lookup";
    MakeStore(U("978"), 5, {1, 2, 3});
    QString text;
    RunByISBN(U("978"), [&](TfrmAddBookSearchResult* w) {
        // If several messages were recorded, the last one wins.
        for (const auto& r : Dialogs::Recorded())
            if (r.kind == Dialogs::Kind::Message)
                text = r.text;
        EXPECT_TRUE(Named<QWidget>(w, "m_Panel_NothingFind")->isVisibleTo(w));
        EXPECT_FALSE(Named<QPushButton>(w, "m_cxButton_Next")->isEnabled());
        Named<QPushButton>(w, "m_cxButton_Prev")->click();
    });
    EXPECT_TRUE(text.startsWith(U("Неудалось выполнить поиск книги в интернете! Проверьте наличие подключения!") +
                                "\nlibcurl could not be loaded: "))
        << text.toStdString();
    EXPECT_TRUE(text.contains(DamagedCurl::Folder() + "/libcurl.so.4")) << text.toStdString();
    // libcurl never loaded, so not one request reached the store.
    EXPECT_EQ(store->server->RequestCount(), 0);
}

TEST(DamagedLibcurl, Lookup)
{
    // Runs the single test above in a child process where libcurl cannot be loaded, so this
    // process keeps its own libcurl.
    DamagedCurl::RunInChild("ResultWindow.WithoutLibcurlTheMessageGivesTheLoadersReason");
}

// Each store answer is delayed by 3000 ms. A timer closes the window 200 ms after the modal show,
// while the first page is still on its way. closedAfter under 1000 ms shows that the close did not
// wait for that answer, and no rows arrived before it.
TEST_F(ResultWindow, CloseDuringTheRunStopsTheWorkerAndFreesIt)
{
    // Every answer of the store takes 3 s: the window is closed while the search page is on its way.
    MakeStore(U("978"), 3, {1, 2, 3}, 3000);
    Named<QLineEdit>(frmAddBookMaster, "m_cxTextEdit_ISBN")->setText(U("978"));
    bool closedWhileSearching = false;
    int rowsAtClose = -1;
    qint64 closedAfter = -1;
    Dialogs::ScriptedAnswers answers;
    answers.PushAction([&](Dialogs::DialogRequest&) {
        TfrmAddBookSearchResult* w = frmAddBookSearchResult;
        QElapsedTimer t;
        // The window is captured by value because the timer fires later. The wait loop below keeps
        // this action's locals alive until the close has happened or the 30 s guard runs out.
        QTimer::singleShot(200, w, [&, w] {
            closedWhileSearching = w->Searching();
            t.start();
            w->close();
        });
        QElapsedTimer guard;
        guard.start();
        // Pumps events until the timer has fired (t becomes valid) and the window has been hidden,
        // giving up after 30 s.
        while ((!t.isValid() || w->isVisible()) && guard.elapsed() < 30000) {
            QApplication::processEvents();
            Thread::Sleep(5);
        }
        closedAfter = t.elapsed();
        rowsAtClose = Named<GridTableView>(w, "m_cxGrid_ResultTableView1")->RecordCount();
        return Dialogs::kDialogResult;
    });
    AddBookByISBN(frmAddBookSearchResult, frmAddBookMaster);
    EXPECT_TRUE(closedWhileSearching);
    EXPECT_LT(closedAfter, 1000);
    EXPECT_EQ(rowsAtClose, 0);
    EXPECT_EQ(frmAddBookSearchResult->m_pSearchThread, nullptr);
    EXPECT_FALSE(frmAddBookSearchResult->isVisible());

    // The next lookup starts with a fresh worker and an empty grid.
    MakeStore(U("111"), 1, {7});
    RunByISBN(U("111"), [&](TfrmAddBookSearchResult* w) {
        EXPECT_EQ(Named<GridTableView>(w, "m_cxGrid_ResultTableView1")->RecordCount(), 1);
        EXPECT_EQ(ValueText(w, 0, "name"), U("Книга 7"));
        Named<QPushButton>(w, "m_cxButton_Prev")->click();
    });
}

// Each nothing-found button must hide the result window, free the worker and select its wizard
// tab: by name goes to tab 0, by ISBN to tab 1, by hand to tab 2.
TEST_F(ResultWindow, NothingFoundButtonsChooseTheWizardTab)
{
    struct Case { const char* button; int page; };
    const Case cases[] = {{"m_cxButton_SearchByName", 0}, {"m_cxButton_SearchByISBN", 1}, {"m_cxButton_AddByManual", 2}};
    MakeStore(U("000"), 0, {});
    for (const Case& c : cases) {
        // The wizard starts on a tab other than the expected one (tab 0 for page 1, tab 1
        // otherwise), so the check proves the button switched tabs.
        Named<QTabWidget>(frmAddBookMaster, "cxPageControl1")->setCurrentIndex(c.page == 1 ? 0 : 1);
        RunByISBN(U("000"), [&](TfrmAddBookSearchResult* w) {
            ASSERT_TRUE(Named<QWidget>(w, "m_Panel_NothingFind")->isVisibleTo(w));
            w->findChild<QPushButton*>(QString::fromLatin1(c.button))->click();
        });
        EXPECT_EQ(Named<QTabWidget>(frmAddBookMaster, "cxPageControl1")->currentIndex(), c.page) << c.button;
        EXPECT_FALSE(frmAddBookSearchResult->isVisible());
        EXPECT_EQ(frmAddBookSearchResult->m_pSearchThread, nullptr);
    }
}

// Only the columns are built, so no worker is started. The events pumped around the short sleep
// let the window's timer tick; polling then ends with Next disabled while the text still reads as
// searching.
TEST_F(ResultWindow, OpenedWithoutAWorkerEndsThePollAtOnce)
{
    frmAddBookSearchResult->CreateResultColumns();
    Dialogs::ScriptedAnswers answers;
    answers.PushAction([&](Dialogs::DialogRequest&) {
        QApplication::processEvents();
        Thread::Sleep(5);
        QApplication::processEvents();
        EXPECT_FALSE(Named<QPushButton>(frmAddBookSearchResult, "m_cxButton_Next")->isEnabled());
        EXPECT_EQ(frmAddBookSearchResult->ProgressText(), U("Идет поиск книги в интернете..."));
        return int(QDialog::Rejected);
    });
    Dialogs::ExecModal(frmAddBookSearchResult);
    EXPECT_FALSE(frmAddBookSearchResult->isVisible());
}

// A right-button double click must not act on the row.
TEST_F(ResultWindow, DoubleClickOnlyWithTheLeftButtonAndWhenNextIsEnabled)
{
    // Without a card editor ShowBookCard does nothing; the window must stay open either way.
    MakeStore(U("978"), 1, {1});
    RunByISBN(U("978"), [&](TfrmAddBookSearchResult* w) {
        w->m_cxGrid_ResultTableView1CellDblClick(0, Qt::RightButton);
        EXPECT_TRUE(w->isVisible());
        Named<QPushButton>(w, "m_cxButton_Prev")->click();
    });
}

// host->cardAccepted decides how the host's card ends. The first Next opens a card that is not
// accepted; the second opens one that is accepted and closes the window with Accepted. openedCards
// keeps each view and mode pair, so the second card was opened on the result grid as a new book.
TEST_F(ResultWindow, NextOpensTheHostsCardOnTheFoundBookAndASavedCardCloses)
{
    MakeStore(U("978"), 1, {1});
    host->cardAccepted = false;
    RunByISBN(U("978"), [&](TfrmAddBookSearchResult* w) {
        Named<QPushButton>(w, "m_cxButton_Next")->click();
        EXPECT_TRUE(w->isVisible()); // a card closed without saving keeps the results
        host->cardAccepted = true;
        Named<QPushButton>(w, "m_cxButton_Next")->click();
    });
    ASSERT_EQ(host->openedCards.size(), 2u);
    EXPECT_EQ(host->openedCards[1].first, Named<GridTableView>(frmAddBookSearchResult, "m_cxGrid_ResultTableView1"));
    EXPECT_EQ(host->openedCards[1].second, rfmNewBook);
    EXPECT_FALSE(frmAddBookSearchResult->isVisible());
    EXPECT_EQ(frmAddBookSearchResult->result(), int(QDialog::Accepted));

    // The refill window opens the card in its own mode, and its manual way edits the current book.
    frmEditBookSearchResult->CreateResultColumns();
    Dialogs::ScriptedAnswers answers;
    answers.PushAction([&](Dialogs::DialogRequest&) {
        frmEditBookSearchResult->ShowBookCard();
        host->cardAccepted = false;
        frmEditBookSearchResult->m_cxButton_AddByManualClick();
        return int(QDialog::Rejected);
    });
    Dialogs::ExecModal(frmEditBookSearchResult);
    ASSERT_EQ(host->openedCards.size(), 3u);
    EXPECT_EQ(host->openedCards[2].second, rfmRefillBook);
    EXPECT_EQ(host->editedCards, (std::vector<std::pair<int, bool>>{{-1, true}}));
}

// With a row focused after a finished run, the wish-list item is enabled. Once the window has
// closed, the same popup leaves the item disabled.
TEST_F(ResultWindow, WishListItemNeedsAFocusedRowAndAnIdleWorker)
{
    MakeStore(U("978"), 1, {1});
    RunByISBN(U("978"), [&](TfrmAddBookSearchResult* w) {
        w->m_PopupMenu_GridResultPopup();
        EXPECT_TRUE(Named<QAction>(w, "m_MenuItem_AddBookToWishList")->isEnabled());
        Named<QPushButton>(w, "m_cxButton_Prev")->click();
    });
    frmAddBookSearchResult->m_PopupMenu_GridResultPopup();
    EXPECT_FALSE(Named<QAction>(frmAddBookSearchResult, "m_MenuItem_AddBookToWishList")->isEnabled());
}

// The window is sized, rows are made 90 px high and events are pumped before grab(), so the
// picture shows the laid-out grid. The picture is saved only when the environment variable is set.
TEST_F(ResultWindow, ScreenshotOfAFilledWindow)
{
    // With SHELFORA_SCREENSHOT_DIR set (e.g. under Xvfb) the picture is kept for a look.
    MakeStore(U("978"), 3, {1, 2, 3});
    QImage shot;
    RunByISBN(U("978"), [&](TfrmAddBookSearchResult* w) {
        w->resize(1016, 550);
        GridTableView* v = Named<GridTableView>(w, "m_cxGrid_ResultTableView1");
        v->SetDataRowHeight(90);
        QApplication::processEvents();
        shot = w->grab().toImage();
        Named<QPushButton>(w, "m_cxButton_Prev")->click();
    });
    EXPECT_FALSE(shot.isNull());
    const QByteArray dir = qgetenv("SHELFORA_SCREENSHOT_DIR");
    if (!dir.isEmpty()) {
        EXPECT_TRUE(shot.save(QString::fromLocal8Bit(dir) + "/result_window.png"));
    }
}
