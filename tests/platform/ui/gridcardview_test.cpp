#include "ClientDataSet.h"
#include "GridCardView.h"
#include "SqlConnection.h"
#include "TestEnv.h"

#include <QLabel>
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
    v.List()->viewport()->repaint();
    EXPECT_EQ(v.RecordCount(), 0);
    EXPECT_EQ(v.FocusedRecordIndex(), -1);
    EXPECT_EQ(v.NavigatorText(), "0 из 0");
    EXPECT_EQ(v.CardWidth(), 400);
}

TEST(GridCardView, RecordsAddedInCodeByRowName)
{
    GridCardView v("m_cxGrid_WhatReadCardView1");
    EditRepository repo;
    GridCardRow* name = v.CreateRow("m_cxGrid_WhatReadCardView1Row_Name");
    name->SetCaption("Название");
    GridCardRow* url = v.CreateRow("m_cxGrid_WhatReadCardView1Row_DetailUrl");
    url->SetVisible(false);
    GridCardRow* price = v.CreateRow("m_cxGrid_WhatReadCardView1Row_Price");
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
    EXPECT_EQ(v.NavigatorText(), "2 из 3");
    EXPECT_EQ(v.Value(1, url).toString(), "http://x/1");
    EXPECT_EQ(v.DisplayText(2, price), "12.00");
    v.findChild<QToolButton*>("NavigatorLast")->click();
    EXPECT_EQ(v.FocusedRecordIndex(), 2);
    EXPECT_EQ(v.findChild<QLabel*>("NavigatorInfo")->text(), "3 из 3");

    price->OnGetDisplayText = [](int, const QVariant& val) { return val.toString() + " руб"; };
    EXPECT_EQ(v.DisplayText(0, price), "10 руб");

    v.SetCardAutoWidth(true);
    EXPECT_GT(v.LaidOutCardWidth(), 0);
    v.List()->viewport()->repaint();
}

TEST(GridCardView, BoundToADataSet)
{
    SqlConnection con;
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
    v.SetDataSet(&ds);
    EXPECT_EQ(v.RecordCount(), 2);
    EXPECT_EQ(v.DisplayText(1, n), "В");
    ds.Last();
    EXPECT_EQ(v.FocusedRecordIndex(), 1);
    v.SetFocusedRecordIndex(0);
    EXPECT_EQ(ds.RecNo(), 0);
}

}
