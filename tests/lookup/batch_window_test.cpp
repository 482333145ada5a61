// The batch completion's windows as a user meets them: the "Выбор" column is a check box that one
// click switches (not while the batch runs) and the batch takes what it shows; the chooser shows
// both its tabs whole and wraps its long check box caption, in both looks and at larger fonts.
#include "WindowsFixture.h"
#include "DesktopInput.h"
#include "Named.h"

#include "ops/CatalogueOperations.h"
#include "platform/ui/GridModel.h"
#include "platform/ui/WrapCheckBox.h"
#include "lookup/Unit_frmAutoSearchBooksInWeb.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeView>

using namespace wf;

namespace {

// Fixture for the batch windows: unlike WindowsTest it opens the real catalogue in a copied
// program folder, empties its cards and history, and makes a store the only search source, with at
// most 3 results.
class BatchWindow : public ::testing::Test
{
protected:
    std::unique_ptr<fixture::Store> store;
    // Built lazily by Chooser(). TearDown resets it before the host and the data module, because
    // it was given both.
    std::unique_ptr<TfrmAutoSearchBooksInWeb> chooser;

    void SetUp() override
    {
        TestEnv::CopyDistToHome();
        dmData = new TdmData;
        dmData->DataModuleCreate();
        // Emptying books and h_books means a test sees only the cards it adds, and history counts
        // start at zero; the Refresh calls keep the datasets from still showing the deleted rows.
        dmData->m_conShelfora.ExecSQL(QStringLiteral("DELETE FROM books"));
        dmData->m_conShelfora.ExecSQL(QStringLiteral("DELETE FROM h_books"));
        dmData->m_cdsBooks->Refresh();
        dmData->m_cdsHBooks->Refresh();
        host = new FakeLookupHost;
        host->data = dmData->WindowData();
        host->SetFields(Fields());
        store = std::make_unique<fixture::Store>();
        fixture::SetSources(dmData->m_WebSearchSetup, {{store->Key(), 1}}, 3);
        Dialogs::ClearRecorded();
    }
    void TearDown() override
    {
        // Reverse order of dependence: the chooser first, then the store, then the host, and the
        // data module last.
        chooser.reset();
        store.reset();
        delete host;
        host = nullptr;
        delete dmData;
        dmData = nullptr;
    }

    // Makes the chooser on first call and then returns the same one until chooser is reset. The
    // caption test resets it so each look and font gets a freshly built window.
    TfrmAutoSearchBooksInWeb* Chooser()
    {
        if (!chooser) {
            chooser = std::make_unique<TfrmAutoSearchBooksInWeb>();
            chooser->SetHost(host);
            chooser->SetCatalogueOperations(&dmData->Operations());
        }
        return chooser.get();
    }

    // A card with its ISBN, which the store finds under the same title.
    void AddFoundCard(int storeId, const QString& name, const QString& isbn)
    {
        // The catalogue card and the store's book share the title, and the store answers a search
        // for the ISBN with one hit whose first page holds storeId.
        dmData->Operations().AddBook({{QStringLiteral("name"), name}, {QStringLiteral("isbn"), isbn}});
        store->AddBook(storeId, false, name);
        store->AddSearch(isbn, 1, 36, {{storeId}});
    }

    // Runs the chooser's batch by ISBN; drive gets the shown window.
    void RunByIsbn(const std::function<void(TfrmAutoSearchBooksInWeb_ByISBN*)>& drive)
    {
        // The by-ISBN window comes up as a dialog through Dialogs, so the scripted action receives
        // it. The action pumps events so the window is filled and laid out, runs drive, and ends
        // the dialog with kDialogResult. If the dialog is of another type, the expectation fails
        // and drive is not called.
        Dialogs::ScriptedAnswers answers;
        answers.PushAction([&](Dialogs::DialogRequest& req) {
            auto* w = qobject_cast<TfrmAutoSearchBooksInWeb_ByISBN*>(req.dialog);
            EXPECT_TRUE(w != nullptr);
            if (w) {
                QApplication::processEvents();
                drive(w);
            }
            return Dialogs::kDialogResult;
        });
        // The action has to be pushed before this click, since the click opens the dialog and
        // blocks until the action returns.
        Chooser()->m_cxButton_Next_ISBNClick();
    }
};

GridTableView* WorkView(QWidget* w)
{
    return Named<GridTableView>(w, "m_cxGrid_BooksInWorkTableView1");
}

QModelIndex CellIndex(QWidget* w, int row, const char* column)
{
    GridTableView* v = WorkView(w);
    // Column object names are the view's name plus "Column_" plus the field. The data row and the
    // column's item index are mapped to the model index the tree shows.
    GridColumn* c = v->ColumnByName(QStringLiteral("m_cxGrid_BooksInWorkTableView1Column_") + QString::fromLatin1(column));
    return v->Model()->IndexOfDataRow(row, v->ItemIndex(c));
}

// The middle of a cell as the grid shows it, in its viewport.
QPoint CellCentre(QWidget* w, int row, const char* column)
{
    // visualRect is in viewport coordinates, so the mouse events must go to the viewport, not to
    // the view.
    return WorkView(w)->Tree()->visualRect(CellIndex(w, row, column)).center();
}

void ClickCell(QWidget* w, int row, const char* column)
{
    QWidget* vp = WorkView(w)->Tree()->viewport();
    const QPoint p = CellCentre(w, row, column);
    DesktopInput::SendMouse(vp, QEvent::MouseButtonPress, p, Qt::LeftButton);
    DesktopInput::SendMouse(vp, QEvent::MouseButtonRelease, p, Qt::LeftButton);
}

void DoubleClickCell(QWidget* w, int row, const char* column)
{
    QWidget* vp = WorkView(w)->Tree()->viewport();
    const QPoint p = CellCentre(w, row, column);
    // A real double click arrives as press, release, double-click and release. The test expects
    // this to count as two clicks.
    for (QEvent::Type t : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
                           QEvent::MouseButtonRelease})
        DesktopInput::SendMouse(vp, t, p, Qt::LeftButton);
}

// Row checks in row order, for comparing with whole expected vectors.
std::vector<bool> Checks(TfrmAutoSearchBooksInWeb_ByISBN* w)
{
    std::vector<bool> out;
    for (int r = 0; r < w->RowCount(); ++r)
        out.push_back(w->RowChecked(r));
    return out;
}

} // namespace

TEST_F(BatchWindow, OneClickSwitchesTheCheckAndTheBatchTakesWhatItShows)
{
    AddFoundCard(1, U("Книга 1"), QStringLiteral("111"));
    AddFoundCard(2, U("Книга 2"), QStringLiteral("222"));
    AddFoundCard(3, U("Книга 3"), QStringLiteral("333"));
    bool ran = false;
    RunByIsbn([&](TfrmAutoSearchBooksInWeb_ByISBN* w) {
        ran = true;
        ASSERT_EQ(w->RowCount(), 3);
        ASSERT_TRUE(w->isVisible());
        // Each found row starts checked.
        EXPECT_EQ(Checks(w), (std::vector<bool>{true, true, true}));

        // A check mark, never the words.
        GridModel* m = WorkView(w)->Model();
        for (int r = 0; r < 3; ++r) {
            // The Check column carries its value only in the check-state role, so the cell draws a
            // box and no text.
            EXPECT_EQ(m->data(CellIndex(w, r, "Check"), Qt::DisplayRole).toString(), QString()) << r;
            EXPECT_EQ(m->data(CellIndex(w, r, "Check"), Qt::CheckStateRole), QVariant(Qt::Checked)) << r;
        }

        // One click a switch.
        ClickCell(w, 0, "Check");
        // One click on row 0 turns {true, true, true} into {false, true, true}. Two more clicks
        // bring it back to checked and then unchecked again.
        EXPECT_EQ(Checks(w), (std::vector<bool>{false, true, true}));
        EXPECT_EQ(m->data(CellIndex(w, 0, "Check"), Qt::CheckStateRole), QVariant(Qt::Unchecked));
        EXPECT_EQ(m->data(CellIndex(w, 0, "Check"), Qt::DisplayRole).toString(), QString());
        ClickCell(w, 0, "Check");
        EXPECT_TRUE(w->RowChecked(0));
        ClickCell(w, 0, "Check");
        EXPECT_FALSE(w->RowChecked(0));
        // A double click is two clicks; a click on another column switches nothing.
        DoubleClickCell(w, 2, "Check");
        EXPECT_TRUE(w->RowChecked(2));
        ClickCell(w, 1, "Name");
        EXPECT_EQ(Checks(w), (std::vector<bool>{false, true, true}));

        // The select-all box takes every row, the one clicked included; a click goes on from there.
        QCheckBox* all = Named<QCheckBox>(w, "m_cxCheckBox_SellectAll");
        // The select-all box starts out checked. Its first click clears every row, including row
        // 0, which was already clear. The second click checks all three, and then one cell click
        // clears row 0 again.
        all->click();
        EXPECT_EQ(Checks(w), (std::vector<bool>{false, false, false}));
        all->click();
        EXPECT_EQ(Checks(w), (std::vector<bool>{true, true, true}));
        ClickCell(w, 0, "Check");
        EXPECT_EQ(Checks(w), (std::vector<bool>{false, true, true}));

        // While the batch runs a click switches nothing; the batch takes the rows as they show.
        bool clickedWhileRunning = false;
        // A zero-delay timer fires only once events are pumped, which happens inside the Start
        // click while the batch loop runs. It records that the batch is running and tries to
        // switch rows 2 and 0. Afterwards the checks are still {false, true, true}: row 0 is not
        // processed, rows 1 and 2 are found, and the log counts 2 cards.
        QTimer::singleShot(0, w, [&, w] {
            clickedWhileRunning = w->Running();
            ClickCell(w, 2, "Check");
            ClickCell(w, 0, "Check");
        });
        Named<QPushButton>(w, "m_cxButton_Start")->click();
        EXPECT_TRUE(clickedWhileRunning);
        EXPECT_EQ(Checks(w), (std::vector<bool>{false, true, true}));
        EXPECT_EQ(w->RowStatus(0), kBatchNotProcessed);
        EXPECT_EQ(w->RowStatus(1), kBatchFound);
        EXPECT_EQ(w->RowStatus(2), kBatchFound);
        EXPECT_TRUE(Named<QPlainTextEdit>(w, "m_cxMemo_Dbg")->toPlainText().contains(U("Всего проверено: 2 карточек")));
        Named<QPushButton>(w, "m_cxButton_Start")->click();  // "Ok"
    });
    EXPECT_TRUE(ran);
}

TEST_F(BatchWindow, ChooserShowsBothTabsWholeAndWrapsItsCaption)
{
    for (const bool dark : {false, true})
        for (const int font : {10, 12}) {
            const QString name = QStringLiteral("chooser_%1_%2").arg(dark ? "dark" : "light").arg(font);
            SCOPED_TRACE(name.toStdString());
            // Sets the look and font for this pass only; its destructor puts back the application
            // font and the light look.
            LookAndFont look(dark, font);
            chooser.reset();
            TfrmAutoSearchBooksInWeb* w = Chooser();
            w->show();
            QApplication::processEvents();

            QTabBar* bar = Named<QTabWidget>(w, "m_cxPageControl_1")->tabBar();
            ASSERT_EQ(bar->count(), 2);
            EXPECT_EQ(bar->tabText(0), U("Автоматический поиск"));
            EXPECT_EQ(bar->tabText(1), U("Полуавтоматический поиск"));
            // Any visible tab-bar arrow would mean the tabs do not fit.
            for (QToolButton* b : bar->findChildren<QToolButton*>())
                EXPECT_FALSE(b->isVisible()) << "scroll arrows";
            const QFontMetrics fm(bar->font());
            for (int i = 0; i < bar->count(); ++i) {
                // Tabs on the left: the text runs along the tab's height.
                const QRect r = bar->tabRect(i);
                EXPECT_TRUE(bar->rect().contains(r)) << i;
                // Tabs sit on the left with the text running along the tab's height, so the height
                // must be at least the text's advance.
                EXPECT_GE(r.height(), fm.horizontalAdvance(bar->tabText(i))) << i;
            }

            auto* box = Named<WrapCheckBox>(w, "m_cxCheckBox_TestBookName");
            ASSERT_TRUE(box != nullptr);
            // More than one shown line means the caption wrapped. Joining the lines with spaces
            // must give back the whole simplified caption, so no word is lost. Each line must also
            // fit the caption's width, and all lines together must fit the box's height.
            const QStringList lines = box->ShownLines();
            EXPECT_GT(lines.size(), 1);
            EXPECT_EQ(lines.join(QLatin1Char(' ')), box->text().simplified());
            const QFontMetrics bfm(box->font());
            for (const QString& l : lines)
                EXPECT_LE(bfm.horizontalAdvance(l), box->CaptionRect().width()) << l.toStdString();
            EXPECT_LE(int(lines.size()) * bfm.lineSpacing(), box->height());
            EXPECT_TRUE(w->rect().contains(QRect(box->mapTo(w, QPoint(0, 0)), box->size())));
            for (const char* b : {"m_cxButton_Next_ISBN", "cxButton_Close"}) {
                auto* button = Named<QPushButton>(w, b);
                // Both buttons are at least as wide as their size hint, so their captions are not
                // cut.
                EXPECT_GE(button->width(), button->sizeHint().width()) << b;
            }

            // Sized to its content: narrower than the desktop's 1280 and on the screen.
            EXPECT_LT(w->frameGeometry().width(), 1280);
            EXPECT_TRUE(w->screen()->availableGeometry().contains(w->frameGeometry()))
                << w->frameGeometry().width() << "x" << w->frameGeometry().height();
            // The window takes exactly its hint, grown to its minimum hint where that is larger.
            EXPECT_EQ(w->size(), w->sizeHint().expandedTo(w->minimumSizeHint()));
            KeepScreenshot(w->grab().toImage(), name);
            w->hide();
        }
}

// Three cards, and for each look and font two windows are grabbed. The by-ISBN window is captured
// with row 1 unchecked and then closed with Back. The title window is captured next and then
// rejected.
TEST_F(BatchWindow, ScreenshotsOfTheBatchWindows)
{
    AddFoundCard(1, U("Мастер и Маргарита"), QStringLiteral("978-5-17-118366-2"));
    AddFoundCard(2, U("Пикник на обочине"), QStringLiteral("978-5-17-090334-6"));
    AddFoundCard(3, U("Солярис"), QStringLiteral("978-5-17-084713-8"));
    for (const bool dark : {false, true})
        for (const int font : {10, 12}) {
            LookAndFont look(dark, font);
            const QString suffix = QStringLiteral("_%1_%2").arg(dark ? "dark" : "light").arg(font);
            RunByIsbn([&](TfrmAutoSearchBooksInWeb_ByISBN* w) {
                ClickCell(w, 1, "Check");
                QApplication::processEvents();
                KeepScreenshot(w->grab().toImage(), QStringLiteral("batch_isbn") + suffix);
                // Row 1 started checked, so one click leaves it unchecked.
                EXPECT_FALSE(w->RowChecked(1));
                Named<QPushButton>(w, "m_cxButton_Back")->click();
            });
            Dialogs::ScriptedAnswers answers;
            answers.PushAction([&](Dialogs::DialogRequest& req) {
                QApplication::processEvents();
                KeepScreenshot(req.dialog->grab().toImage(), QStringLiteral("batch_title") + suffix);
                // Rejecting closes the title window without running a search, so the next pass
                // starts from the chooser again.
                return int(QDialog::Rejected);
            });
            Chooser()->m_cxButton_Next_NameClick();
        }
}
