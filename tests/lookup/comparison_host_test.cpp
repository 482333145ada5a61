// The price comparison window with a host that is not the main window: its information lines
// take the host's column captions, and its new search, comparisons and close go to the host.
#include "WindowsFixture.h"
#include "Named.h"

#include "lookup/Unit_frmFindBookForBuySearchResult.h"

#include <QAction>

using namespace wf;

class ComparisonHost : public WindowsTest {};

TEST_F(ComparisonHost, InformationCommandsAndCloseGoThroughTheHost)
{
    TfrmFindBookForBuySearchResult w(host, &dmData->Operations());
    MVector<MRecord*> results;
    auto* r = new MRecord;
    r->Set(QStringLiteral("name"), new QVariant(U("Пикник на обочине")));
    r->Set(QStringLiteral("isbn"), new QVariant(QStringLiteral("978-5-17-000000-1")));
    r->Set(QStringLiteral("publisher"), new QVariant(U("АСТ")));
    r->Set(QStringLiteral("series"), new QVariant(U("Без колонки"))); // no column in the host's book view
    results.push_back(r);
    w.AddResultRows(results, 0);
    GridTableView* v = Named<GridTableView>(&w, "m_cxGrid_ResultTableView1");
    ASSERT_EQ(v->RecordCount(), 1);
    const QString info = v->Value(0, w.ResultColumn("Information")).toString();
    EXPECT_TRUE(info.contains(U("Издательство: АСТ"))) << info.toStdString();
    EXPECT_TRUE(info.contains(U("ISBN: 978-5-17-000000-1"))) << info.toStdString();
    EXPECT_FALSE(info.contains(U("Без колонки"))) << info.toStdString();
    EXPECT_EQ(w.ResultColumn("Cover")->EditItem(), host->GridItemForType(bftPicture));
    EXPECT_EQ(w.ResultColumn("Price")->EditItem(), host->GridItemForType(bftDecimal));
    EXPECT_GT(host->styled, 0);

    v->SetFocusedRecordIndex(0);
    w.m_MenuItem_ComparePriceByISBNClick();
    w.m_MenuItem_ComparePriceByNameClick();
    Named<QLineEdit>(&w, "m_cxTextEdit_FindNew")->setText(U("Солярис"));
    Named<QPushButton>(&w, "m_cxButton_SearchNew")->click();
    EXPECT_EQ(host->comparisons, (std::vector<std::pair<QString, int>>{
                                     {QStringLiteral("978-5-17-000000-1"), 1}, {U("Пикник на обочине"), 2}, {U("Солярис"), 2}}));
    Named<QPushButton>(&w, "m_cxButton_Close")->click();
    EXPECT_EQ(host->findForBuyText, U("Солярис"));
}
