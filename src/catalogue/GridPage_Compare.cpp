// The typed compare of the books and history views: by the rule of the column's editor.
#include "catalogue/GridPage.h"
#include "platform/core/FieldKinds.h"

#include "platform/core/DateText.h"
#include "platform/ui/EditRepositoryItem.h"
#include "platform/ui/GridDataSource.h"
#include "platform/ui/GridTableView.h"

#include <QDateTime>
#include <cmath>
#include <limits>

namespace {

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

static Rule RuleOf(const std::function<EditRepositoryItem*(int)>& itemFor, GridTableView* view, int itemIndex)
{
    GridColumn* c = view ? view->Column(itemIndex) : nullptr;
    EditRepositoryItem* item = c ? c->EditItem() : nullptr;
    if (!item || !itemFor)
        return Rule::Other;
    // The columns' items come from itemFor, so the item's editor kind says the field's values.
    switch (FieldKinds::EditorRow(item->EditKind()).value) {
    case FieldKinds::Value::DateTime: return Rule::Date;
    case FieldKinds::Value::Integer: return Rule::Integer;
    case FieldKinds::Value::Float: return Rule::Float;
    default: return Rule::Other;
    }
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
