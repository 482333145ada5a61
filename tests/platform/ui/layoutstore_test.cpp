/*
 * Checks that a layout store writes registered properties of grid columns, views, check boxes,
 * windows and a vertical grid to an ini file, and that a fresh store reads them back. Each test
 * builds new objects and registers them with the property names to keep, then calls Store or
 * Restore. A restoring store reads only the names it was given, so the second half of each test
 * registers the same list again. Further cases cover a missing file, a folder that cannot be
 * written, a byte order mark with spaced keys, and column positions kept through a MemIniFile.
 */
#include "platform/ui/GridTableView.h"
#include "platform/ui/LayoutStore.h"
#include "platform/core/MemIniFile.h"
#include "TestEnv.h"
#include "platform/ui/VerticalGrid.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <functional>
#include <memory>

namespace {

// Each column is named as the view's name plus its field, so field "name" gives the section
// "m_cxGrid_BookDBTableView1name" that StoredValue is asked for below; each column's tag is its
// creation index.
std::unique_ptr<GridTableView> MakeView(const QStringList& fields)
{
    auto v = std::make_unique<GridTableView>("m_cxGrid_BookDBTableView1");
    v->BeginUpdate();
    for (int i = 0; i < fields.size(); ++i) {
        GridColumn* c = v->CreateColumn(v->objectName() + fields[i]);
        c->SetTag(i);
        c->SetDataField(fields[i]);
    }
    v->EndUpdate();
    return v;
}

// Lists the data fields in visible position order, the form in which the position tests compare
// layouts.
std::vector<QString> Order(const GridTableView& v)
{
    std::vector<QString> out;
    for (GridColumn* c : v.ColumnsInPositionOrder())
        out.push_back(c->DataField());
    return out;
}

TEST(LayoutStore, ColumnPropertiesAndWidgetsRoundTrip)
{
    const QString file = TestEnv::Home() + "data/f_main.ini";
    {
        auto v = MakeView({"id", "name", "author"});
        QCheckBox box;
        box.setObjectName("m_cxCheckBox_WishListOnlyCover");
        box.setChecked(true);
        LayoutStore store("cxPropertiesStore1");
        store.SetFileName(file);
        for (GridColumn* c : v->ColumnsInPositionOrder())
            store.Register(c, {"Width", "SortIndex", "SortOrder", "GroupIndex"});
        store.Register(v.get(), {"OptionsView.ColumnAutoWidth", "OptionsView.DataRowHeight"});
        store.Register(&box, {"Checked"});
        store.Register(&box, {"ActionBars"}); // nothing here answers to it: skipped
        v->ColumnByField("name")->SetWidth(250);
        v->ColumnByField("author")->SetGroupIndex(0);
        v->ColumnByField("id")->SetSortOrder(GridColumn::Sort::Descending);
        v->SetColumnAutoWidth(true);
        v->SetDataRowHeight(30);
        // Store returns whether the file was written; the closing brace then destroys this store,
        // view and box before the second half builds new ones from the same file.
        ASSERT_TRUE(store.Store());
        EXPECT_EQ(store.StoredValue("m_cxGrid_BookDBTableView1name", "Width"), "250");
        EXPECT_EQ(store.StoredValue("m_cxCheckBox_WishListOnlyCover", "Checked"), "True");
        EXPECT_EQ(store.StoredValue("m_cxCheckBox_WishListOnlyCover", "ActionBars"), "");
    }
    auto v = MakeView({"id", "name", "author"});
    QCheckBox box;
    box.setObjectName("m_cxCheckBox_WishListOnlyCover");
    LayoutStore store;
    store.SetFileName(file);
    for (GridColumn* c : v->ColumnsInPositionOrder())
        store.Register(c, {"Width", "SortIndex", "SortOrder", "GroupIndex"});
    store.Register(v.get(), {"OptionsView.ColumnAutoWidth", "OptionsView.DataRowHeight"});
    store.Register(&box, {"Checked"});
    v->BeginUpdate();
    store.Restore();
    v->EndUpdate();
    EXPECT_EQ(v->ColumnByField("name")->Width(), 250);
    EXPECT_EQ(v->ColumnByField("author")->GroupIndex(), 0);
    EXPECT_EQ(v->ColumnByField("id")->SortOrder(), GridColumn::Sort::Descending);
    // Only id was given a sort order, so after restore it holds sort index 0, while name, never
    // sorted, keeps -1.
    EXPECT_EQ(v->ColumnByField("id")->SortIndex(), 0);
    EXPECT_EQ(v->ColumnByField("name")->SortIndex(), -1);
    EXPECT_TRUE(v->ColumnAutoWidth());
    EXPECT_EQ(v->DataRowHeight(), 30);
    EXPECT_TRUE(box.isChecked());
}

TEST(LayoutStore, WindowGeometryAndHeaderWidth)
{
    const QString file = TestEnv::Home() + "data/f_addnewbook.ini";
    {
        QWidget w;
        w.setObjectName("frmAddNewBook");
        w.setGeometry(40, 50, 885, 587);
        VerticalGrid g("m_cxVerticalGrid_RowEditor");
        g.SetRowHeaderWidth(180);
        LayoutStore store;
        store.SetFileName(file);
        store.Register(&w, {"Height", "Left", "Top", "Width", "WindowState"});
        store.Register(&g, {"OptionsView.RowHeaderWidth"});
        store.SetActive(true); // writes itself when destroyed
        w.show();
    }
    QWidget w;
    w.setObjectName("frmAddNewBook");
    VerticalGrid g("m_cxVerticalGrid_RowEditor");
    LayoutStore store;
    store.SetFileName(file);
    store.Register(&w, {"Height", "Left", "Top", "Width", "WindowState"});
    store.Register(&g, {"OptionsView.RowHeaderWidth"});
    store.Restore();
    EXPECT_EQ(w.size(), QSize(885, 587));
    EXPECT_EQ(g.RowHeaderWidth(), 180);
    // The window was shown in its normal state, which the store writes as "0".
    EXPECT_EQ(store.StoredValue("frmAddNewBook", "WindowState"), "0");
}

TEST(LayoutStore, MissingFileRestoresNothingAndFailedWriteKeepsTheFile)
{
    auto v = MakeView({"id", "name"});
    LayoutStore store;
    store.SetFileName(TestEnv::Home() + "nowhere/none.ini");
    store.Register(v->Column(0), {"Width"});
    store.Restore();
    // With no file to read, Restore leaves the column at its default width of 100.
    EXPECT_EQ(v->Column(0)->Width(), 100);

    const QString dir = TestEnv::Home() + "ro";
    QDir().mkpath(dir);
    const QString file = dir + "/f.ini";
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[x]\nWidth=7\n");
    }
    // Write permission on the folder is taken away only around Store and handed back right after,
    // so later tests can write there again.
    QFile::setPermissions(dir, QFile::ReadOwner | QFile::ExeOwner);
    store.SetFileName(file);
    const bool wrote = store.Store();
    QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Only when Store reports failure is the file compared byte for byte with what was written
    // before it, showing that a failed write leaves the old contents.
    if (!wrote) { // root may write anyway
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), QByteArray("[x]\nWidth=7\n"));
    }
}

TEST(LayoutStore, AByteOrderMarkAndBlanksAroundTheEqualsSignAreNoText)
{
    auto v = MakeView({"id", "name"});
    LayoutStore store;
    // The file opens with a UTF-8 byte order mark, ends lines with CRLF and puts spaces round the
    // equals sign; Restore must still find the section and read Width as 77.
    store.SetFileName(TestEnv::WriteFile("data/bom.ini", "\xEF\xBB\xBF[m_cxGrid_BookDBTableView1id]\r\nWidth = 77\r\n"));
    store.Register(v->Column(0), {"Width"});
    store.Restore();
    EXPECT_EQ(v->Column(0)->Width(), 77);
}

TEST(ColumnPositions, PermutationRestoresExactlyAndNewColumnsStayAtTheEnd)
{
    const QString file = TestEnv::Home() + "data/f_main.ini2";
    QDir().mkpath(TestEnv::Home() + "data"); // the program folder always has its data folder
    {
        auto v = MakeView({"id", "name", "author", "year", "isbn"});
        v->ColumnByField("isbn")->SetIndex(0);
        v->ColumnByField("id")->SetIndex(3);
        v->ColumnByField("author")->SetIndex(1);
        MemIniFile ini(file);
        // WriteColumnPositions fills only the in-memory ini; UpdateFile puts it on disk so the
        // later read of the same path sees it.
        LayoutStore::WriteColumnPositions(ini, v.get());
        ini.UpdateFile();
    }
    auto saved = MakeView({"id", "name", "author", "year", "isbn"});
    // The expected order comes from repeating the same three moves on a fresh view, so the test
    // does not depend on how SetIndex shifts the other columns.
    const std::vector<QString> expected = [] {
        auto v = MakeView({"id", "name", "author", "year", "isbn"});
        v->ColumnByField("isbn")->SetIndex(0);
        v->ColumnByField("id")->SetIndex(3);
        v->ColumnByField("author")->SetIndex(1);
        return Order(*v);
    }();
    MemIniFile ini(file);
    LayoutStore::ReadColumnPositions(ini, saved.get());
    EXPECT_EQ(Order(*saved), expected);

    // A field added since the save is built last and stays there.
    auto grown = MakeView({"id", "name", "author", "year", "isbn", "user_field1"});
    // The same ini is read into a view with one more column; that column has no saved position and
    // must end after all the saved ones.
    LayoutStore::ReadColumnPositions(ini, grown.get());
    std::vector<QString> withNew = expected;
    withNew.push_back("user_field1");
    EXPECT_EQ(Order(*grown), withNew);
}

TEST(ColumnPositions, OutOfRangeAndMissingKeysMoveNothing)
{
    // One saved position lies past the last column and one is negative; neither may move a column,
    // and author has no key at all.
    const QString file = TestEnv::WriteFile("data/pos.ini2",
        "[m_cxGrid_BookDBTableView1]\nm_cxGrid_BookDBTableView1id=99\nm_cxGrid_BookDBTableView1name=-1\n");
    auto v = MakeView({"id", "name", "author"});
    MemIniFile ini(file);
    LayoutStore::ReadColumnPositions(ini, v.get());
    EXPECT_EQ(Order(*v), (std::vector<QString>{"id", "name", "author"}));
}

}

// A window comes back where it was, in the convention move() uses (the frame's corner), run
// after run; a window never shown in a run leaves the stored place as it was.
TEST(LayoutStore, AWindowKeepsItsPlaceAndOneNeverShownSavesNothing)
{
    // The file is removed first, so the first run restores nothing and starts from the window's
    // defaults.
    const QString file = TestEnv::Home() + "data/f_place.ini";
    QFile::remove(file);
    // Each call stands for one session of the program: a fresh widget and store, Restore before
    // any showing, the action, then Store.
    auto run = [&](bool show, const std::function<void(QWidget&)>& act) {
        QWidget w;
        w.setObjectName("frmPlace");
        LayoutStore store;
        store.SetFileName(file);
        store.Register(&w, {"Height", "Left", "Top", "Width", "WindowState"});
        store.Restore();
        if (show) {
            w.show();
            // Events are processed after show, so the window's geometry is settled before act
            // reads it and Store saves it.
            QApplication::processEvents();
        }
        act(w);
        store.Store();
    };
    run(true, [](QWidget& w) {
        w.move(130, 140);
        w.resize(500, 400);
    });
    // Three more sessions each restore and store again, so any gap between pos() and the frame
    // corner would grow run by run and fail a later run.
    for (int i = 0; i < 3; ++i)
        run(true, [&](QWidget& w) {
            EXPECT_EQ(w.pos(), QPoint(130, 140)) << "run " << i;
            EXPECT_EQ(w.frameGeometry().topLeft(), QPoint(130, 140)) << "run " << i;
            EXPECT_EQ(w.size(), QSize(500, 400));
        });
    // Not shown: nothing of the window's place changes in the file.
    run(false, [](QWidget& w) { w.move(0, 0); });
    run(true, [](QWidget& w) { EXPECT_EQ(w.pos(), QPoint(130, 140)); });
    QFile::remove(file);
    // After the file is removed, a session whose window is never shown must write no window keys,
    // which the probe store reads back as empty strings.
    run(false, [](QWidget&) {});
    LayoutStore probe;
    probe.SetFileName(file);
    for (const char* key : {"Left", "Top", "Width", "Height", "WindowState"})
        EXPECT_EQ(probe.StoredValue("frmPlace", key), QString()) << key;
}
