// The header, the group box and the filter drop-downs of a grid view, driven as the user does.
#include "platform/ui/Dialogs.h"
#include "platform/ui/GridModel.h"
#include "platform/ui/GridTableView.h"
#include "platform/ui/LayoutStore.h"
#include "TestEnv.h"

#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QDialog>
#include <QHeaderView>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QTreeView>
#include <gtest/gtest.h>

namespace {

using VK = GridDataSource::ValueKind;

struct Header : ::testing::Test
{
    GridMemorySource src{{"id", "name", "author", "pages"}};
    GridTableView view{"m_view"};
    EditRepository repo;

    void SetUp() override
    {
        // Setting the id field to Integer makes it sort and filter as a number, not as text.
        src.SetFieldValueKind(0, VK::Integer);
        // The data has cases the tests rely on: two authors that differ only in letter case, one
        // empty author, and one empty page count.
        const std::vector<std::vector<QVariant>> rows = {
            {1, "Война и мир", "Толстой Лев", "10"},
            {2, "Анна Каренина", "толстой лев", "3"},
            {3, "Ёлка", "Чуковский", "250"},
            {4, "Евгений Онегин", "Пушкин", ""},
            {5, "Дубровский", "Пушкин", "100"},
            {6, "Муха", "", "5"},
        };
        for (const auto& r : rows)
            src.AppendRow(r);
        view.SetDataSource(&src);
        view.BeginUpdate();
        for (const char* f : {"id", "name", "author", "pages"}) {
            GridColumn* c = view.CreateColumn(QStringLiteral("m_view") + f);
            c->SetDataField(f);
            c->SetCaption(QString::fromLatin1(f).toUpper());
            // The tag is the column's position when it was created, so id, name, author and pages
            // get tags 0 to 3.
            c->SetTag(view.ColumnCount() - 1);
        }
        view.ColumnByField("pages")->SetEditItem(repo.CreateItem(EditRepositoryItem::Kind::SpinInteger, "int"));
        view.EndUpdate();
        // The group box has to be visible before the show, because the drag tests drop headers
        // onto it and read its labels.
        view.SetGroupBoxVisible(true);
        view.resize(700, 400);
        view.show();
        // Event processing lets the header lay out its sections, so the section positions read by
        // the helpers below are real.
        QApplication::processEvents();
    }
    GridColumn* Col(const char* f) { return view.ColumnByField(f); }
    QHeaderView* H() { return view.Tree()->header(); }
    // The point lies 20 pixels inside the section's left edge, at half the header's height. This
    // keeps presses away from the filter button that the drop-down test finds 6 pixels inside the
    // right edge.
    QPoint SectionCentre(GridColumn* c)
    {
        const int logical = view.ItemIndex(c);
        return QPoint(H()->sectionViewportPosition(logical) + 20, H()->height() / 2);
    }
    // The event goes straight to the widget through sendEvent, so the widget handles it before
    // this returns and no window-system input is needed.
    static void Send(QWidget* w, QEvent::Type t, const QPoint& local, const QPoint& global, Qt::MouseButton b,
                     Qt::MouseButtons held)
    {
        QMouseEvent e(t, QPointF(local), QPointF(global), b, held, Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    }
    // Presses on a header section, drags to a global point and releases there.
    void DragHeader(GridColumn* c, const QPoint& globalTarget)
    {
        // Positions are worked out in the header viewport's coordinates. The target may lie
        // outside the viewport (over the group box, say), and then the mapped point is simply
        // outside its rect.
        QWidget* vp = H()->viewport();
        const QPoint p = SectionCentre(c);
        Send(vp, QEvent::MouseButtonPress, p, vp->mapToGlobal(p), Qt::LeftButton, Qt::LeftButton);
        const QPoint mid = vp->mapFromGlobal(globalTarget);
        // The first move goes halfway and the second reaches the target, so the header sees the
        // drag in steps, with the left button held throughout.
        Send(vp, QEvent::MouseMove, (p + mid) / 2, vp->mapToGlobal((p + mid) / 2), Qt::NoButton, Qt::LeftButton);
        Send(vp, QEvent::MouseMove, mid, globalTarget, Qt::NoButton, Qt::LeftButton);
        Send(vp, QEvent::MouseButtonRelease, mid, globalTarget, Qt::LeftButton, Qt::NoButton);
    }
    // Builds the header's context menu for the section under the column's point and returns it, or
    // null if no menu was made.
    QMenu* HeaderMenuOf(GridColumn* c)
    {
        // Menus left from earlier calls are deleted first, so findChild can only return the menu
        // built by this request.
        for (QMenu* m : view.findChildren<QMenu*>("HeaderMenu"))
            delete m;
        emit H()->customContextMenuRequested(SectionCentre(c));
        return view.findChild<QMenu*>("HeaderMenu");
    }
    // Triggers the item whose text matches exactly and closes the menu. If no item matches, the
    // test fails, and a missing menu stops the test at the assertion.
    void Menu(GridColumn* c, const QString& text)
    {
        QMenu* m = HeaderMenuOf(c);
        ASSERT_TRUE(m);
        for (QAction* a : m->actions())
            if (a->text() == text) {
                a->trigger();
                m->close();
                return;
            }
        FAIL() << "no menu item " << text.toStdString();
    }
};

TEST_F(Header, SortedColumnsShowTheirDirection)
{
    // The header icons and tooltips come from the model's headerData, keyed by the column's
    // logical index.
    GridModel* m = view.Model();
    const int name = view.ItemIndex(Col("name")), pages = view.ItemIndex(Col("pages"));
    EXPECT_TRUE(m->headerData(name, Qt::Horizontal, Qt::DecorationRole).isNull());
    // Calling sectionClicked directly runs the view's click handling without any mouse events.
    H()->sectionClicked(name);
    const QIcon up = m->headerData(name, Qt::Horizontal, Qt::DecorationRole).value<QIcon>();
    EXPECT_FALSE(up.isNull());
    EXPECT_TRUE(m->headerData(pages, Qt::Horizontal, Qt::DecorationRole).isNull());
    H()->sectionClicked(name);
    EXPECT_EQ(Col("name")->SortOrder(), GridColumn::Sort::Descending);
    const QIcon down = m->headerData(name, Qt::Horizontal, Qt::DecorationRole).value<QIcon>();
    ASSERT_FALSE(down.isNull());
    // The two directions must use different icons, which shows as different cache keys.
    EXPECT_NE(up.cacheKey(), down.cacheKey());
    EXPECT_TRUE(m->headerData(name, Qt::Horizontal, Qt::ToolTipRole).toString().contains("по убыванию"));
}

// Grouping from the menu always appends, and removing a group closes the gap. Here author, pages
// and name become 0, 1 and 2; removing pages leaves author 0 and name 1; id is then added as 2.
TEST_F(Header, GroupFromTheMenuIsAlwaysTheLastGroup)
{
    Menu(Col("author"), "Группировать по этой колонке");
    Menu(Col("pages"), "Группировать по этой колонке");
    Menu(Col("name"), "Группировать по этой колонке");
    Menu(Col("pages"), "Убрать из группировки");
    Menu(Col("id"), "Группировать по этой колонке");
    const auto groups = view.GroupedColumns();
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(groups[0], Col("author"));
    EXPECT_EQ(groups[1], Col("name"));
    EXPECT_EQ(groups[2], Col("id"));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(groups[i]->GroupIndex(), i);
    EXPECT_EQ(Col("pages")->GroupIndex(), -1);
}

TEST_F(Header, GroupingFoldsLetterCaseAndYoAsSortingDoes)
{
    // These rows add two more authors and names that differ only in case and in ё against е.
    src.AppendRow({7, "ёжик", "Ёжиков", "1"});
    src.AppendRow({8, "ежик", "ежиков", "2"});
    view.GroupByColumn(Col("author"));
    // "", Ёжиков/ежиков, Пушкин, Толстой Лев/толстой лев, Чуковский
    ASSERT_EQ(view.Model()->rowCount(), 5);
    // The caption shows the first stored spelling of the folded group and the count of records in
    // it.
    EXPECT_EQ(view.RowText(1), "AUTHOR : Ёжиков (2)");
    EXPECT_EQ(view.RowText(3), "AUTHOR : Толстой Лев (2)");
    view.UngroupColumn(Col("author"));
    view.GroupByColumn(Col("name"));
    // With grouping by name, the eight names give seven groups.
    EXPECT_EQ(view.Model()->rowCount(), 7); // ёжик and ежик are one group
}

TEST_F(Header, DragAHeaderIntoTheGroupBoxAndItsBoxBackOut)
{
    QWidget* box = view.GroupBox();
    ASSERT_TRUE(box->isVisible());
    // The placeholder text is checked while nothing is grouped; it is hidden once a group exists.
    EXPECT_TRUE(box->findChild<QLabel*>("GroupBoxText")->text() == "Перетащите сюда заголовок колонки для группировки");
    const QPoint boxCentre = box->mapToGlobal(box->rect().center());
    DragHeader(Col("author"), boxCentre);
    ASSERT_EQ(view.GroupedColumns().size(), 1u);
    EXPECT_EQ(view.GroupedColumns()[0], Col("author"));
    EXPECT_EQ(Col("author")->SortOrder(), GridColumn::Sort::None); // the drop is not a click
    // Author keeps its position 2 among id, name, author and pages.
    EXPECT_EQ(Col("author")->Index(), 2);                          // nor a column move
    // Dropping 300 pixels to the right of the box centre puts name after author, at group index 1.
    DragHeader(Col("name"), boxCentre + QPoint(300, 0));
    ASSERT_EQ(view.GroupedColumns().size(), 2u);
    EXPECT_EQ(view.GroupedColumns()[1], Col("name"));
    QApplication::processEvents();

    // The author's box dragged out onto the header ungroups it.
    auto* item = box->findChild<QLabel*>("GroupBoxItemm_viewauthor");
    ASSERT_TRUE(item);
    EXPECT_FALSE(box->findChild<QLabel*>("GroupBoxText")->isVisible());
    const QPoint p = item->rect().center();
    const QPoint out = H()->viewport()->mapToGlobal(SectionCentre(Col("pages")));
    // The drag starts on the item label and is released over the pages section of the header,
    // outside the box.
    Send(item, QEvent::MouseButtonPress, p, item->mapToGlobal(p), Qt::LeftButton, Qt::LeftButton);
    Send(item, QEvent::MouseMove, item->mapFromGlobal(out), out, Qt::NoButton, Qt::LeftButton);
    Send(item, QEvent::MouseButtonRelease, item->mapFromGlobal(out), out, Qt::LeftButton, Qt::NoButton);
    ASSERT_EQ(view.GroupedColumns().size(), 1u);
    EXPECT_EQ(view.GroupedColumns()[0], Col("name"));
    // After author leaves the groups, name moves up from index 1 to 0.
    EXPECT_EQ(Col("name")->GroupIndex(), 0);
    EXPECT_EQ(Col("author")->GroupIndex(), -1);
}

TEST_F(Header, AColumnTheUserMayNotMoveSortOrGroupStaysAsItIs)
{
    GridColumn* name = Col("name");
    // All three user permissions are turned off on the name column only.
    name->Moving = name->Sorting = name->Grouping = false;
    const QPoint pagesRight = H()->viewport()->mapToGlobal(SectionCentre(Col("pages")) + QPoint(40, 0));
    DragHeader(name, pagesRight);
    // Name stays at visual position 1, second after id.
    EXPECT_EQ(H()->visualIndex(view.ItemIndex(name)), 1);
    DragHeader(name, view.GroupBox()->mapToGlobal(view.GroupBox()->rect().center()));
    EXPECT_TRUE(view.GroupedColumns().empty());
    QWidget* vp = H()->viewport();
    const QPoint p = SectionCentre(name);
    // A press and release at the same point is a click, and with sorting off it must leave the
    // order as None.
    Send(vp, QEvent::MouseButtonPress, p, vp->mapToGlobal(p), Qt::LeftButton, Qt::LeftButton);
    Send(vp, QEvent::MouseButtonRelease, p, vp->mapToGlobal(p), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(name->SortOrder(), GridColumn::Sort::None);
    // Another column still moves.
    DragHeader(Col("author"), pagesRight);
    // Author starts at 2, and dropped past the right of pages it becomes the last of the four, at
    // position 3.
    EXPECT_EQ(H()->visualIndex(view.ItemIndex(Col("author"))), 3);
}

TEST_F(Header, FilterDropDownTicksValuesIntoTheFilterTree)
{
    Col("id")->Filtering = false;
    // With Filtering off, the id column shows no drop-down, while other columns keep theirs.
    EXPECT_FALSE(view.HasFilterDropDown(Col("id")));
    EXPECT_TRUE(view.HasFilterDropDown(Col("author")));

    // The button in the header opens the list, and the click sorts nothing.
    const int logical = view.ItemIndex(Col("author"));
    // The press lands 6 pixels inside the section's right edge, where the filter button is.
    const QPoint inButton(H()->sectionViewportPosition(logical) + H()->sectionSize(logical) - 6, H()->height() / 2);
    Send(H()->viewport(), QEvent::MouseButtonPress, inButton, H()->viewport()->mapToGlobal(inButton), Qt::LeftButton,
         Qt::LeftButton);
    Send(H()->viewport(), QEvent::MouseButtonRelease, inButton, H()->viewport()->mapToGlobal(inButton), Qt::LeftButton,
         Qt::NoButton);
    EXPECT_EQ(Col("author")->SortOrder(), GridColumn::Sort::None);
    QWidget* popup = view.findChild<QWidget*>("FilterPopup");
    ASSERT_TRUE(popup);
    auto* list = popup->findChild<QListWidget*>("FilterPopupValues");
    ASSERT_TRUE(list);
    QStringList shown;
    for (int i = 0; i < list->count(); ++i)
        shown << list->item(i)->text();
    // Distinct values in sort order, the empty one first, letter case folded.
    EXPECT_EQ(shown, (QStringList{"(Пустые)", "Пушкин", "Толстой Лев", "Чуковский"}));
    // Ticking Пушкин leaves his two books, and ticking Чуковский as well adds one more, for 3.
    // Ticked values join with OR in the filter text.
    list->item(1)->setCheckState(Qt::Checked);
    EXPECT_EQ(view.RecordCount(), 2);
    list->item(3)->setCheckState(Qt::Checked);
    EXPECT_EQ(view.RecordCount(), 3);
    EXPECT_TRUE(view.ColumnFiltered(Col("author")));
    EXPECT_EQ(view.ColumnFilterTicked(Col("author")), (QStringList{"Пушкин", "Чуковский"}));
    EXPECT_EQ(view.Filter()->FilterText(), "(AUTHOR = 'Пушкин' ИЛИ AUTHOR = 'Чуковский')");
    popup->close();

    // A second column narrows further; numbers compare as numbers.
    auto values = view.ColumnFilterValues(Col("pages"));
    // All six distinct page values are listed, even though the author filter hides three rows. So
    // the list is built from every record, not only the filtered ones. In numeric order they are
    // "", 3, 5, 10, 100 and 250, so index 1 is "3" and index 5 is "250".
    ASSERT_EQ(values.size(), 6u);
    EXPECT_EQ(values[0].text, "");
    EXPECT_EQ(values[1].text, "3");
    EXPECT_EQ(values[5].text, "250");
    // The pages condition adds to the author condition. Only rows passing both stay.
    view.SetColumnFilterValues(Col("pages"), {values[0], values[5]});
    EXPECT_EQ(view.RecordCount(), 2); // Онегин (empty) and Ёлка (250)

    // "Сбросить фильтр" clears what the drop-downs set.
    view.Filter()->Clear();
    EXPECT_EQ(view.RecordCount(), 6);
    EXPECT_FALSE(view.ColumnFiltered(Col("author")));
    EXPECT_TRUE(view.ColumnFilterTicked(Col("author")).isEmpty());
}

TEST_F(Header, CustomConditionFromTheDropDown)
{
    // The scripted answer fills the next dialog the view opens: it picks the operator, types "пуш"
    // and accepts, without showing the dialog to a user.
    Dialogs::ScriptedAnswers answers;
    answers.PushAction([](Dialogs::DialogRequest& req) {
        EXPECT_EQ(req.dialogName, "FilterCustomDialog");
        auto* op = req.dialog->findChild<QComboBox*>("FilterCustomOperator");
        op->setCurrentIndex(op->findText("начинается с"));
        req.dialog->findChild<QLineEdit*>("FilterCustomValue")->setText("пуш");
        return int(QDialog::Accepted);
    });
    QWidget* popup = view.ShowFilterPopup(Col("author"));
    ASSERT_TRUE(popup);
    popup->findChild<QPushButton*>("FilterPopupCustom")->click();
    // The custom condition "starts with пуш" matches the two Пушкин records despite the capital
    // letter, and becomes a LIKE with a trailing %.
    EXPECT_EQ(view.RecordCount(), 2);
    EXPECT_EQ(view.Filter()->FilterText(), "AUTHOR LIKE 'пуш%'");
    // The column's list replaces its custom condition, "(Все)" removes it.
    popup = view.ShowFilterPopup(Col("author"));
    popup->findChild<QPushButton*>("FilterPopupAll")->click();
    EXPECT_EQ(view.RecordCount(), 6);
    EXPECT_FALSE(view.Filter()->IsFiltering());
}

// Encodes a solid red image of the given size as PNG bytes, which serve as picture cell data.
QByteArray Png(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::red);
    QByteArray b;
    QBuffer buf(&b);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return b;
}

TEST(GridRows, DataRowsKeepTheirHeightWhenAGroupRowComesFirst)
{
    GridMemorySource src{{"author", "cover"}};
    for (const char* a : {"Икс", "Игрек"})
        src.AppendRow({a, Png(60, 40)});
    GridTableView view("v");
    EditRepository repo;
    view.SetDataSource(&src);
    GridColumn* author = view.CreateColumn("vauthor");
    author->SetDataField("author");
    GridColumn* cover = view.CreateColumn("vcover");
    cover->SetDataField("cover");
    // The picture edit item is what gives the data rows their height from the 60×40 image.
    cover->SetEditItem(repo.CreateItem(EditRepositoryItem::Kind::Picture, "pic"));
    view.resize(400, 300);
    view.show();
    QApplication::processEvents();
    // The height of a plain data row, taken before grouping, is the reference for the later check.
    const int plain = view.Tree()->visualRect(view.Model()->index(0, 0)).height();
    ASSERT_GE(plain, 32);
    view.GroupByColumn(author);
    // After grouping, row 0 of the model is a group row, and its first child is the first data
    // row.
    view.ExpandAll();
    QApplication::processEvents();
    const QModelIndex group = view.Model()->index(0, 0);
    const QModelIndex data = view.Model()->index(0, 0, group);
    ASSERT_TRUE(view.Model()->IsGroup(group));
    ASSERT_FALSE(view.Model()->IsGroup(data));
    EXPECT_EQ(view.Tree()->visualRect(data).height(), plain);
}

TEST(GridRows, CaptionsAreWholeAtTheLargestFontSize)
{
    GridMemorySource src{{"id"}};
    GridTableView view("v");
    view.SetDataSource(&src);
    GridColumn* c = view.CreateColumn("vid");
    c->SetDataField("id");
    // The caption is too wide for an 80-pixel column at 12 points, so it must wrap onto more than
    // one line.
    c->SetCaption("ID (№ Карточки)");
    c->SetWidth(80);
    view.SetHeaderHeight(40);
    view.resize(400, 300);
    view.show();
    QFont f = view.font();
    f.setPointSize(12);
    view.SetViewFont(f);
    QApplication::processEvents();
    QHeaderView* h = view.Tree()->header();
    EXPECT_EQ(h->textElideMode(), Qt::ElideNone);
    const QFontMetrics fm(h->font());
    // The text room used here is the section width minus 16 pixels, measured with the header's own
    // font and word wrap.
    const int text = fm.boundingRect(QRect(0, 0, 80 - 16, 1000), Qt::TextWordWrap, c->Caption()).height();
    EXPECT_GE(fm.boundingRect(QRect(0, 0, 80 - 16, 1000), Qt::TextWordWrap, c->Caption()).height(), 2 * fm.height() - 2);
    // The header must hold the whole wrapped text plus at least 4 pixels.
    EXPECT_GE(h->height(), text + 4);
    // Small fonts keep the height asked for.
    f.setPointSize(8);
    view.SetViewFont(f);
    // At 8 points the caption fits within 40, so the header goes back to the height set with
    // SetHeaderHeight.
    EXPECT_EQ(h->height(), 40);
}

// The rows start under the header at the height the view gave it, through wrapped captions and
// font changes (the header answers its size hint from that height).
TEST(GridRows, RowsStartUnderTheWholeHeader)
{
    GridMemorySource src{{"id", "name"}};
    src.AppendRow({1, "Муха"});
    GridTableView view("v");
    view.SetDataSource(&src);
    for (const char* f : {"id", "name"}) {
        GridColumn* c = view.CreateColumn(QStringLiteral("v") + f);
        c->SetDataField(f);
        c->SetWidth(70);
    }
    // The long caption wraps at a width of 70, so the header's height depends on the font.
    view.Column(0)->SetCaption("Номер карточки в каталоге");
    view.Column(1)->SetCaption("Название");
    view.resize(400, 300);
    view.show();
    QApplication::processEvents();
    QHeaderView* h = view.Tree()->header();
    // The sizes grow, then shrink, then sit in between. This checks that the header and the rows
    // follow the font in both directions.
    for (int size : {12, 8, 10}) {
        QFont f = view.font();
        f.setPointSize(size);
        view.SetViewFont(f);
        QApplication::processEvents();
        SCOPED_TRACE(size);
        EXPECT_GE(h->height(), 2 * QFontMetrics(h->font()).height());
        // The header's bottom edge and the viewport's top must touch, so no row is hidden under
        // the header.
        EXPECT_EQ(h->geometry().bottom() + 1, view.Tree()->viewport()->geometry().top());
        EXPECT_EQ(view.Tree()->visualRect(view.Model()->index(0, 0)).top(), 0);
    }
}

TEST(GridLayout, RestoreRebuildsTheViewOnce)
{
    // The layout is written to a file under the test home, so the second view reads what the first
    // one stored.
    const QString file = TestEnv::Home() + "data/f_main.ini";
    GridMemorySource src{{"id", "name", "author", "year"}};
    for (int i = 0; i < 50; ++i)
        src.AppendRow({i, QString::number(i % 7), QString::number(i % 3), i % 11});
    // Builds the same columns for both views and registers each column's width, sort and group
    // properties, plus two view options, with the store.
    auto make = [&](GridTableView& v, LayoutStore& store) {
        v.SetDataSource(&src);
        v.BeginUpdate();
        for (const char* f : {"id", "name", "author", "year"}) {
            GridColumn* c = v.CreateColumn(v.objectName() + f);
            c->SetDataField(f);
            store.Register(c, {"Width", "SortIndex", "SortOrder", "GroupIndex"});
        }
        v.EndUpdate();
        store.Register(&v, {"OptionsView.ColumnAutoWidth", "OptionsView.DataRowHeight"});
        store.SetFileName(file);
    };
    {
        GridTableView v("m_cxGrid_BookDBTableView1");
        LayoutStore store;
        make(v, store);
        v.ColumnByField("author")->SetGroupIndex(0);
        v.ColumnByField("year")->SetSortOrder(GridColumn::Sort::Descending);
        v.ColumnByField("name")->SetWidth(170);
        ASSERT_TRUE(store.Store());
    }
    GridTableView v("m_cxGrid_BookDBTableView1");
    LayoutStore store;
    make(v, store);
    int resets = 0;
    // The counter counts model resets during Restore only, because it is connected after the
    // columns are built.
    QObject::connect(v.Model(), &QAbstractItemModel::modelReset, [&] { ++resets; });
    store.Restore();
    // Group, sort and width all restore, yet the model is reset just once.
    EXPECT_EQ(resets, 1);
    EXPECT_EQ(v.ColumnByField("author")->GroupIndex(), 0);
    EXPECT_EQ(v.ColumnByField("year")->SortOrder(), GridColumn::Sort::Descending);
    EXPECT_EQ(v.ColumnByField("name")->Width(), 170);
}

} // namespace
