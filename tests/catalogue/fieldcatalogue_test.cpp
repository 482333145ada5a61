/*
 * Checks how the main window builds its grid columns from the tables_fields rows: their order,
 * captions, editor items and filtering by field type. It also covers column-position lookups and
 * the saved layout across restarts, reopened data sets and bad stored positions. Most tests change
 * the database through Exec, then call ReopenDataSets or Restart so the window rebuilds from the
 * new rows. The card's list editor, the link editor and the layout write at close are driven
 * directly.
 */
#include "CatalogueFixture.h"
#include "Named.h"

#include "platform/ui/EditRepositoryItem.h"
#include "platform/core/MemIniFile.h"
#include "catalogue/Unit_frmAddNewBook.h"
#include "platform/ui/VerticalGrid.h"

#include <QComboBox>
#include <QDir>
#include <algorithm>

// Adds nothing; every test uses MainWindowFixture's window, database and Start.
class FieldCatalogue : public MainWindowFixture
{
};

TEST_F(FieldCatalogue, ColumnsComeFromTheFieldTable)
{
    Start(false);
    GridTableView* v = frmMain->BookView();
    SqlQuery q(&dmData->m_conShelfora);
    // The expected columns are the visible books rows in order_num order.
    q.SetSQL("SELECT field_name, field_caption, field_type FROM tables_fields WHERE table_name = 'books' AND visible = 1 "
             "ORDER BY order_num");
    q.Open();
    ASSERT_EQ(v->ColumnCount(), q.RecordCount());
    ASSERT_EQ((int)frmMain->BookFields().size(), q.RecordCount());
    int n = 0;
    for (q.First(); !q.Eof(); q.Next(), ++n) {
        // Tag n is the column's index in BookFields, so tag, field list and query row line up.
        GridColumn* c = v->ColumnByTag(n);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->DataField(), q.Fields(0).AsString());
        EXPECT_EQ(c->Caption(), q.Fields(1).AsString());
        // The object name is the view's name plus the field name, the same key the layout file
        // uses.
        EXPECT_EQ(c->objectName(), "m_cxGrid_BookDBTableView1" + q.Fields(0).AsString());
        EXPECT_EQ(frmMain->BookFields()[n]->field_name, q.Fields(0).AsString());
        EXPECT_EQ(frmMain->BookFields()[n]->field_type, q.Fields(2).AsInteger());
    }
    EXPECT_EQ(v->ColumnByTag(0)->DataField(), QString("id"));
    EXPECT_EQ(frmMain->ReaderView()->ColumnByTag(0)->DataField(), QString("fio"));
    EXPECT_GT(frmMain->HistoryView()->ColumnCount(), 0);
}

TEST_F(FieldCatalogue, EditorItemAndFilteringFollowTheType)
{
    Start(false);
    struct Case {
        const char* field;
        const char* item;
        bool filtering;
    };
    // On books the date_return column has filtering off, while the history's dates keep it.
    const Case cases[] = {
        {"id", "cxEditRepository1Memo_AutoInc", true},
        {"isbn", "cxEditRepository1MemoItem_Text", true},
        {"name", "cxEditRepository1MemoItem_Text", true},
        {"year", "cxEditRepository1SpinItem_Integer", true},
        {"price", "cxEditRepository1SpinItem_Float", true},
        {"cover", "cxEditRepository1ImageItem_MyCover", true},
        {"auth_collection", "cxEditRepository1CheckBox_Bool", true},
        {"series", "cxEditRepository1MemoItem_Text", true},
        {"date_return", "cxEditRepository1Date_DateTime", false},
    };
    for (const Case& c : cases) {
        GridColumn* col = frmMain->BookView()->ColumnByField(c.field);
        ASSERT_NE(col, nullptr) << c.field;
        EXPECT_EQ(col->EditItem(), Named<EditRepositoryItem>(frmMain, c.item)) << c.field;
        EXPECT_EQ(col->Filtering, c.filtering) << c.field;
    }
    // The history keeps filtering on its dates.
    GridColumn* h = frmMain->HistoryView()->ColumnByField("date_create");
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->EditItem(), Named<EditRepositoryItem>(frmMain, "cxEditRepository1Date_DateTime"));
    EXPECT_TRUE(h->Filtering);
    // An unknown code and the link code show plain text.
    Exec("UPDATE tables_fields SET field_type = 77 WHERE table_name = 'books' AND field_name = 'tags'");
    Exec("UPDATE tables_fields SET field_type = 10 WHERE table_name = 'books' AND field_name = 'url_description'");
    // Rebuilds the columns from the changed rows.
    dmData->ReopenDataSets();
    EXPECT_EQ(frmMain->BookView()->ColumnByField("tags")->EditItem(), Named<EditRepositoryItem>(frmMain, "cxEditRepository1MemoItem_Text"));
    EXPECT_EQ(frmMain->BookView()->ColumnByField("url_description")->EditItem(),
              Named<EditRepositoryItem>(frmMain, "cxEditRepository1MemoItem_Text"));
}

TEST_F(FieldCatalogue, NoVisibleRowsGiveNoColumns)
{
    Start(false);
    Exec("UPDATE tables_fields SET visible = 0 WHERE table_name = 'readers'");
    dmData->ReopenDataSets();
    // With every reader row hidden there are no columns, and a lookup gives -1.
    EXPECT_EQ(frmMain->ReaderView()->ColumnCount(), 0);
    EXPECT_TRUE(frmMain->ReaderFields().empty());
    EXPECT_EQ(frmMain->GetColumnIndex("fio", frmMain->ReaderView(), frmMain->ReaderFields()), -1);
}

TEST_F(FieldCatalogue, LookupsGivePositions)
{
    Start(false);
    GridTableView* v = frmMain->BookView();
    EXPECT_EQ(frmMain->GetBookColumnIndex("id"), 0);
    EXPECT_EQ(frmMain->GetBookColumnIndex("no_such_field"), -1);
    EXPECT_EQ(frmMain->GetBookColumnIndexByCaption("Название"), frmMain->GetBookColumnIndex("name"));
    // Caption and field-name lookups are both case-sensitive.
    EXPECT_EQ(frmMain->GetBookColumnIndexByCaption("название"), -1);
    EXPECT_EQ(frmMain->GetBookColumnIndex("NAME"), -1);
    // The user drags the column of Tag 3 to the front.
    GridColumn* c3 = v->ColumnByTag(3);
    // Moving a column changes the position-based index but not its tag.
    c3->SetIndex(0);
    EXPECT_EQ(frmMain->GetBookColumnIndex(frmMain->BookFields()[3]->field_name), 0);
    EXPECT_EQ(frmMain->GetBookColumnIndex("id"), 1);
    EXPECT_EQ(frmMain->GetColumnIndex("fio", frmMain->ReaderView(), frmMain->ReaderFields()), 0);
}

TEST_F(FieldCatalogue, LayoutSurvivesARestart)
{
    Start(false);
    GridTableView* v = frmMain->BookView();
    // A permutation: reverse the order, and give one column a width.
    const int n = v->ColumnCount();
    // Moving each tag in turn to position 0 reverses the order; with tags 0 to n-1, tag n-1 is
    // moved last and ends first.
    for (int i = 0; i < n; ++i)
        v->ColumnByTag(i)->SetIndex(0);
    v->ColumnByField("name")->SetWidth(333);
    frmMain->HistoryView()->ColumnByTag(1)->SetIndex(0);
    const QStringList books = ColumnOrder(v);
    const QStringList history = ColumnOrder(frmMain->HistoryView());
    ASSERT_EQ(books.first(), frmMain->BookFields()[n - 1]->field_name);

    Restart();
    EXPECT_EQ(ColumnOrder(frmMain->BookView()), books);
    EXPECT_EQ(ColumnOrder(frmMain->HistoryView()), history);
    EXPECT_EQ(frmMain->BookView()->ColumnByField("name")->Width(), 333);
    // id, first before the reversal, is now at the last position.
    EXPECT_EQ(frmMain->GetBookColumnIndex("id"), n - 1);

    // A new attribute since the save: the old order stays and the new column is last.
    Exec("ALTER TABLE books ADD COLUMN my_attr TEXT");
    // order_num 10000 places the new field after every saved column.
    Exec("INSERT INTO tables_fields (table_name, field_name, field_caption, field_type, visible, order_num) "
         "VALUES ('books', 'my_attr', 'Моё', 2, 1, 10000)");
    Restart();
    QStringList expected = books;
    expected << "my_attr";
    EXPECT_EQ(ColumnOrder(frmMain->BookView()), expected);
    EXPECT_TRUE(QFile::exists(TestEnv::Home() + "data/f_main.ini2"));
}

TEST_F(FieldCatalogue, StoredPositionOutOfRangeIsIgnored)
{
    Start(false);
    const QStringList before = ColumnOrder(frmMain->BookView());
    // The window is destroyed first so its own write at close cannot overwrite the edits made
    // below.
    DestroyWindow();
    {
        MemIniFile ini(TestEnv::Home() + "data/f_main.ini2");
        // Position 99 is past the column count and is ignored, while author asks for position 0.
        ini.WriteInteger("m_cxGrid_BookDBTableView1", "m_cxGrid_BookDBTableView1name", 99);
        ini.WriteInteger("m_cxGrid_BookDBTableView1", "m_cxGrid_BookDBTableView1author", 0);
        ini.UpdateFile();
    }
    CreateWindow();
    QStringList expected = before;
    // Author takes position 0, and the column that was first moves to author's old place.
    expected.swapItemsAt(0, expected.indexOf("author"));
    EXPECT_EQ(ColumnOrder(frmMain->BookView()), expected);
}

TEST_F(FieldCatalogue, ListEditorOffersEveryValueOfTheHistory)
{
    Start(false);
    // 'Зеленая' appears twice but is offered once, and the values come back sorted.
    Exec("INSERT INTO h_books (series, operation, book_id) VALUES ('Зеленая', 'Добавление', 1)");
    Exec("INSERT INTO h_books (series, operation, book_id) VALUES ('Азбука', 'Добавление', 2)");
    Exec("INSERT INTO h_books (series, operation, book_id) VALUES ('Зеленая', 'Изменение', 1)");
    Exec("INSERT INTO h_books (series, operation, book_id) VALUES ('Белая', 'Изменение', 1)");
    Exec("INSERT INTO readers (fio) VALUES ('Петров')");
    Exec("INSERT INTO readers (fio) VALUES ('Иванов')");

    // The book card with its rows; each row's Tag is its field's index in the main window's list.
    frmMain->BookCard()->PrepareCard(ECardCaller::ManualNewBook);
    auto* grid = Named<VerticalGrid>(frmMain->BookCard(), "m_cxVerticalGrid_RowEditor");
    VerticalGridRow* seriesRow = frmMain->BookCard()->RowOfField("series");
    VerticalGridRow* holderRow = frmMain->BookCard()->RowOfField("place_storage2");
    ASSERT_TRUE(grid && seriesRow && holderRow);
    grid->SetFocusedRow(seriesRow);

    // The card editor's list item asks for its values as its popup opens.
    EditRepositoryItem* listItem = Named<EditRepositoryItem>(frmMain, "cxEditRepository1ComboBox_List");
    QComboBox combo;
    // The stale item must be replaced by the popup's fill.
    combo.addItem("stale");
    listItem->OnInitPopup(listItem, &combo);
    QStringList items;
    for (int i = 0; i < combo.count(); ++i)
        items << combo.itemText(i);
    EXPECT_EQ(items, QStringList({"Азбука", "Белая", "Зеленая"}));

    // place_storage2 offers the readers' names instead of history values.
    grid->SetFocusedRow(holderRow);
    listItem->OnInitPopup(listItem, &combo);
    items.clear();
    for (int i = 0; i < combo.count(); ++i)
        items << combo.itemText(i);
    EXPECT_EQ(items, QStringList({"Иванов", "Петров"}));
}

TEST_F(FieldCatalogue, LinkClickOpensOnlyNonBlankValues)
{
    Start(false);
    EditRepositoryItem* linkItem = Named<EditRepositoryItem>(frmMain, "cxEditRepository1HyperLinkItem_Url");
    for (const char* blank : {"", "   ", "\t"})
        linkItem->OnStartClick(blank);
    EXPECT_TRUE(shell.opened.isEmpty());
    linkItem->OnStartClick("http://example.org/Book");
    ASSERT_EQ(shell.opened.size(), 1);
    EXPECT_TRUE(shell.opened[0].contains("example.org"));
}

TEST_F(FieldCatalogue, ReopeningTheCatalogueKeepsTheLayout)
{
    Start(true);
    GridTableView* v = frmMain->BookView();
    v->ColumnByField("author")->SetIndex(0);
    v->ColumnByField("name")->SetWidth(250);
    const QStringList order = ColumnOrder(v);
    dmData->ReopenDataSets();
    // The view pointer is fetched again because reopening may rebuild the view.
    v = frmMain->BookView();
    EXPECT_EQ(ColumnOrder(v), order);
    EXPECT_EQ(v->ColumnByField("name")->Width(), 250);
    EXPECT_EQ(frmMain->GetBookColumnIndex("author"), 0);
    EXPECT_EQ(v->RecordCount(), 10);
    EXPECT_EQ(frmMain->BookFields().size(), (size_t)v->ColumnCount());
}

TEST_F(FieldCatalogue, RepeatedFieldRowGivesOneColumn)
{
    Start(false);
    const int n = frmMain->BookView()->ColumnCount();
    Exec("INSERT INTO tables_fields (table_name, field_name, field_caption, field_type, visible, order_num) "
         "VALUES ('books', 'name', 'Ещё раз', 2, 1, 9999)");
    dmData->ReopenDataSets();
    EXPECT_EQ(frmMain->BookView()->ColumnCount(), n);
    EXPECT_EQ(frmMain->BookFields().size(), (size_t)n);
    EXPECT_EQ(frmMain->BookView()->ColumnByField("name")->Caption(), QString("Название"));
}

// A layout file that cannot be written is said at the close, in Russian, with its name.
TEST_F(FieldCatalogue, ALayoutThatCannotBeWrittenIsSaidInRussian)
{
    Start(false);
    const QString file = TestEnv::Home() + "data/f_main.ini";
    QFile::remove(file);
    // A directory at the ini's path makes the write at close fail.
    ASSERT_TRUE(QDir().mkpath(file + "/kept"));
    Dialogs::ScriptedAnswers answers;
    // The error message is answered with Ok, and Asked must show it was asked exactly once.
    answers.Push(QMessageBox::Ok);
    DestroyWindow();
    bool said = false;
    for (const Dialogs::DialogRequest& r : Dialogs::Recorded())
        if (r.text.contains(QStringLiteral("Не удалось записать файл")) && r.text.contains(file))
            said = true;
    EXPECT_TRUE(said);
    EXPECT_EQ(answers.Asked(), 1);
    // Removes the directory so later tests can write the file again.
    QDir(file).removeRecursively();
}
