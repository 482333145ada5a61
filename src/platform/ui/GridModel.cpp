/*
 * Presents the rows of a GridDataSource as a Qt item model: a tree of GridGroupNode groups whose
 * leaves hold source row numbers, filtered by a compiled filter and ordered by the view's sorted
 * and grouped columns. Rebuild drives everything. It first makes the unfiltered arrangement (Sort,
 * then Group, then leaf numbering) and keeps it while ArrangementSignature stays the same. It then
 * compiles the filter into a CNode tree, runs Eval on each candidate row, drops the passing rows
 * into the arrangement's leaves and copies the tree without its empty groups. Per-field caches
 * (case-folded texts, dates, numbers, custom keys) are filled lazily for all rows and shared by
 * filtering, sorting and grouping; DropCaches, DropKeyCaches and RowChanged must be called when
 * the data or the compare rules change. Each index carries its parent group node as its internal
 * pointer, and the row maps built at the end of Rebuild answer IndexOfDataRow and RankOf.
 */
#include "platform/ui/GridModel.h"

#include <cstring>

#include "platform/core/DateText.h"
#include "platform/ui/EditRepositoryItem.h"
#include "platform/ui/GridTableView.h"

#include <QDateTime>
#include <QHash>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QTreeView>
#include <algorithm>
#include <limits>
#include <numeric>

namespace {
// The order key that means "no date": DateOf and the Dates cache give it for null or unreadable
// values, and Eval and the equality sets treat it as a missing value.
constexpr qint64 kNoDate = DateText::NoDate();

// Expects a text already passed through CaseFold; the result is the form that sorting, grouping
// and CompareValues compare, so rows differing only in letter case or in these two letters tie.
QString FoldText(const QString& lower)
{
    QString f = lower;
    // ё sorts with е in Russian order; code point order does the rest (а..я are contiguous).
    f.replace(QChar(0x0451), QChar(0x0435));
    return f;
}

// The case-insensitive form of a text, one code point for one as Qt::CaseInsensitive compares:
// a lower-casing may lengthen a letter (Turkish "İ" becomes "i" and a combining dot), so that a
// pattern made with it would match nothing.
QString CaseFold(QString out)
{
    // The loop writes in place and never adds or removes a unit, so the result always has the
    // input's length and positions line up with the original text.
    const qsizetype n = out.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = out.at(i).unicode();
        // ASCII fast path: only 'A'..'Z' change, by adding 32, e.g. 'Q' (81) becomes 'q' (113).
        if (u < 0x80) {
            if (u >= 'A' && u <= 'Z')
                out[i] = QChar(char16_t(u + 32));
            continue;
        }
        // A valid surrogate pair is folded as one code point; the fold is written back only when
        // it still needs two units, so the length stays the same.
        if (QChar::isHighSurrogate(u) && i + 1 < n && QChar::isLowSurrogate(out.at(i + 1).unicode())) {
            const char32_t f = QChar::toCaseFolded(QChar::surrogateToUcs4(u, out.at(i + 1).unicode()));
            if (QChar::requiresSurrogates(f)) {
                out[i] = QChar(QChar::highSurrogate(f));
                out[i + 1] = QChar(QChar::lowSurrogate(f));
            }
            // Skips the low half that was just handled together with the high half.
            ++i;
            continue;
        }
        // A BMP unit, or a lone surrogate, is folded alone; a fold that would leave the BMP is
        // dropped and the unit kept.
        const char32_t f = QChar::toCaseFolded(char32_t(u));
        if (!QChar::requiresSurrogates(f))
            out[i] = QChar(char16_t(f));
    }
    return out;
}

// CaseFold of every UTF-16 unit on its own: equal to CaseFold's unit at every position that
// holds no surrogate (surrogates map to themselves), built once.
const char16_t* FoldTable()
{
    // A function-local static, so the 65536-entry table (128 KiB) is built once, on the first
    // call, and kept for the life of the process.
    static const std::unique_ptr<char16_t[]> table = [] {
        auto t = std::make_unique<char16_t[]>(0x10000);
        for (char32_t u = 0; u < 0x10000; ++u) {
            char32_t f = u;
            if (u < 0x80) {
                if (u >= 'A' && u <= 'Z')
                    f = u + 32;
            } else if (!QChar::isSurrogate(u)) {
                f = QChar::toCaseFolded(u);
                // Same rule as CaseFold: a fold needing two units would change the length, so the
                // unit keeps its own value.
                if (QChar::requiresSurrogates(f))
                    f = u;
            }
            t[u] = char16_t(f);
        }
        return t;
    }();
    return table.get();
}

// Decides CNode::foldWhole: a LIKE pattern with surrogates cannot be matched through the per-unit
// table.
bool HasSurrogate(QStringView s)
{
    return std::any_of(s.begin(), s.end(), [](QChar c) { return c.isSurrogate(); });
}

// The text read through the fold table: the case-folded text, unit for unit, as far as a
// pattern without surrogates can tell (it never compares equal to one).
struct FoldedView
{
    // The original, unfolded text; nothing is copied.
    QStringView s;
    const char16_t* fold;
    qsizetype size() const { return s.size(); }
    // Each read goes through the table, so a match folds only the units it looks at.
    char16_t operator[](qsizetype i) const { return fold[s[i].unicode()]; }
};

// The same interface as FoldedView over a text that is already folded, used when the whole row
// text had to go through CaseFold.
struct PlainView
{
    QStringView s;
    qsizetype size() const { return s.size(); }
    char16_t operator[](qsizetype i) const { return s[i].unicode(); }
};

// A LIKE matcher: '%' takes any run of units, '_' exactly one, and esc followed by a unit matches
// that unit literally. star keeps the last '%' in the pattern and mark the text position it was
// tried from; on a mismatch the '%' swallows one more unit and matching resumes after it. Example:
// "a%c" on "abbc" matches 'a', records star=1, fails at 'b' twice while mark moves to 2 and 3,
// then matches 'c' and ends with pi == m.
template <class Text> bool LikeMatch(const Text& s, QStringView p, QChar esc)
{
    // star is -1 while no '%' has been seen, so a mismatch before any '%' fails at once.
    qsizetype si = 0, pi = 0, star = -1, mark = 0;
    const qsizetype n = s.size(), m = p.size();
    while (si < n) {
        // The escape is tested first, so an escaped '%' or '_' is compared as a plain unit; an
        // escape as the pattern's last unit falls through and is matched as itself.
        if (pi + 1 < m && !esc.isNull() && p[pi] == esc) {
            if (p[pi + 1] == s[si]) {
                ++si;
                pi += 2;
            } else if (star >= 0) {
                pi = star + 1;
                si = ++mark;
            } else {
                return false;
            }
        } else if (pi < m && p[pi] != '%' && (p[pi] == '_' || p[pi] == s[si])) {
            ++si;
            ++pi;
        } else if (pi < m && p[pi] == '%') {
            star = pi++;
            mark = si;
        } else if (star >= 0) {
            pi = star + 1;
            si = ++mark;
        } else {
            return false;
        }
    }
    // Trailing '%' match the empty rest, so "ab%" matches "ab"; with an empty text only a pattern
    // made of '%' alone, or an empty one, passes.
    while (pi < m && p[pi] == '%')
        ++pi;
    return pi == m;
}

// The plain patterns on a folded text: at the start, the end, anywhere or the whole.
template <class Text> bool SameAt(const Text& s, qsizetype at, QStringView p, qsizetype from = 0)
{
    // The caller makes sure s holds at least at + p.size() units; no bounds are checked here.
    for (qsizetype j = from; j < p.size(); ++j)
        if (s[at + j] != p[j].unicode())
            return false;
    return true;
}

template <class Text> bool ContainsAt(const Text& s, QStringView p)
{
    // An empty pattern is contained in any text, the empty one included.
    const qsizetype m = p.size();
    if (m == 0)
        return true;
    const char16_t first = p[0].unicode();
    // last is negative when the pattern is longer than the text, so the loop does not run and the
    // result is false.
    for (qsizetype i = 0, last = s.size() - m; i <= last; ++i)
        if (s[i] == first && SameAt(s, i, p, 1))
            return true;
    return false;
}

// Turns a value into a DateText order key, the one form dates are compared and cached in.
qint64 DateOf(const QVariant& v)
{
    // Null and invalid values have no date.
    if (!v.isValid() || v.isNull())
        return kNoDate;
    if (v.typeId() == QMetaType::QDateTime)
        return DateText::OrderKey(v.toDateTime());
    if (v.typeId() == QMetaType::QDate)
        return DateText::OrderKey(QDateTime(v.toDate(), QTime(0, 0)));
    if (v.typeId() == QMetaType::QString)
        return DateText::OrderKey(QStringView(*static_cast<const QString*>(v.constData())));
    // Any other type is parsed from its text form.
    return DateText::OrderKey(QStringView(v.toString()));
}

// The text of a value without a copy when it holds a string.
const QString* RawString(const QVariant& v)
{
    // A string's data is read in place; every other type yields null.
    return v.typeId() == QMetaType::QString ? static_cast<const QString*>(v.constData()) : nullptr;
}

// The header's mark of a sorted column: a small triangle pointing up (ascending) or down.
QIcon SortMark(bool descending)
{
    // Both icons are kept in statics and drawn only on first use, one per direction.
    static QIcon marks[2];
    QIcon& m = marks[descending ? 1 : 0];
    if (m.isNull()) {
        // The triangle is drawn on a 10x10 transparent pixmap with a dark grey fill.
        QPixmap pm(10, 10);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(70, 70, 70));
        const QPolygonF up{QPointF(1, 8), QPointF(9, 8), QPointF(5, 2)};
        const QPolygonF down{QPointF(1, 2), QPointF(9, 2), QPointF(5, 8)};
        p.drawPolygon(descending ? down : up);
        p.end();
        m = QIcon(pm);
    }
    return m;
}

// Uses only operator<, so it works for any ordered key and yields exactly -1, 0 or 1; two values
// neither less than the other, such as NaNs, compare as 0.
template <class T> int Sign(T a, T b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}
}

// One compiled filter node: a group (group, isAnd, kids), a condition (field, op, mode and one of
// text, num or date), or a group turned into a set of equality keys (eqFields, eqIsDate, eqSet).
struct GridModel::CNode
{
    bool group = false;
    bool isAnd = true;
    std::vector<CNode> kids;
    // The source field index; stays -1 for groups and for conditions marked never.
    int field = -1;
    GridFilterOperator op = GridFilterOperator::Equal;
    // How the condition compares: case-folded text, number, date order key, or a LIKE pattern.
    enum Mode { Text, Num, Date, Like } mode = Text;
    // The case-folded compare value; for LIKE, the pattern or just its literal part once the kind
    // is known.
    QString text;
    double num = 0;
    qint64 date = 0;
    // The condition's value was null or invalid; only Equal and NotEqual on dates can then pass,
    // as Eval shows.
    bool valueNull = false;
    bool never = false; // its column is gone: matches no row
    // General goes through LikeMatch; the other kinds are plain compares on the literal text, and
    // All matches every row.
    enum LikeKind { General, Contains, Starts, Ends, Exact, All } like = General;
    // Null unless the pattern uses an escape and needs the general matcher.
    QChar escape;
    // LIKE: the pattern holds surrogates, so each text is folded whole before the match.
    bool foldWhole = false;
    // An OR group of equalities on the same numeric or date fields (one per kid, or an AND
    // group of them): one search per row instead of a walk over every kid. The keys lie side
    // by side (eqFields.size() values each), sorted and without repeats.
    std::vector<int> eqFields;
    // One flag per eqFields entry: the key at that position is a date order key, otherwise a
    // NumKey.
    std::vector<char> eqIsDate;
    // Shared, so copies of the node share one sorted set rather than each holding its own.
    std::shared_ptr<std::vector<qint64>> eqSet;
    // Scratch space reused by Eval on every row, so checking a row allocates nothing once it has
    // grown.
    mutable std::vector<qint64> eqKey; // a row's key, made in place
};

namespace {

// The bit pattern of a double as an integer key, so equal numbers give equal keys and they can be
// sorted and searched with the date keys in one set.
qint64 NumKey(double d)
{
    qint64 k;
    std::memcpy(&k, &d, sizeof k);
    // -0.0 and +0.0 differ only in the sign bit, so both become key 0.
    return d == 0 ? 0 : k; // -0 and +0 are one value
}

// The (field, value) pairs of a kid that is an equality or an AND group of equalities on
// numbers or dates; false for anything else.
bool EqualityPairs(const GridModel::CNode& k, std::vector<std::pair<int, std::pair<bool, qint64>>>& out)
{
    // Accepts only a non-null Equal on a numeric or date condition, appending its field, kind flag
    // and key.
    auto leaf = [&](const GridModel::CNode& c) {
        if (c.group || c.op != GridFilterOperator::Equal || c.valueNull
            || (c.mode != GridModel::CNode::Num && c.mode != GridModel::CNode::Date))
            return false;
        const bool date = c.mode == GridModel::CNode::Date;
        // The date flag is part of the pair, so a number and a date on the same field never count
        // as the same key column.
        out.push_back({c.field, {date, date ? c.date : NumKey(c.num)}});
        return true;
    };
    // A single condition counts as a group of one equality.
    if (!k.group)
        return leaf(k);
    if (!k.isAnd)
        return false;
    for (const GridModel::CNode& c : k.kids)
        if (!leaf(c))
            return false;
    // Sorting by field index lines up the pairs of every member in the same order, whatever order
    // the conditions were written in.
    std::sort(out.begin(), out.end());
    // An AND group with no kids gives no pairs and so is refused; out is appended to, never
    // cleared, so callers clear it.
    return !out.empty();
}

} // namespace

// The view owns the model as its QObject parent; the root starts empty until Rebuild replaces it.
GridModel::GridModel(GridTableView* view) : QAbstractItemModel(view), m_view(view), m_root(new GridGroupNode)
{
    // Each picture goes in at the default cost of one, so at most 400 scaled pictures are kept.
    m_pictures.setMaxCost(400);
}

GridModel::~GridModel() = default;

// The text form used for display, text filters, LIKE and grouping: null gives an empty text,
// yes/no gives "True" or "False", dates go through DateText, and byte arrays give nothing.
QString GridModel::ValueText(const QVariant& v)
{
    if (!v.isValid() || v.isNull())
        return QString();
    switch (v.typeId()) {
    case QMetaType::QString: return v.toString();
    case QMetaType::Bool: return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::QDateTime: return DateText::FormatDateTime(v.toDateTime());
    case QMetaType::QDate: return DateText::FormatDate(v.toDate());
    case QMetaType::QByteArray: return QString();
    default: return v.toString();
    }
}

// ---- structure -------------------------------------------------------------------------------

QModelIndex GridModel::index(int row, int column, const QModelIndex& parent) const
{
    // An index's internal pointer is its parent group node, not the item itself; the row counts
    // among that node's rows (leaf) or its groups.
    GridGroupNode* p = parent.isValid() ? GroupOf(parent) : m_root.get();
    if (!p || row < 0 || column < 0 || column >= columnCount())
        return QModelIndex();
    // A leaf node's children are data rows, any other node's children are groups.
    const int n = p->leaf ? (int)p->rows.size() : (int)p->groups.size();
    if (row >= n)
        return QModelIndex();
    return createIndex(row, column, p);
}

QModelIndex GridModel::parent(const QModelIndex& child) const
{
    if (!child.isValid())
        return QModelIndex();
    // The child's parent node p is itself found at row rowInParent under p's own parent, in column
    // 0.
    auto* p = static_cast<GridGroupNode*>(child.internalPointer());
    if (!p || p == m_root.get())
        return QModelIndex();
    return createIndex(p->rowInParent, 0, p->parent);
}

int GridModel::rowCount(const QModelIndex& parent) const
{
    // Only column 0 has children, as Qt tree views expect.
    if (parent.column() > 0)
        return 0;
    GridGroupNode* p = parent.isValid() ? GroupOf(parent) : m_root.get();
    if (!p)
        return 0;
    return p->leaf ? (int)p->rows.size() : (int)p->groups.size();
}

bool GridModel::hasChildren(const QModelIndex& parent) const
{
    return rowCount(parent) > 0;
}

int GridModel::columnCount(const QModelIndex&) const
{
    // Columns are read live from the view; a change in them needs ResetColumnsOnly or a Rebuild to
    // reach attached views.
    return (int)m_view->m_columns.size();
}

bool GridModel::IsGroup(const QModelIndex& i) const
{
    if (!i.isValid())
        return false;
    // An index is a group row when its parent node is not a leaf, because a node holds either
    // groups or rows, never both.
    auto* p = static_cast<GridGroupNode*>(i.internalPointer());
    return p && !p->leaf;
}

GridGroupNode* GridModel::GroupOf(const QModelIndex& i) const
{
    if (!i.isValid())
        return nullptr;
    auto* p = static_cast<GridGroupNode*>(i.internalPointer());
    // Gives the group the index stands for, or null for data rows and rows out of range.
    if (!p || p->leaf || i.row() >= (int)p->groups.size())
        return nullptr;
    return p->groups[i.row()].get();
}

int GridModel::DataRow(const QModelIndex& i) const
{
    if (!i.isValid())
        return -1;
    auto* p = static_cast<GridGroupNode*>(i.internalPointer());
    // The source row behind a data index, or -1 for group rows.
    if (!p || !p->leaf || i.row() >= (int)p->rows.size())
        return -1;
    return p->rows[i.row()];
}

QModelIndex GridModel::IndexOfDataRow(int row, int column) const
{
    // m_rank is -1 for rows the filter hid; m_leafOf and m_posInLeaf, filled at the end of
    // Rebuild, give the index without a search.
    if (row < 0 || row >= (int)m_rank.size() || m_rank[row] < 0)
        return QModelIndex();
    return createIndex(m_posInLeaf[row], column, m_leafOf[row]);
}

QModelIndex GridModel::IndexOfGroup(const GridGroupNode* n) const
{
    if (!n || n == m_root.get())
        return QModelIndex();
    return createIndex(n->rowInParent, 0, n->parent);
}

int GridModel::RankOf(int dataRow) const
{
    // The row's position among the shown data rows in display order, or -1 when hidden or out of
    // range.
    return dataRow >= 0 && dataRow < (int)m_rank.size() ? m_rank[dataRow] : -1;
}

QString GridModel::GroupText(const GridGroupNode* n) const
{
    const auto cols = m_view->GroupedColumns();
    // The caption is the grouped column at the node's level; e.g. a level-0 group "Paris" of 3
    // rows under a column "City" reads "City : Paris (3)".
    const QString caption = n->level >= 0 && n->level < (int)cols.size() ? cols[n->level]->Caption() : QString();
    return caption + QStringLiteral(" : ") + n->key + QStringLiteral(" (") + QString::number(n->count) + ')';
}

void GridModel::ForEachGroup(const std::function<void(GridGroupNode*)>& fn) const
{
    // Depth-first in display order: the children are pushed in reverse so the first is popped
    // first; the root is never passed to fn.
    std::vector<GridGroupNode*> stack{m_root.get()};
    while (!stack.empty()) {
        GridGroupNode* n = stack.back();
        stack.pop_back();
        if (n != m_root.get())
            fn(n);
        for (auto it = n->groups.rbegin(); it != n->groups.rend(); ++it)
            stack.push_back(it->get());
    }
}

// ---- data ------------------------------------------------------------------------------------

QVariant GridModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return QVariant();
    // Group rows answer only display text and the group style's background and font.
    if (GridGroupNode* g = GroupOf(index)) {
        switch (role) {
        case Qt::DisplayRole: return GroupText(g);
        case Qt::BackgroundRole:
            if (m_view->m_groupStyle && m_view->m_groupStyle->Color().isValid())
                return m_view->m_groupStyle->Color();
            return QVariant();
        case Qt::FontRole:
            if (m_view->m_groupStyle)
                return m_view->m_groupStyle->ResolveFont(m_view->m_tree ? m_view->font() : QFont());
            return QVariant();
        default: return QVariant();
        }
    }
    // -1 for a group row or an index outside the current leaves.
    const int row = DataRow(index);
    GridColumn* col = m_view->Column(index.column());
    if (row < 0 || !col)
        return QVariant();
    GridDataSource* src = m_view->m_source;
    const int field = col->FieldIndex();
    // A static so the reference below stays valid when there is no source or field.
    static const QVariant null;
    const QVariant& v = src && field >= 0 ? src->Value(row, field) : null;
    EditRepositoryItem* item = col->EditItem();
    // A yes/no value is a check mark: through a check box item, and without an item too when the
    // field or the value is yes/no (never the words the text forms use).
    auto isCheck = [&] {
        return item ? FieldKinds::EditorRow(item->EditKind()).value == GridDataSource::ValueKind::Boolean
                    : v.typeId() == QMetaType::Bool || col->ValueKind() == GridDataSource::ValueKind::Boolean;
    };
    switch (role) {
    case Qt::DisplayRole:
        if (item)
            return item->DisplayText(v);
        // A check column shows no text; the value reaches the view through the check state role.
        if (isCheck())
            return QString();
        {
            QString s = ValueText(v);
            // A multi-line value is shown on one line.
            if (s.contains('\n'))
                s.replace('\n', ' ');
            return s;
        }
    case Qt::UserRole: return v;
    case Qt::CheckStateRole:
        if (isCheck())
            return EditRepositoryItem::ValueIsTrue(v) ? Qt::Checked : Qt::Unchecked;
        return QVariant();
    case Qt::DecorationRole:
        if (item && item->EditKind() == EditRepositoryItem::Kind::Picture && field >= 0) {
            // Picture height is the row height less 4, or 32 when no row height is set, never
            // below 16; e.g. a row height of 24 gives a 60x20 box.
            const int h = std::max(16, m_view->m_rowHeight > 0 ? m_view->m_rowHeight - 4 : 32);
            return Picture(row, field, QSize(h * 3, h));
        }
        return QVariant();
    case Qt::TextAlignmentRole:
        return item ? QVariant(int(item->Alignment)) : QVariant(int(Qt::AlignLeft | Qt::AlignVCenter));
    case Qt::BackgroundRole:
    case Qt::ForegroundRole:
    case Qt::FontRole: {
        // A per-cell style from the handler wins over the view's content style.
        GridStyle* st = m_view->m_styleHandler ? m_view->m_styleHandler(row, col) : nullptr;
        if (!st)
            st = m_view->m_contentStyle;
        if (!st)
            return QVariant();
        // A cell's style without a colour of its own takes the row's (the content style's).
        GridStyle* rowStyle = m_view->m_contentStyle;
        const QColor bg = st->Color().isValid() ? st->Color() : rowStyle ? rowStyle->Color() : QColor();
        if (role == Qt::BackgroundRole)
            return bg.isValid() ? QVariant(bg) : QVariant();
        if (role == Qt::ForegroundRole) {
            QColor text = st->TextColor();
            // The row's text colour is borrowed only when the cell style has neither a text colour
            // nor a background of its own.
            if (!text.isValid() && !st->Color().isValid() && rowStyle)
                text = rowStyle->TextColor();
            if (!text.isValid()) {
                // The look's text on a background the style brings must still read.
                if (!bg.isValid())
                    return QVariant();
                // Returns nothing when the palette's text already reads on bg, otherwise the
                // colour ReadableOn chose.
                const QColor look = m_view->Tree()->palette().color(QPalette::Text);
                const QColor fit = GridStyle::ReadableOn(look, bg);
                return fit == look ? QVariant() : QVariant(fit);
            }
            // A style that sets both its text and its background colour is taken as it is.
            if (st->Color().isValid())
                return text;
            // A text colour without a background of its own may lie on the look's base, which a
            // dark look makes dark.
            const QColor behind = bg.isValid() ? bg : m_view->Tree()->palette().color(QPalette::Base);
            // Checks the text against the cell background or, lacking one, the palette's base
            // colour, passing ReadableOn a threshold of 3.0.
            return GridStyle::ReadableOn(text, behind, 3.0);
        }
        return st->HasFont() ? QVariant(st->ResolveFont(m_view->font())) : QVariant();
    }
    default: return QVariant();
    }
}

QPixmap GridModel::Picture(int row, int field, const QSize& size) const
{
    // Row in the high bits, field in the low 16: row 3, field 2 gives (3 << 16) | 2 = 196610.
    const qint64 key = (qint64(row) << 16) | field;
    if (QPixmap* p = m_pictures.object(key))
        return *p;
    const QByteArray bytes = EditRepositoryItem::PictureBytes(m_view->m_source->Value(row, field));
    QImage img = QImage::fromData(bytes);
    QPixmap pm;
    if (!img.isNull())
        pm = QPixmap::fromImage(img.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    // A picture that fails to decode is cached as a null pixmap, so it is not decoded again until
    // the cache is cleared; the key ignores size, so a new size shows only after a clear.
    m_pictures.insert(key, new QPixmap(pm));
    return pm;
}

QVariant GridModel::headerData(int section, Qt::Orientation o, int role) const
{
    if (o != Qt::Horizontal)
        return QVariant();
    GridColumn* c = m_view->Column(section);
    if (!c)
        return QVariant();
    if (role == Qt::DisplayRole)
        return c->Caption();
    // Only sorted columns carry the triangle and the tooltip naming their direction.
    if (role == Qt::DecorationRole && c->SortOrder() != GridColumn::Sort::None)
        return SortMark(c->SortOrder() == GridColumn::Sort::Descending);
    if (role == Qt::ToolTipRole && c->SortOrder() != GridColumn::Sort::None)
        return c->Caption() + (c->SortOrder() == GridColumn::Sort::Descending ? QStringLiteral(" (по убыванию)")
                                                                              : QStringLiteral(" (по возрастанию)"));
    return QVariant();
}

Qt::ItemFlags GridModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Said of data rows, the tree's layout of every row skips asking each for children.
    const auto* p = static_cast<GridGroupNode*>(index.internalPointer());
    // Data rows never have children; group rows get no such flag.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | (p && p->leaf ? Qt::ItemNeverHasChildren : Qt::NoItemFlags);
}

// ---- caches ----------------------------------------------------------------------------------

GridModel::Cache& GridModel::CacheOf(int field) const
{
    // Looking a field up makes an empty cache for it on first use, which is why a const method can
    // add entries.
    return m_cache[field];
}

void GridModel::DropCaches()
{
    // Every cached column form goes, as well as the pictures and the arrangement built from them.
    m_cache.clear();
    m_pictures.clear();
    DropArrangement();
}

void GridModel::DropArrangement()
{
    // Forces BuildArrangement on the next Rebuild; dropping the last filter keeps the next search
    // from being taken as a narrowing of rows that no longer hold.
    m_arrValid = false;
    m_lastFilter.reset();
}

void GridModel::DropKeyCaches()
{
    DropArrangement();
    // Only the custom sort keys are dropped, for when the compare rules change but the data does
    // not.
    for (auto& [field, c] : m_cache) {
        c.key.clear();
        c.hasKey = false;
        c.keyItem = -1;
        c.keyOf = nullptr;
    }
}

// Updates one row in every cache already built instead of dropping whole columns; a row past a
// cache's length is left to Rebuild, which drops caches whose size no longer matches the row
// count.
void GridModel::RowChanged(int row)
{
    DropArrangement();
    for (auto& [field, c] : m_cache) {
        const QVariant& v = m_view->m_source->Value(row, field);
        if (c.hasLower && row < (int)c.lower.size())
            c.lower[row] = CaseFold(ValueText(v));
        if (c.hasFold && row < (int)c.fold.size())
            c.fold[row] = FoldText(CaseFold(ValueText(v)));
        if (c.hasDate && row < (int)c.date.size())
            c.date[row] = DateOf(v);
        if (c.hasNum && row < (int)c.num.size()) {
            double d = 0;
            // numOk records whether the value could be read as a number; num holds 0 otherwise.
            c.numOk[row] = VariantNumber(v, d);
            c.num[row] = d;
        }
        // Needs keyOf, kept by Keys, to recompute the row's custom key.
        if (c.hasKey && c.keyOf && row < (int)c.key.size())
            c.key[row] = c.keyOf(v);
    }
    // Any picture may belong to the changed row, so all are dropped.
    m_pictures.clear();
}

const std::vector<QString>& GridModel::Lower(int field) const
{
    // Filled once for all rows of the field on first use, and kept until dropped.
    Cache& c = CacheOf(field);
    if (!c.hasLower) {
        GridDataSource* src = m_view->m_source;
        const int n = src->RowCount();
        c.lower.resize(n);
        QStringView t;
        for (int r = 0; r < n; ++r)
            c.lower[r] = CaseFold(src->TextAt(r, field, t) ? t.toString() : ValueText(src->Value(r, field)));
        c.hasLower = true;
    }
    return c.lower;
}

const std::vector<QString>& GridModel::Fold(int field) const
{
    Cache& c = CacheOf(field);
    if (!c.hasFold) {
        // Built from Lower, so it builds the lower-case column too.
        const std::vector<QString>& low = Lower(field);
        c.fold.resize(low.size());
        for (size_t r = 0; r < low.size(); ++r)
            c.fold[r] = FoldText(low[r]);
        c.hasFold = true;
    }
    return c.fold;
}

const std::vector<qint64>& GridModel::Dates(int field) const
{
    Cache& c = CacheOf(field);
    if (!c.hasDate) {
        GridDataSource* src = m_view->m_source;
        const int n = src->RowCount();
        c.date.resize(n);
        QStringView t;
        for (int r = 0; r < n; ++r)
            c.date[r] = src->TextAt(r, field, t) ? DateText::OrderKey(t) : DateOf(src->Value(r, field));
        c.hasDate = true;
    }
    return c.date;
}

// Returns the whole cache so callers read num and numOk, one char per row, from the same fill.
const GridModel::Cache& GridModel::Numbers(int field) const
{
    Cache& c = CacheOf(field);
    if (!c.hasNum) {
        GridDataSource* src = m_view->m_source;
        const int n = src->RowCount();
        c.num.assign(n, 0);
        c.numOk.assign(n, 0);
        for (int r = 0; r < n; ++r) {
            double d = 0;
            // Numbers in place; texts, yes/no and nulls through the value.
            c.numOk[r] = src->NumberAt(r, field, d) || VariantNumber(src->Value(r, field), d);
            c.num[r] = d;
        }
        c.hasNum = true;
    }
    return c;
}

const std::vector<double>& GridModel::Keys(int field, int itemIndex,
                                           const std::function<double(const QVariant&)>& keyOf,
                                           double (*textKey)(QStringView), double (*numberKey)(double)) const
{
    Cache& c = CacheOf(field);
    // Rebuilt when the compare rule's item index changes, since another item means another key
    // function.
    if (!c.hasKey || c.keyItem != itemIndex) {
        GridDataSource* src = m_view->m_source;
        const int n = src->RowCount();
        c.key.resize(n);
        QStringView t;
        double d = 0;
        for (int r = 0; r < n; ++r) {
            // The text and number fast paths avoid building a QVariant; keyOf serves the remaining
            // rows.
            if (textKey && src->TextAt(r, field, t))
                c.key[r] = textKey(t);
            else if (numberKey && src->NumberAt(r, field, d))
                c.key[r] = numberKey(d);
            else
                c.key[r] = keyOf(src->Value(r, field));
        }
        c.hasKey = true;
        c.keyItem = itemIndex;
        // Kept so RowChanged can recompute one row's key.
        c.keyOf = keyOf;
    }
    return c.key;
}

// ---- filter ----------------------------------------------------------------------------------

bool GridModel::Compile(const GridFilterNode* n, CNode& out) const
{
    // Returns false only for a group that compiles to nothing, so the parent leaves it out; a
    // condition always yields a node.
    if (n->IsGroup()) {
        auto* g = static_cast<const GridFilterGroup*>(n);
        out.group = true;
        out.isAnd = g->BoolOperator() == GridFilterBool::And;
        // An OR group of equalities on the same numeric or date fields (one per member, or an
        // AND group of them) becomes its set of keys alone, without a compiled node per member.
        if (!out.isAnd && g->Count() >= 8) {
            std::vector<qint64> keys;
            std::vector<int> fields;
            std::vector<char> isDate;
            std::vector<std::pair<int, std::pair<bool, qint64>>> pairs;
            // Compiles a member into a throwaway node just to see whether it is an equality on
            // numbers or dates.
            auto equality = [&](const GridFilterNode* c) {
                CNode k;
                return Compile(c, k) && EqualityPairs(k, pairs);
            };
            // A group without a condition compiles to nothing and is no member.
            auto empty = [](const GridFilterNode* c) {
                return c->IsGroup() && !static_cast<const GridFilterGroup*>(c)->HasConditions();
            };
            bool ok = true;
            int members = 0;
            for (int i = 0; i < g->Count() && ok; ++i) {
                const GridFilterNode* m = g->Child(i);
                if (empty(m))
                    continue;
                pairs.clear();
                if (m->IsGroup()) {
                    auto* mg = static_cast<const GridFilterGroup*>(m);
                    // A nested member must be an AND of plain conditions; any group inside it
                    // spoils the key-set form.
                    ok = mg->BoolOperator() == GridFilterBool::And;
                    for (int j = 0; j < mg->Count() && ok; ++j)
                        if (!empty(mg->Child(j)))
                            ok = !mg->Child(j)->IsGroup() && equality(mg->Child(j));
                    std::sort(pairs.begin(), pairs.end());
                } else {
                    ok = equality(m);
                }
                if (!ok)
                    break;
                // The first member fixes the field list; every later member must have the same
                // fields, with the same date flags, in the same sorted order. Example: members
                // "id=1 AND day=D1" and "id=2 AND day=D2" give two fields and keys 1, D1, 2, D2.
                if (fields.empty()) {
                    for (const auto& p : pairs) {
                        fields.push_back(p.first);
                        isDate.push_back(p.second.first);
                    }
                } else {
                    ok = pairs.size() == fields.size();
                    for (size_t j = 0; j < pairs.size() && ok; ++j)
                        ok = pairs[j].first == fields[j] && char(pairs[j].second.first) == isDate[j];
                }
                for (const auto& p : pairs)
                    keys.push_back(p.second.second);
                ++members;
            }
            // With any member of another shape, or fewer than 8 non-empty members, the group falls
            // through to the ordinary per-member compile below.
            if (ok && members >= 8) {
                const size_t width = fields.size();
                auto set = std::make_shared<std::vector<qint64>>();
                set->reserve(keys.size());
                // One or two keys per member are sorted as pairs; more use an index sort with a
                // lexicographic compare over width-long runs.
                if (width <= 2) {
                    // One or two keys a member (an id, an id and a date): sorted as pairs in place.
                    std::vector<std::pair<qint64, qint64>> rows(keys.size() / width);
                    for (size_t r = 0; r < rows.size(); ++r)
                        rows[r] = {keys[r * width], width == 2 ? keys[r * width + 1] : 0};
                    std::sort(rows.begin(), rows.end());
                    // Repeated members are dropped, so the set holds each key tuple once.
                    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
                    for (const auto& [a, b] : rows) {
                        set->push_back(a);
                        if (width == 2)
                            set->push_back(b);
                    }
                } else {
                    auto less = [&](size_t a, size_t b) {
                        return std::lexicographical_compare(keys.begin() + a * width, keys.begin() + (a + 1) * width,
                                                            keys.begin() + b * width, keys.begin() + (b + 1) * width);
                    };
                    std::vector<size_t> order(keys.size() / width);
                    std::iota(order.begin(), order.end(), size_t(0));
                    std::sort(order.begin(), order.end(), less);
                    for (size_t i = 0; i < order.size(); ++i)
                        if (i == 0 || less(order[i - 1], order[i]))
                            set->insert(set->end(), keys.begin() + order[i] * width,
                                        keys.begin() + (order[i] + 1) * width);
                }
                out.eqFields = std::move(fields);
                out.eqIsDate = std::move(isDate);
                out.eqSet = std::move(set);
                return true;
            }
        }
        // Members that compile to nothing are left out; a group left without kids reports false.
        for (int i = 0; i < g->Count(); ++i) {
            CNode k;
            if (Compile(g->Child(i), k))
                out.kids.push_back(std::move(k));
        }
        return !out.kids.empty();
    }
    auto* c = static_cast<const GridFilterCondition*>(n);
    GridColumn* col = c->Column();
    // Returning a node marked never keeps the condition in its group: an AND then fails every row,
    // an OR just ignores that member.
    if (!col || col->FieldIndex() < 0 || !m_view->m_source) {
        // A condition on a column or field that is gone matches nothing rather than dropping out.
        out.never = true;
        return true;
    }
    out.field = col->FieldIndex();
    out.op = c->Operator();
    const QVariant& v = c->Value();
    out.valueNull = !v.isValid() || v.isNull();
    if (out.op == GridFilterOperator::Like || out.op == GridFilterOperator::NotLike) {
        out.mode = CNode::Like;
        // The pattern is folded once here; row texts are folded as they are read in Eval.
        const QString p = CaseFold(ValueText(v));
        out.text = p;
        if (!c->Escape().isNull()) {
            // With an escape: a literal text between optional leading and trailing '%' takes a
            // plain compare; anything else the general matcher with the escape.
            const QChar esc = c->Escape();
            QString lit;
            bool lead = false, trail = false, plain = true;
            // '%' counts as an anchor only at the very start or end, an escape makes the next unit
            // literal, and '_' or an inner '%' needs the general matcher. Example with escape '!':
            // "%50!%%" gives Contains with "50%".
            for (qsizetype i = 0; i < p.size() && plain; ++i) {
                const QChar ch = p[i];
                if (ch == esc && i + 1 < p.size())
                    lit += p[++i];
                else if (ch == '%' && i == 0)
                    lead = true;
                else if (ch == '%' && i == p.size() - 1)
                    trail = true;
                else if (ch == '%' || ch == '_')
                    plain = false;
                else
                    lit += ch;
            }
            if (!plain) {
                out.like = CNode::General;
                out.escape = esc;
            } else {
                out.text = lit;
                out.like = lead && trail ? CNode::Contains : lead ? CNode::Ends : trail ? CNode::Starts : CNode::Exact;
            }
            out.foldWhole = HasSurrogate(p);
            return true;
        }
        // Without an escape the kind follows the counts of '%' and '_': "%abc%" is Contains "abc",
        // "abc%" Starts, "%abc" Ends, "abc" Exact, "%%" All, and "a%c" General.
        const bool under = p.contains('_');
        const qsizetype pc = p.count('%');
        const QStringView inner = QStringView(p).mid(1, std::max<qsizetype>(0, p.size() - 2));
        if (!under && pc == 0) {
            out.like = CNode::Exact;
        } else if (!under && p.size() >= 1 && std::all_of(p.begin(), p.end(), [](QChar ch) { return ch == '%'; })) {
            out.like = CNode::All;
        } else if (!under && pc == 2 && p.size() >= 2 && p.startsWith('%') && p.endsWith('%')) {
            out.like = CNode::Contains;
            out.text = inner.toString();
        } else if (!under && pc == 1 && p.endsWith('%')) {
            out.like = CNode::Starts;
            out.text = p.left(p.size() - 1);
        } else if (!under && pc == 1 && p.startsWith('%')) {
            out.like = CNode::Ends;
            out.text = p.mid(1);
        } else {
            out.like = CNode::General;
        }
        // Set for the kinds of both branches, so Eval folds the whole text whenever the pattern
        // holds a surrogate pair.
        out.foldWhole = HasSurrogate(p);
        return true;
    }
    const GridDataSource::ValueKind kind = col->ValueKind();
    const bool valueIsDate = v.typeId() == QMetaType::QDateTime || v.typeId() == QMetaType::QDate;
    // A date column, or a date value, compares as dates; a non-null value that cannot be read as a
    // date falls on to the numeric and text forms.
    if (kind == GridDataSource::ValueKind::DateTime || valueIsDate) {
        const qint64 d = DateOf(v);
        if (d != kNoDate || out.valueNull) {
            out.mode = CNode::Date;
            out.date = d;
            return true;
        }
    }
    const bool valueIsNumber = v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong
        || v.typeId() == QMetaType::Double || v.typeId() == QMetaType::UInt || v.typeId() == QMetaType::ULongLong;
    const bool numericColumn =
        kind == GridDataSource::ValueKind::Integer || kind == GridDataSource::ValueKind::Float;
    double d = 0;
    // Numeric when the value is a number, or the column is numeric and VariantNumber can read the
    // value.
    if ((valueIsNumber || numericColumn) && VariantNumber(v, d)) {
        out.mode = CNode::Num;
        out.num = d;
        return true;
    }
    out.mode = CNode::Text;
    // Text conditions compare against Lower, so both sides are case-folded.
    out.text = CaseFold(ValueText(v));
    return true;
}

namespace {
template <class Text> bool LikeMatches(const GridModel::CNode& n, const Text& s)
{
    using CNode = GridModel::CNode;
    // Already case-folded at compile time; only the row text is folded here.
    const QStringView p = n.text;
    switch (n.like) {
    case CNode::General: return LikeMatch(s, p, n.escape);
    case CNode::Contains: return ContainsAt(s, p);
    // The length checks keep SameAt inside the text.
    case CNode::Starts: return s.size() >= p.size() && SameAt(s, 0, p);
    case CNode::Ends: return s.size() >= p.size() && SameAt(s, s.size() - p.size(), p);
    case CNode::Exact: return s.size() == p.size() && SameAt(s, 0, p);
    case CNode::All: return true;
    }
    return false;
}
} // namespace

bool GridModel::Eval(const CNode& n, int row) const
{
    // Key-set path: builds the row's key tuple, then runs a lower-bound binary search over records
    // of width keys each. Example with width 2 and set [1, D1, 2, D2]: key [2, D2] stops at lo =
    // 1, which is equal, so the row passes.
    if (n.eqSet) {
        std::vector<qint64>& key = n.eqKey;
        key.resize(n.eqFields.size());
        for (size_t i = 0; i < n.eqFields.size(); ++i) {
            if (n.eqIsDate[i]) {
                const qint64 d = Dates(n.eqFields[i])[row];
                // A row missing a date or a number on any key field cannot equal any member.
                if (d == kNoDate)
                    return false;
                key[i] = d;
            } else {
                const Cache& c = Numbers(n.eqFields[i]);
                if (!c.numOk[row])
                    return false;
                key[i] = NumKey(c.num[row]);
            }
        }
        const std::vector<qint64>& set = *n.eqSet;
        const size_t width = key.size();
        size_t lo = 0, hi = set.size() / width;
        while (lo < hi) {
            const size_t mid = (lo + hi) / 2;
            const auto at = set.begin() + mid * width;
            if (std::lexicographical_compare(at, at + width, key.begin(), key.end()))
                lo = mid + 1;
            else
                hi = mid;
        }
        return lo < set.size() / width && std::equal(key.begin(), key.end(), set.begin() + lo * width);
    }
    if (n.group) {
        // AND passes only if every kid passes; OR passes on the first passing kid.
        if (n.isAnd) {
            for (const CNode& k : n.kids)
                if (!Eval(k, row))
                    return false;
            return true;
        }
        for (const CNode& k : n.kids)
            if (Eval(k, row))
                return true;
        // An OR without kids passes every row.
        return n.kids.empty();
    }
    if (n.never)
        return false;
    using Op = GridFilterOperator;
    int cmp = 0;
    switch (n.mode) {
    // The row text is read in place when the source has it; otherwise its text form is kept alive
    // in held for the match.
    case CNode::Like: {
        bool m = true;
        if (n.like != CNode::All) {
            // The text in place, read through the fold table: no copy and no folded column kept.
            GridDataSource* src = m_view->m_source;
            QStringView t;
            QString held;
            if (!src->TextAt(row, n.field, t)) {
                held = ValueText(src->Value(row, n.field));
                t = held;
            }
            // A pattern with surrogates needs pairs folded together, so the whole text is folded
            // first.
            if (n.foldWhole) {
                const QString f = CaseFold(t.toString());
                m = LikeMatches(n, PlainView{f});
            } else {
                m = LikeMatches(n, FoldedView{t, FoldTable()});
            }
        }
        // NotLike is the inverse of the same match.
        return n.op == Op::Like ? m : !m;
    }
    case CNode::Date: {
        const qint64 d = Dates(n.field)[row];
        // With a null on either side only equality tests answer: Equal holds when both are null,
        // NotEqual when not both are; every ordering test fails.
        if (d == kNoDate || n.valueNull) {
            const bool bothNull = d == kNoDate && n.valueNull;
            if (n.op == Op::Equal)
                return bothNull;
            if (n.op == Op::NotEqual)
                return !bothNull;
            return false;
        }
        cmp = Sign(d, n.date);
        break;
    }
    case CNode::Num: {
        const Cache& c = Numbers(n.field);
        // A row without a number passes only NotEqual.
        if (!c.numOk[row])
            return n.op == Op::NotEqual;
        cmp = Sign(c.num[row], n.num);
        break;
    }
    case CNode::Text: {
        const QString& s = Lower(n.field)[row];
        // Compares UTF-16 units with case intact; both sides are case-folded, so the test ignores
        // case but not the extra folding of FoldText.
        cmp = s.compare(n.text);
        break;
    }
    }
    switch (n.op) {
    case Op::Equal: return cmp == 0;
    case Op::NotEqual: return cmp != 0;
    case Op::Less: return cmp < 0;
    case Op::LessEqual: return cmp <= 0;
    case Op::Greater: return cmp > 0;
    case Op::GreaterEqual: return cmp >= 0;
    // Like and NotLike returned above; any other operator matches nothing.
    default: return false;
    }
}

// ---- sort and group --------------------------------------------------------------------------

int GridModel::CompareRows(int a, int b, GridColumn* c) const
{
    const int field = c->FieldIndex();
    GridDataSource* src = m_view->m_source;
    // A compare handler on the view goes first: Key rules read the cached keys, Pairs rules ask
    // the handler for each pair, and a Pairs answer of nullopt falls back to the built-in order.
    if (m_view->m_compare) {
        const int item = m_view->ItemIndex(c);
        const GridTableView::CompareRule rule = m_view->CompareRuleOf(item);
        if (rule.kind == GridTableView::CompareRule::Kind::Key) {
            const auto& k = Keys(field, item, rule.key, rule.textKey, rule.numberKey);
            return Sign(k[a], k[b]);
        }
        if (rule.kind == GridTableView::CompareRule::Kind::Pairs) {
            const std::optional<int> r = m_view->m_compare(src->Value(a, field), src->Value(b, field), item);
            if (r)
                return *r < 0 ? -1 : (*r > 0 ? 1 : 0);
        }
    }
    switch (c->ValueKind()) {
    case GridDataSource::ValueKind::Integer:
    case GridDataSource::ValueKind::Float: {
        const Cache& n = Numbers(field);
        // A row without a number sorts before one with a number; two such rows are equal.
        if (!n.numOk[a] || !n.numOk[b])
            return Sign<int>(n.numOk[a], n.numOk[b]);
        return Sign(n.num[a], n.num[b]);
    }
    case GridDataSource::ValueKind::DateTime: {
        const auto& d = Dates(field);
        return Sign(d[a], d[b]);
    }
    // False sorts before true.
    case GridDataSource::ValueKind::Boolean:
        return Sign<int>(EditRepositoryItem::ValueIsTrue(src->Value(a, field)),
                         EditRepositoryItem::ValueIsTrue(src->Value(b, field)));
    case GridDataSource::ValueKind::Bytes:
        return 0;
    default: {
        const auto& f = Fold(field);
        // Text and any other kind compare folded texts; the result is the raw compare value, whose
        // sign is what counts.
        return f[a].compare(f[b]);
    }
    }
}

// One sorted column prepared for comparison: at most one of the cache pointers is set, and with
// none CompareBy goes through CompareRows. The pointers stay valid only while those fields' caches
// are not rebuilt or dropped.
struct GridModel::SortKey
{
    GridColumn* col = nullptr;
    bool desc = false;
    const double* num = nullptr;
    const char* ok = nullptr;
    const qint64* date = nullptr;
    const QString* fold = nullptr;
    const double* key = nullptr;
};

// Without a compare handler, or where it keeps to the built-in order or to a key, the caches are
// read directly (no lookups per comparison); otherwise each pair goes to CompareRows.
GridModel::SortKey GridModel::KeyOf(GridColumn* c) const
{
    SortKey k;
    k.col = c;
    k.desc = c->SortOrder() == GridColumn::Sort::Descending;
    const int item = m_view->ItemIndex(c);
    const GridTableView::CompareRule rule = m_view->CompareRuleOf(item);
    // A Pairs rule, or a built-in Boolean or Bytes column, sets no pointer, so each comparison
    // goes through CompareRows.
    if (rule.kind == GridTableView::CompareRule::Kind::Key) {
        k.key = Keys(c->FieldIndex(), item, rule.key, rule.textKey, rule.numberKey).data();
    } else if (rule.kind == GridTableView::CompareRule::Kind::Builtin) {
        switch (c->ValueKind()) {
        case GridDataSource::ValueKind::Integer:
        case GridDataSource::ValueKind::Float: {
            const Cache& n = Numbers(c->FieldIndex());
            k.num = n.num.data();
            k.ok = n.numOk.data();
            break;
        }
        case GridDataSource::ValueKind::DateTime: k.date = Dates(c->FieldIndex()).data(); break;
        case GridDataSource::ValueKind::Text: k.fold = Fold(c->FieldIndex()).data(); break;
        default: break;
        }
    }
    return k;
}

// Ascending order of the column, -1/0/1 or the sign of a text compare.
int GridModel::CompareBy(const SortKey& k, int a, int b) const
{
    // Same order as CompareRows for the cached cases, without the per-comparison cache lookups.
    if (k.key)
        return Sign(k.key[a], k.key[b]);
    if (k.num)
        return (!k.ok[a] || !k.ok[b]) ? Sign<int>(k.ok[a], k.ok[b]) : Sign(k.num[a], k.num[b]);
    if (k.date)
        return Sign(k.date[a], k.date[b]);
    if (k.fold)
        return k.fold[a].compare(k.fold[b]);
    return CompareRows(a, b, k.col);
}

namespace {
// A stable sort of rows by one value per row with the general comparator's order: the rows are
// paired with their keys, so a comparison reads two adjacent items instead of two arrays.
template <class T, class Less>
void StableSortByKey(std::vector<int>& rows, const std::function<T(int)>& keyOf, bool desc, Less less)
{
    // The key is computed once per row instead of once per comparison.
    struct Item
    {
        T k;
        int row;
    };
    std::vector<Item> items(rows.size());
    for (size_t i = 0; i < rows.size(); ++i)
        items[i] = Item{keyOf(rows[i]), rows[i]};
    // Descending swaps the arguments of less rather than reversing the result, so equal keys keep
    // their input order either way.
    if (desc)
        std::stable_sort(items.begin(), items.end(), [&](const Item& x, const Item& y) { return less(y.k, x.k); });
    else
        std::stable_sort(items.begin(), items.end(), [&](const Item& x, const Item& y) { return less(x.k, y.k); });
    for (size_t i = 0; i < rows.size(); ++i)
        rows[i] = items[i].row;
}

// A number that may be missing: missing ones first, as the built-in compare orders them.
struct MaybeNumber
{
    // Compared by StableSortByKey's lambda in Sort: a missing number sorts first, as in CompareBy.
    double num;
    bool ok;
};
} // namespace

void GridModel::Sort(std::vector<int>& rows) const
{
    std::vector<SortKey> keys;
    // Columns without a source field take no part in sorting.
    for (GridColumn* c : m_view->SortedColumns())
        if (c->FieldIndex() >= 0)
            keys.push_back(KeyOf(c));
    if (keys.empty() || rows.size() < 2)
        return;
    // A single date, number or custom-key column uses the key-paired sort; text and handler
    // columns use the general loop.
    if (keys.size() == 1) {
        const SortKey& k = keys.front();
        const auto less = [](auto x, auto y) { return x < y; };
        if (k.key) {
            StableSortByKey<double>(rows, [&k](int r) { return k.key[r]; }, k.desc, less);
            return;
        }
        if (k.date) {
            StableSortByKey<qint64>(rows, [&k](int r) { return k.date[r]; }, k.desc, less);
            return;
        }
        if (k.num) {
            StableSortByKey<MaybeNumber>(rows, [&k](int r) { return MaybeNumber{k.num[r], k.ok[r] != 0}; }, k.desc,
                                         [](const MaybeNumber& x, const MaybeNumber& y) {
                                             return (!x.ok || !y.ok) ? x.ok < y.ok : x.num < y.num;
                                         });
            return;
        }
    }
    // Columns are compared in SortedColumns order, each negated when descending; the first
    // non-zero result decides, and full ties keep their input order.
    std::stable_sort(rows.begin(), rows.end(), [&](int a, int b) {
        for (const SortKey& k : keys) {
            int r = CompareBy(k, a, b);
            if (k.desc)
                r = -r;
            if (r != 0)
                return r < 0;
        }
        return false;
    });
}

QString GridModel::GroupKey(int row, GridColumn* c) const
{
    const QVariant& v = m_view->m_source->Value(row, c->FieldIndex());
    EditRepositoryItem* item = c->EditItem();
    // A string value groups by its raw text when the editor kind says so, a column without an item
    // counting as Memo; otherwise by the displayed text.
    if (const QString* raw = RawString(v)) {
        const auto k = item ? item->EditKind() : EditRepositoryItem::Kind::Memo;
        if (FieldKinds::EditorRow(k).groupsByText)
            return *raw;
    }
    return item ? item->DisplayText(v) : ValueText(v);
}

// Splits rows by the key at this level into one bucket per key in order of first appearance,
// orders the buckets and recurses to the next level; past the last grouped column the node becomes
// a leaf holding rows. Rows keep their input order inside each bucket, so the sort made before
// grouping survives.
void GridModel::Group(GridGroupNode* node, std::vector<int>& rows, const std::vector<GridColumn*>& cols, int level)
{
    node->count = (int)rows.size();
    if (level >= (int)cols.size()) {
        node->leaf = true;
        node->rows = std::move(rows);
        return;
    }
    node->leaf = false;
    GridColumn* c = cols[level];
    QHash<QString, int> index;
    std::vector<std::vector<int>> buckets;
    std::vector<QString> keys;   // shown: the first row's text
    // With a text column rows are grouped by the folded text, so "Abc" and "abc" land in one group
    // shown with the first row's text.
    std::vector<QString> folded; // compared: texts fold letter case and ё as sorting does
    const std::vector<QString>* fold =
        c->ValueKind() == GridDataSource::ValueKind::Text ? &Fold(c->FieldIndex()) : nullptr;
    for (int r : rows) {
        QString k = fold ? (*fold)[r] : GroupKey(r, c);
        auto it = index.constFind(k);
        int b;
        if (it == index.constEnd()) {
            b = (int)buckets.size();
            index.insert(k, b);
            buckets.emplace_back();
            keys.push_back(fold ? GroupKey(r, c) : k);
            folded.push_back(std::move(k));
        } else {
            b = it.value();
        }
        buckets[b].push_back(r);
    }
    // The rows now live in the buckets; rows is emptied because the caller's vector is taken over.
    rows.clear();
    std::vector<int> order(buckets.size());
    std::iota(order.begin(), order.end(), 0);
    const bool desc = c->SortOrder() == GridColumn::Sort::Descending;
    const SortKey key = KeyOf(c);
    // Groups are ordered by comparing their first rows, with the folded keys to break ties;
    // descending flips the test, and a full tie keeps first-appearance order.
    std::stable_sort(order.begin(), order.end(), [&](int x, int y) {
        int r = CompareBy(key, buckets[x].front(), buckets[y].front());
        if (r == 0)
            r = folded[x].compare(folded[y]);
        return desc ? r > 0 : r < 0;
    });
    for (int i = 0; i < (int)order.size(); ++i) {
        auto child = std::make_unique<GridGroupNode>();
        child->parent = node;
        child->level = level;
        child->rowInParent = i;
        child->key = keys[order[i]];
        // The path is the parent's path plus a separator character and this level's folded key, so
        // it tells apart groups with equal keys under different parents.
        child->path = node->path + QChar(0x1f) + folded[order[i]];
        Group(child.get(), buckets[order[i]], cols, level + 1);
        node->groups.push_back(std::move(child));
    }
}

void GridModel::ResetColumnsOnly()
{
    // A reset with nothing rebuilt, so attached views ask again for columns and headers.
    beginResetModel();
    endResetModel();
}

QString GridModel::ArrangementSignature(const std::vector<GridColumn*>& groupCols) const
{
    QString sig;
    // Each column adds its address, field, edit item address, value kind, index and order; any
    // change in these makes the signature differ and the arrangement is rebuilt.
    auto add = [&sig](GridColumn* c, int a, int b) {
        sig += QString::number(quintptr(c), 16) + ':' + QString::number(c->FieldIndex()) + ':'
            + QString::number(quintptr(c->EditItem()), 16) + ':' + QString::number(int(c->ValueKind())) + ':'
            + QString::number(a) + ':' + QString::number(b) + ';';
    };
    for (GridColumn* c : m_view->SortedColumns())
        add(c, c->SortIndex(), int(c->SortOrder()));
    // Separates the sorted columns from the grouped ones, so one column moving from one list to
    // the other changes the signature.
    sig += '|';
    for (GridColumn* c : groupCols)
        add(c, c->GroupIndex(), int(c->SortOrder()));
    return sig;
}

void GridModel::BuildArrangement(const std::vector<GridColumn*>& groupCols)
{
    GridDataSource* src = m_view->m_source;
    // With no source the arrangement is a single empty leaf.
    const int n = src ? src->RowCount() : 0;
    std::vector<int> rows(n);
    std::iota(rows.begin(), rows.end(), 0);
    if (src)
        Sort(rows);
    m_arrRoot = std::make_unique<GridGroupNode>();
    Group(m_arrRoot.get(), rows, groupCols, 0);
    m_arrOrder.clear();
    m_arrOrder.reserve(n);
    m_arrLeafOf.assign(n, -1);
    m_arrLeaves = 0;
    // Numbers the leaves in display order: each group gets firstLeaf and endLeaf bounding the
    // leaves beneath it, every row its leaf index, and m_arrOrder lists all rows in display order.
    // Example: group A holding leaves 0 and 1 and group B holding leaf 2 give A 0..2 and B 2..3.
    std::function<void(GridGroupNode*)> number = [&](GridGroupNode* g) {
        g->firstLeaf = m_arrLeaves;
        if (g->leaf) {
            g->leafIndex = m_arrLeaves++;
            for (int r : g->rows) {
                m_arrLeafOf[r] = g->leafIndex;
                m_arrOrder.push_back(r);
            }
        } else {
            for (auto& c : g->groups)
                number(c.get());
        }
        g->endLeaf = m_arrLeaves;
    };
    number(m_arrRoot.get());
    m_arrValid = true;
    // A new generation tells Rebuild that the rows shown now came from an older arrangement and
    // cannot seed a narrowing search.
    ++m_arrGeneration;
    m_lastFilter.reset();
}

// Copies the arrangement tree, moving each leaf's bucket of passing rows into the copy; groups
// with no passing row are left out and rowInParent is renumbered over the groups kept.
std::unique_ptr<GridGroupNode> GridModel::CopyArrangement(const GridGroupNode* t, GridGroupNode* parent,
                                                          std::vector<std::vector<int>>& buckets,
                                                          const std::vector<int>& before) const
{
    auto node = std::make_unique<GridGroupNode>();
    node->parent = parent;
    node->level = t->level;
    node->key = t->key;
    node->path = t->path;
    node->leaf = t->leaf;
    if (t->leaf) {
        node->rows = std::move(buckets[t->leafIndex]);
        node->count = (int)node->rows.size();
        return node;
    }
    for (const auto& child : t->groups) {
        // before[i] counts the rows of the leaves ahead of leaf i: empty groups are passed over unbuilt.
        if (before[child->endLeaf] == before[child->firstLeaf])
            continue;
        std::unique_ptr<GridGroupNode> c = CopyArrangement(child.get(), node.get(), buckets, before);
        c->rowInParent = (int)node->groups.size();
        // A group's count is the sum of its kept children, so it counts passing rows only.
        node->count += c->count;
        node->groups.push_back(std::move(c));
    }
    return node;
}

// True when every row that passes `now` also passes `before` (a longer text of the same search).
bool GridModel::Narrows(const CNode& now, const CNode& before)
{
    // A false answer only costs a full scan, so anything not proven falls to false.
    if (now.group != before.group)
        return false;
    if (now.group) {
        // A key set keeps no members to compare.
        if (now.eqSet || before.eqSet)
            return false;
        if (now.isAnd != before.isAnd || now.kids.size() != before.kids.size())
            return false;
        // Kids are matched by position, so reordered conditions do not count as narrowing.
        for (size_t i = 0; i < now.kids.size(); ++i)
            if (!Narrows(now.kids[i], before.kids[i]))
                return false;
        return true;
    }
    // A condition that matches nothing narrows anything; one that did match nothing cannot be
    // widened from.
    if (now.never || before.never)
        return now.never;
    if (now.field != before.field || now.op != before.op || now.mode != before.mode)
        return false;
    // Only a positive LIKE gets the looser tests: e.g. Contains "abc" narrows Contains "ab",
    // Starts "abc" narrows Starts "ab".
    if (now.mode == CNode::Like && now.op == GridFilterOperator::Like) {
        if (before.like == CNode::All)
            return true;
        if (before.like == CNode::Contains && now.like == CNode::Contains)
            return now.text.contains(before.text);
        if (before.like == CNode::Starts && now.like == CNode::Starts)
            return now.text.startsWith(before.text);
        if (before.like == CNode::Ends && now.like == CNode::Ends)
            return now.text.endsWith(before.text);
    }
    // Otherwise only an identical condition counts.
    return now.like == before.like && now.text == before.text && now.escape == before.escape && now.num == before.num
        && now.date == before.date && !now.eqSet && !before.eqSet
        && now.valueNull == before.valueNull && now.field >= 0;
}

void GridModel::Rebuild(bool filterOnly)
{
    GridDataSource* src = m_view->m_source;
    const int n = src ? src->RowCount() : 0;
    // A cache whose length differs from the row count means rows were added or removed, so every
    // cache and the arrangement go.
    for (auto& [f, c] : m_cache) {
        if ((c.hasLower && (int)c.lower.size() != n) || (c.hasDate && (int)c.date.size() != n)
            || (c.hasNum && (int)c.num.size() != n) || (c.hasFold && (int)c.fold.size() != n)
            || (c.hasKey && (int)c.key.size() != n)) {
            m_cache.clear();
            DropArrangement();
            break;
        }
    }
    if ((int)m_arrLeafOf.size() != n)
        DropArrangement();
    std::vector<GridColumn*> groupCols;
    if (src)
        for (GridColumn* c : m_view->GroupedColumns())
            if (c->FieldIndex() >= 0)
                groupCols.push_back(c);
    const QString sig = ArrangementSignature(groupCols);
    // The arrangement is kept across filter changes and rebuilt only when the sorted or grouped
    // columns, or the data size, change.
    if (!m_arrValid || sig != m_arrSignature) {
        BuildArrangement(groupCols);
        m_arrSignature = sig;
    }

    auto root = std::make_unique<CNode>();
    // Filtering needs a source, an active filter and a filter that compiles to something.
    const bool filtering = src && m_view->m_filter->IsFiltering() && Compile(m_view->m_filter->Root(), *root);
    // A search that only narrows the previous one looks at the rows shown now, in their order.
    const bool sameArrangement = m_shownGeneration == m_arrGeneration;
    // When the new filter only narrows the last one, the rows shown now, already in display order,
    // are the only ones that can pass.
    const bool narrowing = sameArrangement && filtering && m_lastFilter && Narrows(*root, *m_lastFilter);
    const std::vector<int>& candidates = narrowing ? m_viewRows : m_arrOrder;
    // A group of one member is that member.
    const CNode* test = root.get();
    // A group of one member is that member.
    while (test->group && test->kids.size() == 1)
        test = &test->kids[0];
    std::vector<int> passed;
    passed.reserve(candidates.size());
    for (int r : candidates)
        if (!filtering || Eval(*test, r))
            passed.push_back(r);
    auto keepFilter = [&] {
        if (filtering)
            m_lastFilter = std::move(root);
        else
            m_lastFilter.reset();
    };
    // Rows in view order: the same rows as shown means the same groups; nothing to rebuild.
    if (filterOnly && sameArrangement && passed == m_viewRows) {
        keepFilter();
        return;
    }

    beginResetModel();
    // At least one bucket, so a tree with no leaves or one leaf still has somewhere to put rows.
    std::vector<std::vector<int>> buckets(std::max(1, m_arrLeaves));
    std::vector<int> before(buckets.size() + 1, 0);
    // With a single leaf every passing row belongs to it, so the leaf lookup is skipped.
    if (m_arrLeaves <= 1) {
        buckets[0] = passed;
    } else {
        for (int r : passed)
            buckets[m_arrLeafOf[r]].push_back(r);
    }
    // before[i] is the number of passing rows in the leaves ahead of leaf i; CopyArrangement uses
    // it to spot empty groups.
    for (size_t i = 0; i < buckets.size(); ++i)
        before[i + 1] = before[i] + (int)buckets[i].size();
    m_root = CopyArrangement(m_arrRoot.get(), nullptr, buckets, before);
    // The root is no group of any column; -1 keeps it below every real level.
    m_root->level = -1;
    m_shownGeneration = m_arrGeneration;
    keepFilter();

    // The depth-first walk, children pushed in reverse, visits leaves in display order, giving
    // each shown row its rank, its leaf and its place in that leaf; hidden rows keep -1 and null.
    m_viewRows.clear();
    m_viewRows.reserve(n);
    m_rank.assign(n, -1);
    m_leafOf.assign(n, nullptr);
    m_posInLeaf.assign(n, -1);
    std::vector<GridGroupNode*> stack{m_root.get()};
    while (!stack.empty()) {
        GridGroupNode* g = stack.back();
        stack.pop_back();
        if (g->leaf) {
            for (int i = 0; i < (int)g->rows.size(); ++i) {
                const int r = g->rows[i];
                m_rank[r] = (int)m_viewRows.size();
                m_leafOf[r] = g;
                m_posInLeaf[r] = i;
                m_viewRows.push_back(r);
            }
        } else {
            for (auto it = g->groups.rbegin(); it != g->groups.rend(); ++it)
                stack.push_back(it->get());
        }
    }
    endResetModel();
}

// The built-in order of two loose values, as CompareRows gives it on the caches: missing numbers
// first, dates by order key, false before true, byte arrays all equal, and for text a null or
// invalid value first, then the folded texts, with the result made -1, 0 or 1.
int GridTableView::CompareValues(const QVariant& v1, const QVariant& v2, GridDataSource::ValueKind kind)
{
    switch (kind) {
    case GridDataSource::ValueKind::Integer:
    case GridDataSource::ValueKind::Float: {
        double a = 0, b = 0;
        const bool oa = VariantNumber(v1, a), ob = VariantNumber(v2, b);
        if (!oa || !ob)
            return Sign<int>(oa, ob);
        return Sign(a, b);
    }
    case GridDataSource::ValueKind::DateTime:
        return Sign(DateOf(v1), DateOf(v2));
    case GridDataSource::ValueKind::Boolean:
        return Sign<int>(EditRepositoryItem::ValueIsTrue(v1), EditRepositoryItem::ValueIsTrue(v2));
    case GridDataSource::ValueKind::Bytes:
        return 0;
    default: {
        const bool na = !v1.isValid() || v1.isNull(), nb = !v2.isValid() || v2.isNull();
        if (na || nb)
            return Sign<int>(!na, !nb);
        const int r = FoldText(CaseFold(GridModel::ValueText(v1))).compare(FoldText(CaseFold(GridModel::ValueText(v2))));
        return r < 0 ? -1 : (r > 0 ? 1 : 0);
    }
    }
}
