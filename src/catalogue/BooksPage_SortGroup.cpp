// The sort and group lists over the books view and the typed compare of the books and history views.
#include "catalogue/BooksPage.h"
#include "catalogue/HistoryPage.h"
#include "ops/MBookField.h"

#include "catalogue/CardErrors.h"
#include "platform/core/DateText.h"
#include "platform/ui/EditRepositoryItem.h"
#include "platform/ui/GridTableView.h"
#include "shell/Unit_frmInfo.h"

#include <QComboBox>
#include <QDateTime>
#include <QTreeView>
#include <cmath>
#include <limits>

namespace {

const char* const kTag = "Tag";

// Sets a list's Tag guard for the lifetime of the object, so its change handler stays out.
struct ListGuard
{
    QComboBox* c;
    explicit ListGuard(QComboBox* combo) : c(combo) { c->setProperty(kTag, 1); }
    ~ListGuard() { c->setProperty(kTag, 0); }
};

bool HandlerHeldOff(const QComboBox* c)
{
    return c->property(kTag).toInt() == 1;
}

const char* const kArranging = "Arranging";

// While a list's handler arranges the view, the handler decides what the group list shows.
struct ArrangingGuard
{
    QComboBox* c;
    QVariant was;
    explicit ArrangingGuard(QComboBox* combo) : c(combo), was(combo->property(kArranging)) { c->setProperty(kArranging, true); }
    ~ArrangingGuard() { c->setProperty(kArranging, was); }
};

bool IsNull(const QVariant& v)
{
    return !v.isValid() || v.isNull();
}

constexpr qint64 kMsPerDay = 86400000LL;

// A wall-clock key in days from 30.12.1899 (the integer part), 0 for no date.
double DaysOfKey(qint64 k)
{
    if (k == DateText::NoDate())
        return 0;
    static const qint64 base = QDate(1899, 12, 30).toJulianDay() * kMsPerDay;
    return double(k - base) / double(kMsPerDay);
}

double DateKeyOfText(QStringView text)
{
    return DaysOfKey(DateText::OrderKey(text.trimmed()));
}

// A cell as a date-time in days (the integer part counts days from 30.12.1899); empty or unreadable
// is 0. Read as the wall-clock key the lending views use: no local-time conversion, so it is fast
// and a time in the hour skipped by summer time is still the date it says.
double DateKey(const QVariant& v)
{
    if (IsNull(v))
        return 0;
    if (v.typeId() == QMetaType::QDateTime)
        return DaysOfKey(DateText::OrderKey(v.toDateTime()));
    if (v.typeId() == QMetaType::QDate)
        return DaysOfKey(v.toDate().isValid() ? v.toDate().toJulianDay() * kMsPerDay : DateText::NoDate());
    if (v.typeId() == QMetaType::QString)
        return DateKeyOfText(*static_cast<const QString*>(v.constData()));
    return DateKeyOfText(v.toString());
}

double FloatKeyOfNumber(double d)
{
    return std::isfinite(d) ? d : 0;
}

double FloatKey(const QVariant& v)
{
    double d = 0;
    if (IsNull(v) || !VariantNumber(v, d))
        return 0;
    return FloatKeyOfNumber(d);
}

double IntegerKeyOfNumber(double d)
{
    d = FloatKeyOfNumber(d);
    if (d >= 9.2e18 || d <= -9.2e18)
        return 0;
    return double(std::llround(d));
}

double IntegerKey(const QVariant& v)
{
    double d = 0;
    if (IsNull(v) || !VariantNumber(v, d))
        return 0;
    return IntegerKeyOfNumber(d);
}

bool IsNumberVariant(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float: return true;
    default: return false;
    }
}

double NumberOrNullKeyOfNumber(double d)
{
    return std::isfinite(d) ? d : -std::numeric_limits<double>::infinity();
}

// Null and empty first, numbers by value, the rest as texts in the grid's order.
double NumberOrNullKey(const QVariant& v)
{
    double d = 0;
    if (IsNull(v) || !VariantNumber(v, d))
        return -std::numeric_limits<double>::infinity();
    return NumberOrNullKeyOfNumber(d);
}

int Sign(double a, double b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

// The rule of a column follows its editor item.
enum class Rule { Date, Integer, Float, Other };

} // namespace

// ---------------------------------------------------------------------------------------------
// The lists

// The item of a list that says what the view does with these columns: none, one column, or no
// item for an arrangement made with the mouse.
static int ItemForColumns(const QComboBox* list, const std::vector<GridColumn*>& columns)
{
    if (columns.empty())
        return 1;
    return columns.size() == 1 ? list->findData(columns.front()->DataField()) : -1;
}

void TBooksPage::FillSortGroupLists()
{
    // At start the lists show the design text; a refill later keeps telling what the view does.
    const bool first = m_cxComboBox_Sort->count() == 0;
    const int sortWas = m_cxComboBox_Sort->currentIndex();
    const int groupWas = m_cxComboBox_Group->currentIndex();
    ListGuard gs(m_cxComboBox_Sort), gg(m_cxComboBox_Group);
    m_cxComboBox_Sort->clear();
    m_cxComboBox_Group->clear();
    m_cxComboBox_Sort->addItem(QStringLiteral("По умолчанию"));
    m_cxComboBox_Sort->addItem(QStringLiteral("Без сортировки"));
    m_cxComboBox_Sort->addItem(QStringLiteral("--- Свободная сортировка ---"));
    m_cxComboBox_Group->addItem(QStringLiteral("По умолчанию"));
    m_cxComboBox_Group->addItem(QStringLiteral("Без группировки"));
    m_cxComboBox_Group->addItem(QStringLiteral("--- Свободная группировка ---"));
    // Each column item carries its field name: two columns with one caption (or a caption equal
    // to a fixed item) still choose their own column.
    for (GridColumn* c : m_cxGrid_BookDBTableView1->ColumnsInPositionOrder()) {
        if (c->Sorting)
            m_cxComboBox_Sort->addItem(c->Caption(), c->DataField());
        if (c->Grouping)
            m_cxComboBox_Group->addItem(c->Caption(), c->DataField());
    }
    if (first) {
        m_cxComboBox_Sort->setCurrentIndex(0);
        m_cxComboBox_Group->setCurrentIndex(0);
        return;
    }
    const std::vector<GridColumn*> sorted = m_cxGrid_BookDBTableView1->SortedColumns();
    m_cxComboBox_Group->setCurrentIndex(GroupListItemOfView(groupWas));
    m_cxComboBox_Sort->setCurrentIndex(sortWas == 0 && sorted.empty() ? 0 : ItemForColumns(m_cxComboBox_Sort, sorted));
}

int TBooksPage::GroupListItemOfView(int shown) const
{
    // "По умолчанию" stays while the view is grouped by the author alone.
    const std::vector<GridColumn*> grouped = m_cxGrid_BookDBTableView1->GroupedColumns();
    const bool defaultGrouping = grouped.size() == 1 && grouped.front()->DataField() == QLatin1String("author");
    return shown == 0 && defaultGrouping ? 0 : ItemForColumns(m_cxComboBox_Group, grouped);
}

void TBooksPage::ShowBookGroupingInList()
{
    // A grouping made in the view itself (a header dragged to the group box or out of it, the
    // header menu); the lists' own changes set the list themselves.
    QComboBox* list = m_cxComboBox_Group;
    if (list->count() == 0 || HandlerHeldOff(list) || list->property(kArranging).toBool())
        return;
    const int item = GroupListItemOfView(list->currentIndex());
    if (item == list->currentIndex())
        return;
    ListGuard g(list);
    list->setCurrentIndex(item);
}

GridColumn* TBooksPage::BookColumnOfListItem(QComboBox* list, int item) const
{
    const QString field = list->itemData(item).toString();
    if (field.isEmpty())
        return nullptr;
    return m_cxGrid_BookDBTableView1->ColumnAtPosition(m_books.bookColumnIndex(field));
}

void TBooksPage::ApplyDefaultBookArrangement()
{
    GridTableView* v = m_cxGrid_BookDBTableView1;
    v->BeginUpdate();
    v->ClearGrouping();
    for (int i = 0; i < v->ColumnCount(); ++i)
        v->Column(i)->SetVisible(true);
    if (GridColumn* author = v->ColumnAtPosition(m_books.bookColumnIndex(QStringLiteral("author"))))
        author->SetGroupIndex(0);
    v->EndUpdate();
    v->CollapseAll();
}

void TBooksPage::m_cxComboBox_SortPropertiesChange()
{
    if (HandlerHeldOff(m_cxComboBox_Sort))
        return;
    ArrangingGuard arranging(m_cxComboBox_Group);
    GridTableView* v = m_cxGrid_BookDBTableView1;
    const int item = m_cxComboBox_Sort->currentIndex();
    try {
        if (item == 0) {
            v->ClearSorting(true);
            {
                ListGuard g(m_cxComboBox_Group);
                m_cxComboBox_Group->setCurrentIndex(0);
            }
            ApplyDefaultBookArrangement();
        } else if (item == 1) {
            v->BeginUpdate();
            v->ClearSorting(true);
            v->EndUpdate();
        } else if (item == 2) {
            m_books.infoWindow()->ShowInfo(QStringLiteral("info_sortbook.rtf"));
        } else if (item > 2) {
            v->BeginUpdate();
            v->ClearGrouping();
            {
                ListGuard g(m_cxComboBox_Group);
                m_cxComboBox_Group->setCurrentIndex(-1);
            }
            v->ClearSorting(true);
            if (GridColumn* c = BookColumnOfListItem(m_cxComboBox_Sort, item))
                c->SetSortOrder(GridColumn::Sort::Ascending);
            v->EndUpdate();
        }
    } catch (const std::exception& e) {
        ReportCardError(e);
    }
    v->Tree()->setFocus();
}

void TBooksPage::m_cxComboBox_GroupPropertiesChange()
{
    if (HandlerHeldOff(m_cxComboBox_Group))
        return;
    ArrangingGuard arranging(m_cxComboBox_Group);
    GridTableView* v = m_cxGrid_BookDBTableView1;
    const int item = m_cxComboBox_Group->currentIndex();
    try {
        if (item == 0) {
            v->ClearSorting(true);
            {
                ListGuard g(m_cxComboBox_Sort);
                m_cxComboBox_Sort->setCurrentIndex(0);
            }
            ApplyDefaultBookArrangement();
        } else if (item == 1) {
            v->BeginUpdate();
            v->ClearGrouping();
            v->EndUpdate();
        } else if (item == 2) {
            m_books.infoWindow()->ShowInfo(QStringLiteral("info_groupbook.rtf"));
        } else if (item > 2) {
            v->BeginUpdate();
            v->ClearGrouping();
            for (int i = 0; i < v->ColumnCount(); ++i)
                v->Column(i)->SetVisible(true);
            if (GridColumn* c = BookColumnOfListItem(m_cxComboBox_Group, item))
                c->SetGroupIndex(0);
            v->EndUpdate();
            v->CollapseAll();
        }
    } catch (const std::exception& e) {
        ReportCardError(e);
    }
    v->Tree()->setFocus();
}

// ---------------------------------------------------------------------------------------------
// Typed compare

static Rule RuleOf(const std::function<EditRepositoryItem*(int)>& itemFor, GridTableView* view, int itemIndex)
{
    GridColumn* c = view ? view->Column(itemIndex) : nullptr;
    EditRepositoryItem* item = c ? c->EditItem() : nullptr;
    if (!item || !itemFor)
        return Rule::Other;
    if (item == itemFor(bftDate))
        return Rule::Date;
    if (item == itemFor(bftInteger))
        return Rule::Integer;
    if (item == itemFor(bftDecimal))
        return Rule::Float;
    return Rule::Other;
}

int TGridPage::CompareCells(GridTableView* view, const QVariant& v1, const QVariant& v2, int itemIndex) const
{
    switch (RuleOf(m_parts.gridItemForType, view, itemIndex)) {
    case Rule::Date: return Sign(DateKey(v1), DateKey(v2));
    case Rule::Integer: return Sign(IntegerKey(v1), IntegerKey(v2));
    case Rule::Float: return Sign(FloatKey(v1), FloatKey(v2));
    case Rule::Other: break;
    }
    const bool n1 = IsNull(v1), n2 = IsNull(v2);
    if (n1 || n2)
        return n1 == n2 ? 0 : (n1 ? -1 : 1);
    if (IsNumberVariant(v1) && IsNumberVariant(v2))
        return Sign(NumberOrNullKey(v1), NumberOrNullKey(v2));
    // Mixed or uncomparable values fall back to the view's own order, which is always an order.
    GridColumn* c = view ? view->Column(itemIndex) : nullptr;
    const auto kind = c ? c->ValueKind() : GridDataSource::ValueKind::Text;
    return GridTableView::CompareValues(v1, v2, kind);
}

int TBooksPage::m_cxGrid_BookDBTableView1DataControllerCompare(const QVariant& v1, const QVariant& v2, int itemIndex) const
{
    return CompareCells(m_cxGrid_BookDBTableView1, v1, v2, itemIndex);
}

int THistoryPage::m_cxGrid_BookHistoryDBTableView1DataControllerCompare(const QVariant& v1, const QVariant& v2,
                                                                         int itemIndex) const
{
    return CompareCells(m_cxGrid_BookHistoryDBTableView1, v1, v2, itemIndex);
}

void TGridPage::InstallCompareHandler(GridTableView* view,
                                      std::function<int(const QVariant&, const QVariant&, int)> handler)
{
    // The rules let the view sort on cached keys that give the same order as the handler.
    auto rules = [this](GridTableView* view) {
        return [itemFor = m_parts.gridItemForType, view](int itemIndex) {
            using R = GridTableView::CompareRule;
            switch (RuleOf(itemFor, view, itemIndex)) {
            case Rule::Date: return R{R::Kind::Key, &DateKey, &DateKeyOfText, nullptr};
            case Rule::Integer: return R{R::Kind::Key, &IntegerKey, nullptr, &IntegerKeyOfNumber};
            case Rule::Float: return R{R::Kind::Key, &FloatKey, nullptr, &FloatKeyOfNumber};
            case Rule::Other: break;
            }
            GridColumn* c = view->Column(itemIndex);
            GridDataSource* src = view->DataSource();
            if (c && src && c->FieldIndex() >= 0) {
                const auto k = src->FieldValueKind(c->FieldIndex());
                if (k == GridDataSource::ValueKind::Integer || k == GridDataSource::ValueKind::Float)
                    return R{R::Kind::Key, &NumberOrNullKey, nullptr, &NumberOrNullKeyOfNumber};
            }
            return R{R::Kind::Builtin, {}};
        };
    };
    view->SetCompareHandler(
        [handler](const QVariant& a, const QVariant& b, int i) -> std::optional<int> { return handler(a, b, i); },
        rules(view));
}

void TBooksPage::SetupCompareHandlers()
{
    InstallCompareHandler(m_cxGrid_BookDBTableView1, [this](const QVariant& a, const QVariant& b, int i) {
        return m_cxGrid_BookDBTableView1DataControllerCompare(a, b, i);
    });
    connect(m_cxGrid_BookDBTableView1, &GridTableView::groupingChanged, this, [this] { ShowBookGroupingInList(); });
}

void THistoryPage::SetupCompareHandlers()
{
    InstallCompareHandler(m_cxGrid_BookHistoryDBTableView1, [this](const QVariant& a, const QVariant& b, int i) {
        return m_cxGrid_BookHistoryDBTableView1DataControllerCompare(a, b, i);
    });
}
