// The user's own attributes through their three dialogs: every kind added (columns, catalogue rows,
// grids and lists), captions stored as typed, removal with the values and a number never reused,
// a failure in the middle that leaves the catalogue as it was, and the bulk replacement of a value.
#include "CatalogueFixture.h"
#include "DesktopInput.h"
#include "Named.h"
#include "platform/ui/GridFilter.h"
#include "ops/MBookField.h"
#include "platform/core/SqlConnection.h"
#include "catalogue/Unit_frmAddNewAttribut.h"
#include "catalogue/Unit_frmDeleteUserAttribut.h"
#include "catalogue/Unit_frmEdiitAtributsValues_forTypeList.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

// Every test gets a fresh main window through Start(true); the helpers below read and check the
// catalogue database directly through dmData's connection rather than through the views.
class UserAttributes : public MainWindowFixture
{
protected:
    void SetUp() override
    {
        Start(true);
    }
    // Returns the first column of the first row, or an invalid QVariant when the query gives no
    // rows, so toInt() on a missing row yields 0 and toString() an empty string.
    QVariant Value(const QString& sql)
    {
        SqlQuery q(&dmData->m_conShelfora);
        q.SetSQL(sql);
        q.Open();
        return q.Eof() ? QVariant() : q.Fields(0).AsVariant();
    }
    // An empty result means the table has no such column; the tests use this as their check that a
    // column exists or was dropped.
    QString DeclaredType(const QString& table, const QString& column)
    {
        for (const SqlColumnInfo& c : dmData->m_conShelfora.TableColumns(table))
            if (c.name == column)
                return c.declaredType;
        return QString();
    }
    // The counter behind the column names: after a value of 200 the next attribute becomes
    // user_field201. If the params row is missing, Value gives an invalid QVariant and this
    // returns 0.
    int LastNumber() { return Value("SELECT value FROM params WHERE name = 'last_user_field_id'").toInt(); }
    // Types a name, chooses a kind and presses "Добавить"; the notices are answered.
    void Add(const QString& name, int kindIndex)
    {
        Named<QLineEdit>(frmMain->AddAttributeDialog(), "m_cxTextEdit_AttrName")->setText(name);
        // kindIndex is the combo row, in the order the first test checks: 0 text, 1 whole number,
        // 5 list, 7 link.
        Named<QComboBox>(frmMain->AddAttributeDialog(), "m_cxComboBox_AttrType")->setCurrentIndex(kindIndex);
        Named<QPushButton>(frmMain->AddAttributeDialog(), "cxButton_AddAttribut")->click();
    }
    // Keeps only message boxes, in the order they were asked, from everything recorded since the
    // last ClearRecorded; the tests clear first so they see one action's messages alone.
    QStringList Messages()
    {
        QStringList out;
        for (const Dialogs::DialogRequest& r : Dialogs::Recorded())
            if (r.kind == Dialogs::Kind::Message)
                out << r.text;
        return out;
    }
};

TEST_F(UserAttributes, EveryKindBecomesColumnsRowsAndListItems)
{
    const QStringList kinds = {"Текст", "Целое число", "Дробное число", "Картинка", "Логический (Да/Нет)",
                               "Список", "Дата/Время", "Ссылка"};
    // The combo's rows must match kinds in order, because the loop below passes its own index both
    // as kindIndex and as the index into kinds and expected.
    QStringList items;
    for (int i = 0; i < Named<QComboBox>(frmMain->AddAttributeDialog(), "m_cxComboBox_AttrType")->count(); ++i)
        items << Named<QComboBox>(frmMain->AddAttributeDialog(), "m_cxComboBox_AttrType")->itemText(i);
    EXPECT_EQ(items, kinds);
    EXPECT_FALSE(Named<QLabel>(frmMain->AddAttributeDialog(), "m_cxLabel_Help")->text().isEmpty()); // from attr_types.ini

    struct Kind
    {
        int code;
        const char* sqlType;
    };
    // Paired with kinds by index: the field_type code stored in tables_fields and the type
    // declared for the column. For example, index 5, "Список", expects code 7 and CHAR.
    const Kind expected[] = {{2, "TEXT"}, {3, "INTEGER"}, {4, "FLOAT"}, {5, "IMAGE"}, {6, "BOOL"},
                             {7, "CHAR"}, {9, "DATETIME"}, {10, "TEXT"}};
    // The counter starts at 200, so attribute i becomes user_field(201 + i); for i = 3,
    // "Картинка", that is user_field204 declared IMAGE.
    ASSERT_EQ(LastNumber(), 200);
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(kinds[i].toStdString());
        Dialogs::ClearRecorded();
        // The name is padded with two spaces on each side; the caption checks below expect it
        // trimmed to "Атрибут …".
        Add("  Атрибут " + kinds[i] + "  ", i);
        const QString column = "user_field" + QString::number(201 + i);
        EXPECT_EQ(LastNumber(), 201 + i);
        EXPECT_EQ(DeclaredType("books", column), QString(expected[i].sqlType));
        EXPECT_EQ(DeclaredType("h_books", column), QString(expected[i].sqlType));
        // Each attribute gets exactly one tables_fields row per table, for books and for h_books,
        // visible and with order_num 10000.
        for (const char* table : {"books", "h_books"})
            EXPECT_EQ(Value(QString("SELECT count(*) FROM tables_fields WHERE table_name = '%1' AND field_name = '%2' "
                                    "AND field_caption = 'Атрибут %3' AND field_type = %4 AND visible = 1 AND "
                                    "order_num = 10000")
                                .arg(table, column, kinds[i])
                                .arg(expected[i].code))
                          .toInt(),
                      1);
        // The new column must reach both grids and both the sort and group lists, under its
        // trimmed caption.
        GridColumn* c = frmMain->BookView()->ColumnByField(column);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->Caption(), "Атрибут " + kinds[i]);
        EXPECT_NE(frmMain->HistoryView()->ColumnByField(column), nullptr);
        EXPECT_NE(Named<QComboBox>(frmMain, "m_cxComboBox_Sort")->findText("Атрибут " + kinds[i]), -1);
        EXPECT_NE(Named<QComboBox>(frmMain, "m_cxComboBox_Group")->findText("Атрибут " + kinds[i]), -1);
        EXPECT_EQ(Messages().last(), QString("Ok"));
    }
    // A text kept in a text attribute stays text.
    dmData->m_conShelfora.ExecSQL("UPDATE books SET user_field201 = :v WHERE id = 1", {{"v", "007"}});
    // SQLite's typeof reports text, so a value like "007" keeps its leading zeros rather than
    // being turned into the number 7.
    EXPECT_EQ(Value("SELECT typeof(user_field201) FROM books WHERE id = 1").toString(), QString("text"));
    // The delete dialog lists them with their kinds.
    frmMain->DeleteAttributeDialog()->FillList();
    // In the delete dialog's grid, column 1 holds the kind's name and column 2 the field name.
    // Rows follow the order of addition: row 1 is the second attribute and row 7 is user_field208.
    GridDataSource* rows = Named<GridTableView>(frmMain->DeleteAttributeDialog(), "m_cxGrid_AttributsTableView1")->DataSource();
    ASSERT_EQ(rows->RowCount(), 8);
    EXPECT_EQ(rows->Value(1, 1).toString(), QString("Целое число"));
    EXPECT_EQ(rows->Value(7, 2).toString(), QString("user_field208"));
}

TEST_F(UserAttributes, CaptionsAreStoredAsTypedAndBlankNamesAreRefused)
{
    Dialogs::ClearRecorded();
    // A name of spaces alone is trimmed to nothing and refused before the counter moves.
    Add("   ", 0);
    EXPECT_EQ(Messages(), QStringList({"Вы не указали название нового атрибута!"}));
    EXPECT_EQ(LastNumber(), 200);

    Dialogs::ClearRecorded();
    // The quote and the "%1" check that the caption reaches the SQL and QString::arg untouched.
    Add("O'Brien's %1", 0);
    EXPECT_EQ(Value("SELECT field_caption FROM tables_fields WHERE field_name = 'user_field201' AND table_name = 'books'")
                  .toString(),
              QString("O'Brien's %1"));
    // The first of the two messages is the wait notice shown before the work starts.
    ASSERT_EQ(Messages().size(), 2);
    EXPECT_EQ(Messages()[0], QString("Добавление атрибута в Базу Данных может занять некоторое время. Пожалуйста, "
                                     "дождитесь завершения операции!"));
    EXPECT_EQ(Named<QLineEdit>(frmMain->AddAttributeDialog(), "m_cxTextEdit_AttrName")->text(), QString("O'Brien's %1")); // the dialog stays
    // The same name again: another column, the same caption.
    Add("O'Brien's %1", 1);
    // The doubled quotes here only escape this test's own SQL literal; the stored caption has
    // single quotes.
    EXPECT_EQ(Value("SELECT count(*) FROM tables_fields WHERE field_caption = 'O''Brien''s %1' AND table_name = 'books'")
                  .toInt(),
              2);
    // Two attributes with one caption: each list item sorts and groups its own column.
    const int second = Named<QComboBox>(frmMain, "m_cxComboBox_Sort")->count() - 1;
    // The last sort item belongs to the newest attribute, user_field202. Only that column is
    // sorted, so items with the same caption are told apart by something other than their text.
    Named<QComboBox>(frmMain, "m_cxComboBox_Sort")->setCurrentIndex(second);
    EXPECT_EQ(frmMain->BookView()->ColumnByField("user_field202")->SortOrder(), GridColumn::Sort::Ascending);
    EXPECT_EQ(frmMain->BookView()->ColumnByField("user_field201")->SortOrder(), GridColumn::Sort::None);
    // count() - 2 reaches user_field201, assuming the two attributes are the last two group items
    // in order of addition.
    Named<QComboBox>(frmMain, "m_cxComboBox_Group")->setCurrentIndex(Named<QComboBox>(frmMain, "m_cxComboBox_Group")->count() - 2);
    EXPECT_EQ(frmMain->BookView()->ColumnByField("user_field201")->GroupIndex(), 0);
    EXPECT_EQ(frmMain->BookView()->ColumnByField("user_field202")->GroupIndex(), -1);

    // An attribute called like a fixed item is still a column.
    Add("Без сортировки", 1);
    // The new attribute's item, not a fixed item with the same text, is taken: choosing it sorts
    // user_field203.
    Named<QComboBox>(frmMain, "m_cxComboBox_Sort")->setCurrentIndex(Named<QComboBox>(frmMain, "m_cxComboBox_Sort")->count() - 1);
    EXPECT_EQ(frmMain->BookView()->ColumnByField("user_field203")->SortOrder(), GridColumn::Sort::Ascending);
}

TEST_F(UserAttributes, MissingCounterIsReportedAndNothingIsAdded)
{
    // With the counter row gone, LastNumber would read 0 and the add must stop before touching the
    // schema.
    dmData->m_conShelfora.ExecSQL("DELETE FROM params WHERE name = 'last_user_field_id'");
    Dialogs::ClearRecorded();
    Named<QComboBox>(frmMain->AddAttributeDialog(), "m_cxComboBox_AttrType")->setCurrentIndex(1);
    // The kind is chosen before these are captured, so they are what the label shows for that
    // kind. The checks after the add show the label is put back.
    const QString help = Named<QLabel>(frmMain->AddAttributeDialog(), "m_cxLabel_Help")->text();
    const QFont font = Named<QLabel>(frmMain->AddAttributeDialog(), "m_cxLabel_Help")->font();
    Add("Оценка", 1);
    ASSERT_EQ(Messages().size(), 2);
    // Message 0 is the wait notice; the error comes second.
    EXPECT_EQ(Messages()[1], QString("Ошибка! Параметр 'last_user_field_id' не найден в БД.\r\nВозможно последнее "
                                     "обновление было выполненно не корректно. Попробуйте переустановить программу и "
                                     "восстановить БД из последней резервной копии."));
    EXPECT_EQ(Value("SELECT count(*) FROM tables_fields WHERE field_name LIKE 'user_field%'").toInt(), 0);
    EXPECT_EQ(Named<QLabel>(frmMain->AddAttributeDialog(), "m_cxLabel_Help")->text(), help); // its text and size come back
    EXPECT_EQ(Named<QLabel>(frmMain->AddAttributeDialog(), "m_cxLabel_Help")->font().pointSize(), font.pointSize());
}

TEST_F(UserAttributes, AFailureInTheMiddleLeavesTheCatalogueAndUsesTheNumber)
{
    // The history table already has the column the addition will want: its third statement fails.
    dmData->m_conShelfora.ExecSQL("ALTER TABLE h_books ADD user_field201 TEXT");
    // Baselines taken before the add; the failed add must leave both counts as they are.
    const int rows = Value("SELECT count(*) FROM tables_fields").toInt();
    const int columns = int(dmData->m_conShelfora.TableColumns("books").size());
    Dialogs::ClearRecorded();
    Add("Оценка", 1);
    // The books ALTER that ran before the failing statement is undone too, so a failure leaves no
    // half-added attribute.
    EXPECT_EQ(int(dmData->m_conShelfora.TableColumns("books").size()), columns);
    EXPECT_EQ(Value("SELECT count(*) FROM tables_fields").toInt(), rows);
    EXPECT_EQ(LastNumber(), 201); // taken, never given again
    EXPECT_FALSE(Messages().contains("Ok"));
    bool errorShown = false;
    // The error may arrive as any kind of dialog, so every recorded request is searched for the
    // column name.
    for (const Dialogs::DialogRequest& r : Dialogs::Recorded())
        errorShown |= r.text.contains("user_field201");
    EXPECT_TRUE(errorShown);
    // The failure ends the transaction, so later statements are not swallowed into an open one.
    EXPECT_FALSE(dmData->m_conShelfora.InTransaction());
    // The next addition takes the next number.
    Add("Оценка", 1);
    // 201 stays used, so the next add takes user_field202 even though h_books still holds a
    // leftover user_field201.
    EXPECT_FALSE(DeclaredType("books", "user_field202").isEmpty());
}

TEST_F(UserAttributes, RemovalTakesTheValuesAndTheNumberIsNotReused)
{
    // Kind 5 (list) becomes user_field201 "Жанр", and kind 1 (whole number) becomes user_field202
    // "Оценка".
    Add("Жанр", 5);
    Add("Оценка", 1);
    dmData->m_conShelfora.ExecSQL("UPDATE books SET user_field201 = 'Роман', user_field202 = 5");
    dmData->m_conShelfora.ExecSQL("UPDATE h_books SET user_field201 = 'Роман'");
    // The UPDATEs above bypass the data sets, so they are reopened for the views and dialogs to
    // see the values.
    dmData->ReopenDataSets();

    frmMain->DeleteAttributeDialog()->FillList();
    GridTableView* list = Named<GridTableView>(frmMain->DeleteAttributeDialog(), "m_cxGrid_AttributsTableView1");
    ASSERT_EQ(list->DataSource()->RowCount(), 2);
    // Row 0 is the first added attribute, user_field201.
    list->SetFocusedRecordIndex(0);
    Dialogs::ClearRecorded();
    // The confirmation is answered "Нет", so the click must leave the column in place.
    answers.Push(2); // "Нет"
    Named<QPushButton>(frmMain->DeleteAttributeDialog(), "m_cxButton_DeleteAttribut")->click();
    EXPECT_FALSE(DeclaredType("books", "user_field201").isEmpty());

    answers.Push(1); // "Да"
    Named<QPushButton>(frmMain->DeleteAttributeDialog(), "m_cxButton_DeleteAttribut")->click();
    EXPECT_TRUE(DeclaredType("books", "user_field201").isEmpty());
    EXPECT_TRUE(DeclaredType("h_books", "user_field201").isEmpty());
    EXPECT_EQ(Value("SELECT count(*) FROM tables_fields WHERE field_name = 'user_field201'").toInt(), 0);
    // Every books row got 5 from the unfiltered UPDATE, so all 10 rows still hold it after the
    // other column is dropped.
    EXPECT_EQ(Value("SELECT count(*) FROM books WHERE user_field202 = 5").toInt(), 10); // the other one stays
    EXPECT_EQ(frmMain->BookView()->ColumnByField("user_field201"), nullptr);
    EXPECT_EQ(Named<QComboBox>(frmMain, "m_cxComboBox_Sort")->findText("Жанр"), -1);
    EXPECT_EQ(list->DataSource()->RowCount(), 1);
    // The button's caption is back to its idle text once the removal is over.
    EXPECT_EQ(Named<QPushButton>(frmMain->DeleteAttributeDialog(), "m_cxButton_DeleteAttribut")->text(), QString("Удалить атрибут"));
    EXPECT_EQ(Messages().last(), QString("Ok"));

    // The counter is not lowered by a removal: this becomes user_field203 and 201 stays absent.
    Add("Новый", 0);
    EXPECT_FALSE(DeclaredType("books", "user_field203").isEmpty());
    EXPECT_TRUE(DeclaredType("books", "user_field201").isEmpty());

    // Only user_field + digits is ever dropped.
    EXPECT_THROW(DeleteUserAttribute(dmData->Operations(), frmMain, "name"), std::exception);
    // Called directly, without the dialog, a refused name raises std::exception instead of showing
    // a message, and books.name survives.
    EXPECT_THROW(DeleteUserAttribute(dmData->Operations(), frmMain, "user_field1; DROP TABLE books"), std::exception);
    EXPECT_FALSE(DeclaredType("books", "name").isEmpty());

    // An empty list answers with its notice.
    DeleteUserAttribute(dmData->Operations(), frmMain, "user_field202");
    // Removing the rest directly empties the list; FillList then reloads the dialog's grid before
    // the click.
    DeleteUserAttribute(dmData->Operations(), frmMain, "user_field203");
    frmMain->DeleteAttributeDialog()->FillList();
    Dialogs::ClearRecorded();
    Named<QPushButton>(frmMain->DeleteAttributeDialog(), "m_cxButton_DeleteAttribut")->click();
    EXPECT_EQ(Messages(), QStringList({"В базе данных нет пользовательских атрибутов!"}));
}

// The groups the user opened are closed again when an attribute goes (the reopen of the data
// sets does it; the dialog adds nothing of its own).
TEST_F(UserAttributes, RemovalCollapsesTheGroupsOfTheViews)
{
    Add("Жанр", 5);
    GridTableView* const views[] = {frmMain->BookView(), frmMain->HistoryView()};
    // True only when every visible row is a collapsed group row and there is at least one row, so
    // an empty view does not pass.
    auto allCollapsed = [](GridTableView* v) {
        for (int r = 0; r < v->VisibleRowCount(); ++r)
            if (!v->IsGroupRow(r) || v->IsRowExpanded(r))
                return false;
        return v->VisibleRowCount() > 0;
    };
    for (GridTableView* v : views) {
        // If the view has no grouping, it is grouped by author so there are groups to expand.
        if (v->GroupedColumns().empty())
            v->ColumnByField("author")->SetGroupIndex(0);
        v->ExpandAll();
        // Precondition: something is expanded before the removal, so the check after it shows an
        // actual change.
        ASSERT_FALSE(allCollapsed(v)) << v->objectName().toStdString();
    }
    frmMain->DeleteAttributeDialog()->FillList();
    Named<GridTableView>(frmMain->DeleteAttributeDialog(), "m_cxGrid_AttributsTableView1")->SetFocusedRecordIndex(0);
    answers.Push(1); // "Да"
    Named<QPushButton>(frmMain->DeleteAttributeDialog(), "m_cxButton_DeleteAttribut")->click();
    ASSERT_TRUE(DeclaredType("books", "user_field201").isEmpty());
    for (GridTableView* v : views)
        EXPECT_TRUE(allCollapsed(v)) << v->objectName().toStdString();
}

// The books view's columns are made anew when an attribute comes or goes; what the user arranged
// stays, and the lists and the group box say what the view does.
TEST_F(UserAttributes, AddingOrRemovingKeepsTheFilterAndTheListsFollowTheView)
{
    GridTableView* v = frmMain->BookView();
    auto* group = Named<QComboBox>(frmMain, "m_cxComboBox_Group");
    auto* sort = Named<QComboBox>(frmMain, "m_cxComboBox_Sort");
    // Group items carry the field name as their data, which is how "publisher" is found.
    group->setCurrentIndex(group->findData("publisher"));
    ASSERT_EQ(v->GroupedColumns().size(), 1u);
    const int all = v->RecordCount();
    // The filter must really narrow the rows, so the filtered count sits strictly between zero and
    // the total.
    v->Filter()->Root()->AddItem(v->ColumnByField("name"), GridFilterOperator::Like, "%а%");
    const int filtered = v->RecordCount();
    ASSERT_LT(filtered, all);
    ASSERT_GT(filtered, 0);
    const QString filterText = v->Filter()->FilterText();
    // Counts the group box's visible item labels. A rebuild that left old labels showing would
    // give more than the single grouped column.
    auto groupBoxItems = [&] {
        QStringList out;
        for (QLabel* l : v->GroupBox()->findChildren<QLabel*>())
            if (l->objectName().startsWith("GroupBoxItem") && !l->isHidden())
                out << l->text();
        return out;
    };
    ASSERT_EQ(groupBoxItems().size(), 1);

    // The add rebuilds the book view's columns; the filter, its row count, the grouping and both
    // lists are checked against what was set before.
    Add("Жанр", 5);
    EXPECT_EQ(v->Filter()->FilterText(), filterText);
    EXPECT_EQ(v->RecordCount(), filtered);
    ASSERT_EQ(v->GroupedColumns().size(), 1u);
    EXPECT_EQ(v->GroupedColumns().front()->DataField(), "publisher");
    EXPECT_EQ(group->currentData().toString(), "publisher");
    EXPECT_EQ(sort->currentIndex(), 0); // still no sorting: the default's text stands
    EXPECT_EQ(groupBoxItems().size(), 1) << groupBoxItems().join(", ").toStdString();

    // Sorted by the header meanwhile: the sort list names the column after the removal.
    v->ColumnByField("year")->SetSortOrder(GridColumn::Sort::Ascending);
    // The removal is called directly, not through the dialog; the sort list must then name the
    // header-sorted column "year".
    DeleteUserAttribute(dmData->Operations(), frmMain, "user_field201");
    EXPECT_EQ(v->Filter()->FilterText(), filterText);
    EXPECT_EQ(v->RecordCount(), filtered);
    EXPECT_EQ(sort->currentData().toString(), "year");
    EXPECT_EQ(group->currentData().toString(), "publisher");
    EXPECT_EQ(groupBoxItems().size(), 1) << groupBoxItems().join(", ").toStdString();
}

TEST_F(UserAttributes, AListValueIsReplacedInBooksAndHistory)
{
    Add("Жанр", 5);
    // Ids 1 to 3 get "Роман" and id 4 an empty string; the other rows keep what the new column
    // gave them.
    dmData->m_conShelfora.ExecSQL("UPDATE books SET user_field201 = 'Роман' WHERE id <= 3");
    dmData->m_conShelfora.ExecSQL("UPDATE books SET user_field201 = '' WHERE id = 4");
    dmData->m_conShelfora.ExecSQL("UPDATE h_books SET user_field201 = 'Роман' WHERE book_id <= 3");
    dmData->ReopenDataSets();
    TfrmEdiitAtributsValues_forTypeList* w = frmMain->ListValueDialog();
    // FormShow fills m_AttrFieldNames; an index in it is the index used for the attribute combo.
    w->FormShow();
    const int attr = w->m_AttrFieldNames.indexOf("user_field201");
    ASSERT_GE(attr, 0);
    EXPECT_TRUE(w->m_AttrFieldNames.contains("series")); // fixed list fields are offered too

    Dialogs::ClearRecorded();
    // The first save has no attribute chosen and the second has no value chosen; both are refused,
    // in that order.
    Named<QPushButton>(w, "Button_Save")->click();
    Named<QComboBox>(w, "m_ComboBox_AttributNames")->setCurrentIndex(attr);
    Named<QPushButton>(w, "Button_Save")->click();
    EXPECT_EQ(Messages(), QStringList({"Не выбран атрибут!", "Не выбрано значение атрибута в списке!"}));
    QStringList values;
    for (int i = 0; i < Named<QComboBox>(w, "m_ComboBox_AtributValuesList")->count(); ++i)
        values << Named<QComboBox>(w, "m_ComboBox_AtributValuesList")->itemText(i);
    // The distinct values with the empty one first; id 4's "" and the untouched rows appear as one
    // item.
    EXPECT_EQ(values, QStringList({"", "Роман"}));

    Named<QComboBox>(w, "m_ComboBox_AtributValuesList")->setCurrentIndex(1);
    // Choosing a value copies it into the new-value box.
    EXPECT_EQ(Named<QLineEdit>(w, "m_Edit_NewValue")->text(), QString("Роман"));
    Dialogs::ClearRecorded();
    Named<QPushButton>(w, "Button_Save")->click();
    // A new value equal to the old one is refused without writing.
    EXPECT_EQ(Messages(), QStringList({"Старое и новое значение атрибута одинаковы!"}));

    // With the dialog kept open, the value list is reloaded after the save, as checked below.
    Named<QCheckBox>(w, "m_CheckBox_NoCloseFormAfterSave")->setChecked(true);
    Named<QLineEdit>(w, "m_Edit_NewValue")->setText("Проза");
    Named<QPushButton>(w, "Button_Save")->click();
    // History rows are replaced along with books: every h_books row of books 1 to 3 changes.
    EXPECT_EQ(Value("SELECT count(*) FROM books WHERE user_field201 = 'Проза'").toInt(), 3);
    EXPECT_EQ(Value("SELECT count(*) FROM h_books WHERE user_field201 = 'Проза'").toInt(),
              Value("SELECT count(*) FROM h_books WHERE book_id <= 3").toInt());
    values.clear();
    for (int i = 0; i < Named<QComboBox>(w, "m_ComboBox_AtributValuesList")->count(); ++i)
        values << Named<QComboBox>(w, "m_ComboBox_AtributValuesList")->itemText(i);
    EXPECT_EQ(values, QStringList({"", "Проза"}));

    // The empty value stands for null and empty alike; an empty new value is allowed.
    Named<QComboBox>(w, "m_ComboBox_AtributValuesList")->setCurrentIndex(0);
    // The empty item matches 10 − 3 = 7 books: id 4 and the six rows never set.
    Named<QLineEdit>(w, "m_Edit_NewValue")->setText("Нет жанра");
    Named<QPushButton>(w, "Button_Save")->click();
    EXPECT_EQ(Value("SELECT count(*) FROM books WHERE user_field201 = 'Нет жанра'").toInt(), 7);
    Named<QComboBox>(w, "m_ComboBox_AtributValuesList")->setCurrentIndex(Named<QComboBox>(w, "m_ComboBox_AtributValuesList")->findText("Проза"));
    // An empty new value is accepted: the three "Проза" rows become "".
    Named<QLineEdit>(w, "m_Edit_NewValue")->setText("");
    Named<QPushButton>(w, "Button_Save")->click();
    EXPECT_EQ(Value("SELECT count(*) FROM books WHERE user_field201 = ''").toInt(), 3);
}

// The road of a user at the keyboard: choosing an attribute leaves the new value box empty
// (its first value is not chosen for him), choosing a value fills it, and a save that keeps the
// dialog open empties it again.
TEST_F(UserAttributes, OnlyAChosenValueFillsTheNewValueBox)
{
    Add("Жанр", 5);
    dmData->m_conShelfora.ExecSQL("UPDATE books SET user_field201 = 'Роман'");
    dmData->m_conShelfora.ExecSQL("UPDATE books SET user_field201 = 'Азбука' WHERE id <= 2");
    dmData->ReopenDataSets();
    // Collected inside the modal dialog by the scripted answer and checked after the action
    // returns.
    struct Seen
    {
        QString afterAttribute, afterValue, afterSave;
        int valueIndexAfterAttribute = 0, valueIndexAfterSave = 0;
        QStringList valuesAfterSave;
    } seen;
    // Runs when the action opens the dialog modally. It drives the dialog by keyboard and mouse,
    // and its Rejected return closes the dialog.
    answers.PushAction([&](Dialogs::DialogRequest& req) {
        QDialog* d = req.dialog;
        d->activateWindow();
        QApplication::processEvents();
        auto* names = Named<QComboBox>(d, "m_ComboBox_AttributNames");
        auto* values = Named<QComboBox>(d, "m_ComboBox_AtributValuesList");
        auto* edit = Named<QLineEdit>(d, "m_Edit_NewValue");
        const int attr = frmMain->ListValueDialog()->m_AttrFieldNames.indexOf("user_field201");
        names->setFocus(Qt::TabFocusReason);
        // attr + 1 presses assume the list opens with nothing chosen; the next check confirms the
        // index reached.
        for (int i = 0; i <= attr; ++i)
            DesktopInput::Key(d, Qt::Key_Down);
        EXPECT_EQ(names->currentIndex(), attr);
        seen.afterAttribute = edit->text();
        seen.valueIndexAfterAttribute = values->currentIndex();

        values->setFocus(Qt::TabFocusReason);
        // One Down press picks the first value; "Азбука" comes before "Роман".
        DesktopInput::Key(d, Qt::Key_Down);
        seen.afterValue = edit->text();

        edit->setFocus(Qt::TabFocusReason);
        edit->selectAll();
        // Everything is selected first, so the typed text replaces whatever the box held.
        DesktopInput::Type(d, "Proza");
        Named<QCheckBox>(d, "m_CheckBox_NoCloseFormAfterSave")->setChecked(true);
        DesktopInput::Click(Named<QPushButton>(d, "Button_Save"));
        seen.afterSave = edit->text();
        seen.valueIndexAfterSave = values->currentIndex();
        for (int i = 0; i < values->count(); ++i)
            seen.valuesAfterSave << values->itemText(i);
        return int(QDialog::Rejected);
    });
    Named<QAction>(frmMain, "a_Action_EdiitAtributsValues_forTypeList")->trigger();
    EXPECT_EQ(seen.afterAttribute, QString());
    // Choosing an attribute leaves the value list without a current item, not at its first entry.
    EXPECT_EQ(seen.valueIndexAfterAttribute, -1);
    EXPECT_EQ(seen.afterValue, QString("Азбука"));
    // Only books 1 and 2 held "Азбука", so two rows change.
    EXPECT_EQ(Value("SELECT count(*) FROM books WHERE user_field201 = 'Proza'").toInt(), 2);
    // The reloaded list has the Latin "Proza" before the Cyrillic "Роман".
    EXPECT_EQ(seen.valuesAfterSave, QStringList({"Proza", "Роман"}));
    EXPECT_EQ(seen.afterSave, QString());
    EXPECT_EQ(seen.valueIndexAfterSave, -1);
}

TEST_F(UserAttributes, TheActionsShowTheNoticeAndTheDialogs)
{
    QStringList shown;
    // The first answer closes the help notice that comes before the add dialog. Each of the three
    // actions then rejects one dialog and records its name.
    answers.Push(QMessageBox::Ok);
    for (int i = 0; i < 3; ++i)
        answers.PushAction([&](Dialogs::DialogRequest& req) {
            shown << req.dialogName;
            return int(QDialog::Rejected);
        });
    Dialogs::ClearRecorded();
    Named<QAction>(frmMain, "a_Action_AddNewBookAttribut")->trigger();
    Named<QAction>(frmMain, "a_Action_DeleteBookAttribut")->trigger();
    Named<QAction>(frmMain, "a_Action_EdiitAtributsValues_forTypeList")->trigger();
    EXPECT_EQ(shown, QStringList({"frmAddNewAttribut", "frmDeleteUserAttribut", "frmEdiitAtributsValues_forTypeList"}));
    // The first request recorded is that notice, so its opening words are checked.
    ASSERT_FALSE(Dialogs::Recorded().empty());
    EXPECT_TRUE(Dialogs::Recorded()[0].text.startsWith(
        "Добавление нового атрибута позволяет Вам добавлять ко всем книгам свою информацию.\r\n\r\nНапример"));
}

} // namespace
