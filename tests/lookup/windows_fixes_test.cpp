// The wizard and the result window as a new user meets them: every way in sight, captions whole,
// the settings buttons speaking for their action, result columns in step with the book view.
#include "WindowsFixture.h"
#include "Named.h"

#include <QAction>
#include <QHeaderView>
#include <QTabBar>
#include <QTabWidget>
#include <QTreeView>

using namespace wf;

class WindowsFixes : public WindowsTest {};

TEST_F(WindowsFixes, WizardShowsAllThreeWaysAtOnce)
{
    // The wizard is shown and events are pumped so that the tab bar has real geometry before the
    // tab rectangles are measured.
    frmAddBookMaster->show();
    QApplication::processEvents();
    QTabBar* bar = Named<QTabWidget>(frmAddBookMaster, "cxPageControl1")->tabBar();
    ASSERT_EQ(bar->count(), 3);
    EXPECT_EQ(bar->tabText(0), U("По названию"));
    EXPECT_EQ(bar->tabText(1), U("По ISBN"));
    EXPECT_EQ(bar->tabText(2), U("Вручную"));
    // No scroll buttons, and every tab rectangle lies inside the bar, so all three captions are
    // visible at once.
    EXPECT_FALSE(bar->usesScrollButtons());
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(bar->rect().contains(bar->tabRect(i))) << i;
    frmAddBookMaster->hide();
}

TEST_F(WindowsFixes, LastAddedListShowsItsCaptionsWhole)
{
    GridTableView* v = Named<GridTableView>(frmAddBookMaster, "m_cxGrid_LastAddBooksTableView");
    QHeaderView* h = v->Tree()->header();
    const QFontMetrics fm(h->font());
    for (GridColumn* c : {Named<GridColumn>(frmAddBookMaster, "m_cxGrid_LastAddBooksTableViewColumn_ID"),
                          Named<GridColumn>(frmAddBookMaster, "m_cxGrid_LastAddBooksTableViewColumn_PlaceStorage")}) {
        SCOPED_TRACE(c->Caption().toStdString());
        // The ID column also carries its sort mark.
        const int mark = c->SortOrder() != GridColumn::Sort::None ? 16 : 0;
        EXPECT_GE(c->Width(), fm.horizontalAdvance(c->Caption()) + 8 + mark);
    }
    EXPECT_EQ(Named<GridColumn>(frmAddBookMaster, "m_cxGrid_LastAddBooksTableViewColumn_ID")->Caption(), U("ID (№ Карточки)"));
    EXPECT_EQ(Named<GridColumn>(frmAddBookMaster, "m_cxGrid_LastAddBooksTableViewColumn_PlaceStorage")->Caption(), U("Место хранения"));
}

TEST_F(WindowsFixes, MainColumnWithABadTagDoesNotShiftTheResults)
{
    GridTableView* main = host->BookView();
    // Tag 99 points outside the field list. Every other field must still find its result column by
    // name, and the column at publisher's position must be hidden.
    main->ColumnByField("publisher")->SetTag(99); // no such field in the list
    frmAddBookSearchResult->CreateResultColumns();
    GridTableView* v = Named<GridTableView>(frmAddBookSearchResult, "m_cxGrid_ResultTableView1");
    ASSERT_EQ(v->ColumnCount(), main->ColumnCount());
    for (const FieldDef& d : Fields()) {
        const QString f = QString::fromLatin1(d.name);
        if (f == "publisher")
            continue;
        const int c = frmAddBookSearchResult->ResultColumnIndex(f);
        ASSERT_GE(c, 0) << d.name;
        EXPECT_EQ(v->ColumnAtPosition(c)->DataField(), f) << d.name;
    }
    EXPECT_FALSE(v->ColumnAtPosition(main->ColumnByField("publisher")->Index())->Visible());

    // A found record lands in its own columns.
    MVector<MRecord*> results;
    auto* r = new MRecord;
    r->Set(QStringLiteral("isbn"), new QVariant(QStringLiteral("978-5-17-118366-2")));
    r->Set(QStringLiteral("pages"), new QVariant(QStringLiteral("480")));
    r->Set(QStringLiteral("name"), new QVariant(U("Мастер и Маргарита")));
    results.push_back(r);
    // Each record goes in through AddResultRow; the cells are then read back by field name.
    for (MRecord* rec : results)
        frmAddBookSearchResult->AddResultRow(*rec);
    EXPECT_EQ(ValueText(frmAddBookSearchResult, 0, "isbn"), "978-5-17-118366-2");
    EXPECT_EQ(ValueText(frmAddBookSearchResult, 0, "pages"), "480");
    EXPECT_EQ(ValueText(frmAddBookSearchResult, 0, "name"), U("Мастер и Маргарита"));
}
