/*
 * These tests cover a grid table view over in-memory and SQL-backed data: its model, sorting,
 * grouping, filtering, navigator, column layout, styles, painting, header captions and scrolling
 * the current row into view. Most tests share a fixture with five book records. Its date and pages
 * columns carry date and integer edit items, so sorts and filters on them compare as dates and
 * numbers. Tests read results as the view's record order (Ids), model rows, filter text and child
 * widgets found by object name. Other tests build a ClientDataSet on a SqlConnection, paint the
 * viewport into images, or place the view on a tab page to check behaviour while it is hidden.
 */
#include "platform/core/ClientDataSet.h"
#include "platform/ui/ElidedLabel.h"
#include "platform/ui/GridTableView.h"
#include "platform/ui/GridModel.h"
#include "platform/ui/GridStyle.h"
#include "platform/core/SqlConnection.h"
#include "TestEnv.h"

#include <QApplication>
#include <QDateTime>
#include <QHeaderView>
#include <QLabel>
#include <QImage>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QScrollBar>
#include <QToolButton>
#include <QTreeView>
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

namespace {

using VK = GridDataSource::ValueKind;

// Each test gets a fresh source, view and repository. The edit items belong to the repository and
// are attached to columns in SetUp.
struct Fixture : ::testing::Test
{
    GridMemorySource src{{"id", "name", "author", "date_return", "pages"}};
    GridTableView view{"m_view"};
    EditRepository repo;
    EditRepositoryItem* dateItem = repo.CreateItem(EditRepositoryItem::Kind::DateTime, "date");
    EditRepositoryItem* intItem = repo.CreateItem(EditRepositoryItem::Kind::SpinInteger, "int");

    void SetUp() override
    {
        // Setting the id field to Integer makes id compare as a number. The pages values are
        // strings and rely on their column's integer edit item.
        src.SetFieldValueKind(0, VK::Integer);
        // The rows include an empty string and a null date, an empty page count, a lower-case name
        // and an "Ё" name. The sort and filter cases below depend on these.
        const std::vector<std::vector<QVariant>> rows = {
            {1, "Мастер и Маргарита", "Булгаков", "01.03.2024", "10"},
            {2, "белая гвардия", "Булгаков", "", "3"},
            {3, "Ёлка", "Чуковский", "15.02.2024 10:30:00", "250"},
            {4, "Евгений Онегин", "Пушкин", "28.02.2024", ""},
            {5, "Дубровский", "Пушкин", QVariant(), "100"},
        };
        for (const auto& r : rows)
            src.AppendRow(r);
        view.SetDataSource(&src);
        view.BeginUpdate();
        for (const char* f : {"id", "name", "author", "date_return", "pages"}) {
            GridColumn* c = view.CreateColumn(QStringLiteral("m_view") + f);
            c->SetDataField(f);
            c->SetCaption(QString::fromLatin1(f).toUpper());
            // Tags are 0 to 4 in creation order, so ColumnByTag(4) finds pages.
            c->SetTag(view.ColumnCount() - 1);
        }
        view.ColumnByField("date_return")->SetEditItem(dateItem);
        view.ColumnByField("pages")->SetEditItem(intItem);
        view.EndUpdate();
        view.resize(600, 400);
    }
    // Maps the view's record order to id values. For example, records 3, 1 and 0 in view order
    // give ids 4, 2 and 1.
    std::vector<int> Ids()
    {
        std::vector<int> out;
        for (int r : view.RecordsInViewOrder())
            out.push_back(src.Value(r, 0).toInt());
        return out;
    }
    GridColumn* Col(const char* f) { return view.ColumnByField(f); }
};

TEST_F(Fixture, ShowsAllRowsAsAProperModel)
{
    EXPECT_EQ(view.RecordCount(), 5);
    EXPECT_EQ(view.Model()->rowCount(), 5);
    EXPECT_EQ(view.Model()->columnCount(), 5);
    EXPECT_EQ(view.Model()->index(0, 1).data().toString(), "Мастер и Маргарита");
    EXPECT_EQ(view.Model()->headerData(2, Qt::Horizontal).toString(), "AUTHOR");
    // Cells come from the model as read-only, whatever the edit item.
    EXPECT_FALSE(view.Model()->flags(view.Model()->index(0, 0)) & Qt::ItemIsEditable);
}

TEST_F(Fixture, SortsByKindAndMultiColumn)
{
    struct Case { const char* field; GridColumn::Sort order; std::vector<int> ids; };
    const std::vector<Case> cases = {
        {"pages", GridColumn::Sort::Ascending, {4, 2, 1, 5, 3}},            // empty first, 3 before 10
        {"pages", GridColumn::Sort::Descending, {3, 5, 1, 2, 4}},
        {"name", GridColumn::Sort::Ascending, {2, 5, 4, 3, 1}},             // case-insensitive, ё with е
        {"date_return", GridColumn::Sort::Ascending, {2, 5, 3, 4, 1}},      // as dates, empty first
    };
    for (const Case& c : cases) {
        // ClearSorting before each case makes every case a sort on one column, not a sort added to
        // the last one.
        view.ClearSorting();
        Col(c.field)->SetSortOrder(c.order);
        EXPECT_EQ(Ids(), c.ids) << c.field;
    }
    // Inside BeginUpdate, sort indexes follow the order of the SetSortOrder calls. Author
    // descending puts Чуковский (3) first, then Пушкин (4, 5), then Булгаков (1, 2), with id
    // ascending within each author.
    view.BeginUpdate();
    view.ClearSorting();
    Col("author")->SetSortOrder(GridColumn::Sort::Descending);
    Col("id")->SetSortOrder(GridColumn::Sort::Ascending);
    view.EndUpdate();
    EXPECT_EQ(Col("author")->SortIndex(), 0);
    EXPECT_EQ(Col("id")->SortIndex(), 1);
    EXPECT_EQ(Ids(), (std::vector<int>{3, 4, 5, 1, 2}));
}

TEST_F(Fixture, CompareHandlerDecidesAndCanFallBack)
{
    int calls = 0;
    // The handler gets both values and the column's item index. Returning nullopt lets the
    // built-in compare decide for that pair.
    view.SetCompareHandler([&](const QVariant& a, const QVariant& b, int item) -> std::optional<int> {
        ++calls;
        if (view.Column(item)->DataField() != "id")
            return std::nullopt;
        // Reversing the result makes an ascending sort of id come out 5 down to 1.
        return b.toInt() - a.toInt(); // reversed
    });
    Col("id")->SetSortOrder(GridColumn::Sort::Ascending);
    EXPECT_EQ(Ids(), (std::vector<int>{5, 4, 3, 2, 1}));
    EXPECT_GT(calls, 0);
    view.ClearSorting();
    Col("pages")->SetSortOrder(GridColumn::Sort::Ascending);
    // Pages still sorts with the built-in numeric order, because the handler declines every non-id
    // column.
    EXPECT_EQ(Ids(), (std::vector<int>{4, 2, 1, 5, 3}));
}

TEST(GridCompare, DefaultCompareByKind)
{
    EXPECT_LT(GridTableView::CompareValues(3, "10", VK::Integer), 0);
    EXPECT_LT(GridTableView::CompareValues("2.5", "10,1", VK::Float), 0);
    // Dates are read day first: 2 January sorts before 1 February.
    EXPECT_LT(GridTableView::CompareValues("02.01.2024", "01.02.2024", VK::DateTime), 0);
    // Null comes before any value, as dates and as text.
    EXPECT_LT(GridTableView::CompareValues(QVariant(), "01.01.1990", VK::DateTime), 0);
    EXPECT_EQ(GridTableView::CompareValues("абв", "АБВ", VK::Text), 0);
    EXPECT_LT(GridTableView::CompareValues("ёж", "жук", VK::Text), 0);
    EXPECT_LT(GridTableView::CompareValues(QVariant(), "a", VK::Text), 0);
}

TEST_F(Fixture, GroupsExpandAndCollapse)
{
    // Grouping by author gives three group rows: Булгаков and Пушкин with two records each, and
    // Чуковский with one.
    Col("author")->SetGroupIndex(0);
    ASSERT_EQ(view.Model()->rowCount(), 3);
    EXPECT_EQ(view.VisibleRowCount(), 3);
    EXPECT_TRUE(view.IsGroupRow(0));
    EXPECT_EQ(view.RowText(0), "AUTHOR : Булгаков (2)");
    EXPECT_EQ(view.RowText(1), "AUTHOR : Пушкин (2)");
    view.ExpandAll();
    // Expanded, the view shows 3 group rows plus 5 records.
    EXPECT_EQ(view.VisibleRowCount(), 8);
    view.CollapseAll();
    EXPECT_EQ(view.VisibleRowCount(), 3);
    // Expanding only Пушкин's group shows its two records under the three groups.
    view.SetRowExpanded(1, true);
    EXPECT_EQ(view.VisibleRowCount(), 5);

    // Two levels, expanded recursively from the focused group row.
    view.CollapseAll();
    Col("pages")->SetGroupIndex(1);
    view.SetFocusedRowIndex(0);
    // A focused group row has no record, so the focused record index is -1.
    EXPECT_TRUE(view.IsFocusedGroupRow());
    EXPECT_EQ(view.FocusedRecordIndex(), -1);
    view.ExpandFocused(true);
    // Булгаков's records have pages 10 and 3, so the recursive expand shows two subgroups with one
    // record each: 3 + 2 + 2 rows. The row under the first group is therefore at level 1.
    EXPECT_EQ(view.VisibleRowCount(), 3 + 2 + 2);
    EXPECT_EQ(view.RowLevel(1), 1);

    // The expanded state survives a rebuild (a filter change).
    view.Filter()->Root()->AddItem(Col("id"), GridFilterOperator::Less, 5);
    EXPECT_EQ(view.RecordCount(), 4);
    EXPECT_TRUE(view.IsRowExpanded(0));
    view.ClearGrouping();
    EXPECT_EQ(view.VisibleRowCount(), 4);
    EXPECT_FALSE(view.IsGroupRow(0));
}

TEST_F(Fixture, FilterConditionsTable)
{
    struct Case { const char* field; GridFilterOperator op; QVariant value; std::vector<int> ids; };
    using Op = GridFilterOperator;
    // Like uses % for any run of characters and _ for exactly one, and ignores case: "%ГВАРД%"
    // finds "белая гвардия". Numbers given as text ("99") compare as numbers. The last date cases
    // leave out rows 2 and 5, whose dates are empty and null.
    const std::vector<Case> cases = {
        {"name", Op::Like, "%ГВАРД%", {2}},
        {"name", Op::Like, "е%", {4}},
        {"name", Op::Like, "_убровский", {5}},
        {"name", Op::Like, "%и%и%", {1, 4}},
        {"name", Op::NotLike, "%а%", {4, 5}},
        {"author", Op::Equal, "пушкин", {4, 5}},
        {"author", Op::NotEqual, "Пушкин", {1, 2, 3}},
        {"id", Op::GreaterEqual, 4, {4, 5}},
        {"pages", Op::Less, 50, {1, 2}},
        {"pages", Op::Greater, "99", {3, 5}},
        {"date_return", Op::Less, QDateTime(QDate(2024, 2, 28), QTime(0, 0)), {3}},
        {"date_return", Op::LessEqual, "28.02.2024", {3, 4}},
        {"date_return", Op::Greater, QDateTime(QDate(1899, 12, 30), QTime(0, 0)), {1, 3, 4}},
        {"date_return", Op::Equal, "01.03.2024", {1}},
    };
    for (const Case& c : cases) {
        // Clear and the new condition sit in one update, so each case starts from an empty filter
        // tree.
        view.Filter()->BeginUpdate();
        view.Filter()->Clear();
        view.Filter()->Root()->AddItem(Col(c.field), c.op, c.value);
        view.Filter()->EndUpdate();
        EXPECT_EQ(Ids(), c.ids) << c.field << " " << GridFilter::OperatorText(c.op).toStdString() << " "
                                << c.value.toString().toStdString();
    }
}

TEST_F(Fixture, FilterGroupsTextAndBox)
{
    GridFilter* f = view.Filter();
    // The filter box belongs to the view and is hidden while no condition filters.
    QWidget* box = view.findChild<QWidget*>("FilterBox");
    ASSERT_TRUE(box);
    view.show();
    EXPECT_FALSE(box->isVisible());
    int changes = 0;
    QObject::connect(&view, &GridTableView::filterChanged, [&] { ++changes; });
    f->BeginUpdate();
    f->Clear();
    // The OR group sits under the root, which is why the filter text shows it in parentheses.
    GridFilterGroup* g = f->Root()->AddGroup(GridFilterBool::Or);
    g->AddItem(Col("name"), GridFilterOperator::Like, "%СК%");
    g->AddItem(Col("author"), GridFilterOperator::Like, "%СК%");
    f->EndUpdate();
    // The whole batch between BeginUpdate and EndUpdate emits filterChanged once.
    EXPECT_EQ(changes, 1);
    // "%СК%" matches Дубровский by name and Чуковский by author.
    EXPECT_EQ(Ids(), (std::vector<int>{3, 5}));
    EXPECT_TRUE(f->IsFiltering());
    EXPECT_EQ(f->FilterText(), "(NAME LIKE '%СК%' ИЛИ AUTHOR LIKE '%СК%')");
    EXPECT_TRUE(box->isVisible());
    EXPECT_EQ(view.findChild<QLabel*>("FilterBoxText")->text(), f->FilterText());

    // An AND at the root with a NULL-displayed condition.
    f->Root()->AddItem(Col("date_return"), GridFilterOperator::Greater, QDateTime(QDate(1899, 12, 30), QTime(0, 0)), "NULL");
    EXPECT_EQ(Ids(), (std::vector<int>{3}));
    EXPECT_TRUE(f->FilterText().endsWith(" И DATE_RETURN > NULL"));

    // The clear button empties the tree; the filter stays active.
    view.findChild<QToolButton*>("FilterBoxClear")->click();
    EXPECT_EQ(view.RecordCount(), 5);
    // Clearing removes the conditions, but the filter stays switched on.
    EXPECT_TRUE(f->Active());
    EXPECT_FALSE(f->IsFiltering());
    EXPECT_FALSE(box->isVisible());

    // An empty OR group filters nothing.
    f->Root()->AddGroup(GridFilterBool::Or);
    EXPECT_EQ(view.RecordCount(), 5);
    EXPECT_FALSE(f->IsFiltering());

    // Removing a column drops its conditions.
    f->Root()->AddItem(Col("author"), GridFilterOperator::Equal, "Пушкин");
    EXPECT_EQ(view.RecordCount(), 2);
    // Removing the column takes its condition with it, and all five records come back.
    view.RemoveColumn(Col("author"));
    EXPECT_EQ(view.RecordCount(), 5);
}

TEST_F(Fixture, AFilterOfThousandsOfConditionsShowsTheBeginningOfItsText)
{
    GridFilter* f = view.Filter();
    view.show();
    f->BeginUpdate();
    // 5000 AND pairs under one OR group make a filter text longer than 100,000 characters.
    GridFilterGroup* any = f->Root()->AddGroup(GridFilterBool::Or);
    for (int i = 0; i < 5000; ++i) {
        GridFilterGroup* g = any->AddGroup(GridFilterBool::And);
        g->AddItem(Col("id"), GridFilterOperator::Equal, i);
        g->AddItem(Col("name"), GridFilterOperator::Equal, QString("Книга %1").arg(i));
    }
    f->EndUpdate();
    const QString full = f->FilterText();
    ASSERT_GT(full.size(), 100000);
    for (qsizetype limit : {1, 17, 1000, 4096}) {
        // With a limit, FilterText returns the first limit characters followed by "…".
        EXPECT_EQ(f->FilterText(limit), full.left(limit) + QChar(0x2026)) << limit;
    }
    // The box's label is given the text cut at 1000 characters.
    EXPECT_EQ(view.findChild<QLabel*>("FilterBoxText")->text(), full.left(1000) + QChar(0x2026));
    // The line shows what fits in the view's width: the text asks for no room of its own.
    QApplication::processEvents();
    // The long text must not widen the view's size hints; the label elides to its own width
    // instead.
    EXPECT_LE(view.minimumSizeHint().width(), 300);
    EXPECT_LE(view.sizeHint().width(), 900);
    auto* line = static_cast<ElidedLabel*>(view.findChild<QLabel*>("FilterBoxText"));
    EXPECT_TRUE(line->ShownText().endsWith(QChar(0x2026)));
    EXPECT_LE(line->fontMetrics().horizontalAdvance(line->ShownText()), line->contentsRect().width());
    // A text within the limit is whole.
    EXPECT_EQ(f->FilterText(full.size()), full);
    // The ellipsis is added only when the text is longer than the limit.
    EXPECT_EQ(f->FilterText(full.size() - 1), full.left(full.size() - 1) + QChar(0x2026));
}

TEST_F(Fixture, NavigatorAndFocusFollowTheSource)
{
    // The navigator text counts from 1: record 3 is shown as "4 из 5".
    EXPECT_EQ(view.FocusedRecordIndex(), 0);
    EXPECT_EQ(view.NavigatorText(), "1 из 5");
    src.SetCurrent(3);
    EXPECT_EQ(view.FocusedRecordIndex(), 3);
    EXPECT_EQ(view.NavigatorText(), "4 из 5");
    // Moving the tree's current index moves the source's current record. Navigator buttons move it
    // too.
    view.Tree()->setCurrentIndex(view.Model()->index(1, 2));
    EXPECT_EQ(src.Current(), 1);
    view.findChild<QToolButton*>("NavigatorNext")->click();
    EXPECT_EQ(src.Current(), 2);
    view.findChild<QToolButton*>("NavigatorLast")->click();
    EXPECT_EQ(src.Current(), 4);
    EXPECT_EQ(view.findChild<QLabel*>("NavigatorInfo")->text(), "5 из 5");
}

// Turned on before its window shows, the navigator is laid out by that show: its buttons and its
// text side by side in the bar, the bar under the rows.
TEST_F(Fixture, ANavigatorTurnedOnBeforeItsWindowShowsIsLaidOutByTheShow)
{
    // The navigator is switched on before the first show, and the layout must still place it after
    // that show.
    view.SetNavigatorVisible(true);
    view.show();
    auto* bar = view.findChild<QWidget*>("Navigator");
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->isVisible());
    EXPECT_GT(bar->height(), 0);
    EXPECT_LE(bar->geometry().bottom(), view.rect().bottom());
    EXPECT_GE(bar->geometry().top(), view.Tree()->geometry().bottom());
    int right = -1;
    // The four buttons must be non-empty, inside the bar and in left-to-right order. Each one's x
    // is checked against the right edge of the one before.
    for (const char* name : {"NavigatorFirst", "NavigatorPrior", "NavigatorNext", "NavigatorLast"}) {
        auto* b = bar->findChild<QToolButton*>(name);
        ASSERT_NE(b, nullptr) << name;
        EXPECT_FALSE(b->geometry().isEmpty()) << name;
        EXPECT_GT(b->x(), right) << name;
        EXPECT_TRUE(bar->rect().contains(b->geometry())) << name;
        right = b->geometry().right();
    }
    auto* info = bar->findChild<QLabel*>("NavigatorInfo");
    ASSERT_NE(info, nullptr);
    EXPECT_GT(info->x(), right);
    // The info label gets at least its preferred width, so its text is not cut.
    EXPECT_GE(info->width(), info->sizeHint().width());
}

TEST_F(Fixture, ColumnPositionsTagsAndLookups)
{
    GridColumn* pages = Col("pages");
    EXPECT_EQ(pages->Index(), 4);
    // SetIndex moves pages to position 0 and shifts id to 1. The header's visual order follows.
    pages->SetIndex(0);
    EXPECT_EQ(pages->Index(), 0);
    EXPECT_EQ(view.ColumnAtPosition(0), pages);
    EXPECT_EQ(view.ColumnAtPosition(1), Col("id"));
    EXPECT_EQ(view.Tree()->header()->visualIndex(view.ItemIndex(pages)), 0);
    EXPECT_EQ(view.ColumnByTag(4), pages);
    EXPECT_EQ(view.ColumnByName("m_viewpages"), pages);
    // The position survives a rebuild of the model.
    Col("id")->SetSortOrder(GridColumn::Sort::Descending);
    EXPECT_EQ(view.Tree()->header()->visualIndex(view.ItemIndex(pages)), 0);
    Col("name")->SetVisible(false);
    EXPECT_TRUE(view.Tree()->header()->isSectionHidden(view.ItemIndex(Col("name"))));
}

TEST_F(Fixture, ContentStylesEmptyTextAndDisplay)
{
    GridStyle red("red"), content("content");
    red.SetTextColor(Qt::red);
    red.SetBold(true);
    content.SetColor(QColor("#DBF0F9"));
    view.SetContentStyle(&content);
    // The handler styles only record 2's date cell in red bold. Other cells get nullptr, and the
    // content style then gives them its background.
    view.SetContentStyleHandler([&](int record, GridColumn* c) -> GridStyle* {
        return c->DataField() == "date_return" && record == 2 ? &red : nullptr;
    });
    const QModelIndex styled = view.Model()->index(2, 3);
    EXPECT_EQ(styled.data(Qt::ForegroundRole).value<QColor>(), QColor(Qt::red));
    EXPECT_TRUE(styled.data(Qt::FontRole).value<QFont>().bold());
    EXPECT_EQ(view.Model()->index(1, 3).data(Qt::BackgroundRole).value<QColor>(), QColor("#DBF0F9"));

    view.SetEmptyText("<База данных пуста - добавьте карточки книг>");
    // Once the source is emptied, the focused record is -1 and the navigator shows zero of zero.
    src.Clear();
    EXPECT_EQ(view.RecordCount(), 0);
    EXPECT_EQ(view.FocusedRecordIndex(), -1);
    EXPECT_EQ(view.NavigatorText(), "0 из 0");
    view.show();
    // The repaint paints the empty view with its empty text.
    view.Tree()->viewport()->repaint();
}

TEST_F(Fixture, AutoWidthSharesTheWidth)
{
    view.show();
    view.SetColumnAutoWidth(true);
    int total = 0;
    for (int i = 0; i < view.ColumnCount(); ++i)
        total += view.Tree()->header()->sectionSize(i);
    // With auto width on, the section sizes add up to exactly the viewport's width.
    EXPECT_EQ(total, view.Tree()->viewport()->width());
    view.SetColumnAutoWidth(false);
    // Turning auto width off gives section 0 a size of 100 again.
    EXPECT_EQ(view.Tree()->header()->sectionSize(0), 100);
    view.SetHeaderHeight(40);
    EXPECT_EQ(view.Tree()->header()->height(), 40);
}

TEST(GridDataSet, FocusedRecordFollowsTheDataSet)
{
    SqlConnection con;
    con.Open(TestEnv::Home() + "grid.sflr", false);
    // The three books have pages 10, 3 and 7, stored as records 0, 1 and 2.
    con.ExecSQL("CREATE TABLE books (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT, author TEXT, pages INTEGER);"
                "INSERT INTO books (name, author, pages) VALUES ('Б', 'Икс', 10), ('а', 'Игрек', 3), ('В', 'Икс', 7);");
    ClientDataSet ds;
    ds.SetConnection(&con);
    ds.SetTableName("books");
    ds.Open();
    GridTableView view("v");
    view.SetDataSet(&ds);
    for (const char* f : {"id", "name", "author", "pages"}) {
        GridColumn* c = view.CreateColumn(QString("v") + f);
        c->SetDataField(f);
    }
    EXPECT_EQ(view.RecordCount(), 3);
    view.ColumnByField("pages")->SetSortOrder(GridColumn::Sort::Ascending);
    // Ascending pages puts record 1 (3) first, then 2 (7), then 0 (10).
    EXPECT_EQ(view.RecordsInViewOrder(), (std::vector<int>{1, 2, 0}));
    view.Tree()->setCurrentIndex(view.Model()->index(2, 0));
    // View row 2 is record 0, and focusing it moves the data set to record 0.
    EXPECT_EQ(ds.RecNo(), 0);
    ds.Last();
    EXPECT_EQ(view.FocusedRecordIndex(), 2);

    // A row written and read back re-sorts the view.
    con.ExecSQL("UPDATE books SET pages = 1 WHERE id = 1");
    // Record 0 now has pages 1. Refreshing that one record re-sorts it to the front.
    ds.RefreshRecord(1);
    EXPECT_EQ(view.RecordsInViewOrder(), (std::vector<int>{0, 1, 2}));
    view.ColumnByField("author")->SetGroupIndex(0);
    // The authors Икс and Игрек make two groups.
    EXPECT_EQ(view.Model()->rowCount(), 2);
    // The match ignores case, so only the book named "а" passes.
    view.Filter()->Root()->AddItem(view.ColumnByField("name"), GridFilterOperator::Like, "%А%");
    EXPECT_EQ(view.RecordCount(), 1);
}

}

// A sort by one column reads its keys in place and sorts them paired with the rows; the order is
// the built-in compare's (or the rule key's) over the values, equal keys in their stored order,
// both ways, with empty, unreadable and mixed cells among them.
TEST(GridDataSet, OneColumnSortKeepsTheCompareOrderAndTheOrderOfEqualKeys)
{
    SqlConnection con;
    con.Open(TestEnv::Home() + "sortkeys.sflr", false);
    // Each column mixes values: nulls, empty strings, text that is not a number or date, padded
    // and comma-decimal numbers, and values that tie. Rows are stored as records 0 to 7 in insert
    // order.
    con.ExecSQL("CREATE TABLE books (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT, pages INTEGER, price FLOAT,"
                " date_return DATETIME);"
                "INSERT INTO books (name, pages, price, date_return) VALUES"
                " ('ёж', 3, 2.5, '01.03.2024'), (NULL, NULL, NULL, NULL), ('Еж', 1, '', '01.03.2024'),"
                " ('а', '', 2.5, ''), ('ЖУК', 3, 'x', '29.02.2024 23:59:00'), ('жук', 'x', -1, 'вчера'),"
                " ('ёж', 1, 2.50, '01.03.2024 0:00:00'), ('Ёж', ' 2 ', '3,5', '01.03.2024')");
    ClientDataSet ds;
    ds.SetConnection(&con);
    ds.SetTableName("books");
    ds.Open();
    GridTableView view("v");
    view.SetDataSet(&ds);
    EditRepository repo;
    EditRepositoryItem* intItem = repo.CreateItem(EditRepositoryItem::Kind::SpinInteger, "int");
    for (const char* f : {"id", "name", "pages", "price", "date_return"}) {
        GridColumn* c = view.CreateColumn(QString("v") + f);
        c->SetDataField(f);
    }
    // Only price gets an edit item, so the rule below keys only price. The other columns use the
    // built-in compare.
    view.ColumnByField("price")->SetEditItem(intItem); // the rule below keys it; the others built in
    auto key = [](const QVariant& v) {
        double d = 0;
        // The key is the number rounded to a whole, or -1 when the value is not a number.
        return VariantNumber(v, d) ? std::round(d) : -1.0;
    };
    // The handler declines every pair. Sorting is left to the rule that the second function
    // returns for each column.
    view.SetCompareHandler([](const QVariant&, const QVariant&, int) -> std::optional<int> { return std::nullopt; },
                           [&view, key](int item) {
                               GridTableView::CompareRule r{GridTableView::CompareRule::Kind::Builtin, {}};
                               if (view.Column(item)->EditItem()) {
                                   r = {GridTableView::CompareRule::Kind::Key, key};
                                   r.numberKey = [](double d) { return std::round(d); };
                               }
                               return r;
                           });
    const int n = ds.RecordCount();
    for (const char* f : {"name", "pages", "price", "date_return"})
        for (GridColumn::Sort order : {GridColumn::Sort::Ascending, GridColumn::Sort::Descending}) {
            GridColumn* c = view.ColumnByField(f);
            const int field = ds.FieldIndex(f);
            std::vector<int> want(n);
            std::iota(want.begin(), want.end(), 0);
            // The expected order is a stable sort with the same compare, so equal keys keep record
            // order in both directions. Descending takes r > 0, not a reversal of the ascending
            // result.
            std::stable_sort(want.begin(), want.end(), [&](int a, int b) {
                const QVariant va = ds.Value(a, field), vb = ds.Value(b, field);
                const int r = c->EditItem() ? (key(va) < key(vb) ? -1 : key(vb) < key(va) ? 1 : 0)
                                            : GridTableView::CompareValues(va, vb, c->ValueKind());
                return order == GridColumn::Sort::Descending ? r > 0 : r < 0;
            });
            view.ClearSorting();
            c->SetSortOrder(order);
            EXPECT_EQ(view.RecordsInViewOrder(), want) << f << int(order);
        }
    // The year column's case as the catalogue has it: numbers with ties keep their rows' order.
    view.ClearSorting();
    view.ColumnByField("pages")->SetSortOrder(GridColumn::Sort::Ascending);
    // Null (1), empty (3) and "x" (5) come first in stored order. Then come the two 1s (2, 6),
    // then " 2 " (7), then the two 3s (0, 4).
    EXPECT_EQ(view.RecordsInViewOrder(), (std::vector<int>{1, 3, 5, 2, 6, 7, 0, 4}));
}

// A long text in a narrow cell paints exactly as the style paints the whole text: the view hands
// the style only a beginning still wider than the cell, which it elides at the same place.
TEST(GridPaint, LongTextsInNarrowCellsPaintAsTheWholeText)
{
    const QString word = QStringLiteral("Слово ");
    // Each text exercises a different way of measuring or cutting a string: many words, narrow
    // letters, zero-width characters, combining marks and surrogate pairs. The last text is short
    // and fits without cutting.
    const std::vector<QString> texts = {
        word.repeated(60),                                           // a long annotation
        QString(400, QLatin1Char('i')),                              // narrow letters
        QString(300, QChar(0x200B)) + word.repeated(40),             // zero-width spaces first
        QStringLiteral("e\u0301").repeated(150),                     // combining accents
        QStringLiteral("\U0001F600 ").repeated(120),                 // surrogate pairs
        QStringLiteral("Короткий"),
    };
    GridMemorySource src{{"text"}};
    for (const QString& t : texts)
        src.AppendRow({t});
    GridTableView view("v");
    view.SetDataSource(&src);
    GridColumn* c = view.CreateColumn("vtext");
    c->SetDataField("text");
    view.resize(400, 300);
    view.show();
    auto paint = [&view] {
        QImage img(view.Tree()->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::white);
        QPainter p(&img);
        view.Tree()->viewport()->render(&p);
        return img;
    };
    for (int width : {24, 60, 150}) {
        c->SetWidth(width);
        QCoreApplication::processEvents();
        const QImage ours = paint();
        // The view's own delegate is swapped for a plain QStyledItemDelegate only for the second
        // paint, then restored.
        QAbstractItemDelegate* own = view.Tree()->itemDelegate();
        QStyledItemDelegate plain;
        view.Tree()->setItemDelegate(&plain);
        const QImage whole = paint();
        view.Tree()->setItemDelegate(own);
        // The two images must match pixel for pixel at each width.
        EXPECT_TRUE(ours == whole) << width;
    }
}

// A style that gives only a text colour paints on the look's base: black on a dark look's base
// is swapped for a colour that reads; a style with its own background keeps its colours.
TEST_F(Fixture, ATextColourWithoutItsOwnBackgroundStaysReadableOnADarkBase)
{
    GridStyle bare("bare"), boxed("boxed");
    bare.SetTextColor(Qt::black);
    boxed.SetTextColor(Qt::black);
    boxed.SetColor(QColor(0xDB, 0xF0, 0xF9));
    auto* tree = view.findChild<QTreeView*>();
    for (bool dark : {false, true}) {
        QPalette p = tree->palette();
        // Only the tree's base colour changes between the light and the dark pass.
        p.setColor(QPalette::Base, dark ? QColor(30, 30, 32) : QColor(Qt::white));
        tree->setPalette(p);
        for (GridStyle* s : {&bare, &boxed}) {
            view.SetContentStyleHandler([s](int, GridColumn*) { return s; });
            const QModelIndex cell = tree->model()->index(0, 1);
            const QColor fg = tree->model()->data(cell, Qt::ForegroundRole).value<QColor>();
            const QVariant bgData = tree->model()->data(cell, Qt::BackgroundRole);
            // With no background from the model, the cell is painted on the palette's base colour,
            // so that colour is used for the contrast.
            const QColor bg = bgData.isValid() ? bgData.value<QColor>() : p.color(QPalette::Base);
            // Whatever text colour the model returns must reach a contrast of at least 4.5 against
            // the background it is painted on.
            EXPECT_GE(GridStyle::Contrast(fg, bg), 4.5) << s->objectName().toStdString() << (dark ? " dark" : " light");
            // Black is kept on the light base, and always for the style with its own background.
            // Only bare black on the dark base may change.
            if (s == &boxed || !dark) {
                EXPECT_EQ(fg, QColor(Qt::black));
            }
        }
    }
}

// At any width a caption wraps at its blanks; a word or a last line that does not fit ends in
// "…": every painted line fits the room of its section.
TEST_F(Fixture, HeaderCaptionsWrapOrEndInAnEllipsisNeverCut)
{
    QFont f = view.font();
    f.setPointSize(12);
    view.setFont(f);
    Col("name")->SetCaption("Издательство");
    Col("author")->SetCaption("Серия и номер книги в серии издательства");
    const QFontMetrics fm(view.findChild<QHeaderView*>()->font());
    for (int width : {30, 60, 90, 140, 400}) {
        for (const char* field : {"name", "author"}) {
            GridColumn* c = Col(field);
            c->SetWidth(width);
            // Widths too narrow to hold even "…" are skipped.
            if (view.HeaderCaptionRoom(c) < fm.horizontalAdvance(QChar(0x2026)))
                continue; // no room even for "…"
            const QStringList lines = view.HeaderCaptionLines(c);
            ASSERT_FALSE(lines.isEmpty());
            // A caption takes at most three lines, and each must fit the room of its section.
            EXPECT_LE(lines.size(), 3);
            for (const QString& l : lines)
                EXPECT_LE(fm.horizontalAdvance(l), view.HeaderCaptionRoom(c)) << width << " " << l.toStdString();
            const QString shown = lines.join(' ');
            // If the lines joined by spaces differ from the caption, something was left out, and
            // the ellipsis must show it.
            if (shown != c->Caption()) {
                EXPECT_TRUE(shown.contains(QChar(0x2026))) << width << " " << shown.toStdString();
            }
        }
    }
    Col("name")->SetWidth(400);
    EXPECT_EQ(view.HeaderCaptionLines(Col("name")), QStringList{"Издательство"});
}

// The current row the data source names comes into view: at once in a shown view; in a view on
// a page not shown, when that page is shown (it does not scroll while hidden), also when the
// source names again the row that was current after the user scrolled away from it.
TEST(GridReveal, TheCurrentRowComesIntoViewWhenItsViewIsShown)
{
    // Shown: the row is named while the grid page is visible. HiddenMoved: it is named while the
    // page is hidden. HiddenNamedAgain: it is made current while visible, the user scrolls to the
    // top, the page is hidden, and the source only re-emits the same row.
    enum class Case { Shown, HiddenMoved, HiddenNamedAgain };
    for (const Case c : {Case::Shown, Case::HiddenMoved, Case::HiddenNamedAgain}) {
        SCOPED_TRACE(int(c));
        GridMemorySource src{{"id"}};
        src.SetFieldValueKind(0, GridDataSource::ValueKind::Integer);
        // Two thousand rows make the last one far out of view at a height of 300.
        for (int i = 0; i < 2000; ++i)
            src.AppendRow({i + 1});
        QTabWidget pages;
        pages.addTab(new QWidget, "other");
        auto* view = new GridTableView("v");
        pages.addTab(view, "grid");
        view->SetDataSource(&src);
        view->CreateColumn("vid")->SetDataField("id");
        QTreeView* tree = view->Tree();
        pages.resize(400, 300);
        pages.setCurrentIndex(1);
        pages.show();
        QApplication::processEvents();
        if (c == Case::HiddenNamedAgain) {
            src.SetCurrent(1999);
            QApplication::processEvents();
            // Scrolling to the top moves the current row out of view without changing it.
            tree->verticalScrollBar()->setValue(0);
        }
        if (c != Case::Shown)
            pages.setCurrentIndex(0);
        ASSERT_EQ(tree->isVisible(), c == Case::Shown);
        if (c == Case::HiddenNamedAgain)
            emit src.currentChanged(1999);
        else
            src.SetCurrent(1999);
        // The focus follows at once, even while the view is hidden.
        EXPECT_EQ(view->FocusedRecordIndex(), 1999);
        pages.setCurrentIndex(1);
        QApplication::processEvents();
        const QRect row = tree->visualRect(tree->currentIndex());
        EXPECT_EQ(view->Model()->DataRow(tree->currentIndex()), 1999);
        // After the grid page is shown, the current row must lie wholly inside the viewport.
        EXPECT_TRUE(tree->viewport()->rect().contains(row)) << row.y() << " in " << tree->viewport()->height();
    }
}
