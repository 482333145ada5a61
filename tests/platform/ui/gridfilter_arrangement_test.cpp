// The view's filter over its kept arrangement: a search extended key by key, shortened, moved to
// another column or combined must show exactly the rows and order a fresh build shows; a condition
// whose column is gone matches nothing; compare rules on cached keys give the handler's order.
#include "platform/ui/GridFilter.h"
#include "platform/ui/GridTableView.h"
#include "TestEnv.h"

#include <QTreeView>
#include <gtest/gtest.h>

#include <optional>

namespace {

using VK = GridDataSource::ValueKind;

// Fixture with 400 rows of generated data in four columns, and a view that has one column per
// field; the helpers set a one-condition search and compare the view's rows with those of a newly
// built view.
struct Arrangement : ::testing::Test
{
    GridMemorySource src{{"id", "name", "author", "year"}};
    GridTableView view{"m_view"};

    void SetUp() override
    {
        src.SetFieldValueKind(0, VK::Integer);
        src.SetFieldValueKind(3, VK::Integer);
        // The names mix letter case, include Ё, and include texts with % and _, so the searches
        // meet LIKE wildcards in the data.
        static const char* const names[] = {"Мир", "мирный", "Дом", "дОмик", "Сад", "сад и дом", "Ёж", "%50", "a_b", "axb"};
        static const char* const authors[] = {"Пушкин", "пушкин А.", "Толстой", "Бунин", ""};
        unsigned seed = 7;
        // A linear congruential generator with a fixed seed gives the same rows on every run; bits
        // 8 to 23 of the state are used.
        auto rnd = [&seed] { seed = seed * 1103515245u + 12345u; return (seed >> 8) & 0xffff; };
        for (int i = 0; i < 400; ++i) {
            // Rows 0, 37, 74 and so on have a null author, so grouping by author also meets an
            // empty value.
            const QVariant author = i % 37 == 0 ? QVariant() : QVariant(QString::fromUtf8(authors[rnd() % 5]));
            // Each name is a base word plus a number from 0 to 29, and the year falls in 1990 to
            // 2019.
            src.AppendRow({i, QString::fromUtf8(names[rnd() % 10]) + QString::number(rnd() % 30), author,
                           int(1990 + rnd() % 30)});
        }
        view.SetDataSource(&src);
        view.BeginUpdate();
        for (const char* f : {"id", "name", "author", "year"}) {
            GridColumn* c = view.CreateColumn(QStringLiteral("m_view") + f);
            c->SetDataField(f);
            c->SetCaption(f);
        }
        view.EndUpdate();
    }
    GridColumn* Col(const char* f) { return view.ColumnByField(f); }

    void Search(const char* field, const QString& text)
    {
        GridFilter* f = view.Filter();
        f->BeginUpdate();
        f->Clear();
        // Replaces the whole filter with one OR group holding one LIKE condition; the text is
        // wrapped in %, so "пу" becomes "%пу%".
        f->Root()->AddGroup(GridFilterBool::Or)->AddItem(Col(field), GridFilterOperator::Like, '%' + text + '%');
        f->EndUpdate();
    }
    // The rows of the view together with the group rows' texts, top to bottom, all groups expanded.
    QStringList Shown()
    {
        // Expanding every group keeps records inside collapsed groups from dropping out of the
        // comparison.
        view.ExpandAll();
        QStringList out;
        // Group rows add their text and data rows an empty entry, then the record numbers follow;
        // a wrong header, a wrong count or a wrong order each makes the lists differ.
        for (int r = 0; r < view.VisibleRowCount(); ++r)
            out << (view.IsGroupRow(r) ? view.RowText(r) : QString());
        for (int rec : view.RecordsInViewOrder())
            out << QString::number(rec);
        return out;
    }
    // What a view built from scratch with the same filter, sorting and grouping shows.
    QStringList Fresh()
    {
        // A new view over the same source that copies the columns, sorting, grouping and filter;
        // it shares no arrangement with the view under test.
        GridTableView other{"m_other"};
        other.SetDataSource(&src);
        other.BeginUpdate();
        for (int i = 0; i < view.ColumnCount(); ++i) {
            GridColumn* c = view.Column(i);
            GridColumn* d = other.CreateColumn(c->objectName());
            d->SetDataField(c->DataField());
            d->SetCaption(c->Caption());
            if (c->SortOrder() != GridColumn::Sort::None)
                d->SetSortOrder(c->SortOrder());
            d->SetGroupIndex(c->GroupIndex());
        }
        // Copies the filter tree recursively and maps each condition to the other view's column by
        // data field; a condition with no column stays without one.
        std::function<void(const GridFilterGroup*, GridFilterGroup*)> copy = [&](const GridFilterGroup* g, GridFilterGroup* to) {
            for (int i = 0; i < g->Count(); ++i) {
                const GridFilterNode* n = g->Child(i);
                if (n->IsGroup()) {
                    auto* sub = static_cast<const GridFilterGroup*>(n);
                    copy(sub, to->AddGroup(sub->BoolOperator()));
                } else {
                    auto* c = static_cast<const GridFilterCondition*>(n);
                    to->AddItem(c->Column() ? other.ColumnByField(c->Column()->DataField()) : nullptr, c->Operator(),
                                c->Value());
                }
            }
        };
        copy(view.Filter()->Root(), other.Filter()->Root());
        // The filter is copied before EndUpdate, so the new view is built in one pass with
        // everything already set.
        other.EndUpdate();
        other.ExpandAll();
        QStringList out;
        for (int r = 0; r < other.VisibleRowCount(); ++r)
            out << (other.IsGroupRow(r) ? other.RowText(r) : QString());
        for (int rec : other.RecordsInViewOrder())
            out << QString::number(rec);
        return out;
    }
};

TEST_F(Arrangement, ExtendedShortenedAndMovedSearchesShowWhatAFreshBuildShows)
{
    struct Layout
    {
        const char* groupBy;
        const char* sortBy;
    };
    // Four layouts: grouped only, plain, grouped and sorted by year, and sorted by name.
    for (const Layout& l : {Layout{"author", nullptr}, Layout{nullptr, nullptr}, Layout{"author", "year"},
                            Layout{nullptr, "name"}}) {
        SCOPED_TRACE(std::string(l.groupBy ? l.groupBy : "-") + " / " + (l.sortBy ? l.sortBy : "-"));
        view.BeginUpdate();
        view.ClearGrouping();
        view.ClearSorting(false);
        if (l.groupBy)
            Col(l.groupBy)->SetGroupIndex(0);
        if (l.sortBy)
            Col(l.sortBy)->SetSortOrder(GridColumn::Sort::Descending);
        view.EndUpdate();
        // The steps narrow the search, widen it back with "пу", clear it, then start a new one
        // that narrows again.
        const QStringList steps = {"п", "пу", "пуш", "пушк", "пу", "", "у", "ун", "бун"};
        for (const QString& s : steps) {
            SCOPED_TRACE(s.toStdString());
            if (s.isEmpty())
                view.Filter()->Clear();
            else
                Search("author", s);
            EXPECT_EQ(Shown(), Fresh());
        }
        // The same text in another column, then wildcards, then a data change under a search.
        Search("name", "м");
        EXPECT_EQ(Shown(), Fresh());
        Search("name", "ми");
        EXPECT_EQ(Shown(), Fresh());
        // "50%" and "a_b" are passed unescaped, so % and _ act as wildcards and not as literal
        // characters.
        Search("name", "50%");
        EXPECT_EQ(Shown(), Fresh());
        Search("name", "a_b");
        EXPECT_EQ(Shown(), Fresh());
        Search("name", "дом");
        // Row 5 changes while a search is active, then the search text changes too; the view and
        // the new build must still agree.
        src.SetValue(5, "name", QStringLiteral("ДОМ у реки"));
        Search("name", "дом ");
        EXPECT_EQ(Shown(), Fresh());
        view.Filter()->Clear();
    }
}

TEST_F(Arrangement, PercentAndUnderscoreKeepTheirLikeMeaning)
{
    // The _ is a one-character wildcard, so names starting "a_b" and names starting "axb" must
    // both appear.
    Search("name", "a_b");
    int ab = 0, axb = 0;
    for (int r : view.RecordsInViewOrder()) {
        const QString n = src.Value(r, 1).toString();
        ab += n.startsWith("a_b");
        axb += n.startsWith("axb");
    }
    EXPECT_GT(ab, 0);
    EXPECT_GT(axb, 0);
}

TEST_F(Arrangement, AConditionWhoseColumnIsGoneMatchesNothing)
{
    GridFilterGroup* g = view.Filter()->Root()->AddGroup(GridFilterBool::And);
    // A condition with no column makes the AND group reject every row.
    g->AddItem(nullptr, GridFilterOperator::Like, "%а%");
    EXPECT_EQ(view.RecordCount(), 0);
    view.Filter()->Clear();
    // A column bound to a field the source does not have.
    GridColumn* ghost = view.CreateColumn("m_viewghost");
    ghost->SetDataField("no_such_field");
    // Even NOT LIKE matches nothing on an unknown field, so a missing field does not count as an
    // empty text.
    view.Filter()->Root()->AddItem(ghost, GridFilterOperator::NotLike, "%x%");
    EXPECT_EQ(view.RecordCount(), 0);
    // In an OR group the other conditions still count.
    view.Filter()->Clear();
    GridFilterGroup* o = view.Filter()->Root()->AddGroup(GridFilterBool::Or);
    o->AddItem(ghost, GridFilterOperator::Like, "%x%");
    o->AddItem(Col("id"), GridFilterOperator::Equal, 12);
    // Ids are 0 to 399 with no repeats, so only the id=12 condition matches, and it yields exactly
    // one row.
    EXPECT_EQ(view.RecordCount(), 1);
}

TEST_F(Arrangement, KeyRulesGiveTheHandlersOrderAndPairsStillWork)
{
    // The handler orders the year column descending by value; the key says the same.
    const int yearItem = view.ItemIndex(Col("year"));
    int calls = 0;
    // The handler orders years from high to low by returning b − a; it counts its calls and gives
    // no result for other columns.
    auto handler = [&](const QVariant& a, const QVariant& b, int item) -> std::optional<int> {
        ++calls;
        if (item != yearItem)
            return std::nullopt;
        return b.toInt() - a.toInt();
    };
    view.SetCompareHandler(handler);
    Col("year")->SetSortOrder(GridColumn::Sort::Ascending);
    // The sort is Ascending, but this order comes from the handler's pairwise comparisons.
    const std::vector<int> byPairs = view.RecordsInViewOrder();
    EXPECT_GT(calls, 0);
    calls = 0;
    view.SetCompareHandler(handler, [&](int item) {
        using R = GridTableView::CompareRule;
        if (item == yearItem)
            return R{R::Kind::Key, [](const QVariant& v) { return -v.toDouble(); }};
        return R{R::Kind::Builtin, {}};
    });
    EXPECT_EQ(view.RecordsInViewOrder(), byPairs);
    // No calls show that the key rule sorts without asking the pairwise handler.
    EXPECT_EQ(calls, 0);
    // Checks that the years never rise from one record to the next.
    for (size_t i = 1; i < byPairs.size(); ++i)
        EXPECT_GE(src.Value(byPairs[i - 1], 3).toInt(), src.Value(byPairs[i], 3).toInt());
}

} // namespace
