/*
 * Checks the main window through its named actions, tab pages and grid views. Each test calls the
 * fixture's Start: Start(false) begins with an empty catalogue, into which tests write rows with
 * Exec and then ReopenDataSets; Start(true) begins with the ten-book catalogue that the grouping
 * test counts. Restart builds the window again, so choices that persist can be checked.
 * Dialogs::Recorded collects the messages the window shows, and shell.opened and shell.started
 * collect addresses and processes instead of launching them.
 */
#include "CatalogueFixture.h"
#include "Named.h"
#include "catalogue/Unit_frmFindBook.h"
#include "lookup/Unit_frmAddBookMaster.h"
#include "platform/ui/Dialogs.h"

#include "platform/ui/GridCardView.h"
#include "platform/ui/GridStyle.h"
#include "platform/ui/LookAndFeel.h"
#include "platform/core/NamedMutex.h"
#include "shell/Unit_WinMain.h"

#include <QAction>
#include <QPushButton>
#include <QTest>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QTabWidget>

class MainWindow : public MainWindowFixture
{
protected:
    // Searches the whole window tree by objectName and returns null for an unknown name, so tests
    // that call through the result at once need the name to exist.
    QAction* Action(const QString& name) { return frmMain->findChild<QAction*>(name); }
    // Reads a boolean dynamic property the window keeps on the action apart from isEnabled; an
    // action without it reads false, because an invalid QVariant converts to false.
    static bool Wanted(QAction* a) { return a->property("shelforaWantedEnabled").toBool(); }
    QTabWidget* Pages() { return frmMain->findChild<QTabWidget*>("cxPageControl1"); }
    // Focuses the books row whose id is given; false when there is none.
    bool FocusBook(int id)
    {
        // Locate moves the books data set's cursor; when the id is missing it returns false and
        // the view is left untouched.
        if (!dmData->m_cdsBooks->Locate("id", id))
            return false;
        // The view is focused at the data set's RecNo, and the next line checks that the cursor
        // still rests on the same id after the view's focus change.
        frmMain->BookView()->SetFocusedRecordIndex(dmData->m_cdsBooks->RecNo());
        return dmData->m_cdsBooks->FieldByName("id").AsInteger() == id;
    }
    // Walks the history rows by index and focuses the first one whose operation and book_id both
    // match. It returns true only when the data set's RecNo equals the index it focused, so view
    // and data set agree. It returns false when no row matches.
    bool FocusHistoryRow(const QString& operation, int bookId)
    {
        ClientDataSet* h = dmData->m_cdsHBooks;
        for (int r = 0; r < h->RecordCount(); ++r) {
            h->MoveTo(r);
            if (h->FieldByName("operation").AsString() == operation && h->FieldByName("book_id").AsInteger() == bookId) {
                frmMain->HistoryView()->SetFocusedRecordIndex(r);
                return h->RecNo() == r;
            }
        }
        return false;
    }
};

TEST_F(MainWindow, PagesMenusAndActions)
{
    Start(false);
    QTabWidget* pages = Pages();
    ASSERT_NE(pages, nullptr);
    // The four tab captions in page order; the loop compares each one by index.
    const QStringList captions = {"Карточки книг", "История карточек книг", "Карточки читателей", "Что еще почитать?"};
    ASSERT_EQ(pages->count(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(pages->tabText(i), captions[i]);
    // The books page is the current page at start.
    EXPECT_EQ(pages->currentWidget()->objectName(), QString("cxTabSheet_Books"));
    EXPECT_EQ(frmMain->windowTitle(), dmData->m_strAppVersion);

    QStringList menus;
    for (QAction* a : frmMain->menuBar()->actions())
        menus << a->text();
    EXPECT_EQ(menus, QStringList({"Меню", "Стиль", "Помощь"}));

    // pending marks actions that must be disabled with an empty catalogue; for the others only the
    // caption is checked.
    struct Case {
        const char* name;
        const char* caption;
        bool pending;
    };
    const Case cases[] = {
        {"a_Action_EditBook", "Изменить атрибуты книги", false},
        {"a_Action_DeleteBook", "Удалить книгу", false},
        {"a_Action_GoToBookHistory", "Посмотреть историю перемещения книги", false},
        {"a_Action_GoToBook", "Перейти к карточке книги", false},
        {"a_Action_Help_Documentation", "Руководство пользователя", false},
        {"a_Action_GiveBook", "Дать книгу почитать", true},
        {"a_Action_FindBookInDB", "Поиск карточек книг в Базе Данных", false},
        {"a_Action_EdiitAtributsValues_forTypeList", "Редактировать значения атрибутов с типом «Список»", false},
        {"a_Action_SetAppFontSize_8", "8", false},
        {"a_Action_Skin_Standard", "Стандатный", false},
        {"a_Action_Skin_Black", "Темный", false},
        {"dxBarButton4", "Выход", false},
        {"dxBarButton5", "О программе...", false},
    };
    for (const Case& c : cases) {
        QAction* a = Action(c.name);
        ASSERT_NE(a, nullptr) << c.name;
        EXPECT_EQ(a->text(), QString::fromUtf8(c.caption)) << c.name;
        if (c.pending) {
            EXPECT_FALSE(a->isEnabled()) << c.name;
        }
    }
    // The restart action exists at start but is hidden.
    EXPECT_FALSE(Action("m_dxBarButton_RestartApp")->isVisible());

    QStringList history;
    for (QAction* a : frmMain->findChild<QMenu*>("PopupMenu_GridHistory")->actions())
        history << (a->isSeparator() ? QString("-") : a->objectName());
    EXPECT_EQ(history, QStringList({"a_Action_FindBookInHistory", "-", "a_Action_GoToBook"}));
    EXPECT_EQ(frmMain->BookView()->EmptyText(), QString("<База данных пуста - добавьте карточки книг>"));
    EXPECT_EQ(frmMain->BookView()->HeaderHeight(), 40);
    ASSERT_NE(frmMain->findChild<GridCardView*>("m_cxGrid_WhatReadCardView1"), nullptr);
    ASSERT_NE(frmMain->findChild<GridCardView*>("m_cxGrid_WishListDBCardView1"), nullptr);
}

// The first page is laid out by the window's show: its header over its grid, both across the page.
TEST_F(MainWindow, TheBooksPageIsLaidOutWhenTheWindowShows)
{
    Start(false);
    // The window is shown before geometry is read, because this test expects the layout to happen
    // on show.
    frmMain->show();
    QWidget* page = Pages()->currentWidget();
    ASSERT_EQ(page->objectName(), QString("cxTabSheet_Books"));
    auto* header = page->findChild<QWidget*>("Panel_Header0");
    auto* grid = page->findChild<QWidget*>("m_cxGrid_Book");
    ASSERT_NE(header, nullptr);
    ASSERT_NE(grid, nullptr);
    EXPECT_TRUE(grid->isVisible());
    EXPECT_GT(header->height(), 0);
    EXPECT_GT(grid->height(), header->height());
    // QRect::bottom is top + height − 1, so a grid y above it means the grid starts below the
    // header with no overlap.
    EXPECT_GT(grid->y(), header->geometry().bottom());
    EXPECT_GT(grid->width(), page->width() / 2);
    // The whole grid lies inside the page rectangle.
    EXPECT_TRUE(page->rect().contains(grid->geometry()));
}

TEST_F(MainWindow, ActionsFollowTheCatalogue)
{
    Start(false);
    // With no books, all four book actions are disabled.
    for (const char* n : {"a_Action_EditBook", "a_Action_DeleteBook", "a_Action_GoToBookHistory", "a_Action_GoToBook"})
        EXPECT_FALSE(Action(n)->isEnabled()) << n;
    EXPECT_FALSE(Wanted(Action("a_Action_GiveBook")));
    EXPECT_FALSE(Wanted(Action("a_Action_EditReader")));

    // An empty place_storage2 means the book is not lent out. The history row below refers to it
    // as id 1, the first id of an empty table.
    Exec("INSERT INTO books (name, author, place_storage2) VALUES ('Книга', 'Автор', '')");
    Exec("INSERT INTO h_books (name, operation, book_id) VALUES ('Книга', 'Добавление', 1)");
    // Exec writes straight to the database, so the data sets are reopened for the window to see
    // the new rows and update its actions.
    dmData->ReopenDataSets();
    EXPECT_TRUE(Action("a_Action_EditBook")->isEnabled());
    EXPECT_TRUE(Action("a_Action_DeleteBook")->isEnabled());
    EXPECT_TRUE(Action("a_Action_GoToBookHistory")->isEnabled());
    EXPECT_TRUE(Action("a_Action_GoToBook")->isEnabled());
    EXPECT_TRUE(Wanted(Action("a_Action_GiveBook")));
    EXPECT_FALSE(Wanted(Action("a_Action_ReturnBook")));
    // A book at home can be lent, not returned.
    EXPECT_TRUE(Action("a_Action_GiveBook")->isEnabled());
    EXPECT_FALSE(Action("a_Action_ReturnBook")->isEnabled());
}

TEST_F(MainWindow, LentBookOffersReturn)
{
    Start(true);
    // In the demo data book 1 is lent out and book 2 is not, so the two give opposite answers for
    // lending and returning.
    ASSERT_TRUE(FocusBook(1));
    EXPECT_FALSE(Wanted(Action("a_Action_GiveBook")));
    EXPECT_TRUE(Wanted(Action("a_Action_ReturnBook")));
    ASSERT_TRUE(FocusBook(2));
    EXPECT_TRUE(Wanted(Action("a_Action_GiveBook")));
    EXPECT_FALSE(Wanted(Action("a_Action_ReturnBook")));
    EXPECT_TRUE(Wanted(Action("a_Action_EditReader")));
}

TEST_F(MainWindow, JumpsBetweenABookAndItsHistory)
{
    Start(true);
    ASSERT_TRUE(FocusBook(1));
    // Jumping switches to the history page and leaves the history cursor on a row of the focused
    // book.
    Action("a_Action_GoToBookHistory")->trigger();
    EXPECT_EQ(Pages()->currentWidget(), frmMain->findChild<QWidget*>("cxTabSheet_History"));
    EXPECT_EQ(dmData->m_cdsHBooks->FieldByName("book_id").AsInteger(), 1);

    // Going back from the "Добавление" row of book 5 must land on book 5, with the view's focus
    // matching the data set's cursor.
    ASSERT_TRUE(FocusHistoryRow("Добавление", 5));
    Action("a_Action_GoToBook")->trigger();
    EXPECT_EQ(Pages()->currentWidget(), frmMain->findChild<QWidget*>("cxTabSheet_Books"));
    EXPECT_EQ(dmData->m_cdsBooks->FieldByName("id").AsInteger(), 5);
    EXPECT_EQ(frmMain->BookView()->FocusedRecordIndex(), dmData->m_cdsBooks->RecNo());
}

TEST_F(MainWindow, NoJumpToADeletedBook)
{
    Start(true);
    // Adds a history row whose operation marks book 3 as deleted, so no books row is left for the
    // jump to reach.
    Exec("INSERT INTO h_books (name, operation, book_id) VALUES ('Удаленная', 'Удаление', 3)");
    dmData->ReopenDataSets();
    Pages()->setCurrentWidget(frmMain->findChild<QWidget*>("cxTabSheet_History"));
    // Book 7 is focused first, so the test can tell afterwards that the refused jump left the
    // books cursor where it was.
    ASSERT_TRUE(FocusBook(7));
    ASSERT_TRUE(FocusHistoryRow("Удаление", 3));
    // Earlier messages are cleared, so exactly one message is counted for the jump.
    Dialogs::ClearRecorded();
    Action("a_Action_GoToBook")->trigger();
    ASSERT_EQ(Dialogs::Recorded().size(), 1u);
    EXPECT_EQ(Dialogs::Recorded()[0].text, QString("Перейти к книге не возможно, она была удалена из Базы Данных!"));
    EXPECT_EQ(Pages()->currentWidget(), frmMain->findChild<QWidget*>("cxTabSheet_History"));
    EXPECT_EQ(dmData->m_cdsBooks->FieldByName("id").AsInteger(), 7);
}

TEST_F(MainWindow, DemoCatalogueGroupedByAuthor)
{
    Start(true);
    GridTableView* v = frmMain->BookView();
    EXPECT_EQ(v->RecordCount(), 10);
    // Groups by author at level 0. Collapsing leaves 10 visible rows, one per author, so the ten
    // books have ten distinct authors. Expanding shows 10 group rows plus 10 records, which gives
    // 20.
    v->ColumnByField("author")->SetGroupIndex(0);
    QTest::mouseClick(Named<QPushButton>(frmMain, "m_cxButton_CollapseAllRows"), Qt::LeftButton);
    EXPECT_EQ(v->VisibleRowCount(), 10);
    EXPECT_TRUE(v->IsGroupRow(0));
    QTest::mouseClick(Named<QPushButton>(frmMain, "m_cxButton_ExpandAllRows"), Qt::LeftButton);
    EXPECT_EQ(v->VisibleRowCount(), 20);
    // The grouping is kept for the next run.
    Restart();
    // Restart makes a new window, so the view pointer is fetched again.
    v = frmMain->BookView();
    EXPECT_EQ(v->ColumnByField("author")->GroupIndex(), 0);
    EXPECT_EQ(v->VisibleRowCount(), 10); // collapsed at start
}

TEST_F(MainWindow, PageChangeWaitsForAShowingFindWindow)
{
    Start(false);
    // The find window that belongs to the history page.
    QWidget& find = *frmMain->FindWindow(ptHistory);
    find.show();
    // While that find window is visible, a page change is refused and the index stays 0. After the
    // window is hidden, the same change goes through.
    Pages()->setCurrentIndex(2);
    EXPECT_EQ(Pages()->currentIndex(), 0);
    find.hide();
    Pages()->setCurrentIndex(2);
    EXPECT_EQ(Pages()->currentIndex(), 2);
}

TEST_F(MainWindow, FontSizeAndLooks)
{
    Start(false);
    // The default font size is 10, shown by its checked menu action.
    EXPECT_EQ(frmMain->AppFontSize(), 10);
    EXPECT_TRUE(Action("a_Action_SetAppFontSize_10")->isChecked());
    // Choosing 12 checks its action and unchecks the 10 action. It sets the font of both the books
    // content style and the grid widget.
    Action("a_Action_SetAppFontSize_12")->trigger();
    EXPECT_EQ(frmMain->AppFontSize(), 12);
    EXPECT_TRUE(Action("a_Action_SetAppFontSize_12")->isChecked());
    EXPECT_FALSE(Action("a_Action_SetAppFontSize_10")->isChecked());
    EXPECT_EQ(Named<GridStyle>(frmMain, "cxStyle_BooksContent")->ResolveFont(QFont()).pointSize(), 12);
    EXPECT_EQ(frmMain->findChild<QWidget*>("m_cxGrid_Book")->font().pointSize(), 12);

    // The dark skin turns the native style off and names the skin. The flat choice turns the
    // native style on with the Flat look kind.
    Action("a_Action_Skin_Black")->trigger();
    EXPECT_FALSE(Named<LookAndFeel>(frmMain, "dxSkinController1")->NativeStyle());
    EXPECT_EQ(Named<LookAndFeel>(frmMain, "dxSkinController1")->SkinName(), QString("Black"));
    Action("a_Action_Skin_Flat")->trigger();
    EXPECT_TRUE(Named<LookAndFeel>(frmMain, "dxSkinController1")->NativeStyle());
    EXPECT_EQ(Named<LookAndFeel>(frmMain, "dxSkinController1")->LookKind(), LookAndFeel::Kind::Flat);

    // Both choices come back on the next start.
    Restart();
    // After Restart the font size and the flat look are back, and the flat action is checked.
    EXPECT_EQ(frmMain->AppFontSize(), 12);
    EXPECT_TRUE(Action("a_Action_Skin_Flat")->isChecked());
    EXPECT_EQ(Named<LookAndFeel>(frmMain, "dxSkinController1")->LookKind(), LookAndFeel::Kind::Flat);
}

TEST_F(MainWindow, OnlyLeftDoubleClickAndEnterEditTheBook)
{
    Start(true);
    GridTableView* v = frmMain->BookView();
    int triggered = 0;
    // Counts every trigger of the edit action, whatever the source of the trigger.
    QObject::connect(Action("a_Action_EditBook"), &QAction::triggered, [&] { ++triggered; });
    // The card editor opens modally; the scripted answers close it.
    emit v->cellDoubleClicked(0, Qt::RightButton);
    EXPECT_EQ(triggered, 0);
    emit v->cellDoubleClicked(0, Qt::LeftButton);
    EXPECT_EQ(triggered, 1);
    // Return, sent with "\r" text, triggers editing like the double-click. The letter key after it
    // adds no trigger.
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r");
    emit v->keyPressed(&enter);
    EXPECT_EQ(triggered, 2);
    QKeyEvent other(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
    emit v->keyPressed(&other);
    EXPECT_EQ(triggered, 2);
}

TEST_F(MainWindow, HelpAdvertsAndRestart)
{
    Start(false);
    // The documentation opens a file under the home folder, which shell.opened records instead of
    // showing.
    Action("a_Action_Help_Documentation")->trigger();
    ASSERT_EQ(shell.opened.size(), 1);
    EXPECT_EQ(shell.opened[0], TestEnv::Home() + "info/app_Shelfora_help.htm");
    // Clicking the third advert picture opens an address. Only the part carrying the build number
    // from the data module and its ending are checked, not the whole address.
    QTest::mouseClick(Named<QLabel>(frmMain, "m_cxImage_Reclama_Book3"), Qt::LeftButton);
    ASSERT_EQ(shell.opened.size(), 2);
    EXPECT_TRUE(shell.opened[1].contains("?a=2&v=1.18." + QString::number(dmData->m_iBuild) + "&v1="));
    EXPECT_TRUE(shell.opened[1].endsWith("&r=3"));
    Action("a_Action_Help_ForumFAQ")->trigger();
    EXPECT_TRUE(shell.opened.last().endsWith("?t=app_Shelfora_comm.html"));
    // This process holds no single-instance lock: the release fails, is said, and the
    // restart goes on.
    ASSERT_EQ(g_hUnicMutex, nullptr);
    Dialogs::ClearRecorded();
    // The restart records exactly one started process, plus one message about the failed release.
    Action("m_dxBarButton_RestartApp")->trigger();
    EXPECT_EQ(shell.started.size(), 1);
    ASSERT_EQ(Dialogs::Recorded().size(), 1u);
    EXPECT_TRUE(Dialogs::Recorded()[0].text.startsWith("release error! = ")) << qPrintable(Dialogs::Recorded()[0].text);
    // mid(17) skips the 17 characters of "release error! = ". The rest must parse as a positive
    // integer, and toInt gives 0 for text that is not a number.
    EXPECT_GT(Dialogs::Recorded()[0].text.mid(17).toInt(), 0);
}

TEST_F(MainWindow, RestartWithTheLockHeldSaysNothing)
{
    Start(false);
    // The test takes the lock itself, created as owned, so the restart has a lock to release.
    g_hUnicMutex = NamedMutex::Create(QStringLiteral("Shelfora_unic_mutex"), true);
    ASSERT_TRUE(NamedMutex::Owns(g_hUnicMutex));
    Dialogs::ClearRecorded();
    Action("m_dxBarButton_RestartApp")->trigger();
    EXPECT_EQ(shell.started.size(), 1);
    EXPECT_TRUE(Dialogs::Recorded().empty());
    // The restart shows no message and clears the global handle.
    EXPECT_EQ(g_hUnicMutex, nullptr);
}

TEST_F(MainWindow, MissingAdvertPictureDoesNotStopTheStart)
{
    // The distribution files are copied to home; then one advert picture and the window's saved
    // settings files are removed before the start.
    TestEnv::CopyDistToHome();
    QFile::remove(TestEnv::Home() + "data/p2.jpg");
    QFile::remove(TestEnv::Home() + "data/f_main.ini");
    QFile::remove(TestEnv::Home() + "data/f_main.ini2");
    // The data module and window are built by hand here instead of through Start, so the start
    // runs on the files as changed above.
    dmData = new TdmData;
    dmData->DataModuleCreate();
    CreateWindow();
    // The missing picture leaves its label empty while the other pictures still load.
    EXPECT_TRUE(frmMain->findChild<QLabel*>("m_cxImage_Reclama_Book2")->pixmap().isNull());
    EXPECT_FALSE(frmMain->findChild<QLabel*>("m_cxImage_Reclama_Book1")->pixmap().isNull());
    EXPECT_FALSE(frmMain->findChild<QLabel*>("m_cxImage_Reclama_Book4")->pixmap().isNull());
}

// Each advert picture shows its file as QPixmap reads it, scaled smoothly to 70 pixels high.
TEST_F(MainWindow, AdvertPicturesAreTheirFilesSeventyHigh)
{
    Start(false);
    for (int i = 1; i <= 4; ++i) {
        QPixmap expected;
        // The expected picture is read from the same file the window uses and scaled the same way.
        ASSERT_TRUE(expected.load(TestEnv::Home() + QStringLiteral("data/p%1.jpg").arg(i)));
        expected = expected.scaledToHeight(70, Qt::SmoothTransformation);
        const QPixmap shown = frmMain->findChild<QLabel*>(QStringLiteral("m_cxImage_Reclama_Book%1").arg(i))->pixmap();
        EXPECT_EQ(shown.height(), 70) << i;
        // The images are compared pixel by pixel, not only by size.
        EXPECT_EQ(shown.toImage(), expected.toImage()) << i;
    }
}

TEST_F(MainWindow, AddBookOpensTheWizard)
{
    Start(false);
    // The three add actions are enabled even when the catalogue is empty.
    EXPECT_TRUE(Action("a_Action_AddBook")->isEnabled());
    EXPECT_TRUE(Action("a_Action_AddBook_ByISBN")->isEnabled());
    EXPECT_TRUE(Action("a_Action_AddBook_ByName")->isEnabled());
    Dialogs::ClearRecorded();
    Action("a_Action_AddBook")->trigger(); // the scripted answers close the wizard
    ASSERT_FALSE(Dialogs::Recorded().empty());
    // The last recorded dialog is the wizard, which the scripted answers closed.
    EXPECT_EQ(Dialogs::Recorded().back().dialogName, QString("frmAddBookMaster"));
}
