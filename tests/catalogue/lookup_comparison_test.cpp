// The price comparison window against the loopback stores: offers of the stores, their sorting,
// further comparisons from an offer, the wish list, the ends of a run.
#include <gtest/gtest.h>
#include "Named.h"

#include "BookCardTestSupport.h"
#include "catalogue/WhatToReadPage.h"
#include "../engine/FixtureStores.h"

#include "DesktopInput.h"

#include "platform/ui/GridTableView.h"
#include "platform/core/Shell.h"
#include "TestServer.h"
#include "platform/core/Thread.h"
#include "lookup/Unit_AddBookToWishList.h"
#include "lookup/Unit_frmFindBookForBuySearchResult.h"
#include "engine/Unit_thThreadBookWebSearch.h"

#include <QAction>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>

using namespace BookCardTest;

namespace {

// Converts a UTF-8 literal to QString so that the Cyrillic queries, titles and messages in this
// file compare correctly against the window's text.
QString U(const char* s) { return QString::fromUtf8(s); }
using W = TfrmFindBookForBuySearchResult;

// Polls for up to 30 s, pumping events so the search worker's signals and the window's timers get
// delivered. The run counts as finished only when the search has stopped, the show-form timer is
// no longer pending and the close button is enabled again. It returns false on timeout so callers
// can ASSERT on it.
bool WaitDone(W* w)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 30000) {
        QApplication::processEvents();
        if (!w->Searching() && !w->m_Timer_ShowForm->isActive() && Named<QPushButton>(w, "m_cxButton_Close")->isEnabled())
            return true;
        // Short sleep between polls so the loop does not spin a core while the worker threads
        // fetch pages.
        Thread::Sleep(5);
    }
    return false;
}

// Reads a grid value by record index, which is data order and not the sorted view order, for the
// column with the given name, and renders it as text.
QString Cell(W* w, int record, const char* column)
{
    return VariantText(Named<GridTableView>(w, "m_cxGrid_ResultTableView1")->Value(record, w->ResultColumn(QString::fromLatin1(column))));
}

// The column's values in the order the grid shows the rows.
QStringList Shown(W* w, const char* column)
{
    QStringList out;
    // RecordsInViewOrder yields record indices in the order the rows are displayed, so the list
    // reflects the current sort.
    for (int r : Named<GridTableView>(w, "m_cxGrid_ResultTableView1")->RecordsInViewOrder())
        out << Cell(w, r, column);
    return out;
}

// A product page of the older layout with its own title and price ("" = none).
QByteArray PricedPage(const fixture::Store& s, int id, const QString& title, const QByteArray& main, const QByteArray& sub)
{
    // The fixture page carries one fixed price markup. It is replaced by the given main and sub
    // parts, for example "99" and "90", which the grid then shows as "99.90". An empty main
    // removes the price spans entirely, which produces an offer with no price.
    QByteArray page = s.BookPage(id, false, title);
    const QByteArray price = "<span class=\"eOzonPrice_main\">1 234</span><span class=\"eOzonPrice_submain\">50</span>";
    page.replace(price, main.isEmpty() ? QByteArray() : "<span class=\"eOzonPrice_main\">" + main +
                                                             "</span><span class=\"eOzonPrice_submain\">" + sub + "</span>");
    return page;
}

// Owns a loopback store and the application under test. Because the store is declared first, the
// application is destroyed before the store it talks to.
struct ComparisonApp
{
    std::unique_ptr<fixture::Store> store;
    std::unique_ptr<CardApp> app;
    ComparisonApp()
    {
        store = std::make_unique<fixture::Store>();
        app = std::make_unique<CardApp>(false);
        // Makes this store the only web search source, so every offer in the grid comes from it.
        fixture::SetSources(dmData->m_WebSearchSetup, {{store->Key(), 1}});
    }
    // Three offers of "Мастер": 250.00, 99.90 and one without a price, and one "Белая гвардия".
    void ThreeOffers()
    {
        // Registers both the product page and its cover image for an id, so each offer row gets a
        // JPEG cover.
        auto add = [this](int id, const char* title, const QByteArray& main, const QByteArray& sub) {
            store->server->AddPage(fixture::Store::BookKey(id), PricedPage(*store, id, U(title), main, sub));
            store->server->AddPage(fixture::Store::CoverKey(id, false), store->jpeg, "image/jpeg");
        };
        add(51, "Мастер", "250", "00");
        add(52, "Мастер", "99", "90");
        add(53, "Мастер", "", "");
        add(54, "Белая гвардия", "300", "00");
        // The search for "Мастер" lists all four ids, including the "Белая гвардия" one, so the
        // grid receives four records.
        store->AddSearch(U("Мастер"), 4, 36, {{51, 52, 53, 54}});
    }
};

// Runs a comparison from the main window; `drive` gets the shown window.
void RunComparison(const QString& query, int tag, const std::function<void(W*)>& drive)
{
    // The queued action answers the dialog request that StartPriceComparison makes for the
    // comparison window. Because `drive` runs inside that answer, everything it checks has
    // happened by the time StartPriceComparison returns.
    Dialogs::ScriptedAnswers answers;
    answers.PushAction([&](Dialogs::DialogRequest& req) {
        auto* w = qobject_cast<W*>(req.dialog);
        EXPECT_NE(w, nullptr);
        // If the dialog is not the comparison window, the failure is recorded and `drive` is
        // skipped rather than handed a null pointer.
        if (w)
            drive(w);
        return Dialogs::kDialogResult;
    });
    static_cast<LookupHost*>(frmMain)->StartPriceComparison(query, tag);
}

} // namespace

TEST(PriceComparison, OffersListedAndSortedByPriceAndByTitleAndPrice)
{
    ComparisonApp a;
    a.ThreeOffers();
    RunComparison(U("Мастер"), 2, [&](W* w) {
        ASSERT_TRUE(WaitDone(w));
        EXPECT_EQ(w->windowTitle(), U("Поиск книги в интернете"));
        EXPECT_EQ(Named<QLabel>(w, "m_cxLabel_Caption")->text(), U("Результат поиска по запросу: 'Мастер'"));
        EXPECT_EQ(Named<GridTableView>(w, "m_cxGrid_ResultTableView1")->ColumnCount(), 21);
        ASSERT_EQ(Named<GridTableView>(w, "m_cxGrid_ResultTableView1")->RecordCount(), 4);
        EXPECT_EQ(w->ProgressText(), U("Поиск завершен! Показано 4 из 4 описаний"));
        EXPECT_TRUE(Named<QLabel>(w, "m_cxLabel_ResultGridHint")->isVisible());
        EXPECT_EQ(Named<GridTableView>(w, "m_cxGrid_ResultTableView1")->FocusedRecordIndex(), 0);
        EXPECT_EQ(Cell(w, 0, "Site"), a.store->host);
        EXPECT_EQ(Cell(w, 0, "ISBN"), U("978-5-389-01686-6"));
        // A JPEG stream begins with the bytes FF D8, which shows the cover was stored as image
        // data and not as a URL or empty value.
        EXPECT_TRUE(Named<GridTableView>(w, "m_cxGrid_ResultTableView1")->Value(0, w->ResultColumn("Cover")).toByteArray().startsWith("\xFF\xD8"));
        const QString info = Cell(w, 0, "Information");
        EXPECT_TRUE(info.contains(U("Издательство: Азбука-Аттикус\r\n"))) << info.toStdString();
        EXPECT_FALSE(info.contains(U("Автор"))) << info.toStdString();  // authors have their own column
        EXPECT_TRUE(info.contains(U("Сборник автора: Да\r\n"))) << info.toStdString();
        EXPECT_FALSE(info.contains(U("Содержание"))) << info.toStdString();
        EXPECT_EQ(Cell(w, 0, "content").isEmpty(), false);

        // A click on the price header: the offer without a price counts as 0.
        GridColumn* price = w->ResultColumn("Price");
        // An ascending sort puts the priceless offer first because it is compared as 0, ahead of
        // 99.90, 250.00 and 300.00.
        price->SetSortOrder(GridColumn::Sort::Ascending);
        EXPECT_EQ(Shown(w, "Price"), QStringList({"", "99.90", "250.00", "300.00"}));
        // Title, then price: equal titles together, the cheaper first.
        Named<QPushButton>(w, "m_cxButton_SortByNameAndPrice")->click();
        // "Белая гвардия" sorts before "Мастер", since Б precedes М. Within the three "Мастер"
        // rows, price decides, giving "", 99.90, 250.00.
        EXPECT_EQ(Shown(w, "Name"), QStringList({U("Белая гвардия"), U("Мастер"), U("Мастер"), U("Мастер")}));
        EXPECT_EQ(Shown(w, "Price"), QStringList({"300.00", "", "99.90", "250.00"}));
        Named<QPushButton>(w, "m_cxButton_Close")->click();
    });
}

TEST(PriceComparison, AComparisonByAnOffersIsbnOpensASecondWindowOnTop)
{
    ComparisonApp a;
    a.ThreeOffers();
    // An ISBN search that returns only offer 51, used by the nested comparison.
    a.store->AddSearch(U("978-5-389-01686-6"), 1, 36, {{51}});
    W* first = nullptr;
    W* second = nullptr;
    int rowsAfter = -1;
    Dialogs::ScriptedAnswers answers;
    answers.PushAction([&](Dialogs::DialogRequest& req) {
        first = qobject_cast<W*>(req.dialog);
        EXPECT_TRUE(WaitDone(first));
        // The popup's items are enabled according to the focused row, so a row is focused before
        // the menu is built.
        Named<GridTableView>(first, "m_cxGrid_ResultTableView1")->SetFocusedRecordIndex(0);
        first->m_PopupMenu_GridResultPopup();
        EXPECT_TRUE(Named<QAction>(first, "m_MenuItem_ComparePriceByISBN")->isEnabled());
        // Queued before the menu action fires, so the second window's dialog request finds this
        // answer waiting. It runs nested inside the first window's answer.
        answers.PushAction([&](Dialogs::DialogRequest& r2) {
            second = qobject_cast<W*>(r2.dialog);
            EXPECT_NE(second, first);
            // The second window is parented to the first one, which keeps it on top of it.
            EXPECT_EQ(second->parentWidget(), first);
            EXPECT_TRUE(WaitDone(second));
            EXPECT_EQ(Named<QLabel>(second, "m_cxLabel_Caption")->text(), U("Результат поиска по запросу: '978-5-389-01686-6'"));
            // The nested run uses search type 1, while the outer comparison was started with tag
            // 2.
            EXPECT_EQ(second->m_pSearchThread->m_pDll->m_iSearchType, 1);
            EXPECT_EQ(Named<GridTableView>(second, "m_cxGrid_ResultTableView1")->RecordCount(), 1);
            // Text left in the second window's find field is carried back to the main window's
            // what-to-read page after it closes, which is checked below.
            Named<QLineEdit>(second, "m_cxTextEdit_FindNew")->setText(U("закрыт последним"));
            Named<QPushButton>(second, "m_cxButton_Close")->click();
            return Dialogs::kDialogResult;
        });
        Named<QAction>(first, "m_MenuItem_ComparePriceByISBN")->trigger();
        // The first window keeps its own four rows after the nested run has ended.
        rowsAfter = Named<GridTableView>(first, "m_cxGrid_ResultTableView1")->RecordCount();
        EXPECT_EQ(frmMain->WhatToReadPage()->FindForBuyText(), U("закрыт последним"));
        EXPECT_TRUE(first->isVisible());
        return Dialogs::kDialogResult;  // the first window is closed by the door
    });
    static_cast<LookupHost*>(frmMain)->StartPriceComparison(U("Мастер"), 2);
    EXPECT_NE(second, nullptr);
    EXPECT_EQ(rowsAfter, 4);
}

TEST(PriceComparison, AnOfferGoesToTheWishListWithTheSuccessMessage)
{
    ComparisonApp a;
    a.ThreeOffers();
    // Records URLs that the window asks the shell to open, instead of launching a browser.
    Shell::Recorder shell;
    RunComparison(U("Мастер"), 2, [&](W* w) {
        ASSERT_TRUE(WaitDone(w));
        // With no sort applied, the second shown row is offer 52. This is why the wish list later
        // holds 99.9 and the opened URL contains id 52.
        const int r = Named<GridTableView>(w, "m_cxGrid_ResultTableView1")->RecordsInViewOrder().at(1);
        Named<GridTableView>(w, "m_cxGrid_ResultTableView1")->SetFocusedRecordIndex(r);
        // A separate answer queue for the add-to-wish-list dialog, which confirms it with Ok.
        Dialogs::ScriptedAnswers answers;
        answers.PushAction([](Dialogs::DialogRequest& req) {
            Click(req.dialog, "cxButton_Ok");
            return Dialogs::kDialogResult;
        });
        w->m_MenuItem_AddBookToWishListClick();
        EXPECT_TRUE(Messages().contains(U("Ok! Книга успешно добавлена в список желаний")));
        w->m_cxGrid_ResultTableView1CellDblClick(r, Qt::RightButton);  // any button opens the page
        Named<QPushButton>(w, "m_cxButton_Close")->click();
    });
    EXPECT_EQ(FileCount("wish_list"), 1);
    // "99.90" is stored as 99.9 in a FLOAT column, so the comparison uses double equality.
    EXPECT_DOUBLE_EQ(FileValue("SELECT price FROM wish_list").toDouble(), 99.9);  // a FLOAT column
    EXPECT_EQ(FileValue("SELECT isbn FROM wish_list").toString(), U("978-5-389-01686-6"));
    EXPECT_EQ(FileValue("SELECT auth_collection FROM wish_list").toString(), U("True"));
    EXPECT_TRUE(FileValue("SELECT cover FROM wish_list").toByteArray().startsWith("\xFF\xD8"));
    ASSERT_EQ(shell.opened.size(), 1);
    EXPECT_TRUE(shell.opened[0].contains("/context/detail/id/52/"));
}

TEST(PriceComparison, NoStoreAnsweringShowsTheMessageAndTheNothingFoundPanel)
{
    ComparisonApp a;
    // Points the store and the only source at an address where no store answers, so every request
    // fails.
    SystemSettings::Set(SystemSetting::StoreHostOzon, QStringLiteral("localhost:1"));
    fixture::SetSources(dmData->m_WebSearchSetup, {{QStringLiteral("http://localhost:1"), 1}});
    RunComparison(U("Мастер"), 2, [&](W* w) {
        ASSERT_TRUE(WaitDone(w));
        EXPECT_TRUE(Messages().contains(U("Неудалось выполнить поиск книги в интернете! Проверьте наличие подключения!")));
        EXPECT_FALSE(Named<QWidget>(w, "m_Panel_NothingFind")->isHidden());
        // The find field is prefilled with the failed query so the user can retry it from the
        // nothing-found panel.
        EXPECT_EQ(Named<QLineEdit>(w, "m_cxTextEdit_FindNew")->text(), U("Мастер"));
        w->m_PopupMenu_GridResultPopup();
        // With no rows, going to a site has no target, so the menu item is disabled.
        EXPECT_FALSE(Named<QAction>(w, "m_MenuItem_GoToSite")->isEnabled());
        Named<QPushButton>(w, "m_cxButton_Close")->click();
    });
}

TEST(PriceComparison, CloseDuringTheRunStopsTheWorkerAndTheWindowGoesWithinASecond)
{
    // Product pages that answer after 5 s, or trickle a byte every 2 s; closed by the close
    // box or by Escape on the focused grid while the first one is on its way.
    struct Case {
        const char* name;
        bool trickle;
        bool escape;
    };
    // Each case builds a fresh app and store, so the slow routes of one case cannot affect the
    // other.
    for (const Case c : {Case{"slow, close box", false, false}, Case{"trickling, Escape", true, true}}) {
        SCOPED_TRACE(c.name);
        ComparisonApp a;
        a.ThreeOffers();
        for (int id = 51; id <= 54; ++id) {
            TestServer::Response r;
            r.body = PricedPage(*a.store, id, U("Мастер"), "250", "00");
            if (c.trickle) {
                r.trickleBytes = 1;
                r.trickleDelayMs = 2000;
            } else {
                r.delayMs = 5000;
            }
            // These routes replace the immediate pages registered by ThreeOffers, so no product
            // page arrives before the close at 400 ms.
            a.store->server->AddRoute(fixture::Store::BookKey(id), r);
        }
        bool closedWhileSearching = false;
        qint64 closedAfter = -1;
        int rows = -1;
        // Taken before the run so the test can show that closing added no error message.
        const qsizetype messagesBefore = Messages().size();
        RunComparison(U("Мастер"), 2, [&](W* w) {
            // The poll loop runs inside the window's event processing: the close comes from there.
            QElapsedTimer t;
            // Fires inside the loop below. `t` starts at the moment of closing, so `closedAfter`
            // measures how long the window took to disappear after the close request.
            QTimer::singleShot(400, w, [&, w] {
                closedWhileSearching = w->Searching();
                t.start();
                if (c.escape) {
                    // Through the window, to whichever widget has the keyboard focus.
                    DesktopInput::Key(w, Qt::Key_Escape);
                } else {
                    w->close();
                }
            });
            QElapsedTimer guard;
            guard.start();
            // The loop exits only once the close has been issued and the window is hidden, or
            // after 30 s.
            while ((!t.isValid() || w->isVisible()) && guard.elapsed() < 30000) {
                QApplication::processEvents();
                Thread::Sleep(5);
            }
            closedAfter = t.elapsed();
            rows = Named<GridTableView>(w, "m_cxGrid_ResultTableView1")->RecordCount();
            // Closing stops the worker and clears the window's pointer to it.
            EXPECT_EQ(w->m_pSearchThread, nullptr);
        });
        EXPECT_TRUE(closedWhileSearching);
        EXPECT_LT(closedAfter, 1000);
        // No product page answered before the close, so no row was added.
        EXPECT_EQ(rows, 0);
        EXPECT_EQ(Messages().size(), messagesBefore);  // no "not connected" box for a window closed by the user
    }
}

TEST(PriceComparison, SiteNamesAndTheCompareRule)
{
    ComparisonApp a;
    // A URL of a known store maps to its host. An unknown URL is returned unchanged.
    EXPECT_EQ(W::SiteOfUrl(a.store->Base() + "/context/detail/id/1/"), a.store->host);
    EXPECT_EQ(W::SiteOfUrl(U("http://www.example.org/book/1")), U("http://www.example.org/book/1"));
    // The window is built directly without starting a search, to test its compare rule and caption
    // on their own.
    W w(frmMain, &dmData->Operations(), frmMain);
    const int price = Named<GridTableView>(&w, "m_cxGrid_ResultTableView1")->ItemIndex(w.ResultColumn("Price"));
    const int name = Named<GridTableView>(&w, "m_cxGrid_ResultTableView1")->ItemIndex(w.ResultColumn("Name"));
    // For the price column, empty counts as 0, so it sorts below 99.90. "abc" and a null value
    // compare equal. For the name column no result is returned, which leaves the comparison to the
    // grid's default.
    EXPECT_LT(*w.m_cxGrid_ResultTableView1DataControllerCompare(QVariant(QString()), QVariant("99.90"), price), 0);
    EXPECT_GT(*w.m_cxGrid_ResultTableView1DataControllerCompare(QVariant("250.00"), QVariant("99.90"), price), 0);
    EXPECT_EQ(*w.m_cxGrid_ResultTableView1DataControllerCompare(QVariant("abc"), QVariant(), price), 0);
    EXPECT_FALSE(w.m_cxGrid_ResultTableView1DataControllerCompare(QVariant("a"), QVariant("b"), name).has_value());
    // The query is shown as text, never as markup.
    w.SetQuery(U("<b>жирный</b>"));
    EXPECT_EQ(Named<QLabel>(&w, "m_cxLabel_Caption")->textFormat(), Qt::PlainText);
}

TEST(PriceComparison, OffersOfAllFourStoresSortedByPrice)
{
    ComparisonApp a;
    a.ThreeOffers();
    fixture::StoreBStore storeB;
    fixture::StoreZStore storeZ;
    fixture::YakabooStore yakaboo;
    for (fixture::OtherStore* s : std::initializer_list<fixture::OtherStore*>{&storeB, &storeZ, &yakaboo}) {
        // Gives each other store its own id: a store value of 0 gives 11, and 1 gives 21.
        const int id = (int(s->store) + 1) * 10 + 1;
        s->AddSearch(U("Мастер"), false, 1, {{id}});
        s->AddBook(id);
    }
    fixture::SetSources(dmData->m_WebSearchSetup,
                        {{a.store->Key(), 1}, {storeB.Key(), 1}, {storeZ.Key(), 1}, {yakaboo.Key(), 1}});
    RunComparison(U("Мастер"), 2, [&](W* w) {
        ASSERT_TRUE(WaitDone(w));
        // Seven rows: four from the first store plus one from each of the three others.
        EXPECT_EQ(Named<GridTableView>(w, "m_cxGrid_ResultTableView1")->RecordCount(), 7);
        const QStringList sites = Shown(w, "Site");
        for (const QString& host : {a.store->host, storeB.host, storeZ.host, yakaboo.host})
            EXPECT_TRUE(sites.contains(host)) << host.toStdString();
        w->ResultColumn("Price")->SetSortOrder(GridColumn::Sort::Ascending);
        // Starting at -1 lets the first value pass even when it is a priceless offer counted as 0,
        // as in the sort rule.
        double last = -1;
        for (const QString& p : Shown(w, "Price")) {
            const double v = p.isEmpty() ? 0 : p.toDouble();
            EXPECT_LE(last, v) << p.toStdString();
            last = v;
        }
        Named<QPushButton>(w, "m_cxButton_Close")->click();
    });
}
