// Yes/no values in a grid are check marks, whether a check box item shows them or not; the words
// "True" and "False" are never painted, while exports and filters keep their texts.
#include "platform/ui/EditRepositoryItem.h"
#include "platform/ui/GridExport.h"
#include "platform/ui/GridModel.h"
#include "platform/ui/GridTableView.h"

#include <QApplication>
#include <QTreeView>
#include <gtest/gtest.h>

namespace {

using VK = GridDataSource::ValueKind;

struct Case
{
    const char* what;
    VK kind;            // the field's kind
    bool checkItem;     // shown through a check box item
    QVariant value;
    QVariant checkState; // null: no check mark
    QString shown;      // the cell's text
    QString exported;   // the text an export file gets
};

} // namespace

TEST(GridCheckCells, YesNoValuesAreCheckMarksNeverWords)
{
    const Case cases[] = {
        {"yes/no field, no item, true", VK::Boolean, false, true, Qt::Checked, "", "True"},
        {"yes/no field, no item, false", VK::Boolean, false, false, Qt::Unchecked, "", "False"},
        {"yes/no field, no item, empty", VK::Boolean, false, QVariant(), Qt::Unchecked, "", ""},
        {"text field, no item, a yes/no value", VK::Text, false, true, Qt::Checked, "", "True"},
        {"text field, no item, the word", VK::Text, false, QStringLiteral("True"), QVariant(), "True", "True"},
        {"check box item over stored text", VK::Text, true, QStringLiteral("False"), Qt::Unchecked, "", "False"},
        {"check box item over a yes/no value", VK::Boolean, true, true, Qt::Checked, "", "True"},
        {"number field, no item", VK::Integer, false, 1, QVariant(), "1", "1"},
    };
    EditRepository repo;
    EditRepositoryItem* check = repo.CreateItem(EditRepositoryItem::Kind::CheckBox, "check");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GridMemorySource src;
        src.AddField("v", c.kind);
        src.AppendRow({c.value});
        GridTableView view("v");
        view.SetDataSource(&src);
        GridColumn* col = view.CreateColumn("vv");
        col->SetDataField("v");
        if (c.checkItem)
            col->SetEditItem(check);
        const QModelIndex i = view.Model()->IndexOfDataRow(0, 0);
        ASSERT_TRUE(i.isValid());
        EXPECT_EQ(i.data(Qt::DisplayRole).toString(), c.shown);
        const QVariant state = i.data(Qt::CheckStateRole);
        if (c.checkState.isNull())
            EXPECT_FALSE(state.isValid());
        else
            EXPECT_EQ(state.toInt(), c.checkState.toInt());
        // Files keep the texts they always had.
        EXPECT_EQ(GridExport::CellOf(&view, 0, col).text, c.exported);
    }
}

// What the delegate paints: a yes/no cell without an item draws its check mark, as a check box
// item's cell does, and no letters.
TEST(GridCheckCells, APaintedYesNoCellLooksLikeACheckBoxCell)
{
    EditRepository repo;
    EditRepositoryItem* check = repo.CreateItem(EditRepositoryItem::Kind::CheckBox, "check");
    auto paint = [](GridTableView& view) {
        view.resize(200, 120);
        view.show();
        QApplication::processEvents();
        return view.Tree()->viewport()->grab().toImage();
    };
    for (const bool on : {true, false}) {
        SCOPED_TRACE(on);
        GridMemorySource plainSrc, itemSrc;
        plainSrc.AddField("v", VK::Boolean);
        itemSrc.AddField("v", VK::Boolean);
        plainSrc.AppendRow({on});
        itemSrc.AppendRow({on});
        GridTableView plain("plain"), withItem("item");
        plain.SetDataSource(&plainSrc);
        withItem.SetDataSource(&itemSrc);
        plain.CreateColumn("p")->SetDataField("v");
        GridColumn* c = withItem.CreateColumn("i");
        c->SetDataField("v");
        c->SetEditItem(check);
        EXPECT_TRUE(paint(plain) == paint(withItem));
    }
}
