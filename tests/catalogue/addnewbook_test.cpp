// The card editor over the demonstration catalogue: the row rule, the fills, the required
// fields, the history rows, remembered values, the navigator and the all-or-nothing save.
#include "BookCardTestSupport.h"
#include "DesktopInput.h"
#include "Named.h"

#include "ops/CatalogueOperations.h"
#include "platform/ui/EditRepositoryItem.h"
#include "platform/ui/GridDataSource.h"
#include "platform/ui/GridModel.h"
#include "platform/ui/GridStyle.h"
#include "platform/ui/GridTableView.h"
#include "platform/core/MemIniFile.h"
#include "lookup/Unit_frmAddBookMaster.h"

#include <QAbstractItemView>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTabWidget>
#include <QTreeView>
#include <QWheelEvent>
#include <gtest/gtest.h>

using namespace BookCardTest;

namespace {

// The main window's book grid. The card builds its rows from this view's column order, and its
// navigator moves this view's focus.
GridTableView* BookView()
{
    return frmMain->BookView();
}

// Opens the edit card of a book; the action runs while it is shown.
bool EditBook(int id, std::function<void(QDialog*)> action, bool single = false)
{
    // Scripted for this call only. When the card is shown as a modal dialog, the action runs on
    // that dialog instead of waiting for a user, and the script ends when EditBook returns.
    Dialogs::ScriptedAnswers answers;
    answers.PushAction([&](Dialogs::DialogRequest& req) {
        action(req.dialog);
        return Dialogs::kDialogResult;
    });
    // Called through the LookupHost base. The result is what ShowEditBookCard reports: false after
    // Cancel and for an unknown id, true after an Ok that closes the card. With single true the
    // card hides its navigator buttons and unticks the move after saving.
    return static_cast<LookupHost*>(frmMain)->ShowEditBookCard(id, single);
}

void AddManual(std::function<void(QDialog*)> action)
{
    // The same scripted showing as EditBook, but for the menu's manual new-book action. Nothing is
    // returned, so callers read the file or LastModalResult to learn what happened.
    Dialogs::ScriptedAnswers answers;
    answers.PushAction([&](Dialogs::DialogRequest& req) {
        action(req.dialog);
        return Dialogs::kDialogResult;
    });
    Named<QAction>(frmMain, "a_Action_AddBook_ByManual")->trigger();
}

void RightClickHeader(VerticalGridRow* r)
{
    // A whole right click, press then release, at a point 3 px inside the header. The global
    // position comes from mapToGlobal so both coordinates agree. The tests show that on a new-book
    // card this toggles the row's remember mark.
    QWidget* h = (QWidget*)r->Header();
    const QPointF p(3, 3);
    QMouseEvent press(QEvent::MouseButtonPress, p, h->mapToGlobal(p), Qt::RightButton, Qt::RightButton, Qt::NoModifier);
    QApplication::sendEvent(h, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, p, h->mapToGlobal(p), Qt::RightButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(h, &release);
}

SCardOpening Opening(GridTableView* results, int mode)
{
    // A card opened from a search result grid. The mode chooses the fill: 2 refills the current
    // book and 1 makes a new book from the focused result row.
    SCardOpening with;
    with.result = SearchResultSource{results, mode};
    return with;
}

SCardOpening Wizard(const QString& name)
{
    // A manual new-book card whose name row takes the wizard's name, as the opener cases expect.
    SCardOpening with;
    with.wizardName = name;
    return with;
}

QString BookText(int id, const QString& column)
{
    // Reads one column of a book straight from the file, not through the data module, so it shows
    // what was really written. A null value or a missing row gives an empty string. The column is
    // quoted as an identifier and the id goes in as a number.
    return FileValue("SELECT \"" + column + "\" FROM books WHERE id = " + QString::number(id)).toString();
}

} // namespace

TEST(BookCard, RowsFollowTheColumnsOfTheBookView)
{
    CardApp app(true);
    // Swapped before PrepareCard. The card reads the view's order when it is prepared, so the swap
    // shows the rows follow the user's order and not a fixed one.
    BookView()->ExchangePositions(1, 4); // the user moved a column
    TfrmAddNewBook* card = frmMain->BookCard();
    card->PrepareCard(ECardCaller::EditBook);
    VerticalGrid* g = card->findChild<VerticalGrid*>("m_cxVerticalGrid_RowEditor");
    // One grid row per view column. Position i of the grid carries the tag of the view's column at
    // position i, and that tag indexes BookFields for the row's object name and caption.
    ASSERT_EQ(g->RowCount(), BookView()->ColumnCount());
    for (int i = 0; i < g->RowCount(); ++i) {
        EXPECT_EQ(g->Row(i)->Tag(), BookView()->ColumnAtPosition(i)->Tag()) << i;
        const MBookField* f = frmMain->BookFields()[g->Row(i)->Tag()];
        EXPECT_EQ(g->Row(i)->objectName(), "m_cxVerticalGrid_RowEditor" + f->field_name);
        EXPECT_EQ(g->Row(i)->Caption(), f->field_caption);
        // GetBookColumnIndex must give the same position the grid uses for the field.
        EXPECT_EQ(frmMain->GetBookColumnIndex(f->field_name), i) << f->field_name.toStdString();
    }

    // Each kind of field gets its own editor item and header style. id and place_storage2 are
    // read-only, name and place_storage are required, and the others carry the plain header style.
    struct Case { const char* field; const char* item; GridStyle* header; };
    const Case cases[] = {
        {"id", "cxEditRepository1Memo_AutoInc", Named<GridStyle>(card, "cxStyle_ReadOnly")},
        {"cover", "cxEditRepository1ImageItem_MyCover", Named<GridStyle>(card, "cxStyle_Headers")},
        {"name", "cxEditRepository1MemoItem_Text", Named<GridStyle>(card, "cxStyle_RequiredField")},
        {"isbn", "cxEditRepository1MemoItem_Text", Named<GridStyle>(card, "cxStyle_Headers")},
        {"series", "cxEditRepository1ComboBox_List", Named<GridStyle>(card, "cxStyle_Headers")},
        {"place_storage", "cxEditRepository1ComboBox_List", Named<GridStyle>(card, "cxStyle_RequiredField")},
        {"place_storage2", "cxEditRepository1ComboBox_List_ReadOnly", Named<GridStyle>(card, "cxStyle_ReadOnly")},
        {"date_return", "cxEditRepository1Date_DateTime", Named<GridStyle>(card, "cxStyle_Headers")},
        {"auth_collection", "cxEditRepository1CheckBox_Bool", Named<GridStyle>(card, "cxStyle_Headers")},
        {"price", "cxEditRepository1SpinItem_Float", Named<GridStyle>(card, "cxStyle_Headers")},
        {"year", "cxEditRepository1SpinItem_Integer", Named<GridStyle>(card, "cxStyle_Headers")},
        {"url_description", "cxEditRepository1HyperLinkItem_Url", Named<GridStyle>(card, "cxStyle_Headers")},
    };
    for (const Case& c : cases) {
        VerticalGridRow* r = Row(c.field);
        ASSERT_NE(r, nullptr) << c.field;
        ASSERT_NE(r->EditItem(), nullptr) << c.field;
        EXPECT_EQ(r->EditItem()->objectName(), c.item) << c.field;
        EXPECT_EQ(r->HeaderStyle(), c.header) << c.field;
    }
}

TEST(BookCard, EditCardShowsTheCurrentBookAndItsNavigator)
{
    CardApp app(true);
    QString name, price, year, caption;
    QByteArray cover;
    bool buttonsShown = false, infoShown = true;
    // Everything is captured while the card is shown and checked after it closes. Cancel makes
    // EditBook return false.
    const bool saved = EditBook(2, [&](QDialog* d) {
        caption = d->windowTitle();
        name = RowText("name");
        price = RowText("price");
        year = RowText("year");
        cover = EditRepositoryItem::PictureBytes(Row("cover")->Value());
        // !isHidden asks whether the panel itself was hidden, whatever its parents show. The info
        // panel is checked with isVisible instead, and on an edit card it is expected off.
        buttonsShown = !d->findChild<QWidget*>("m_Panel_NavigatorButtons")->isHidden();
        infoShown = d->findChild<QWidget*>("m_Panel_InfoAboutSaveAttribut")->isVisible();
        Click(d, "cxButton_Cancel");
    });
    EXPECT_FALSE(saved);
    EXPECT_EQ(caption, "Редактирование книги");
    EXPECT_EQ(name, "Преступление и наказание");
    EXPECT_EQ(price, "320.5");
    EXPECT_EQ(year, "2015");
    EXPECT_FALSE(cover.isEmpty());
    EXPECT_TRUE(buttonsShown);
    EXPECT_FALSE(infoShown);

    // A single card hides the buttons and unticks the move after saving.
    frmMain->BookCard()->findChild<QCheckBox*>("m_cxCheckBox_GoToNextAfterSave")->setChecked(true);
    // The move-after-save box was ticked just before this call. After the single card (third
    // argument true) it must be unticked and the navigator buttons hidden.
    EditBook(3, [&](QDialog* d) {
        buttonsShown = !d->findChild<QWidget*>("m_Panel_NavigatorButtons")->isHidden();
        Click(d, "cxButton_Cancel");
    }, true);
    EXPECT_FALSE(buttonsShown);
    EXPECT_FALSE(frmMain->BookCard()->findChild<QCheckBox*>("m_cxCheckBox_GoToNextAfterSave")->isChecked());
}

// A card started while no catalogue is open says so in Russian and does not open.
TEST(BookCard, ACardWithoutAnOpenCatalogueSaysWhyInRussian)
{
    CardApp app(true);
    // Only the connection is closed: the data module and the windows stay. The actions therefore
    // still run, and each must notice for itself that no catalogue is open.
    dmData->m_conShelfora.Close();
    // Both the book card and the reader card are tried. Each gets its own script and its own empty
    // record.
    for (const char* action : {"a_Action_AddBook_ByManual", "a_Action_AddNewReader"}) {
        Dialogs::ScriptedAnswers answers;
        answers.Push(QMessageBox::Ok);           // the error
        answers.PushNotAsked(QDialog::Rejected); // no card
        // Cleared for each action, so that Messages holds only the boxes of the action just
        // triggered.
        Dialogs::ClearRecorded();
        Named<QAction>(frmMain, action)->trigger();
        EXPECT_EQ(Messages(), QStringList({"Нет соединения с Базой Данных: файл каталога не открыт."})) << action;
    }
}

// Narrowed to 800 px, the card keeps every part usable: its minimum size leaves the change
// comment room for a phrase, the check box its caption and the grid a few rows.
TEST(BookCard, ANarrowCardKeepsEveryPartUsable)
{
    CardApp app(true);
    int comment = 0, phrase = 0, check = 0, checkNeeds = 0, grid = 0, rows = 0;
    EditBook(1, [&](QDialog* d) {
        // 800 by 400 is the narrow size under check. processEvents lets the layout apply the new
        // size before any width is read.
        d->resize(800, 400);
        QApplication::processEvents();
        auto* box = Named<QLineEdit>(d, "m_cxTextEdit_EditComment");
        comment = box->width();
        // Twenty average characters stand for the room a short phrase needs in the comment box.
        phrase = 20 * box->fontMetrics().averageCharWidth();
        auto* c = Named<QCheckBox>(d, "m_cxCheckBox_GoToNextAfterSave");
        check = c->width();
        // The size hint's width is what the check box needs to show its whole caption.
        checkNeeds = c->sizeHint().width();
        auto* g = Named<VerticalGrid>(d, "m_cxVerticalGrid_RowEditor");
        grid = g->height();
        // Three rows' height is the least the grid must keep to stay usable.
        rows = 3 * g->RowHeight();
        Click(d, "cxButton_Cancel");
    });
    EXPECT_GE(comment, phrase);
    EXPECT_GE(check, checkNeeds);
    EXPECT_GE(grid, rows);
}

// The card is one window for every opening: an edit card opens at its first row, not where the
// last card was scrolled to.
TEST(BookCard, AnEditCardOpensAtItsFirstRow)
{
    CardApp app(true);
    int scrolledTo = 0;
    EditBook(1, [&](QDialog* d) {
        QApplication::processEvents();
        QScrollBar* bar = Named<VerticalGrid>(d, "m_cxVerticalGrid_RowEditor")->verticalScrollBar();
        // The first card is scrolled to its bottom. scrolledTo above 0 proves the card is taller
        // than its window; without that, the second card's 0 would prove nothing.
        bar->setValue(bar->maximum());
        scrolledTo = bar->value();
        Click(d, "cxButton_Cancel");
    });
    ASSERT_GT(scrolledTo, 0);
    int value = -1;
    bool firstShown = false;
    EditBook(2, [&](QDialog* d) {
        QApplication::processEvents();
        auto* g = Named<VerticalGrid>(d, "m_cxVerticalGrid_RowEditor");
        value = g->verticalScrollBar()->value();
        QWidget* header = g->Row(0)->Header();
        // The first row's header rectangle is mapped into the viewport and must lie wholly inside
        // it. A scroll value of 0 alone would not show the row is on screen.
        const QRect shown(header->mapTo(g->viewport(), QPoint(0, 0)), header->size());
        firstShown = g->viewport()->rect().contains(shown);
        Click(d, "cxButton_Cancel");
    });
    EXPECT_EQ(value, 0);
    EXPECT_TRUE(firstShown);
}

// A click into a date row opens its calendar; the digits typed next fill the date, not the time.
TEST(BookCard, DigitsTypedAfterAClickInADateRowFillTheDate)
{
    // The date is emptied first, so whatever the row shows afterwards came from the typed digits.
    CardApp app(true, "UPDATE books SET date_return = NULL WHERE id = 2");
    bool calendar = false;
    QString value, shown;
    EditBook(2, [&](QDialog* d) {
        // Makes the card the active window and lets events settle, so the click and the keys reach
        // it as desktop input would.
        d->activateWindow();
        QApplication::processEvents();
        VerticalGridRow* row = Row("date_return");
        ASSERT_NE(row, nullptr);
        auto* text = row->Editor()->findChild<QLineEdit*>("DateText");
        // Scrolls the grid until the date editor is on screen, so that the click point lies in
        // visible text.
        Named<VerticalGrid>(d, "m_cxVerticalGrid_RowEditor")->ensureWidgetVisible(text);
        QApplication::processEvents();
        // A point 12 px from the editor's right edge and at half its height.
        const QPoint p(text->width() - 12, text->height() / 2);
        DesktopInput::SendMouse(text, QEvent::MouseButtonPress, p, Qt::LeftButton);
        DesktopInput::SendMouse(text, QEvent::MouseButtonRelease, p, Qt::LeftButton);
        calendar = row->Editor()->findChild<QWidget*>("DatePopup")->isVisible();
        // Eight digits in day, month, year order. The expected 01.02.2027 shows they filled the
        // date in that order.
        DesktopInput::Type(d, "01022027");
        DesktopInput::Key(d, Qt::Key_Escape); // the calendar
        shown = text->displayText();
        value = row->Value().toString();
        Click(d, "cxButton_Cancel");
    });
    EXPECT_TRUE(calendar);
    // Only the first ten characters are compared. The shown text may go on with a time, and the
    // digits must not have reached it.
    EXPECT_EQ(shown.left(10), "01.02.2027");
    EXPECT_EQ(value, "01.02.2027");
}

TEST(BookCard, UnknownBookIdShowsNoCard)
{
    CardApp app(true);
    // No answer is pushed, and none is asked for: an unknown id returns false before any dialog is
    // shown.
    Dialogs::ScriptedAnswers answers;
    EXPECT_FALSE(static_cast<LookupHost*>(frmMain)->ShowEditBookCard(999, false));
    EXPECT_EQ(answers.Asked(), 0);
}

TEST(BookCard, RequiredFieldsAreReportedAndNothingIsWritten)
{
    struct Case { QString name, place, message; };
    // A name of spaces counts as empty, like an empty one. When both required fields are blank,
    // only the name is reported, because it comes first in column order.
    const Case cases[] = {
        {"", "Шкаф 5", "Обязательное поле 'Книга' не заполнено!"},
        {"   ", "", "Обязательное поле 'Книга' не заполнено!"}, // the first in column order
        {"Книга без места", "  ", "Обязательное поле 'Место хранения' не заполнено!"},
    };
    // One program serves every case, so each case must leave the catalogue unchanged for the next
    // one.
    CardApp app(true);
    for (const Case& c : cases) {
        Dialogs::ClearRecorded();
        bool stillOpen = false;
        QString keptName;
        AddManual([&](QDialog* d) {
            TypeIntoRow("name", c.name);
            TypeIntoRow("place_storage", c.place);
            // Ok with a required field missing shows the message and keeps the card open with the
            // typed name. Cancel then closes the card.
            Click(d, "m_cxButton_Ok");
            stillOpen = d->isVisible();
            keptName = RowText("name");
            Click(d, "cxButton_Cancel");
        });
        EXPECT_EQ(Messages(), QStringList{c.message}) << c.name.toStdString();
        EXPECT_TRUE(stillOpen);
        EXPECT_EQ(keptName, c.name);
        // The demonstration catalogue holds 10 books and 11 history rows. Unchanged counts in the
        // file and in memory mean nothing was written anywhere.
        EXPECT_EQ(FileCount("books"), 10);
        EXPECT_EQ(FileCount("h_books"), 11);
        EXPECT_EQ(dmData->m_cdsBooks->RecordCount(), 10);
    }
}

TEST(BookCard, SavingAnUnchangedCardWritesNothing)
{
    CardApp app(true);
    // Ok on a card with no changes still returns true, but adds no history row.
    const bool saved = EditBook(4, [](QDialog* d) { Click(d, "m_cxButton_Ok"); });
    EXPECT_TRUE(saved);
    EXPECT_EQ(FileCount("h_books"), 11);
    EXPECT_EQ(dmData->m_cdsHBooks->RecordCount(), 11);
}

TEST(BookCard, ChangedFieldsAreListedInTheCommentAndOnlyThemWritten)
{
    CardApp app(true);
    // Emptied so the history comment starts with nothing typed. It is then the typed text, a colon
    // and the captions of the changed fields: "" + ":" + "[Название][Автор]".
    frmMain->BookCard()->findChild<QLineEdit*>("m_cxTextEdit_EditComment")->clear();
    EditBook(5, [](QDialog* d) {
        TypeIntoRow("name", "Мертвые души. Том 1");
        TypeIntoRow("author", "Гоголь Н. В.");
        Click(d, "m_cxButton_Ok");
    });
    EXPECT_EQ(BookText(5, "name"), "Мертвые души. Том 1");
    // A field the card did not change keeps its stored value in the book.
    EXPECT_EQ(BookText(5, "place_storage"), "Шкаф 1, полка 1");
    EXPECT_EQ(FileCount("h_books"), 12);
    EXPECT_EQ(FileValue("SELECT operation_comment FROM h_books ORDER BY rowid DESC LIMIT 1").toString(),
              ":[Название][Автор]");
    // The history row names the book as "name; author", built from the new values.
    EXPECT_EQ(FileValue("SELECT book_str_id FROM h_books ORDER BY rowid DESC LIMIT 1").toString(),
              "Мертвые души. Том 1; Гоголь Н. В.");
    // The history row keeps only changed fields. Unchanged place_storage and cover stay null
    // there.
    EXPECT_FALSE(FileValue("SELECT place_storage FROM h_books ORDER BY rowid DESC LIMIT 1").isValid());
    EXPECT_FALSE(FileValue("SELECT cover FROM h_books ORDER BY rowid DESC LIMIT 1").isValid());
    // The comment box keeps its text for the next save.
    EditBook(5, [](QDialog* d) {
        // The second save adds its own comment: "опечатка" + ":" + "[Цена]" gives the expected
        // text.
        d->findChild<QLineEdit*>("m_cxTextEdit_EditComment")->setText("опечатка");
        TypeIntoRow("price", "175");
        Click(d, "m_cxButton_Ok");
    });
    EXPECT_EQ(FileValue("SELECT operation_comment FROM h_books ORDER BY rowid DESC LIMIT 1").toString(), "опечатка:[Цена]");
    EXPECT_EQ(FileValue("SELECT price FROM books WHERE id = 5").toDouble(), 175.0);
    EXPECT_EQ(frmMain->BookCard()->findChild<QLineEdit*>("m_cxTextEdit_EditComment")->text(), "опечатка");
}

TEST(BookCard, AnEmptyYesNoFieldIsSavedAsFalseAndCountsAsAChange)
{
    CardApp app(true, "UPDATE books SET auth_collection = NULL WHERE id = 3");
    frmMain->BookCard()->findChild<QLineEdit*>("m_cxTextEdit_EditComment")->clear();
    // The card was not touched, yet a history row appears. The null yes/no value is saved as
    // false, and that counts as a change of "Сборник автора".
    EditBook(3, [](QDialog* d) { Click(d, "m_cxButton_Ok"); });
    EXPECT_EQ(FileValue("SELECT operation_comment FROM h_books ORDER BY rowid DESC LIMIT 1").toString(),
              ":[Сборник автора]");
    // Read back through a data set of its own: the value is a stored "no", not null.
    SqlConnection con;
    con.Open(CataloguePath(), true);
    ClientDataSet ds;
    ds.SetConnection(&con);
    ds.SetTableName("books");
    ds.Open();
    ASSERT_TRUE(ds.Locate("id", 3));
    // Not null and the text "False": the save stored a value instead of keeping the null.
    EXPECT_FALSE(ds.FieldByName("auth_collection").IsNull());
    EXPECT_EQ(ds.FieldByName("auth_collection").AsString(), "False");
}

TEST(BookCard, AFailedHistoryRowWritesNeitherBookNorHistory)
{
    // The trigger aborts every insert into h_books with the message 'x', so every save's history
    // row fails.
    CardApp app(true, "CREATE TRIGGER no_history BEFORE INSERT ON h_books BEGIN SELECT RAISE(ABORT, 'x'); END;");
    Dialogs::ClearRecorded();
    // Edit: the book keeps its old values in the file and in memory.
    bool stillOpen = false;
    const bool saved = EditBook(6, [&](QDialog* d) {
        TypeIntoRow("name", "Отцы и дети (испорчено)");
        Click(d, "m_cxButton_Ok");
        stillOpen = d->isVisible();
        Click(d, "cxButton_Cancel");
    });
    EXPECT_FALSE(saved);
    EXPECT_TRUE(stillOpen);
    ASSERT_EQ(Messages().size(), 1);
    // The one message carries the database's own error text.
    EXPECT_TRUE(Messages().first().contains("x"));
    // The book's name is unchanged both in the file and in m_cdsBooks. The book write was undone
    // together with the failed history row.
    EXPECT_EQ(BookText(6, "name"), "Отцы и дети");
    ASSERT_TRUE(dmData->m_cdsBooks->Locate("id", 6));
    EXPECT_EQ(dmData->m_cdsBooks->FieldByName("name").AsString(), "Отцы и дети");
    EXPECT_EQ(dmData->m_cdsHBooks->RecordCount(), 11);

    // Add: no new book row either.
    Dialogs::ClearRecorded();
    // Only the storage place is typed; the name comes from the card's default. The required fields
    // are met, so only the failing history stops the save.
    AddManual([&](QDialog* d) {
        TypeIntoRow("place_storage", "Шкаф 9");
        Click(d, "m_cxButton_Ok");
        Click(d, "cxButton_Cancel");
    });
    EXPECT_EQ(Messages().size(), 1);
    EXPECT_EQ(FileCount("books"), 10);
    EXPECT_EQ(dmData->m_cdsBooks->RecordCount(), 10);
    EXPECT_EQ(FileCount("h_books"), 11);

    // Delete: the book stays.
    Dialogs::ClearRecorded();
    {
        Dialogs::ScriptedAnswers answers;
        // The scripted answer to the deletion's confirmation box.
        answers.Push(1);
        ASSERT_TRUE(dmData->m_cdsBooks->Locate("id", 7));
        Named<QAction>(frmMain, "a_Action_DeleteBook")->trigger();
    }
    EXPECT_EQ(Messages().size(), 1);
    EXPECT_EQ(FileCount("books"), 10);
    EXPECT_EQ(dmData->m_cdsBooks->RecordCount(), 10);
    // Book 7 is still found in memory, not only counted in the file.
    EXPECT_TRUE(dmData->m_cdsBooks->Locate("id", 7));
}

TEST(BookCard, MarkedRowsAreRememberedForTheNextNewCard)
{
    CardApp app(true);
    // Mark the storage place and the publisher, type values, cancel.
    AddManual([&](QDialog* d) {
        // A new-book card shows the panel about remembered values; an edit card hides it.
        EXPECT_TRUE(d->findChild<QWidget*>("m_Panel_InfoAboutSaveAttribut")->isVisible());
        RightClickHeader(Row("place_storage"));
        RightClickHeader(Row("publisher"));
        RightClickHeader(Row("publisher")); // a second click takes the mark back
        RightClickHeader(Row("id"));        // read-only rows cannot be marked
        TypeIntoRow("place_storage", "Полка у окна");
        TypeIntoRow("publisher", "АСТ");
        EXPECT_EQ(Row("place_storage")->HeaderStyle(), Named<GridStyle>(frmMain->BookCard(), "cxStyle_SaveHeader"));
        EXPECT_EQ(Row("publisher")->HeaderStyle(), Named<GridStyle>(frmMain->BookCard(), "cxStyle_Headers"));
        EXPECT_EQ(Row("id")->HeaderStyle(), Named<GridStyle>(frmMain->BookCard(), "cxStyle_ReadOnly"));
        Click(d, "cxButton_Cancel");
    });
    // The second new card shows the marked place but not the publisher, whose mark was taken back.
    // The name is a fresh default, "#11".
    QString place, publisher, name;
    GridStyle* mark = nullptr;
    AddManual([&](QDialog* d) {
        place = RowText("place_storage");
        publisher = RowText("publisher");
        name = RowText("name");
        mark = Row("place_storage")->HeaderStyle();
        Click(d, "cxButton_Cancel");
    });
    EXPECT_EQ(place, "Полка у окна");
    EXPECT_EQ(publisher, "");
    EXPECT_EQ(name, "Название книги #11");
    EXPECT_EQ(mark, Named<GridStyle>(frmMain->BookCard(), "cxStyle_SaveHeader"));

    // Edit cards neither mark nor forget.
    EditBook(1, [&](QDialog* d) {
        // A right click on an edit card leaves the row's header plain: edit cards do not mark
        // rows.
        RightClickHeader(Row("author"));
        mark = Row("author")->HeaderStyle();
        Click(d, "cxButton_Cancel");
    });
    EXPECT_EQ(mark, Named<GridStyle>(frmMain->BookCard(), "cxStyle_Headers"));
    AddManual([&](QDialog* d) {
        // Read before the Select-all presses. Those presses leave every row unmarked when this
        // card closes.
        place = RowText("place_storage");
        // "Выделить всё" marks every row but the read-only ones, a second press unmarks them.
        Click(d, "m_cxButton_SelectAllAttributsForSave");
        EXPECT_EQ(Row("author")->HeaderStyle(), Named<GridStyle>(frmMain->BookCard(), "cxStyle_SaveHeader"));
        EXPECT_EQ(Row("place_storage2")->HeaderStyle(), Named<GridStyle>(frmMain->BookCard(), "cxStyle_ReadOnly"));
        Click(d, "m_cxButton_SelectAllAttributsForSave");
        EXPECT_EQ(Row("author")->HeaderStyle(), Named<GridStyle>(frmMain->BookCard(), "cxStyle_Headers"));
        EXPECT_EQ(Row("name")->HeaderStyle(), Named<GridStyle>(frmMain->BookCard(), "cxStyle_RequiredField"));
        Click(d, "cxButton_Cancel");
    });
    // Still remembered on opening, because the mark from the first card held until this card
    // closed.
    EXPECT_EQ(place, "Полка у окна");
    // Unmarked at the last close: forgotten.
    AddManual([&](QDialog* d) {
        place = RowText("place_storage");
        Click(d, "cxButton_Cancel");
    });
    EXPECT_EQ(place, "");
}

TEST(BookCard, ManualCardTakesTheWizardTextsTrimmedAndSavesTheNewId)
{
    CardApp app(true);
    // The wizard's boxes as the user left them.
    Named<QLineEdit>(frmMain->AddBookWizard(), "m_cxTextEdit_Name")->setText("  Солярис  ");
    Named<QLineEdit>(frmMain->AddBookWizard(), "m_cxTextEdit_ISBN")->setText(" 978-5-17-000000-1 ");
    QString id, name, isbnText;
    AddManual([&](QDialog* d) {
        // Read at opening: the wizard's texts arrive with their outer spaces trimmed, and the new
        // id is the next after the 10 demonstration books.
        id = RowText("id");
        name = RowText("name");
        isbnText = RowText("isbn");
        TypeIntoRow("place_storage", "Шкаф 4");
        Click(d, "m_cxButton_Ok");
    });
    EXPECT_EQ(id, "11");
    EXPECT_EQ(name, "Солярис");
    EXPECT_EQ(isbnText, "978-5-17-000000-1");
    // The card closed with Accepted. AddManual returns nothing, so the recorded modal result is
    // checked instead.
    EXPECT_EQ(LastModalResult(), QDialog::Accepted);
    EXPECT_EQ(BookText(11, "name"), "Солярис");
    EXPECT_EQ(BookText(11, "isbn"), "978-5-17-000000-1");
    // The new book's history row is recorded as an addition.
    EXPECT_EQ(FileValue("SELECT operation FROM h_books WHERE book_id = 11").toString(), "Добавление");
    // After closing, the rows stay readable for the wizard.
    EXPECT_EQ(RowText("place_storage"), "Шкаф 4");
}

TEST(BookCard, LookupResultFillsByMode)
{
    // Gives book 8 a comment and a reader, so it is visible which values mode 2 keeps from the
    // book.
    CardApp app(true, "UPDATE books SET my_comment = 'моя', place_storage2 = 'Сидоров' WHERE id = 8");
    TfrmAddNewBook* card = frmMain->BookCard();
    // A result grid with the book view's columns in the same order.
    GridMemorySource source;
    // The result grid takes the fields in the book view's order, so its columns line up with the
    // card's rows.
    QStringList names;
    for (GridColumn* c : BookView()->ColumnsInPositionOrder())
        names << frmMain->BookFields()[c->Tag()]->field_name;
    source.SetFields(names);
    // An empty first row: focusing the second one shows the card reads the focused record and not
    // the first.
    source.AppendRow();
    const int r = source.AppendRow();
    source.SetValue(r, "name", "Вишневый сад. Пьесы");
    source.SetValue(r, "author", "Чехов А. П.");
    source.SetValue(r, "isbn", "978-5-00-000000-0");
    source.SetValue(r, "place_storage", "из магазина");
    GridTableView result("m_cxGrid_ResultTableView1");
    result.SetDataSource(&source);
    for (const QString& n : names)
        result.CreateColumn("m_cxGrid_ResultTableView1" + n)->SetDataField(n);
    // The fill reads the focused record, so the focus must really have moved to r.
    result.SetFocusedRecordIndex(r);
    ASSERT_EQ(result.FocusedRecordIndex(), r);

    // Mode 2 refills the current book: keeps id, storage, reader and comment; empties the rest.
    ASSERT_TRUE(dmData->m_cdsBooks->Locate("id", 8));
    card->PrepareCard(ECardCaller::EditBookResult, Opening(&result, 2));
    EXPECT_EQ(RowText("id"), "8");
    EXPECT_EQ(RowText("name"), "Вишневый сад. Пьесы");
    // The storage place comes from book 8, not the result's "из магазина". The reader and the
    // comment are kept the same way.
    EXPECT_EQ(RowText("place_storage"), "Шкаф 2, полка 2");
    EXPECT_EQ(RowText("place_storage2"), "Сидоров");
    EXPECT_EQ(RowText("my_comment"), "моя");
    EXPECT_EQ(RowText("year"), "");
    EXPECT_TRUE(EditRepositoryItem::PictureBytes(Row("cover")->Value()).isEmpty());
    // Saving the refill clears what the found book lacks and keeps what the book keeps.
    card->findChild<QLineEdit*>("m_cxTextEdit_EditComment")->setText("refill");
    // The card is not shown here, so its Ok handler is called directly and its result read
    // afterwards.
    card->m_cxButton_OkClick();
    EXPECT_EQ(card->result(), QDialog::Accepted);
    EXPECT_EQ(BookText(8, "name"), "Вишневый сад. Пьесы");
    EXPECT_FALSE(FileValue("SELECT year FROM books WHERE id = 8").isValid());
    EXPECT_FALSE(FileValue("SELECT cover FROM books WHERE id = 8").isValid());
    EXPECT_EQ(BookText(8, "place_storage"), "Шкаф 2, полка 2");
    EXPECT_EQ(BookText(8, "my_comment"), "моя");
    const QString comment = FileValue("SELECT operation_comment FROM h_books ORDER BY rowid DESC LIMIT 1").toString();
    // The comment begins with the typed text and then lists the changed fields in row order. The
    // storage place is missing from the list because the refill kept it.
    EXPECT_TRUE(comment.startsWith("refill:[Обложка][Название][Автор]")) << comment.toStdString();
    EXPECT_FALSE(comment.contains("[Место хранения]"));

    // Mode 1 makes a new book: the new id, the found values, then remembered values win.
    card->m_SavedValues.Set(QStringLiteral("place_storage"), new QVariant(QString("Коробка")));
    card->PrepareCard(ECardCaller::AddBookResult, Opening(&result, 1));
    EXPECT_EQ(Row("id")->Value(), QVariant(11));
    EXPECT_EQ(RowText("author"), "Чехов А. П.");
    // The remembered value beats the result's "из магазина", and its row shows the mark.
    EXPECT_EQ(RowText("place_storage"), "Коробка");
    EXPECT_EQ(Row("place_storage")->HeaderStyle(), Named<GridStyle>(card, "cxStyle_SaveHeader"));
}

TEST(BookCard, WishFillsEveryFieldButTheAttributes)
{
    // Adds a user field to books and h_books, registers it in tables_fields as visible with a
    // caption, and adds one wish.
    CardApp app(true, "ALTER TABLE books ADD user_field201 TEXT; ALTER TABLE h_books ADD user_field201 TEXT;"
                      "INSERT INTO tables_fields (table_name, field_name, field_caption, field_type, visible, order_num)"
                      " VALUES ('books', 'user_field201', 'Полка', 2, 1, 10000);"
                      "INSERT INTO wish_list (name, author, isbn) VALUES ('Улитка на склоне', 'Стругацкие', '5-17-1');");
    TfrmAddNewBook* card = frmMain->BookCard();
    // Last makes the wish just inserted the current one, and it fills the card.
    dmData->m_cdsWishList->Last();
    card->PrepareCard(ECardCaller::WishToBooks);
    ASSERT_NE(Row("user_field201"), nullptr);
    TypeIntoRow("user_field201", "что-то");
    // The fill runs again over a typed value. The user field is emptied, while the wish's fields
    // are filled again.
    card->FillFromWish(); // the fill again over a typed attribute
    // A wish becomes a new book, so the row shows the next id, 11.
    EXPECT_EQ(Row("id")->Value(), QVariant(11));
    EXPECT_EQ(RowText("name"), "Улитка на склоне");
    EXPECT_EQ(RowText("isbn"), "5-17-1");
    EXPECT_EQ(RowText("user_field201"), "");
}

TEST(BookCard, OneCallPreparesTheCardOfEveryOpener)
{
    CardApp app(true, "INSERT INTO wish_list (name, author, isbn) VALUES ('Улитка на склоне', 'Стругацкие', '5-17-1');");
    TfrmAddNewBook* card = frmMain->BookCard();
    ASSERT_TRUE(dmData->m_cdsBooks->Locate("id", 8));
    dmData->m_cdsWishList->Last();
    // Book 8's stored name, which the edit case must show.
    const QString edited = BookText(8, "name");
    struct Case {
        ECardCaller caller;
        SCardOpening with;
        const char* title;
        ECardMode mode;
        QString name;
    };
    // The same card prepared for each opener. The title, the mode and the name row follow the
    // caller and what is passed with it; a manual card without a wizard name gets the default.
    const Case cases[] = {
        {ECardCaller::EditBook, {}, "Редактирование книги", cmEdit, edited},
        {ECardCaller::ManualNewBook, Wizard("Пикник на обочине"), "Добавление новой книги", cmAdd, "Пикник на обочине"},
        {ECardCaller::ManualNewBook, {}, "Добавление новой книги", cmAdd, "Название книги #11"},
        {ECardCaller::WishToBooks, {}, "Добавление новой книги", cmAdd, "Улитка на склоне"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        card->PrepareCard(c.caller, c.with);
        EXPECT_EQ(card->windowTitle(), QString(c.title));
        EXPECT_EQ(card->EditMode(), c.mode);
        EXPECT_EQ(RowText("name"), c.name);
    }
}

TEST(BookCard, ACancelledWishMoveLeavesTheNextCardAPlainNewBook)
{
    CardApp app(true, "INSERT INTO wish_list (name, author, isbn) VALUES ('Улитка на склоне', 'Стругацкие', '5-17-1');");
    TfrmAddNewBook* card = frmMain->BookCard();
    dmData->m_cdsWishList->Last();
    const qint64 wish = FileValue("SELECT id FROM wish_list WHERE name = 'Улитка на склоне'").toLongLong();
    SCardOpening move;
    move.wishId = wish;
    // Prepared as a wish move with the wish's id, then cancelled without saving.
    card->PrepareCard(ECardCaller::WishToBooks, move);
    card->reject();
    // A plain manual card right after the cancelled move. Saving it must not carry out the move.
    card->PrepareCard(ECardCaller::ManualNewBook);
    TypeIntoRow("place_storage", "Шкаф");
    card->m_cxButton_OkClick();
    EXPECT_EQ(card->result(), QDialog::Accepted);
    // The wish is still there, and the book was added under the default name.
    EXPECT_EQ(FileValue("SELECT count(*) FROM wish_list WHERE id = " + QString::number(wish)).toInt(), 1);
    EXPECT_EQ(FileValue("SELECT count(*) FROM books WHERE name = 'Название книги #11'").toInt(), 1);
}

TEST(BookCard, NavigatorMovesThroughTheBooksAndStopsAtTheEnds)
{
    CardApp app(true);
    frmMain->BookCard()->findChild<QCheckBox*>("m_cxCheckBox_GoToNextAfterSave")->setChecked(false);
    QStringList seen;
    EditBook(1, [&](QDialog* d) {
        seen << RowText("id");
        Click(d, "m_cxButton_GoPrior"); // first row: stays
        seen << RowText("id");
        Click(d, "m_cxButton_GoNext");
        seen << RowText("id");
        Click(d, "m_cxButton_GoLast");
        seen << RowText("id");
        Click(d, "m_cxButton_GoNext"); // last data row: the same book again
        seen << RowText("id");
        Click(d, "m_cxButton_GoFirst");
        seen << RowText("id");
        Click(d, "cxButton_Cancel");
    });
    // Trace: the first book stays on Prior, Next goes to 2, Last to 10, Next stays on 10, and
    // First returns to 1.
    EXPECT_EQ(seen, (QStringList{"1", "1", "2", "10", "10", "1"}));
}

TEST(BookCard, NavigatorSkipsGroupRows)
{
    CardApp app(true);
    GridColumn* place = BookView()->ColumnByField("place_storage");
    ASSERT_NE(place, nullptr);
    // Groups the view by storage place and opens every group, so that group rows sit between the
    // books.
    place->SetGroupIndex(0);
    BookView()->ExpandAll();
    ASSERT_TRUE(BookView()->IsGroupRow(0));
    QStringList seen;
    EditBook(-1, [&](QDialog* d) {
        Click(d, "m_cxButton_GoFirst"); // a group row: the data set keeps a book
        Click(d, "m_cxButton_GoNext");
        // Expected: focused view row 2, not a group row.
        seen << QString::number(BookView()->FocusedRowIndex()) << QString::number(BookView()->IsFocusedGroupRow());
        const QString first = RowText("id");
        Click(d, "m_cxButton_GoNext");
        Click(d, "m_cxButton_GoNext"); // crosses the next group row
        seen << QString::number(BookView()->IsFocusedGroupRow());
        Click(d, "m_cxButton_GoPrior");
        Click(d, "m_cxButton_GoPrior");
        // Two Priors after two Nexts come back over the group row to the same book, and never rest
        // on a group row.
        seen << QString::number(BookView()->IsFocusedGroupRow()) << QString(RowText("id") == first ? "same" : "other");
        Click(d, "cxButton_Cancel");
    });
    EXPECT_EQ(seen, (QStringList{"2", "0", "0", "0", "same"}));
}

TEST(BookCard, SaveAndGoToNextKeepsTheCardOpen)
{
    CardApp app(true);
    frmMain->BookCard()->findChild<QCheckBox*>("m_cxCheckBox_GoToNextAfterSave")->setChecked(true);
    QString after;
    bool open = false;
    const bool result = EditBook(2, [&](QDialog* d) {
        TypeIntoRow("year", "2016");
        // With the box ticked, Ok saves book 2 and moves to book 3 while the card stays open. The
        // final Cancel makes EditBook return false although the save was written.
        Click(d, "m_cxButton_Ok");
        open = d->isVisible();
        after = RowText("id");
        Click(d, "cxButton_Cancel");
    });
    EXPECT_TRUE(open);
    EXPECT_EQ(after, "3");
    EXPECT_FALSE(result);
    EXPECT_EQ(BookText(2, "year"), "2016");
    EXPECT_EQ(FileValue("SELECT operation_comment FROM h_books ORDER BY rowid DESC LIMIT 1").toString().endsWith("[Год издания]"), true);
}

TEST(BookCard, StoragePlaceOfALentBookIsStruckOut)
{
    CardApp app(true);
    GridStyle* style = nullptr;
    // Asks the card's content-style handler directly. Book 1 is lent, so its storage place gets
    // the main window's struck-out style.
    EditBook(1, [&](QDialog*) { style = frmMain->BookCard()->m_cxVerticalGrid_RowEditorStylesGetContentStyle(Row("place_storage")); });
    EXPECT_EQ(style, Named<GridStyle>(frmMain, "cxStyle_PlaseStorageStrikeOut"));
    EditBook(2, [&](QDialog*) { style = frmMain->BookCard()->m_cxVerticalGrid_RowEditorStylesGetContentStyle(Row("place_storage")); });
    // A book that is not lent gets the book view's content style, and other rows get no style at
    // all.
    EXPECT_EQ(style, BookView()->ContentStyle());
    EditBook(2, [&](QDialog*) { style = frmMain->BookCard()->m_cxVerticalGrid_RowEditorStylesGetContentStyle(Row("name")); });
    EXPECT_EQ(style, nullptr);
}

TEST(BookCard, TheWheelNeverChangesAValue)
{
    CardApp app(true);
    QString before, after;
    EditBook(2, [&](QDialog* d) {
        d->activateWindow();
        VerticalGridRow* year = Row("year");
        // The year row is focused, so the wheel event goes to the editor a user would be over.
        frmMain->BookCard()->findChild<VerticalGrid*>("m_cxVerticalGrid_RowEditor")->SetFocusedRow(year);
        before = RowText("year");
        QWidget* target = year->Editor()->findChild<QLineEdit*>();
        if (!target)
            target = year->Editor();
        const QPointF p(5, 5);
        // One notch of vertical wheel delta (120) at a point inside the editor.
        QWheelEvent we(p, target->mapToGlobal(p), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                       Qt::NoScrollPhase, false);
        QApplication::sendEvent(target, &we);
        after = RowText("year");
        Click(d, "cxButton_Cancel");
    });
    EXPECT_EQ(before, "2015");
    EXPECT_EQ(after, "2015");
}

TEST(BookCard, DoubleClickOpensTheListAndTheFontFollowsTheMainWindow)
{
    // Puts a series into the first history row, so that the list has at least one value to offer.
    CardApp app(true, "UPDATE h_books SET series = 'Классика' WHERE rowid = 1");
    bool dropped = false;
    int items = 0;
    EditBook(1, [&](QDialog*) {
        VerticalGridRow* series = Row("series");
        // Calls the grid's double-click handler directly for the series row; it must drop the
        // combo box's list open.
        frmMain->BookCard()->m_cxVerticalGrid_RowEditorDblClick(series);
        auto* combo = qobject_cast<QComboBox*>(series->Editor());
        dropped = combo && combo->view()->isVisible();
        items = combo ? combo->count() : 0;
        if (combo)
            combo->hidePopup();
        Click(frmMain->BookCard(), "cxButton_Cancel");
    });
    EXPECT_TRUE(dropped);
    EXPECT_GE(items, 1); // the values the history holds for the field
    // After the main window's font size becomes 12, the card's content style resolves to 12
    // points.
    Named<QAction>(frmMain, "a_Action_SetAppFontSize_12")->trigger();
    EXPECT_EQ(Named<GridStyle>(frmMain->BookCard(), "cxStyle_Content")->ResolveFont(QFont()).pointSize(), 12);
}

TEST(BookCard, InfoButtonShowsThePageAboutRememberedValues)
{
    CardApp app(true);
    QString shown;
    AddManual([&](QDialog* d) {
        // Cleared inside the card, so only what the info button opens is recorded.
        Dialogs::ClearRecorded();
        Click(d, "cxButton_InfoAboutSave");
        for (const auto& r : Dialogs::Recorded())
            if (r.kind == Dialogs::Kind::Modal)
                shown = r.dialogName;
        Click(d, "cxButton_Cancel");
    });
    EXPECT_EQ(shown, "frmInfo");
    // The page opens with no message box beside it.
    EXPECT_TRUE(Messages().isEmpty()) << Messages().join("\n").toStdString();
}

// A card never shown in a run leaves no place of its own in its layout file (it would open in
// the screen's corner next time); a shown one keeps where it was.
TEST(BookCard, ACardNeverShownSavesNoPlace)
{
    const QString file = TestEnv::Home() + "data/f_addnewbook.ini";
    { CardApp app(true); }
    // Read after the program is gone: its teardown has written the layout file, and the card,
    // never shown, must have left no place in it.
    MemIniFile ini(file);
    for (const char* key : {"Left", "Top", "Width", "Height"})
        EXPECT_FALSE(ini.ValueExists("frmAddNewBook", key)) << key;
}

// The card window is reused: a new card starts at its first row, whatever the last one showed.
TEST(BookCard, EachNewCardOpensAtItsFirstRow)
{
    CardApp app(true);
    // The main window is shown so the card opens over a real window and can be scrolled.
    frmMain->show();
    auto* grid = app.card()->findChild<VerticalGrid*>("m_cxVerticalGrid_RowEditor");
    for (int round = 0; round < 2; ++round) {
        Dialogs::ScriptedAnswers answers;
        int opened = -1;
        bool firstFocused = false;
        // At each showing the action records where the card opened, then scrolls it to the bottom.
        // The second round therefore checks that a card reopens at its first row.
        answers.PushAction([&](Dialogs::DialogRequest& req) {
            QApplication::processEvents();
            opened = grid->verticalScrollBar()->value();
            firstFocused = grid->FocusedRow() == grid->Row(0);
            // The user works further down the card.
            grid->verticalScrollBar()->setValue(grid->verticalScrollBar()->maximum());
            Click(req.dialog, "cxButton_Cancel");
            return Dialogs::kDialogResult;
        });
        Named<QAction>(frmMain, "a_Action_AddBook_ByManual")->trigger();
        EXPECT_EQ(opened, 0) << "card " << round;
        EXPECT_TRUE(firstFocused) << "card " << round;
    }
    // A maximum above 0 proves the grid can scroll, so the 0 at opening was a reset and not the
    // only position.
    EXPECT_GT(grid->verticalScrollBar()->maximum(), 0); // the card is taller than its window
}

namespace {

// The data row at the top of a view's viewport (-1: a group row or nothing).
int TopRecord(GridTableView* v)
{
    // Lets pending layout and scrolling apply before the top row is read.
    QApplication::processEvents();
    auto* tree = v->findChild<QTreeView*>();
    const auto* model = static_cast<const GridModel*>(tree->model());
    // The item at (1, 1) is the row at the viewport's top edge. DataRow maps it to a record, or -1
    // for a group row or none.
    return model->DataRow(tree->indexAt(QPoint(1, 1)));
}

qint64 FocusedId(GridTableView* v)
{
    const int rec = v->FocusedRecordIndex();
    // The focused record's id, or -1 when the focus is on a group row or nothing.
    return rec < 0 ? -1 : v->Value(rec, v->ColumnByField("id")).toLongLong();
}

} // namespace

// A row a card saves is shown by its page's answer to the operations' signal alone: the
// saved book or reader is focused at the top of its view with its groups open. A change that no
// card makes (lending) leaves the view as it is.
TEST(BookCard, TheSavedRowIsShownThroughTheSignalAlone)
{
    CardApp app(true);
    // A window smaller than the rows added below, so most rows lie out of view.
    frmMain->resize(900, 500);
    frmMain->show();
    CatalogueOperations& ops = dmData->Operations();
    // Many more rows than the views show at once, under many more authors.
    for (int i = 0; i < 150; ++i) {
        // arg(i, 3, 10, '0') pads numbers to three digits, so 80 becomes "080" and text order
        // matches number order.
        ops.AddBook({{"name", QString("Книга %1").arg(i)}, {"author", QString("Автор %1").arg(i, 3, 10, QChar('0'))},
                     {"place_storage", "Полка"}});
        ops.AddReader({{"fio", QString("Читатель %1").arg(i, 3, 10, QChar('0'))}});
    }
    BookView()->ClearGrouping();
    // Books are grouped by author alone, so each added book sits under a group of its own.
    BookView()->GroupByColumn(BookView()->ColumnByField("author"));
    GridTableView* readers = frmMain->ReaderView();
    readers->ClearSorting(false);
    // Readers are sorted by name alone, so a new name lands at a known place among them.
    readers->ColumnByField("fio")->SetSortOrder(GridColumn::Sort::Ascending);
    const qint64 changed = FileValue("SELECT id FROM books WHERE author = 'Автор 080'").toLongLong();
    const qint64 reader = FileValue("SELECT id FROM readers WHERE fio = 'Читатель 080'").toLongLong();
    // Each write and whether it must be shown. "Автор 070а" and "Читатель 070а" sort just after
    // their "070" neighbours, far from the top.
    const struct
    {
        const char* what;
        GridTableView* view;
        qint64 current; // the row the card shows (0: none)
        std::function<qint64()> write; // the id written
        bool shown;
    } cases[] = {
        {"added book", BookView(), 0,
         [&] { return ops.AddBook({{"name", "Новая"}, {"author", "Автор 070а"}, {"place_storage", "Полка"}}); }, true},
        {"changed book", BookView(), changed,
         [&] {
             ops.ChangeBook(changed, {{"year", "2001"}}, HistoryEvent::CardChanged("", {"Год издания"}));
             return changed;
         },
         true},
        {"lent book", BookView(), 0,
         [&] {
             ops.ChangeBook(changed, {{"place_storage2", "Иванов Петр"}, {"date_return", ""}},
                            HistoryEvent::BookLent("Иванов Петр", ""));
             return changed;
         },
         false},
        {"added reader", readers, 0, [&] { return ops.AddReader({{"fio", "Читатель 070а"}}); }, true},
        {"changed reader", readers, reader,
         [&] {
             ops.ChangeReader(reader, {{"fio", "Читатель 080б"}});
             return reader;
         },
         true},
    };
    auto* pages = Named<QTabWidget>(frmMain, "cxPageControl1");
    for (const auto& c : cases) {
        pages->setCurrentWidget(c.view == BookView() ? Named<QWidget>(frmMain, "cxTabSheet_Books")
                                                     : Named<QWidget>(frmMain, "cxTabSheet_Readers"));
        // Each case starts collapsed and at the top. Any focus or scroll seen afterwards then came
        // from the answer to the write's signal.
        c.view->CollapseAll();
        c.view->SetFocusedRowIndex(0);
        c.view->findChild<QTreeView*>()->scrollToTop();
        // Makes the data set's current row the book or reader a card would be editing.
        if (c.current) {
            ClientDataSet* data = c.view == BookView() ? dmData->m_cdsBooks : dmData->m_cdsReaders;
            ASSERT_TRUE(data->Locate("id", c.current)) << c.what;
        }
        const int topBefore = TopRecord(c.view);
        const qint64 id = c.write();
        if (c.shown) {
            // The written row is focused and scrolled to the viewport's top. For a book, that
            // means its group was opened.
            EXPECT_EQ(FocusedId(c.view), id) << c.what;
            EXPECT_EQ(TopRecord(c.view), c.view->FocusedRecordIndex()) << c.what;
        } else {
            EXPECT_EQ(TopRecord(c.view), topBefore) << c.what;
            // The lending changed nothing: the same top row, and the first group still collapsed.
            EXPECT_TRUE(c.view->IsGroupRow(0) && !c.view->IsRowExpanded(0)) << c.what;
        }
    }
}

// The first book of an empty catalogue enables the book actions, the last one gone disables them:
// the answer to the operations' signal, whoever writes.
TEST(BookCard, TheBookActionsFollowTheFirstAndTheLastBookThroughTheSignal)
{
    CardApp app(false);
    // The catalogue copied for this program has no books, so both book actions start disabled.
    ASSERT_EQ(FileCount("books"), 0);
    const char* actions[] = {"a_Action_EditBook", "a_Action_DeleteBook"};
    for (const char* a : actions)
        ASSERT_FALSE(Named<QAction>(frmMain, a)->isEnabled()) << a;
    CatalogueOperations& ops = dmData->Operations();
    ops.PrimeEmptyTable(false, 1);
    // The first book turns both actions on through the operations' signal alone, with no card
    // involved.
    ops.AddBook({{"id", "1"}, {"name", "Первая"}, {"place_storage", "Полка"}});
    for (const char* a : actions)
        EXPECT_TRUE(Named<QAction>(frmMain, a)->isEnabled()) << a;
    // Deleting the only book turns them off again.
    ops.DeleteBook(1);
    for (const char* a : actions)
        EXPECT_FALSE(Named<QAction>(frmMain, a)->isEnabled()) << a;
}
