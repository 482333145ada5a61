// The batch completion of cards against the loopback store: statuses, colours, log lines and the
// summary; the written cards with their history rows; the single-card write itself.
#include "CatalogueFixture.h"
#include "Named.h"
#include "DamagedCurl.h"
#include "../engine/FixtureStore.h"

#include "ops/CatalogueOperations.h"
#include "platform/core/ClientDataSet.h"
#include "platform/ui/GridStyle.h"
#include "platform/ui/GridTableView.h"
#include "lookup/Unit_frmAddBookSearchResult.h"
#include "lookup/Unit_frmAutoSearchBooksInWeb.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

namespace {

// Decodes the file's UTF-8 literals, which are mostly Cyrillic, so that they compare equal to the
// texts in widgets and tables.
QString U(const char* s) { return QString::fromUtf8(s); }

// True when any recorded dialog carried exactly this text; a different prefix or suffix does not
// count.
bool wf_Recorded(const QString& text)
{
    for (const auto& r : Dialogs::Recorded())
        if (r.text == text)
            return true;
    return false;
}

// Counts only modal records with this dialog name, so messages do not add to the count.
int ModalCount(const QString& name)
{
    int n = 0;
    for (const auto& r : Dialogs::Recorded())
        if (r.kind == Dialogs::Kind::Modal && r.dialogName == name)
            ++n;
    return n;
}

// Gives each test an empty books table and history table, the batch chooser, the step window, the
// edit result window and a fresh loopback store as the only search source.
class BatchTest : public MainWindowFixture
{
protected:
    std::unique_ptr<fixture::Store> store;

    // The tables are emptied directly and then both data sets are refreshed, so that the data sets
    // match the empty tables before any card is added.
    void SetUp() override
    {
        Start(false);
        Exec(QStringLiteral("DELETE FROM books"));
        Exec(QStringLiteral("DELETE FROM h_books"));
        dmData->m_cdsBooks->Refresh();
        dmData->m_cdsHBooks->Refresh();
        frmMain->BatchWindow();
        frmMain->BatchStepWindow();
        frmMain->EditBookResultWindow();
        store = std::make_unique<fixture::Store>();
        fixture::SetSources(dmData->m_WebSearchSetup, {{store->Key(), 1}}, 3);
    }
    // The store is released before the base teardown runs.
    void TearDown() override
    {
        store.reset();
        MainWindowFixture::TearDown();
    }

    // Returns the new card's id. Every card gets the same author, and the link defaults to empty;
    // a card that already has a link is no candidate for the batch, as the first test shows.
    qint64 AddCard(const QString& name, const QString& isbn, const QString& url = QString())
    {
        return dmData->Operations().AddBook({{QStringLiteral("name"), name},
                                       {QStringLiteral("isbn"), isbn},
                                       {QStringLiteral("author"), QStringLiteral("Автор карточки")},
                                       {QStringLiteral("url_description"), url}});
    }
    // One book found for the query, with the given title.
    void StoreFinds(const QString& query, int bookId, const QString& title)
    {
        // The store gets a book with this title and a search for the query that answers with
        // exactly that book.
        store->AddBook(bookId, false, title);
        store->AddSearch(query, 1, 36, {{bookId}});
    }
    // Returns the first column of the first row, or an empty string when there are no rows; Count
    // converts that text with toInt, so no rows gives 0.
    static QString Text(const QString& sql)
    {
        SqlQuery q(&dmData->m_conShelfora);
        q.SetSQL(sql);
        q.Open();
        return q.Eof() ? QString() : q.Fields(0).AsString();
    }
    static int Count(const QString& sql) { return Text(sql).toInt(); }

    // Runs the chooser's "by ISBN" window; `drive` gets it once it is shown.
    void RunByIsbn(const std::function<void(TfrmAutoSearchBooksInWeb_ByISBN*)>& drive)
    {
        // Queued before the click because the click runs the window modally. The answer captures
        // drive by reference, which stays valid because the window is shown and closed inside the
        // click, before RunByIsbn returns.
        answers.PushAction([&](Dialogs::DialogRequest& req) {
            auto* w = qobject_cast<TfrmAutoSearchBooksInWeb_ByISBN*>(req.dialog);
            EXPECT_NE(w, nullptr);
            if (w)
                drive(w);
            return Dialogs::kDialogResult;
        });
        Named<QPushButton>(frmMain->BatchWindow(), "m_cxButton_Next_ISBN")->click();
    }
};

// Splits the log memo into lines so that whole lines can be compared.
QStringList LogLines(TfrmAutoSearchBooksInWeb_ByISBN* w)
{
    return Named<QPlainTextEdit>(w, "m_cxMemo_Dbg")->toPlainText().split(QLatin1Char('\n'));
}

// Covers one card for each outcome, checking each row's status and colour, the exact log and
// summary, the written cards and history rows, and which cards remain candidates afterwards.
TEST_F(BatchTest, SixCardsGiveTheirStatusesColoursLogAndSummary)
{
    const qint64 found = AddCard(U("Книга 1"), QStringLiteral("111"));
    const qint64 missing = AddCard(U("Что-то"), QStringLiteral("222"));
    const qint64 other = AddCard(U("Война и мир"), QStringLiteral("333"));
    const qint64 dash = AddCard(QStringLiteral("-"), QStringLiteral("444"));
    const qint64 deleted = AddCard(U("Удалённая"), QStringLiteral("555"));
    const qint64 outage = AddCard(U("Без связи"), QStringLiteral("666"));
    // This card already has a link and the next one has no ISBN; neither is a candidate, which is
    // why 8 cards give 6 rows.
    AddCard(U("Уже с описанием"), QStringLiteral("777"), QStringLiteral("http://x/1"));
    AddCard(U("Без ISBN"), QString());
    StoreFinds(QStringLiteral("111"), 1, U("Книга 1"));
    // The search for "222" answers with no results.
    store->AddSearch(QStringLiteral("222"), 0, 36, {{}});
    StoreFinds(QStringLiteral("333"), 3, U("война и мир"));  // differs in case only
    StoreFinds(QStringLiteral("444"), 4, U("Книга 4"));
    StoreFinds(QStringLiteral("555"), 5, U("Удалённая"));
    // "666" has no route: the store answers 404, the lookup has no connection.
    ASSERT_TRUE(Named<QCheckBox>(frmMain->BatchWindow(), "m_cxCheckBox_TestBookName")->isChecked());

    bool ran = false;
    RunByIsbn([&](TfrmAutoSearchBooksInWeb_ByISBN* w) {
        ran = true;
        ASSERT_EQ(w->RowCount(), 6);
        EXPECT_TRUE(Named<QLabel>(w, "m_cxLabel_KolBooks")->text().startsWith(U("В Базе Данных найдено 6 карточек книг")));
        // While the window is shown, its title bar has no close button.
        EXPECT_EQ(w->windowFlags() & Qt::WindowCloseButtonHint, Qt::WindowFlags());
        // The card is deleted while the batch is under way.
        QTimer::singleShot(0, [deleted] { dmData->Operations().DeleteBook(deleted); });
        // Queued for the no-connection message that the search for "666" brings up.
        answers.Push(QMessageBox::Ok);  // the no-connection box
        Named<QPushButton>(w, "m_cxButton_Start")->click();

        // The outage card ends in work and has no log line, yet the summary counts 6 cards: 2
        // found (found and dash), 1 warning (other) and 2 not found (missing and deleted).
        const std::vector<std::pair<qint64, int>> want = {
            {found, kBatchFound}, {missing, kBatchNotFound}, {other, kBatchTitleMismatch},
            {dash, kBatchFound},  {deleted, kBatchNotFound}, {outage, kBatchInWork}};
        const std::map<int, QColor> colours = {{kBatchFound, QColor(192, 220, 192)},
                                               {kBatchNotFound, QColor(255, 185, 185)},
                                               {kBatchTitleMismatch, QColor(255, 255, 170)},
                                               {kBatchInWork, QColor(175, 215, 250)}};
        for (int r = 0; r < w->RowCount(); ++r) {
            SCOPED_TRACE(r);
            EXPECT_EQ(w->RowId(r), want[r].first);
            EXPECT_EQ(w->RowStatus(r), want[r].second);
            // Every status has its own background colour, and the text stays black on all of them.
            GridStyle* s = w->m_cxGrid_BooksInWorkTableView1StylesGetContentStyle(r, nullptr);
            ASSERT_NE(s, nullptr);
            EXPECT_EQ(s->Color(), colours.at(want[r].second));
            EXPECT_EQ(s->TextColor(), QColor(Qt::black));
        }
        auto id = [](qint64 v) { return QString::number(v); };
        const QStringList expected = {
            "id=" + id(found) + U(", isbn=111, книга='Книга 1' - Ok"),
            "id=" + id(missing) + U(", isbn=222, книга='Что-то' - Описание не найдено!"),
            "id=" + id(other)
                + U(", isbn=333, книга='Война и мир' - Предупреждение! Название книги найденное в интернете 'война и мир' НЕ "
                    "СООТВЕТСТВУЕТ существующему названию в карточке книги. Проверьте ISBN и название книги в карточке!!!"),
            "id=" + id(dash) + U(", isbn=444, книга='Книга 4' - Ok"),
            "id=" + id(deleted) + U(", isbn=555, книга='Удалённая' - Ошибка обновления карточки книги в БД!"),
            QStringLiteral("-------"),
            U("Всего проверено: 6 карточек"),
            U("Найдено описаний: 2"),
            U("Предупреждений: 1"),
            U("Не удалось найти: 2"),
        };
        EXPECT_EQ(LogLines(w), expected);
        EXPECT_TRUE(wf_Recorded(U("Неудалось выполнить поиск книги в интернете! Проверьте наличие подключения!")));
        // Once the batch is over, Start reads "Ok" and stays enabled, Back is disabled, and the
        // progress bar's maximum equals the 6 rows.
        EXPECT_EQ(Named<QPushButton>(w, "m_cxButton_Start")->text(), QStringLiteral("Ok"));
        EXPECT_TRUE(Named<QPushButton>(w, "m_cxButton_Start")->isEnabled());
        EXPECT_FALSE(Named<QPushButton>(w, "m_cxButton_Back")->isEnabled());
        EXPECT_EQ(Named<QProgressBar>(w, "m_cxProgressBar_Work")->maximum(), 6);
        Named<QPushButton>(w, "m_cxButton_Start")->click();  // "Ok" closes
        EXPECT_EQ(w->result(), int(QDialog::Accepted));
    });
    // Fails the test if the window never opened and the checks inside the lambda were skipped.
    ASSERT_TRUE(ran);

    EXPECT_EQ(Text("SELECT name FROM books WHERE id = " + QString::number(found)), U("Книга 1"));
    EXPECT_FALSE(Text("SELECT url_description FROM books WHERE id = " + QString::number(found)).isEmpty());
    EXPECT_EQ(Text("SELECT name FROM books WHERE id = " + QString::number(dash)), U("Книга 4"));
    // The card whose title did not match keeps its own name and gets no link.
    EXPECT_EQ(Text("SELECT name FROM books WHERE id = " + QString::number(other)), U("Война и мир"));
    EXPECT_TRUE(Text("SELECT url_description FROM books WHERE id = " + QString::number(other)).isEmpty());
    EXPECT_EQ(Count("SELECT COUNT(*) FROM books WHERE id = " + QString::number(deleted)), 0);
    // One history row per written card, naming the book found.
    const QString op = U("operation = 'Изменение' AND operation_comment = 'Автопоиск описания в интернете'");
    // Only the two written cards, found and dash, have history rows; the deleted card produced
    // none.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM h_books WHERE " + op), 2);
    EXPECT_TRUE(Text("SELECT book_str_id FROM h_books WHERE " + op + " AND book_id = " + QString::number(found))
                    .startsWith(U("Книга 1; ")));

    // The data sets hold every written row (each write told them its rows); after the chooser
    // closed the written cards are no candidates any more.
    frmMain->BatchWindow()->done(QDialog::Rejected);
    EXPECT_EQ(dmData->m_cdsHBooks->RecordCount(), Count(QStringLiteral("SELECT COUNT(*) FROM h_books")));
    RunByIsbn([&](TfrmAutoSearchBooksInWeb_ByISBN* w) {
        // Rerunning the batch lists 3 candidates: the missing, mismatched and outage cards still
        // have no link, the two found cards now have one and the deleted card is gone.
        EXPECT_EQ(w->RowCount(), 3);  // not found, title mismatch, no connection
        Named<QPushButton>(w, "m_cxButton_Back")->click();
    });
}

// Only the checked row is searched, every row still advances the progress bar, and Escape never
// closes the window; only its buttons do.
TEST_F(BatchTest, UncheckedRowsAdvanceTheProgressAndEscapeDoesNotCloseTheWindow)
{
    AddCard(U("Книга 1"), QStringLiteral("111"));
    AddCard(U("Книга 2"), QStringLiteral("222"));
    StoreFinds(QStringLiteral("111"), 1, U("Книга 1"));
    RunByIsbn([&](TfrmAutoSearchBooksInWeb_ByISBN* w) {
        ASSERT_EQ(w->RowCount(), 2);
        // Clicking select-all turns every row off; then only row 0 is turned back on.
        Named<QCheckBox>(w, "m_cxCheckBox_SellectAll")->click();  // all off
        EXPECT_FALSE(w->RowChecked(0));
        w->SetRowChecked(0, true);
        bool visibleWhileRunning = true;
        // Runs while the batch is under way: both Escape and close() are sent, and the window must
        // still be visible and running afterwards.
        QTimer::singleShot(0, [w, &visibleWhileRunning] {
            QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(w, &esc);
            w->close();
            visibleWhileRunning = w->isVisible() && w->Running();
        });
        Named<QPushButton>(w, "m_cxButton_Start")->click();
        EXPECT_TRUE(visibleWhileRunning);
        EXPECT_TRUE(w->isVisible());
        EXPECT_EQ(w->RowStatus(0), kBatchFound);
        EXPECT_EQ(w->RowStatus(1), kBatchNotProcessed);
        // The progress bar reaches 2 even though one row was skipped, the skipped row stays not
        // processed, and the summary counts only the 1 card that was searched.
        EXPECT_EQ(Named<QProgressBar>(w, "m_cxProgressBar_Work")->value(), 2);
        EXPECT_TRUE(Named<QPlainTextEdit>(w, "m_cxMemo_Dbg")->toPlainText().contains(U("Всего проверено: 1 карточек")));
        // Escape after the run does not close it either: only its buttons do.
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(w, &esc);
        EXPECT_TRUE(w->isVisible());
        // After the run, Start reads "Ok", and clicking it is what hides the window.
        Named<QPushButton>(w, "m_cxButton_Start")->click();
        EXPECT_FALSE(w->isVisible());
    });
}

// Where libcurl cannot be loaded the batch stops with its text and the loader's reason after it.
TEST_F(BatchTest, WithoutLibcurlTheBatchStopsWithTheLoadersReason)
{
    // Runs only in the child process that DamagedLibcurl.Batch starts, where DamagedCurl::Folder()
    // is not empty.
    if (DamagedCurl::Folder().isEmpty())
        GTEST_SKIP() << "runs in the child of DamagedLibcurl.Batch";
    AddCard(U("Книга 1"), QStringLiteral("111"));
    StoreFinds(QStringLiteral("111"), 1, U("Книга 1"));
    bool ran = false;
    RunByIsbn([&](TfrmAutoSearchBooksInWeb_ByISBN* w) {
        ran = true;
        Named<QPushButton>(w, "m_cxButton_Start")->click();
        // The batch stops at the first card, which stays in work.
        EXPECT_EQ(w->RowStatus(0), kBatchInWork);  // the batch stopped at this card
        // The window is closed only if it is still visible.
        if (w->isVisible())
            Named<QPushButton>(w, "m_cxButton_Start")->click();
    });
    ASSERT_TRUE(ran);
    QStringList messages;
    for (const auto& r : Dialogs::Recorded())
        if (r.kind == Dialogs::Kind::Message)
            messages << r.text;
    // Exactly one message is shown: the no-connection text, a line break, then the loader's
    // reason, which names the libcurl.so.4 file in the damaged folder.
    ASSERT_EQ(messages.size(), 1) << messages.join("\n").toStdString();
    EXPECT_TRUE(messages[0].startsWith(U("Неудалось выполнить поиск книги в интернете! Проверьте наличие подключения!") +
                                       "\nlibcurl could not be loaded: "))
        << messages[0].toStdString();
    EXPECT_TRUE(messages[0].contains(DamagedCurl::Folder() + "/libcurl.so.4"));
    // No request reached the store, so the batch stopped before any search was sent.
    EXPECT_EQ(store->server->RequestCount(), 0);
}

TEST(DamagedLibcurl, Batch)
{
    // Runs the named fixture test in a child process with the damaged library folder.
    DamagedCurl::RunInChild("BatchTest.WithoutLibcurlTheBatchStopsWithTheLoadersReason");
}

// The store's page is rewritten so that its pages value reads "-" instead of "480 стр."; the card
// and its history row must store that text as it is.
TEST_F(BatchTest, FoundValuesThatReadAsNoNumberAreWrittenAsTheirTexts)
{
    const qint64 id = AddCard(U("Книга 1"), QStringLiteral("111"));
    StoreFinds(QStringLiteral("111"), 1, U("Книга 1"));
    // The store's pages cell holds a dash.
    QByteArray page = store->BookPage(1, false, U("Книга 1"));
    ASSERT_TRUE(page.contains("480 "));
    page.replace(U("480 стр.").toUtf8(), "-");
    // The edited page is registered again under book 1's key, so the store serves it in place of
    // the original.
    store->server->AddPage(fixture::Store::BookKey(1), page);
    RunByIsbn([&](TfrmAutoSearchBooksInWeb_ByISBN* w) {
        // The work grid keeps the batch's order: no sorting, grouping, moving or filtering.
        auto* grid = Named<GridTableView>(w, "m_cxGrid_BooksInWorkTableView1");
        // Every column of the work grid has sorting, grouping, moving and filtering switched off,
        // so the rows stay in the batch's order.
        for (int c = 0; c < grid->ColumnCount(); ++c) {
            const GridColumn* col = grid->Column(c);
            EXPECT_FALSE(col->Sorting || col->Grouping || col->Moving || col->Filtering) << c;
        }
        Named<QPushButton>(w, "m_cxButton_Start")->click();
        EXPECT_EQ(w->RowStatus(0), kBatchFound);
        EXPECT_TRUE(LogLines(w).contains(U("id=%1, isbn=111, книга='Книга 1' - Ok").arg(id)));
        Named<QPushButton>(w, "m_cxButton_Start")->click();
    });
    EXPECT_EQ(Text("SELECT pages FROM books WHERE id = " + QString::number(id)), QStringLiteral("-"));
    // SQLite's typeof confirms that the value was stored as text and not turned into a number.
    EXPECT_EQ(Text("SELECT typeof(pages) FROM books WHERE id = " + QString::number(id)), QStringLiteral("text"));
    EXPECT_EQ(Text(QStringLiteral("SELECT pages FROM h_books ORDER BY rowid DESC LIMIT 1")), QStringLiteral("-"));
    EXPECT_FALSE(Text("SELECT url_description FROM books WHERE id = " + QString::number(id)).isEmpty());
}

// Closing the main window while a card's search is in flight lets that card finish, then ends the
// batch and hides its window.
TEST_F(BatchTest, ClosingTheMainWindowEndsTheBatchAfterTheCardInHand)
{
    // A slower store replaces the fixture's one, and the sources are pointed at it again.
    store = std::make_unique<fixture::Store>(100);  // every answer takes 0.1 s
    fixture::SetSources(dmData->m_WebSearchSetup, {{store->Key(), 1}}, 3);
    for (int i = 1; i <= 3; ++i) {
        // The cards get ISBNs i followed by "11": 111, 211 and 311.
        AddCard(U("Книга %1").arg(i), QString::number(i) + QStringLiteral("11"));
        StoreFinds(QString::number(i) + QStringLiteral("11"), i, U("Книга %1").arg(i));
    }
    RunByIsbn([&](TfrmAutoSearchBooksInWeb_ByISBN* w) {
        // While the first card's search page is on its way.
        QTimer::singleShot(150, frmMain, [] { frmMain->close(); });
        Named<QPushButton>(w, "m_cxButton_Start")->click();
        EXPECT_TRUE(w->QuitRequested());
        // The first card is finished and written, the other two stay not processed, and the
        // summary counts 1 card.
        EXPECT_EQ(w->RowStatus(0), kBatchFound);
        EXPECT_EQ(w->RowStatus(1), kBatchNotProcessed);
        EXPECT_EQ(w->RowStatus(2), kBatchNotProcessed);
        EXPECT_TRUE(LogLines(w).contains(U("Всего проверено: 1 карточек")));
        EXPECT_FALSE(w->isVisible());
    });
    // Exactly one card got a link and one history row was written.
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM books WHERE url_description <> ''")), 1);
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM h_books WHERE operation = 'Изменение'")), 1);
    // Shows the main window again, since this test closed it.
    frmMain->show();
}

// Calls UpdateBookFromResult directly: record keys that are not columns are left out, a missing
// cover keeps the old one, cover bytes are stored exactly, and a card that is gone makes the call
// fail.
TEST_F(BatchTest, RecordKeysThatAreNoColumnsAreLeftOutAndTheCoverStaysBytes)
{
    const qint64 id = AddCard(U("Старое"), QStringLiteral("1"));
    const QByteArray oldCover("\x01\x02old", 5);
    // The card is given a known cover first; the history count is taken after that change, so only
    // the writes below are counted.
    dmData->Operations().ChangeBook(id, {{QStringLiteral("cover"), oldCover}}, HistoryEvent::CardChanged(QString(), {}));
    const int historyBefore = Count(QStringLiteral("SELECT COUNT(*) FROM h_books"));

    // A stand-alone window, wired to the catalogue operations and the main window as its host, is
    // enough to call the write.
    TfrmAutoSearchBooksInWeb_ByISBN w;
    w.SetCatalogueOperations(&dmData->Operations());
    w.SetHost(frmMain);
    // A record without a cover: the card's cover stays.
    {
        MVector<MRecord*> results;
        auto* r = new MRecord;
        r->Set(QStringLiteral("name"), new QVariant(U("Новое")));
        r->Set(QStringLiteral("author"), new QVariant(U("Автор")));
        r->Set(QStringLiteral("x]=1;--"), new QVariant(QStringLiteral("evil")));
        // The record's id of 999 does not redirect the write; the card with the passed id is the
        // one updated, and it still exists.
        r->Set(QStringLiteral("id"), new QVariant(999));
        r->Set(QStringLiteral("pages"), new QVariant(QStringLiteral("321")));
        results.push_back(r);
        QString name;
        EXPECT_FALSE(w.UpdateBookFromResult(results, int(id), name));
        EXPECT_EQ(name, U("Новое"));
    }
    EXPECT_EQ(Count("SELECT COUNT(*) FROM books WHERE id = " + QString::number(id)), 1);
    EXPECT_EQ(Text("SELECT name FROM books WHERE id = " + QString::number(id)), U("Новое"));
    EXPECT_EQ(Text("SELECT pages FROM books WHERE id = " + QString::number(id)), QStringLiteral("321"));
    {
        SqlQuery q(&dmData->m_conShelfora);
        q.SetSQL("SELECT cover FROM books WHERE id = " + QString::number(id));
        q.Open();
        // The record had no cover, so the card keeps the 5-byte cover it was given.
        EXPECT_EQ(q.Fields(0).AsBytes(), oldCover);
    }
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM h_books")), historyBefore + 1);
    // Exactly one history row was added, and its book_str_id joins the name and author as "Новое;
    // Автор".
    EXPECT_EQ(Text(QStringLiteral("SELECT book_str_id FROM h_books ORDER BY rowid DESC LIMIT 1")), U("Новое; Автор"));

    // A cover that is no valid UTF-8 is stored byte for byte, in the card and in its history row.
    const QByteArray cover("\xff\xd8\xff\x00\x80\xc3\x28\xfe\x00", 9);
    {
        MVector<MRecord*> results;
        auto* r = new MRecord;
        r->Set(QStringLiteral("name"), new QVariant(U("Новое")));
        r->Set(QStringLiteral("cover"), new QVariant(cover));
        results.push_back(r);
        QString name;
        EXPECT_FALSE(w.UpdateBookFromResult(results, int(id), name));
    }
    for (const QString& sql : {"SELECT cover FROM books WHERE id = " + QString::number(id),
                               QStringLiteral("SELECT cover FROM h_books ORDER BY rowid DESC LIMIT 1")}) {
        SqlQuery q(&dmData->m_conShelfora);
        q.SetSQL(sql);
        q.Open();
        EXPECT_EQ(q.Fields(0).AsBytes(), cover) << sql.toStdString();
    }
    // A card that is gone: failed, nothing written.
    {
        MVector<MRecord*> results;
        auto* r = new MRecord;
        r->Set(QStringLiteral("name"), new QVariant(U("X")));
        results.push_back(r);
        QString name;
        const int h = Count(QStringLiteral("SELECT COUNT(*) FROM h_books"));
        // Card 987654 does not exist: the call reports failure and adds no history row.
        EXPECT_TRUE(w.UpdateBookFromResult(results, 987654, name));
        EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM h_books")), h);
    }
}

// The by-title batch opens the step window once per card: an Ignore answer marks the card not
// found, Accepted marks it found, and Rejected stops the batch with that card still in work.
TEST_F(BatchTest, ByTitleSkipsSavesAndStopsOnClose)
{
    const qint64 a = AddCard(U("Первая"), QString());
    // This card has an ISBN but no name, so its step window is prefilled with "978".
    const qint64 b = AddCard(QString(), QStringLiteral("978"));
    const qint64 c = AddCard(U("Третья"), QString());
    Q_UNUSED(c);
    QStringList findTexts;
    answers.PushAction([&](Dialogs::DialogRequest& req) {
        auto* w = qobject_cast<TfrmAutoSearchBooksInWeb_ByName*>(req.dialog);
        EXPECT_NE(w, nullptr);
        if (!w)
            return int(QDialog::Rejected);
        EXPECT_EQ(w->RowCount(), 3);
        // Step 1: skip; step 2: saved; step 3: closed.
        answers.PushAction([&](Dialogs::DialogRequest& s) {
            findTexts << Named<QLineEdit>(frmMain->BatchStepWindow(), "m_cxTextEdit_Find")->text();
            // The step window shows the current card's id, here the first card's.
            EXPECT_EQ(frmMain->BatchStepWindow()->Value(QStringLiteral("ID")), QString::number(a));
            Q_UNUSED(s);
            return kModalResultIgnore;
        });
        answers.PushAction([&](Dialogs::DialogRequest&) {
            findTexts << Named<QLineEdit>(frmMain->BatchStepWindow(), "m_cxTextEdit_Find")->text();
            return int(QDialog::Accepted);
        });
        answers.PushAction([&](Dialogs::DialogRequest&) {
            findTexts << Named<QLineEdit>(frmMain->BatchStepWindow(), "m_cxTextEdit_Find")->text();
            return int(QDialog::Rejected);
        });
        Named<QPushButton>(w, "m_cxButton_Start")->click();
        // The third card was closed, so it stays in work and is left out of the summary, which
        // counts 2 cards.
        EXPECT_EQ(w->RowStatus(0), kBatchNotFound);
        EXPECT_EQ(w->RowStatus(1), kBatchFound);
        EXPECT_EQ(w->RowStatus(2), kBatchInWork);
        const QStringList lines = Named<QPlainTextEdit>(w, "m_cxMemo_Dbg")->toPlainText().split(QLatin1Char('\n'));
        const QStringList expected = {
            "id=" + QString::number(a) + U(", isbn=, книга='Первая' - Описание не найдено!"),
            "id=" + QString::number(b) + U(", isbn=978, книга='' - Ok"),
            QStringLiteral("-------"),
            U("Всего проверено: 2 карточек"),
            U("Найдено описаний: 1"),
            U("Не удалось найти: 1"),
        };
        EXPECT_EQ(lines, expected);
        return Dialogs::kDialogResult;
    });
    Named<QPushButton>(frmMain->BatchWindow(), "m_cxButton_Next_Name")->click();
    // The find text was the card's name when it had one and its ISBN otherwise.
    EXPECT_EQ(findTexts, (QStringList{U("Первая"), QStringLiteral("978"), U("Третья")}));
}

// An empty find text only brings up the prompt, and pressing Enter in the filled field opens
// exactly one result window.
TEST_F(BatchTest, StepLookupNeedsATextAndEnterStartsExactlyOneLookup)
{
    AddCard(U("Книга 1"), QStringLiteral("111"));
    StoreFinds(QStringLiteral("111"), 1, U("Книга 1"));
    // The books data set is moved to its first record, the single card, before the action is
    // triggered.
    dmData->m_cdsBooks->First();
    TfrmAutoSearchBooksInWeb_ByName2* step = frmMain->BatchStepWindow();
    int resultWindows = 0;
    answers.PushAction([&](Dialogs::DialogRequest& req) {
        EXPECT_EQ(req.dialogName, QStringLiteral("frmAutoSearchBooksInWeb_ByName2"));
        // The step window opens with the card's ISBN "111" already in the find field.
        EXPECT_EQ(Named<QLineEdit>(step, "m_cxTextEdit_Find")->text(), QStringLiteral("111"));
        Named<QLineEdit>(step, "m_cxTextEdit_Find")->clear();
        Named<QPushButton>(step, "m_cxButton_StartSearch")->click();
        EXPECT_TRUE(wf_Recorded(U("Введите название книги или ISBN!")));
        Named<QLineEdit>(step, "m_cxTextEdit_Find")->setText(QStringLiteral("111"));
        // Queued before Enter; it counts result windows, and together with ModalCount it proves
        // that Enter started exactly one lookup.
        answers.PushAction([&](Dialogs::DialogRequest& r) {
            if (r.dialogName == QStringLiteral("frmEditBookSearchResult"))
                ++resultWindows;
            return int(QDialog::Rejected);
        });
        Named<QLineEdit>(step, "m_cxTextEdit_Find")->setFocus();
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(Named<QLineEdit>(step, "m_cxTextEdit_Find"), &enter);
        return int(QDialog::Rejected);
    });
    // The action is enabled by hand before it is triggered.
    Named<QAction>(frmMain, "a_Action_UpdateBookFromWeb")->setEnabled(true);
    Named<QAction>(frmMain, "a_Action_UpdateBookFromWeb")->trigger();
    EXPECT_EQ(resultWindows, 1);
    EXPECT_EQ(ModalCount(QStringLiteral("frmEditBookSearchResult")), 1);
}

} // namespace

// The cards the batch completes reach the main window's views through the writes alone: each
// write tells the data sets its book and history rows, so closing the chooser reads no table
// again and the views show the found values and the history row.
TEST_F(BatchTest, TheCompletedCardsAreShownWithoutReadingTheTablesAgain)
{
    const qint64 id = AddCard(U("Книга 1"), QStringLiteral("111"));
    StoreFinds(QStringLiteral("111"), 1, U("Книга 1"));
    int rereads = 0;
    // Every reset of either data set is counted; a count of 0 proves the tables were not read
    // again.
    for (ClientDataSet* ds : {dmData->m_cdsBooks, dmData->m_cdsHBooks})
        QObject::connect(ds, &ClientDataSet::resetDone, frmMain, [&rereads] { ++rereads; });
    // The history view's row count is taken first, so the new history row is expected at exactly
    // this index.
    const int historyRows = frmMain->HistoryView()->RecordCount();
    // Answers the chooser opened by the action; inside it the ISBN batch runs modally, and
    // afterwards the chooser is closed with Rejected.
    answers.PushAction([&](Dialogs::DialogRequest& req) {
        RunByIsbn([&](TfrmAutoSearchBooksInWeb_ByISBN* w) {
            Named<QPushButton>(w, "m_cxButton_Start")->click();
            EXPECT_EQ(w->RowStatus(0), kBatchFound);
            Named<QPushButton>(w, "m_cxButton_Start")->click();
        });
        static_cast<QDialog*>(req.dialog)->done(QDialog::Rejected);
        return Dialogs::kDialogResult;
    });
    Named<QAction>(frmMain, "a_Action_AutoSearchBooksInWeb")->trigger();
    EXPECT_EQ(rereads, 0);
    const QString url = Text("SELECT url_description FROM books WHERE id = " + QString::number(id));
    ASSERT_FALSE(url.isEmpty());
    GridTableView* books = frmMain->BookView();
    int row = -1;
    // Finds the card's row in the book view by id; if more than one row matched, the last one
    // would be used.
    for (int r = 0; r < books->RecordCount(); ++r)
        if (books->Value(r, books->ColumnByField("id")).toLongLong() == id)
            row = r;
    ASSERT_GE(row, 0);
    EXPECT_EQ(books->Value(row, books->ColumnByField("url_description")).toString(), url);
    GridTableView* history = frmMain->HistoryView();
    ASSERT_EQ(history->RecordCount(), historyRows + 1);
    // The new history row is appended after the existing rows and carries the batch's operation
    // comment.
    EXPECT_EQ(history->Value(historyRows, history->ColumnByField("operation_comment")).toString(),
              U("Автопоиск описания в интернете"));
}
