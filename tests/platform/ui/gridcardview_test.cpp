/*
 * Tests a card view with its records filled in code and with its records bound to a data set. The
 * tests check the navigator's "n из m" text and the focused index. They also check display text
 * from an edit item or from a row's OnGetDisplayText handler. Picture decoding is checked through
 * CoverDecodes: once per record and card width, again only for a changed record or a new width.
 * With a data set, the focus and the set's cursor follow each other both ways.
 */
#include "platform/core/ClientDataSet.h"
#include "platform/ui/GridCardView.h"
#include "platform/core/SqlConnection.h"
#include "TestEnv.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QListView>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

TEST(GridCardView, EmptyViewShowsItsTextAndNavigator)
{
    GridCardView v("m_cxGrid_WhatReadCardView1");
    v.SetEmptyText("< Список желаний пуст>");
    v.resize(500, 300);
    v.show();
    // Paints the empty view once so its empty-text drawing runs; the counts and navigator text
    // below are what is checked.
    v.List()->viewport()->repaint();
    EXPECT_EQ(v.RecordCount(), 0);
    EXPECT_EQ(v.FocusedRecordIndex(), -1);
    EXPECT_EQ(v.NavigatorText(), "0 из 0");
    // A fresh view reports a card width of 400 before any width is set.
    EXPECT_EQ(v.CardWidth(), 400);
}

TEST(GridCardView, RecordsAddedInCodeByRowName)
{
    GridCardView v("m_cxGrid_WhatReadCardView1");
    EditRepository repo;
    GridCardRow* name = v.CreateRow("m_cxGrid_WhatReadCardView1Row_Name");
    name->SetCaption("Название");
    GridCardRow* url = v.CreateRow("m_cxGrid_WhatReadCardView1Row_DetailUrl");
    // The hidden URL row still keeps its values, so Value(1, url) below reads them even though no
    // card shows them.
    url->SetVisible(false);
    GridCardRow* price = v.CreateRow("m_cxGrid_WhatReadCardView1Row_Price");
    // A SpinFloat item formats the stored integer 12 as "12.00".
    price->SetEditItem(repo.CreateItem(EditRepositoryItem::Kind::SpinFloat, "f"));
    price->SetCaptionVisible(false);
    for (int i = 0; i < 3; ++i) {
        const int r = v.AppendRecord();
        v.SetRecordValue(r, "m_cxGrid_WhatReadCardView1Row_Name", QString("Книга %1").arg(i));
        v.SetRecordValue(r, "m_cxGrid_WhatReadCardView1Row_DetailUrl", QString("http://x/%1").arg(i));
        v.SetRecordValue(r, "m_cxGrid_WhatReadCardView1Row_Price", 10 + i);
    }
    v.resize(900, 400);
    v.show();
    EXPECT_EQ(v.RecordCount(), 3);
    v.SetFocusedRecordIndex(1);
    EXPECT_EQ(v.FocusedRecordIndex(), 1);
    // The navigator counts from one: focused index 1 of 3 records reads "2 из 3".
    EXPECT_EQ(v.NavigatorText(), "2 из 3");
    EXPECT_EQ(v.Value(1, url).toString(), "http://x/1");
    EXPECT_EQ(v.DisplayText(2, price), "12.00");
    // The navigator's buttons and label are found by object name, so renaming them breaks this
    // lookup.
    v.findChild<QToolButton*>("NavigatorLast")->click();
    EXPECT_EQ(v.FocusedRecordIndex(), 2);
    EXPECT_EQ(v.findChild<QLabel*>("NavigatorInfo")->text(), "3 из 3");

    // The handler replaces the item's formatting: the stored 10 becomes "10 руб", not "10.00 руб".
    price->OnGetDisplayText = [](int, const QVariant& val) { return val.toString() + " руб"; };
    EXPECT_EQ(v.DisplayText(0, price), "10 руб");

    v.SetCardAutoWidth(true);
    EXPECT_GT(v.LaidOutCardWidth(), 0);
    v.List()->viewport()->repaint();
}

TEST(GridCardView, ACoverIsDecodedOncePerRecordAndWidth)
{
    GridCardView v("m_cxGrid_WhatReadCardView1");
    EditRepository repo;
    GridCardRow* cover = v.CreateRow("m_cxGrid_WhatReadCardView1Row_Cover");
    cover->SetEditItem(repo.CreateItem(EditRepositoryItem::Kind::Picture, "pic"));
    GridCardRow* name = v.CreateRow("m_cxGrid_WhatReadCardView1Row_Name");
    // Encodes a solid 600×900 image as PNG bytes, so each record stores compressed data that the
    // view must decode before it can scale it.
    auto png = [](const QColor& c) {
        QImage img(600, 900, QImage::Format_RGB32);
        img.fill(c);
        QByteArray bytes;
        QBuffer buf(&bytes);
        buf.open(QIODevice::WriteOnly);
        img.save(&buf, "PNG");
        return bytes;
    };
    const QByteArray red = png(Qt::red);
    for (int i = 0; i < 4; ++i) {
        const int r = v.AppendRecord();
        // Every record gets the same bytes, yet the decode count below still grows per record.
        v.SetRecordValue(r, cover->objectName(), red);
        v.SetRecordValue(r, name->objectName(), QString("Книга %1").arg(i));
    }
    v.resize(900, 1200);
    v.show();
    QApplication::processEvents();
    // A paint of the cards (and their size calculation).
    auto paint = [&v] {
        QApplication::processEvents();
        v.List()->viewport()->grab();
    };
    paint();
    // Once per record (and per width the paint and the size calculation ask for).
    const int first = v.CoverDecodes();
    // Four records give at least 4 decodes; 8 allows one more per record if layout and painting
    // ask for two widths.
    EXPECT_GE(first, 4);
    EXPECT_LE(first, 8);
    for (int i = 0; i < 3; ++i)
        paint();
    // Repeated paints must reuse the scaled pictures, so the count stays where it was.
    EXPECT_EQ(v.CoverDecodes(), first);
    // The scaled picture is what the card shows and measures.
    const QImage shown = v.List()->viewport()->grab().toImage();
    // A pixel 10 px inside the first card's top-left corner must be red, so the decoded cover is
    // really drawn there.
    EXPECT_EQ(QColor(shown.pixel(v.List()->visualRect(v.List()->model()->index(0, 0)).topLeft() + QPoint(10, 10))),
              QColor(Qt::red));
    // A changed record decodes its new cover once.
    v.SetRecordValue(2, cover->objectName(), png(Qt::blue));
    paint();
    const int changed = v.CoverDecodes();
    EXPECT_GT(changed, first);
    // Only record 2 decodes again, at most once for each of the two widths.
    EXPECT_LE(changed, first + 2);
    paint();
    EXPECT_EQ(v.CoverDecodes(), changed);
    // Another width: each picture once more.
    v.SetCardWidth(300);
    paint();
    const int afterResize = v.CoverDecodes();
    EXPECT_GT(afterResize, changed);
    EXPECT_LE(afterResize, changed + 8);
    paint();
    EXPECT_EQ(v.CoverDecodes(), afterResize);
}

TEST(GridCardView, BoundToADataSet)
{
    SqlConnection con;
    // Creates the wish_list table in a database file under the test home directory.
    con.Open(TestEnv::Home() + "wish.sflr", false);
    con.ExecSQL("CREATE TABLE wish_list (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT, author TEXT);"
                "INSERT INTO wish_list (name, author) VALUES ('А', 'Б'), ('В', 'Г');");
    ClientDataSet ds;
    ds.SetConnection(&con);
    ds.SetTableName("wish_list");
    ds.Open();
    GridCardView v("m_cxGrid_WishListDBCardView1");
    GridCardRow* n = v.CreateRow("m_cxGrid_WishListDBCardView1Row_Name");
    n->SetDataField("name");
    // The view takes its records from the open data set; row n reads the "name" field.
    v.SetDataSet(&ds);
    EXPECT_EQ(v.RecordCount(), 2);
    EXPECT_EQ(v.DisplayText(1, n), "В");
    ds.Last();
    // Moving the data set's cursor to its last row moves the focus to index 1.
    EXPECT_EQ(v.FocusedRecordIndex(), 1);
    v.SetFocusedRecordIndex(0);
    // Focusing card 0 moves the data set's cursor back, and RecNo reads 0 for the first row here.
    EXPECT_EQ(ds.RecNo(), 0);
}

}
