// Filter matching that the catalogue's commands rely on: literal LIKE patterns with an escape,
// and a long OR of equality pairs (the report of books held too long), which must give the same
// rows as the condition-by-condition walk.
#include "platform/ui/GridTableView.h"
#include "platform/ui/GridModel.h"
#include "platform/core/ClientDataSet.h"
#include "platform/core/SqlConnection.h"
#include "TestEnv.h"

#include <QDateTime>
#include <gtest/gtest.h>
#include <numeric>

namespace {

using VK = GridDataSource::ValueKind;

struct MatchFixture : ::testing::Test
{
    GridMemorySource src{{"id", "comment", "when"}};
    GridTableView view{"m_view"};
    EditRepository repo;
    EditRepositoryItem* dateItem = repo.CreateItem(EditRepositoryItem::Kind::DateTime, "date");

    void SetUp() override
    {
        src.SetFieldValueKind(0, VK::Integer);
        for (int i = 1; i <= 40; ++i)
            src.AppendRow({i, i % 2 ? QString("Книга отдана: О'Брайен 100% до:") : QString("Книга отдана: О'Брайен 1005"),
                           QString("%1.02.2026 10:00:00").arg(i % 28 + 1, 2, 10, QChar('0'))});
        src.AppendRow({41, "a\\b_c", ""});
        view.SetDataSource(&src);
        view.BeginUpdate();
        for (const char* f : {"id", "comment", "when"}) {
            GridColumn* c = view.CreateColumn(QStringLiteral("m_view") + f);
            c->SetDataField(f);
            c->SetTag(view.ColumnCount() - 1);
        }
        view.ColumnByField("when")->SetEditItem(dateItem);
        view.EndUpdate();
    }
    std::vector<int> Ids()
    {
        std::vector<int> out;
        for (int r : view.RecordsInViewOrder())
            out.push_back(src.Value(r, 0).toInt());
        std::sort(out.begin(), out.end());
        return out;
    }
};

} // namespace

TEST_F(MatchFixture, EscapedLikePatternsMatchTheirTextLiterally)
{
    const struct
    {
        QString pattern;
        int count;
    } cases[] = {
        {"%" + GridFilter::EscapeLike("О'Брайен 100%") + "%", 20}, // not "100" followed by anything
        {"%О'Брайен 100%%", 40},                                   // the same text unescaped is a wildcard
        {GridFilter::EscapeLike("a\\b_c"), 1},
        {GridFilter::EscapeLike("a\\b") + "_c", 1},
        {GridFilter::EscapeLike("a_b") + "%", 0},
        {"%" + GridFilter::EscapeLike("100%") + " до%", 20},
    };
    for (const auto& c : cases) {
        GridFilter* f = view.Filter();
        f->BeginUpdate();
        f->Root()->Clear();
        GridFilterCondition* cond = f->Root()->AddItem(view.ColumnByField("comment"), GridFilterOperator::Like, c.pattern);
        if (c.pattern.contains('\\'))
            cond->SetEscape('\\');
        f->EndUpdate();
        EXPECT_EQ(view.RecordCount(), c.count) << c.pattern.toStdString();
    }
}

TEST_F(MatchFixture, LongOrOfEqualityPairsMatchesExactlyThePairs)
{
    // Pairs (id, date): some match a row, some have the right id with another date, one a date no row has.
    std::vector<std::pair<int, QDateTime>> pairs;
    for (int i = 1; i <= 40; i += 3)
        pairs.push_back({i, QDateTime(QDate(2026, 2, i % 28 + 1), QTime(10, 0))});
    pairs.push_back({2, QDateTime(QDate(2026, 2, 5), QTime(10, 0))});
    pairs.push_back({5, QDateTime(QDate(2025, 1, 1), QTime(0, 0))});
    GridFilter* f = view.Filter();
    f->BeginUpdate();
    GridFilterGroup* any = f->Root()->AddGroup(GridFilterBool::Or);
    for (const auto& p : pairs) {
        GridFilterGroup* g = any->AddGroup(GridFilterBool::And);
        g->AddItem(view.ColumnByField("id"), GridFilterOperator::Equal, p.first);
        g->AddItem(view.ColumnByField("when"), GridFilterOperator::Equal, p.second);
    }
    f->EndUpdate();
    std::vector<int> expected;
    for (int i = 1; i <= 40; i += 3)
        expected.push_back(i);
    EXPECT_EQ(Ids(), expected);
}

// LIKE over a data set's rows folds case letter by letter, also outside Cyrillic and beyond the
// 16-bit range, leaves ё and İ as they are, and reads numbers through their text.
TEST(GridLikeOnDataSet, MatchesTheCaseFoldedTextOfEveryRow)
{
    SqlConnection con;
    con.Open(TestEnv::Home() + "like.sflr", false);
    con.ExecSQL("CREATE TABLE books (id INTEGER PRIMARY KEY, name TEXT, pages INTEGER)");
    const QString names[] = {"Звезда и Ветер", "ЗВЁЗДЫ", "ΟΔΥΣΣΕΥΣ", QString::fromUtf8("200 \u212A"),
                             QString::fromUcs4(U"\U00010414\U0001042F\U00010445"), "İstanbul", "a_b%c", ""};
    for (int i = 0; i < int(std::size(names)); ++i)
        con.ExecSQL("INSERT INTO books (id, name, pages) VALUES (:id, :name, :pages)",
                    {{"id", i + 1}, {"name", names[i]}, {"pages", i * 50}});
    ClientDataSet ds;
    ds.SetConnection(&con);
    ds.SetTableName("books");
    ds.Open();
    GridTableView view("v");
    view.SetDataSet(&ds);
    for (const char* f : {"id", "name", "pages"})
        view.CreateColumn(QString("v") + f)->SetDataField(f);
    using Op = GridFilterOperator;
    const struct
    {
        const char* field;
        Op op;
        QString pattern;
        QChar escape;
        std::vector<int> ids;
    } cases[] = {
        {"name", Op::Like, "%звезд%", {}, {1}},
        {"name", Op::Like, "звёзды", {}, {2}},
        {"name", Op::Like, "%ΣΕΥΣ", {}, {3}},
        {"name", Op::Like, "οδυσσευς", {}, {3}},
        {"name", Op::Like, "%k", {}, {4}},
        {"name", Op::Like, QString::fromUcs4(U"\U0001043C%"), {}, {5}},
        {"name", Op::Like, QString::fromUcs4(U"%\U00010407\U0001041D"), {}, {5}},
        {"name", Op::Like, "İ%", {}, {6}},
        {"name", Op::Like, "i%", {}, {}},
        {"name", Op::Like, "A\\_B\\%C", '\\', {7}},
        {"name", Op::Like, "%\\%%", '\\', {7}},
        {"name", Op::Like, "A_B%", {}, {7}},
        {"name", Op::Like, "%З_Е%", {}, {1}},
        {"name", Op::Like, "%", {}, {1, 2, 3, 4, 5, 6, 7, 8}},
        {"name", Op::NotLike, "%звезд%", {}, {2, 3, 4, 5, 6, 7, 8}},
        {"pages", Op::Like, "1%", {}, {3, 4}},
        {"pages", Op::Like, "%50", {}, {2, 4, 6, 8}},
    };
    for (const auto& c : cases) {
        GridFilter* f = view.Filter();
        f->BeginUpdate();
        f->Root()->Clear();
        f->Root()->AddItem(view.ColumnByField(c.field), c.op, c.pattern)->SetEscape(c.escape);
        f->EndUpdate();
        std::vector<int> ids;
        for (int r : view.RecordsInViewOrder())
            ids.push_back(ds.Value(r, 0).toInt());
        std::sort(ids.begin(), ids.end());
        EXPECT_EQ(ids, c.ids) << c.pattern.toStdString();
    }
}

TEST_F(MatchFixture, LongOrOfPairsWithEmptyOrOtherMembersAndAReplacedOne)
{
    // Each case: the pairs of the OR group, whether an empty group lies among them, and a last
    // member that is no equality pair (a LIKE on the comment, matching ids 2 and 4 ... 40).
    auto pair = [](int id) { return std::make_pair(id, QDateTime(QDate(2026, 2, id % 28 + 1), QTime(10, 0))); };
    std::vector<std::pair<int, QDateTime>> tens, others;
    for (int i = 1; i <= 10; ++i)
        tens.push_back(pair(i));
    for (int i = 21; i <= 30; ++i)
        others.push_back(pair(i));
    std::vector<int> one2ten(10), twentyOne2thirty(10), evensAndOdds;
    std::iota(one2ten.begin(), one2ten.end(), 1);
    std::iota(twentyOne2thirty.begin(), twentyOne2thirty.end(), 21);
    for (int i = 1; i <= 40; ++i)
        if (i <= 10 || i % 2 == 0)
            evensAndOdds.push_back(i);
    const struct
    {
        const std::vector<std::pair<int, QDateTime>>& pairs;
        bool emptyGroups;
        bool likeMember;
        std::vector<int> expected;
    } cases[] = {
        {tens, true, false, one2ten},
        {others, false, false, twentyOne2thirty}, // a new set replaces the last, it does not narrow it
        {tens, false, true, evensAndOdds},
        {tens, true, false, one2ten},
    };
    for (const auto& c : cases) {
        GridFilter* f = view.Filter();
        f->BeginUpdate();
        f->Root()->Clear();
        GridFilterGroup* any = f->Root()->AddGroup(GridFilterBool::Or);
        for (const auto& p : c.pairs) {
            if (c.emptyGroups) {
                any->AddGroup(GridFilterBool::And);
                any->AddGroup(GridFilterBool::Or)->AddGroup(GridFilterBool::And);
            }
            GridFilterGroup* g = any->AddGroup(GridFilterBool::And);
            if (c.emptyGroups)
                g->AddGroup(GridFilterBool::Or);
            g->AddItem(view.ColumnByField("when"), GridFilterOperator::Equal, p.second);
            g->AddItem(view.ColumnByField("id"), GridFilterOperator::Equal, p.first);
        }
        if (c.likeMember)
            any->AddItem(view.ColumnByField("comment"), GridFilterOperator::Like, "%1005");
        f->EndUpdate();
        EXPECT_EQ(Ids(), c.expected) << c.pairs.front().first << c.emptyGroups << c.likeMember;
    }
}

// The nodes of a filter live while their tree holds them: a tree made, cleared and made again,
// then a whole group taken out of it, leaves the rows and text of the conditions kept.
TEST_F(MatchFixture, ATreeMadeAgainAndCutKeepsTheConditionsLeft)
{
    GridFilter* f = view.Filter();
    GridColumn* id = view.ColumnByField("id");
    id->SetCaption("id");
    for (int round = 0; round < 3; ++round) {
        f->BeginUpdate();
        f->Root()->Clear();
        GridFilterGroup* any = f->Root()->AddGroup(GridFilterBool::Or);
        for (int i = 1; i <= 2000; ++i)
            any->AddGroup(GridFilterBool::And)->AddItem(id, GridFilterOperator::Equal, i, QString::number(i));
        f->EndUpdate();
        EXPECT_EQ(view.RecordCount(), 41) << round;
    }
    GridFilterGroup* any = static_cast<GridFilterGroup*>(f->Root()->Child(0));
    // Everything but the members for ids 3 and 5.
    for (int i = any->Count() - 1; i >= 0; --i)
        if (i != 2 && i != 4)
            any->RemoveChild(i);
    EXPECT_EQ(Ids(), (std::vector<int>{3, 5}));
    EXPECT_EQ(f->FilterText(), "(id = '3' ИЛИ id = '5')");
    f->Root()->Clear();
    EXPECT_FALSE(f->IsFiltering());
    EXPECT_EQ(view.RecordCount(), 41);
}
