// The books page's sort and group lists, the typed compare of the books and history views, the
// find windows, the reset buttons with their panels and the quick-find box.
#include "CatalogueFixture.h"
#include "Named.h"
#include "platform/ui/GridFilter.h"
#include "catalogue/BooksPage.h"
#include "catalogue/HistoryPage.h"
#include "catalogue/Unit_frmFindBook.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTreeView>
#include <ctime>

namespace {

// Every helper reaches widgets through Named by object name, so renaming a widget or list in the
// main window breaks these tests even where the behaviour is unchanged.
class SortGroupSearch : public MainWindowFixture
{
protected:
    GridTableView* Books() { return frmMain->BookView(); }
    GridTableView* History() { return frmMain->HistoryView(); }
    QComboBox* SortList() { return Named<QComboBox>(frmMain, "m_cxComboBox_Sort"); }
    QComboBox* GroupList() { return Named<QComboBox>(frmMain, "m_cxComboBox_Group"); }
    // The search starts at index 3 to skip the three fixed items, so only column captions are
    // matched. If no caption matches, it returns -1, and setCurrentIndex(-1) leaves the combo box
    // with no current item.
    static int Item(QComboBox* list, const QString& text)
    {
        for (int i = 3; i < list->count(); ++i)
            if (list->itemText(i) == text)
                return i;
        return -1;
    }
    // Reads the field for the records in the view's current order, so the result reflects sorting,
    // filtering and grouping; toString turns a null value into an empty string.
    QStringList Values(GridTableView* v, const char* field)
    {
        QStringList out;
        GridColumn* c = v->ColumnByField(field);
        for (int r : v->RecordsInViewOrder())
            out << v->Value(r, c).toString();
        return out;
    }
    // An empty year becomes a null QVariant, so the row stores NULL rather than 0. ReopenDataSets
    // runs once after all the inserts so the views pick up the new rows.
    void AddBooks(const QList<QStringList>& rows) // name, author, date_return, year
    {
        for (const QStringList& r : rows)
            dmData->m_conShelfora.ExecSQL(
                "INSERT INTO books (name, author, date_return, year, place_storage2) VALUES (:n, :a, :d, :y, '')",
                {{"n", r[0]}, {"a", r[1]}, {"d", r[2]}, {"y", r[3].isEmpty() ? QVariant() : QVariant(r[3].toInt())}});
        dmData->ReopenDataSets();
    }
    // The event is delivered synchronously with sendEvent, without the window system, so the tests
    // need no real cursor and no focus.
    static void Send(QWidget* w, QEvent::Type t, const QPoint& local, const QPoint& global, Qt::MouseButton b,
                     Qt::MouseButtons held)
    {
        QMouseEvent e(t, QPointF(local), QPointF(global), b, held, Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    }
    // A press on the source, a drag to a global point and the release there.
    static void Drag(QWidget* from, const QPoint& local, const QPoint& globalTarget)
    {
        // Every event goes to the source widget, with the target turned into its local
        // coordinates. Those may lie outside the widget; for example, a press at (10,5) and a
        // target at (210,45) give a move to (110,25) and then to (210,45).
        Send(from, QEvent::MouseButtonPress, local, from->mapToGlobal(local), Qt::LeftButton, Qt::LeftButton);
        const QPoint to = from->mapFromGlobal(globalTarget);
        // The move to the midpoint comes before the final one so the drag has moved some distance
        // before it reaches the target.
        Send(from, QEvent::MouseMove, (local + to) / 2, from->mapToGlobal((local + to) / 2), Qt::NoButton, Qt::LeftButton);
        Send(from, QEvent::MouseMove, to, globalTarget, Qt::NoButton, Qt::LeftButton);
        Send(from, QEvent::MouseButtonRelease, to, globalTarget, Qt::LeftButton, Qt::NoButton);
        // Lets queued work from the drop finish before the caller checks the grid.
        QCoreApplication::processEvents();
    }
    // Aims 10 pixels inside the left edge of the column's header section, at half the header's
    // height. ItemIndex(c) is used as the section index, and the point is in the header viewport's
    // coordinates.
    QPoint HeaderPoint(GridColumn* c)
    {
        QHeaderView* h = Books()->Tree()->header();
        return QPoint(h->sectionViewportPosition(Books()->ItemIndex(c)) + 10, h->height() / 2);
    }
    // A column's header dragged into the group box, at its left end or its right end.
    void DragHeaderToGroupBox(GridColumn* c, bool last)
    {
        QWidget* box = Books()->GroupBox();
        // Aims 5 pixels in from the chosen end, at half the height; a 300×40 box gives (295,20)
        // for the right end and (5,20) for the left.
        const QPoint target = box->mapToGlobal(last ? QPoint(box->width() - 5, box->height() / 2) : QPoint(5, box->height() / 2));
        Drag(Books()->Tree()->header()->viewport(), HeaderPoint(c), target);
    }
    // A grouped column's box in the group box dragged back onto the header.
    void DragGroupBoxItemOut(GridColumn* c)
    {
        // The box is found by the object name "GroupBoxItem" plus the column's object name.
        // ASSERT_TRUE in a void helper returns only from the helper, and the calling test goes on.
        auto* item = Books()->GroupBox()->findChild<QWidget*>("GroupBoxItem" + c->objectName());
        ASSERT_TRUE(item) << c->DataField().toStdString();
        QWidget* vp = Books()->Tree()->header()->viewport();
        // The box is dropped over the header section of the name column.
        Drag(item, item->rect().center(), vp->mapToGlobal(HeaderPoint(Books()->ColumnByField("name"))));
    }
    void Type(const QString& text)
    {
        // setText fires textChanged but not textEdited, so these tests count on the quick find
        // reacting to textChanged.
        Named<QLineEdit>(frmMain, "m_cxTextEdit_QuickFind")->setText(text);
        QCoreApplication::processEvents();
    }
};

// Checks the two labels, the three fixed items at the top of each list, then the captions in the
// order the columns are positioned, and that both lists start on the default item.
TEST_F(SortGroupSearch, ListsHoldTheFixedItemsThenTheColumnCaptions)
{
    Start(true);
    EXPECT_EQ(frmMain->findChild<QLabel*>("m_cxLabel_Sort")->text(), QString("Сортировать по:"));
    EXPECT_EQ(frmMain->findChild<QLabel*>("m_cxLabel_Group")->text(), QString("Группировать по:"));
    QStringList sort, group;
    for (int i = 0; i < SortList()->count(); ++i)
        sort << SortList()->itemText(i);
    for (int i = 0; i < GroupList()->count(); ++i)
        group << GroupList()->itemText(i);
    EXPECT_EQ(sort.mid(0, 3), QStringList({"По умолчанию", "Без сортировки", "--- Свободная сортировка ---"}));
    EXPECT_EQ(group.mid(0, 3), QStringList({"По умолчанию", "Без группировки", "--- Свободная группировка ---"}));
    QStringList captions;
    for (GridColumn* c : Books()->ColumnsInPositionOrder())
        captions << c->Caption();
    EXPECT_EQ(sort.mid(3), captions);
    EXPECT_EQ(group.mid(3), captions);
    EXPECT_EQ(SortList()->currentText(), QString("По умолчанию"));
    EXPECT_EQ(GroupList()->currentText(), QString("По умолчанию"));
}

TEST_F(SortGroupSearch, ACaptionClearsTheGroupingAndTheDefaultSetsBothLists)
{
    Start(true);
    // Picking a caption in the group list groups by that column alone; the first row is then a
    // collapsed group row.
    GroupList()->setCurrentIndex(Item(GroupList(), "Издательство"));
    EXPECT_EQ(Books()->ColumnByField("publisher")->GroupIndex(), 0);
    EXPECT_TRUE(Books()->IsGroupRow(0));
    EXPECT_FALSE(Books()->IsRowExpanded(0));

    // A caption picked in the sort list drops all grouping and empties the group list's text while
    // it sorts ascending.
    SortList()->setCurrentIndex(Item(SortList(), "Название"));
    EXPECT_TRUE(Books()->GroupedColumns().empty());
    EXPECT_EQ(GroupList()->currentText(), QString());
    EXPECT_EQ(Books()->ColumnByField("name")->SortOrder(), GridColumn::Sort::Ascending);
    QStringList names = Values(Books(), "name");
    QStringList sorted = names;
    // The expected order is built with the grid's own Text comparison, so the check does not
    // depend on the locale's collation.
    std::sort(sorted.begin(), sorted.end(), [](const QString& a, const QString& b) {
        return GridTableView::CompareValues(a, b, GridDataSource::ValueKind::Text) < 0;
    });
    EXPECT_EQ(names, sorted);

    // The default item sets both lists: the sort list also shows the default, no column is sorted,
    // and the grid is grouped by author alone with the group collapsed.
    GroupList()->setCurrentIndex(0);
    EXPECT_EQ(SortList()->currentText(), QString("По умолчанию"));
    EXPECT_TRUE(Books()->SortedColumns().empty());
    ASSERT_EQ(Books()->GroupedColumns().size(), 1u);
    EXPECT_EQ(Books()->GroupedColumns()[0]->DataField(), QString("author"));
    EXPECT_FALSE(Books()->IsRowExpanded(0));

    SortList()->setCurrentIndex(1); // "Без сортировки" keeps the grouping
    EXPECT_EQ(Books()->GroupedColumns().size(), 1u);
    // Index 1 of the group list clears the grouping.
    GroupList()->setCurrentIndex(1);
    EXPECT_TRUE(Books()->GroupedColumns().empty());

    // A list set from code under its Tag guard runs nothing.
    SortList()->setProperty("Tag", 1);
    SortList()->setCurrentIndex(Item(SortList(), "Автор"));
    // Tag is set back to 0 so the later choices in this test take effect again.
    SortList()->setProperty("Tag", 0);
    EXPECT_TRUE(Books()->SortedColumns().empty());
    // The free-sorting item leaves the grid as it was.
    GroupList()->setCurrentIndex(Item(GroupList(), "Автор"));
    SortList()->setCurrentIndex(2);
    EXPECT_EQ(Books()->GroupedColumns().size(), 1u);
}

TEST_F(SortGroupSearch, TheGroupListShowsTheGroupingMadeInTheView)
{
    Start(true);
    // The window is shown so the header and the group box are laid out and the mouse points
    // computed from their geometry land on them.
    frmMain->show();
    QCoreApplication::processEvents();
    GridTableView* v = Books();
    GridColumn* author = v->ColumnByField("author");
    GridColumn* name = v->ColumnByField("name");
    ASSERT_TRUE(author && name);
    ASSERT_TRUE(v->GroupedColumns().empty());

    // Dropping at the left end of the empty box groups by name alone, and the list shows that
    // caption.
    DragHeaderToGroupBox(name, false);
    ASSERT_EQ(v->GroupedColumns(), std::vector<GridColumn*>{name});
    EXPECT_EQ(GroupList()->currentText(), name->Caption());

    // Two groups are no single item of the list.
    DragHeaderToGroupBox(author, true);
    ASSERT_EQ(v->GroupedColumns(), (std::vector<GridColumn*>{name, author}));
    EXPECT_EQ(GroupList()->currentText(), QString());

    // Once name is removed, author is the only grouped column, so the list shows its caption
    // again.
    DragGroupBoxItemOut(name);
    ASSERT_EQ(v->GroupedColumns(), std::vector<GridColumn*>{author});
    EXPECT_EQ(GroupList()->currentText(), QString("Автор"));

    // With nothing grouped, the list shows its no-grouping item rather than an empty text.
    DragGroupBoxItemOut(author);
    EXPECT_TRUE(v->GroupedColumns().empty());
    EXPECT_EQ(GroupList()->currentText(), QString("Без группировки"));

    // The list's own choices still show what they chose.
    GroupList()->setCurrentIndex(0);
    EXPECT_EQ(GroupList()->currentText(), QString("По умолчанию"));
    // The default item brings back the grouping by author.
    ASSERT_EQ(v->GroupedColumns(), std::vector<GridColumn*>{author});
    GroupList()->setCurrentIndex(Item(GroupList(), "Издательство"));
    EXPECT_EQ(GroupList()->currentText(), QString("Издательство"));
    // A sort caption clears the grouping made by the list, and the group list's text becomes
    // empty.
    SortList()->setCurrentIndex(Item(SortList(), "Название"));
    EXPECT_TRUE(v->GroupedColumns().empty());
    EXPECT_EQ(GroupList()->currentText(), QString());
}

TEST_F(SortGroupSearch, DatesAndNumbersCompareByValue)
{
    Start(false);
    GridTableView* v = Books();
    // The item index of each column is what the compare handlers take as their third argument.
    const int date = v->ItemIndex(v->ColumnByField("date_return"));
    const int year = v->ItemIndex(v->ColumnByField("year"));
    const int price = v->ItemIndex(v->ColumnByField("price"));
    const int name = v->ItemIndex(v->ColumnByField("name"));
    struct Case
    {
        int item;
        QVariant a, b;
        int expected;
    };
    // Each case is also checked with its arguments swapped (see the second check in the loop), so
    // every rule must give opposite signs. Dates are read as day, month, year: "02.01.2000"
    // follows "10.12.1999", although comparing the strings would say the reverse. A null date
    // sorts first, and a text that is no date equals an empty one. The year 1000 against 3 gives
    // 1, not 997. A null year against -5 gives 1, and a null name comes before an empty one.
    const Case cases[] = {
        {date, QVariant(), "01.01.2000", -1},
        {date, "не дата", "", 0},
        {date, "02.01.2000", "10.12.1999", 1},
        {date, "02.01.2000 10:00:00", "02.01.2000 09:00:00", 1},
        {year, 3, 10, -1},
        {year, 1000, 3, 1}, // the sign, not the difference
        {year, "x", 0, 0},
        {year, QVariant(), -5, 1},
        {price, 2.5, "2.25", 1},
        {name, "б", "А", 1},
        {name, QVariant(), "", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.a.toString().toStdString() + " / " + c.b.toString().toStdString());
        EXPECT_EQ(frmMain->BooksPage()->m_cxGrid_BookDBTableView1DataControllerCompare(c.a, c.b, c.item), c.expected);
        EXPECT_EQ(frmMain->BooksPage()->m_cxGrid_BookDBTableView1DataControllerCompare(c.b, c.a, c.item), -c.expected);
    }
    // The books are a (a date, year 10), b (no date, year 3), c (text that is no date, no year)
    // and d (an earlier date, year 100).
    AddBooks({{"a", "x", "05.03.2021", "10"}, {"b", "x", "", "3"}, {"c", "x", "не дата", ""},
              {"d", "x", "01.02.2020", "100"}});
    v->ColumnByField("date_return")->SetSortOrder(GridColumn::Sort::Ascending);
    QStringList order = Values(v, "name");
    // Only the last two are checked, d before a by date; b and c compare equal, so their order is
    // left open.
    EXPECT_EQ(order.mid(2), QStringList({"d", "a"}));
    v->ClearSorting(true);
    v->ColumnByField("year")->SetSortOrder(GridColumn::Sort::Ascending);
    // With the year sort, the null year comes first, then 3, 10 and 100. A text sort would have
    // put "10" and "100" before "3".
    EXPECT_EQ(Values(v, "name"), QStringList({"c", "b", "a", "d"}));
    // The history view compares by the same rules.
    const int hyear = History()->ItemIndex(History()->ColumnByField("year"));
    // The history handler gives the same sign for the same year pair as the books handler.
    EXPECT_EQ(frmMain->HistoryPage()->m_cxGrid_BookHistoryDBTableView1DataControllerCompare(3, 10, hyear), -1);
}

// A time in the hour skipped when summer time starts is a date like any other, whatever the zone.
TEST_F(SortGroupSearch, ADateInTheSkippedSummerHourSortsAsTheDateItSays)
{
    // qgetenv returns a null array when TZ is unset, which the restore below uses to tell an unset
    // variable from an empty one.
    const QByteArray oldTz = qgetenv("TZ");
    qputenv("TZ", "Europe/Berlin"); // 29.03.2026 2:00 -> 3:00
    // tzset makes the C library read the new TZ; Start runs afterwards so the app starts under
    // that zone.
    tzset();
    Start(false);
    GridTableView* v = Books();
    // The "gap" time does not exist in local time. The expected order puts it between 1:00 and
    // 4:00, as written, with the empty date first.
    AddBooks({{"late", "x", "29.03.2026 4:00:00", ""}, {"gap", "x", "29.03.2026 2:30:00", ""},
              {"none", "x", "", ""}, {"early", "x", "29.03.2026 1:00:00", ""}});
    v->ColumnByField("date_return")->SetSortOrder(GridColumn::Sort::Ascending);
    EXPECT_EQ(Values(v, "name"), QStringList({"none", "early", "gap", "late"}));
    const int date = v->ItemIndex(v->ColumnByField("date_return"));
    EXPECT_EQ(frmMain->BooksPage()->m_cxGrid_BookDBTableView1DataControllerCompare("29.03.2026 2:30:00", "", date), 1);
    // A UTC value at half past the hour is expected to compare above the text for the full hour,
    // in a zone where that hour is skipped.
    EXPECT_EQ(frmMain->BooksPage()->m_cxGrid_BookDBTableView1DataControllerCompare(
                  QDateTime(QDate(2026, 3, 29), QTime(2, 30), Qt::UTC), "29.03.2026 2:00:00", date), 1);
    // The old TZ is put back, or removed if there was none, so later tests in the same process see
    // the zone they started with.
    if (oldTz.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", oldTz);
    tzset();
}

TEST_F(SortGroupSearch, FindWindowsListOnlyTextFields)
{
    Start(true);
    // The three arrays are read in parallel by index, one page for each i.
    static const char* const tables[] = {"books", "h_books", "readers"};
    GridTableView* views[] = {Books(), History(), frmMain->ReaderView()};
    const EPageTag pages[] = {ptBooks, ptHistory, ptReaders};
    for (int i = 0; i < 3; ++i) {
        TfrmFindBook* w = frmMain->FindWindow(pages[i]);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->windowTitle(), QString("Поиск"));
        EXPECT_EQ(w->m_strTableName, QString(tables[i]));
        EXPECT_EQ(w->m_pGridView.data(), views[i]);
        // "Что ищем?" is checked as the field's text, not as its placeholder text.
        EXPECT_EQ(Named<QLineEdit>(w, "m_cxTextEdit_StrRequest")->text(), QString("Что ищем?"));
    }
    QStringList fields;
    GridTableView* list = Named<GridTableView>(frmMain->FindWindow(ptBooks), "m_cxGrid_FieldSelectTableView1");
    // Column 2 of the field-selection list holds the data field names.
    for (int r = 0; r < list->DataSource()->RowCount(); ++r)
        fields << list->DataSource()->Value(r, 2).toString();
    EXPECT_TRUE(fields.contains("name"));
    EXPECT_TRUE(fields.contains("isbn"));    // code 1
    EXPECT_TRUE(fields.contains("series"));  // list
    // The id, the numeric, date and cover fields, and auth_collection must not be offered.
    for (const char* f : {"id", "cover", "year", "price", "date_return", "auth_collection"})
        EXPECT_FALSE(fields.contains(f)) << f;
}

TEST_F(SortGroupSearch, TextSearchIsOneOrGroupOfLikeAndTheResetsShowIt)
{
    Start(false);
    AddBooks({{"Мастер и Маргарита", "Булгаков", "", ""}, {"Белая гвардия", "М. БУЛГАКОВ", "", ""},
              {"Война и мир", "Толстой", "", ""}, {"Скидка 50 процентов", "Никто", "", ""}, {"Цена 150", "Кто-то", "", ""},
              {"Год 2050", "Он", "", ""}, {"a_b", "x", "", ""}, {"axb", "y", "", ""}});
    TfrmFindBook* w = frmMain->FindWindow(ptBooks);
    // Unticking all fields first ensures that only name and author, ticked through column 1 below,
    // are searched.
    Named<QCheckBox>(w, "m_cxCheckBox_SellectAll")->setChecked(false);
    GridMemorySource* rows = qobject_cast<GridMemorySource*>(Named<GridTableView>(w, "m_cxGrid_FieldSelectTableView1")->DataSource());
    for (int r = 0; r < rows->RowCount(); ++r)
        if (rows->Value(r, 2) == "name" || rows->Value(r, 2) == "author")
            rows->SetValue(r, 1, true);

    struct Case
    {
        const char* text;
        QStringList names;
    };
    // The search ignores case, so "булгаков" finds both spellings of the author. The request's %
    // and _ keep their LIKE meaning. "50%" finds every name containing "50", including "Цена 150"
    // and "Год 2050", and "a_b" also finds "axb" because _ stands for any one character.
    const Case cases[] = {
        {"булгаков", {"Мастер и Маргарита", "Белая гвардия"}},
        {"50%", {"Скидка 50 процентов", "Цена 150", "Год 2050"}}, // % stays a wildcard
        {"a_b", {"a_b", "axb"}},                                  // so does _
        {"ничего такого", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Named<QLineEdit>(w, "m_cxTextEdit_StrRequest")->setText(QString::fromUtf8(c.text));
        Named<QPushButton>(w, "m_cxButton_Find")->click();
        QStringList got = Values(Books(), "name");
        // Both lists are sorted because only the set of found rows is checked, not their order.
        got.sort();
        QStringList want = c.names;
        want.sort();
        EXPECT_EQ(got, want);
        // Each search replaces the conditions with one OR group holding one condition per ticked
        // field: two here.
        const GridFilterGroup* root = Books()->Filter()->Root();
        ASSERT_EQ(root->Count(), 1);
        ASSERT_TRUE(root->Child(0)->IsGroup());
        EXPECT_EQ(static_cast<const GridFilterGroup*>(root->Child(0))->BoolOperator(), GridFilterBool::Or);
        EXPECT_EQ(static_cast<const GridFilterGroup*>(root->Child(0))->Count(), 2);
    }
    // While the filter has conditions, the page's reset button is bold and its panel visible, and
    // so is the window's reset button.
    EXPECT_TRUE(Named<QPushButton>(frmMain, "m_cxButton_ResetFiltrBooks")->font().bold());
    EXPECT_FALSE(Named<QFrame>(frmMain, "m_Panel_ButtonReset_Book")->isHidden());
    EXPECT_TRUE(Named<QPushButton>(w, "m_cxButton_Reset")->font().bold());

    // The window's reset: no conditions, still active, plain buttons.
    Named<QPushButton>(w, "m_cxButton_Reset")->click();
    // All eight rows come back, and the filter stays active with no conditions.
    EXPECT_EQ(Books()->RecordCount(), 8);
    EXPECT_TRUE(Books()->Filter()->Active());
    EXPECT_FALSE(Named<QPushButton>(frmMain, "m_cxButton_ResetFiltrBooks")->font().bold());
    EXPECT_TRUE(Named<QFrame>(frmMain, "m_Panel_ButtonReset_Book")->isHidden());
    EXPECT_FALSE(Named<QPushButton>(w, "m_cxButton_Reset")->font().bold());

    // The page's reset button, after a quick find.
    Type("мир");
    EXPECT_EQ(Books()->RecordCount(), 0); // the quick find searches the id column without grouping
    Named<QPushButton>(frmMain, "m_cxButton_ResetFiltrBooks")->click();
    EXPECT_EQ(Books()->RecordCount(), 8);
    // The page's reset button also restores the quick-find box's "Быстрый поиск..." text.
    EXPECT_EQ(Named<QLineEdit>(frmMain, "m_cxTextEdit_QuickFind")->text(), QString("Быстрый поиск..."));
    EXPECT_FALSE(Named<QPushButton>(frmMain, "m_cxButton_ResetFiltrBooks")->font().bold());
}

// A letter whose lower case is longer (Turkish İ) is still found, by the search and the quick find.
TEST_F(SortGroupSearch, SearchAndQuickFindCompareWithoutChangingTheLength)
{
    Start(false);
    AddBooks({{"İstanbul", "Pamuk", "", ""}, {"Стамбул", "Памук", "", ""}, {"Kar", "Orhan Pamuk", "", ""}});
    TfrmFindBook* w = frmMain->FindWindow(ptBooks);
    const struct
    {
        const char* text;
        QStringList names;
    } cases[] = {{"İstanbul", {"İstanbul"}}, {"İST", {"İstanbul"}}, {"İ_tan", {"İstanbul"}}, {"ПАМУК", {"Стамбул"}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Named<QLineEdit>(w, "m_cxTextEdit_StrRequest")->setText(QString::fromUtf8(c.text));
        Named<QPushButton>(w, "m_cxButton_Find")->click();
        EXPECT_EQ(Values(Books(), "name"), c.names);
    }
    Named<QPushButton>(frmMain, "m_cxButton_ResetFiltrBooks")->click();
    // Grouping by name moves the quick find to the name column, so the quick-find cases below
    // search names.
    GroupList()->setCurrentIndex(Item(GroupList(), "Название"));
    Type(QString::fromUtf8("İst"));
    EXPECT_EQ(Values(Books(), "name"), QStringList({"İstanbul"}));
    Type(QString::fromUtf8("İ_t"));
    EXPECT_EQ(Values(Books(), "name"), QStringList({"İstanbul"}));
}

TEST_F(SortGroupSearch, SearchByNumber)
{
    Start(true);
    // The extra row ensures book 3 has at least two history rows, so the check shows that a search
    // by number keeps several rows.
    dmData->m_conShelfora.ExecSQL("INSERT INTO h_books (name, operation, book_id) VALUES ('x', 'Изменение', 3)");
    dmData->ReopenDataSets();
    int historyOf3 = 0;
    // The expected count is taken by walking the dataset itself rather than by assuming the
    // fixture's data.
    for (int r = 0; r < dmData->m_cdsHBooks->RecordCount(); ++r) {
        dmData->m_cdsHBooks->MoveTo(r);
        historyOf3 += dmData->m_cdsHBooks->FieldByName("book_id").AsInteger() == 3;
    }
    ASSERT_GE(historyOf3, 2);

    TfrmFindBook* h = frmMain->FindWindow(ptHistory);
    Named<QSpinBox>(h, "m_cxSpinEdit_id")->setValue(3);
    Named<QPushButton>(h, "m_cxButton_FindByID")->click();
    EXPECT_EQ(History()->RecordCount(), historyOf3);
    for (const QString& id : Values(History(), "book_id"))
        EXPECT_EQ(id, QString("3"));

    TfrmFindBook* b = frmMain->FindWindow(ptBooks);
    Named<QSpinBox>(b, "m_cxSpinEdit_id")->setValue(3);
    Named<QPushButton>(b, "m_cxButton_FindByID")->click();
    EXPECT_EQ(Values(Books(), "id"), QStringList({"3"}));
    // A number with no book leaves the grid empty, and the reset button stays bold because the
    // filter is still on.
    Named<QSpinBox>(b, "m_cxSpinEdit_id")->setValue(999);
    Named<QPushButton>(b, "m_cxButton_FindByID")->click();
    EXPECT_EQ(Books()->RecordCount(), 0);
    EXPECT_TRUE(Named<QPushButton>(frmMain, "m_cxButton_ResetFiltrBooks")->font().bold());
}

TEST_F(SortGroupSearch, QuickFindFollowsTheGroupingAndSurvivesRebuilds)
{
    Start(false);
    AddBooks({{"Мастер и Маргарита", "Булгаков", "", ""}, {"Белая гвардия", "Булгаков М.", "", ""},
              {"Война и мир", "Толстой", "", ""}, {"Анна Каренина", "Толстой Л.", "", ""}, {"Бесы", "Достоевский", "", ""}});
    // Index 1 first, because setCurrentIndex to the index already current emits no change and the
    // default would not be applied again.
    GroupList()->setCurrentIndex(1);
    GroupList()->setCurrentIndex(0); // the default arrangement
    EXPECT_EQ(Named<QLabel>(frmMain, "m_cxLabel_QuickFind")->text(), QString("Автор"));
    EXPECT_EQ(Named<QLineEdit>(frmMain, "m_cxTextEdit_QuickFind")->text(), QString("Быстрый поиск..."));
    // "толст" matches both Толстой authors.
    Type("толст");
    EXPECT_EQ(Books()->RecordCount(), 2);
    Type("толстой л");
    EXPECT_EQ(Values(Books(), "name"), QStringList({"Анна Каренина"}));
    Type("т"); // a shorter text widens again: Толстой, Толстой Л., Достоевский
    EXPECT_EQ(Books()->RecordCount(), 3);

    // After a find-window search the quick find replaces its conditions.
    TfrmFindBook* w = frmMain->FindWindow(ptBooks);
    Named<QLineEdit>(w, "m_cxTextEdit_StrRequest")->setText("бесы");
    Named<QPushButton>(w, "m_cxButton_Find")->click();
    EXPECT_EQ(Books()->RecordCount(), 1);
    // The quick find replaces the find window's condition instead of adding to it, so one
    // condition remains and both Булгаков rows show.
    Type("булгаков");
    EXPECT_EQ(Books()->RecordCount(), 2);
    EXPECT_EQ(Books()->Filter()->Root()->Count(), 1);

    // Grouping by another column moves the quick find there.
    GroupList()->setCurrentIndex(Item(GroupList(), "Название"));
    EXPECT_EQ(Named<QLabel>(frmMain, "m_cxLabel_QuickFind")->text(), QString("Название"));
    // The filter is reset so the name search below starts from all rows.
    Named<QPushButton>(frmMain, "m_cxButton_ResetFiltrBooks")->click();
    Type("мир");
    EXPECT_EQ(Books()->RecordCount(), 1);

    // The columns are rebuilt (as after a new attribute): the quick find takes the new column.
    Named<QPushButton>(frmMain, "m_cxButton_ResetFiltrBooks")->click();
    // Reopening rebuilds the columns. The checks ensure the quick-find column belongs to the
    // current view and has a position in it.
    dmData->ReopenDataSets();
    ASSERT_NE(frmMain->BooksPage()->QuickFindColumn(), nullptr);
    EXPECT_EQ(frmMain->BooksPage()->QuickFindColumn()->View(), Books());
    EXPECT_GE(Books()->ItemIndex(frmMain->BooksPage()->QuickFindColumn()), 0);
    // The text depends on which column took the quick find; each text matches exactly one of the
    // five books.
    Type(frmMain->BooksPage()->QuickFindColumn()->DataField() == "name" ? "бел" : "булгаков м");
    EXPECT_EQ(Books()->RecordCount(), 1);

    // Another catalogue file opened: its columns, and the quick find still works.
    QTemporaryDir dir;
    const QString other = dir.path() + "/other.sflr";
    // The copy lives in the temporary directory, which is removed when dir goes out of scope at
    // the end of the test.
    ASSERT_TRUE(QFile::copy(TestEnv::Home() + "backup/demo.sflr", other));
    Named<QPushButton>(frmMain, "m_cxButton_ResetFiltrBooks")->click();
    ASSERT_TRUE(dmData->OpenDatabase(other));
    dmData->ReopenDataSets();
    // Index 1, then 0 again, so the default arrangement is applied to the newly opened file's
    // columns.
    GroupList()->setCurrentIndex(1);
    GroupList()->setCurrentIndex(0);
    ASSERT_NE(frmMain->BooksPage()->QuickFindColumn(), nullptr);
    EXPECT_EQ(Named<QLabel>(frmMain, "m_cxLabel_QuickFind")->text(), QString("Автор"));
    const int all = Books()->RecordCount();
    Type("zzzz-нет такого");
    EXPECT_EQ(Books()->RecordCount(), 0);
    // An empty text brings back every row counted before the search.
    Type("");
    EXPECT_EQ(Books()->RecordCount(), all);
}

TEST_F(SortGroupSearch, FindActionsShowTheirWindowsModally)
{
    Start(true);
    QStringList shown;
    for (int i = 0; i < 3; ++i)
        answers.PushAction([&](Dialogs::DialogRequest& req) {
            auto* w = qobject_cast<TfrmFindBook*>(req.dialog);
            shown << (w ? w->m_strTableName : QString());
            return int(QDialog::Rejected);
        });
    // The actions are triggered in the order of the expected list: books, history, readers.
    frmMain->findChild<QAction*>("a_Action_FindBookInDB")->trigger();
    frmMain->findChild<QAction*>("a_Action_FindBookInHistory")->trigger();
    frmMain->findChild<QAction*>("a_Action_FindReader")->trigger();
    EXPECT_EQ(shown, QStringList({"books", "h_books", "readers"}));
}

} // namespace
