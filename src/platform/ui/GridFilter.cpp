/*
 * Builds and edits a filter tree whose nodes live in a pool owned by the GridFilter, turns the
 * tree into display text, and saves it by field name so it can be restored over new columns.
 * Groups create children through Make, which places them in the pool and pairs each with a deleter
 * that returns its memory there. Each edit on an attached node calls Changed, which reaches the
 * filter and either emits changed or, between BeginUpdate and EndUpdate, marks a change pending.
 * The root is a member of the filter, and clearing it hands the whole pool back at once.
 */
#include "platform/ui/GridFilter.h"

#include "platform/ui/GridColumn.h"

#include <QDateTime>
#include <limits>

void GridFilterNode::Free::operator()(GridFilterNode* n) const
{
    // IsGroup is read before the destructor runs, since the virtual call is not allowed
    // afterwards; it picks the size the node was allocated with.
    const bool group = n->IsGroup();
    n->~GridFilterNode();
    if (group)
        pool->deallocate(n, sizeof(GridFilterGroup), alignof(GridFilterGroup));
    else
        pool->deallocate(n, sizeof(GridFilterCondition), alignof(GridFilterCondition));
}

GridFilterGroup::GridFilterGroup(std::pmr::memory_resource* pool) : m_pool(pool), m_children(pool) {}

template <class T, class... A> std::unique_ptr<GridFilterNode, GridFilterNode::Free> GridFilterGroup::Make(A&&... a)
{
    // The node is built in place in the pool; if its constructor throws, the memory goes back to
    // the pool before the exception continues.
    void* at = m_pool->allocate(sizeof(T), alignof(T));
    try {
        return std::unique_ptr<GridFilterNode, Free>(new (at) T(std::forward<A>(a)...), Free{m_pool});
    } catch (...) {
        m_pool->deallocate(at, sizeof(T), alignof(T));
        throw;
    }
}

void GridFilterGroup::SetBoolOperator(GridFilterBool b)
{
    m_bool = b;
    Changed();
}

GridFilterCondition* GridFilterGroup::AddItem(GridColumn* column, GridFilterOperator op, const QVariant& value,
                                              const QString& displayText)
{
    auto node = Make<GridFilterCondition>();
    auto* c = static_cast<GridFilterCondition*>(node.get());
    // Parent and filter links are copied down so the condition can reach the filter's Changed.
    c->m_parent = this;
    c->m_filter = m_filter;
    c->m_column = column;
    c->m_op = op;
    c->m_value = value;
    c->m_display = displayText;
    // With no display text given, a date-time value is shown as day.month.year with its time and
    // any other non-null value as its own text; a null value keeps the text empty.
    if (c->m_display.isEmpty() && !value.isNull()) {
        if (value.typeId() == QMetaType::QDateTime)
            c->m_display = value.toDateTime().toString(QStringLiteral("dd.MM.yyyy H:mm:ss"));
        else
            c->m_display = value.toString();
    }
    m_children.push_back(std::move(node));
    Changed();
    return c;
}

GridFilterGroup* GridFilterGroup::AddGroup(GridFilterBool boolOperator)
{
    // Sub-groups share this group's pool, so the whole tree lives in the filter's one pool.
    auto node = Make<GridFilterGroup>(m_pool);
    auto* g = static_cast<GridFilterGroup*>(node.get());
    g->m_parent = this;
    g->m_filter = m_filter;
    g->m_bool = boolOperator;
    m_children.push_back(std::move(node));
    Changed();
    return g;
}

void GridFilterGroup::Clear()
{
    // Only the filter's own root releases the pool; other groups just drop their children, whose
    // memory stays in the pool for reuse.
    if (m_filter && this == &m_filter->m_root) {
        // Nothing is left in the pool, the root's own list included: its memory goes back.
        decltype(m_children)(m_pool).swap(m_children);
        m_filter->m_pool.release();
    } else {
        m_children.clear();
    }
    Changed();
}

void GridFilterGroup::RemoveChild(int i)
{
    if (i < 0 || i >= (int)m_children.size())
        return;
    // Erasing the owning pointer destroys the node and, for a group, its whole subtree through the
    // pool deleter.
    m_children.erase(m_children.begin() + i);
    Changed();
}

bool GridFilterGroup::HasConditions() const
{
    for (const auto& c : m_children) {
        // The search stops at the first condition found at any depth; empty subgroups count for
        // nothing.
        if (!c->IsGroup())
            return true;
        if (static_cast<const GridFilterGroup*>(c.get())->HasConditions())
            return true;
    }
    return false;
}

void GridFilterGroup::Changed()
{
    if (m_filter)
        m_filter->Changed();
}

void GridFilterGroup::RemoveColumn(GridColumn* col)
{
    // A group owned by the departing column loses its owner but keeps its other children.
    if (m_owner == col)
        m_owner = nullptr;
    // The index moves on only when nothing was erased, because erase shifts the next child into
    // slot i; groups emptied here stay in place and no signal is sent.
    for (size_t i = 0; i < m_children.size();) {
        GridFilterNode* n = m_children[i].get();
        if (n->IsGroup()) {
            static_cast<GridFilterGroup*>(n)->RemoveColumn(col);
            ++i;
        } else if (static_cast<GridFilterCondition*>(n)->Column() == col) {
            m_children.erase(m_children.begin() + i);
        } else {
            ++i;
        }
    }
}

GridFilter::GridFilter(QObject* parent) : QObject(parent), m_root(&m_pool)
{
    // The root is a member, not a pool node, so it is linked to the filter by hand and starts as
    // AND.
    m_root.m_filter = this;
    m_root.m_bool = GridFilterBool::And;
}

GridFilter::~GridFilter()
{
    // m_root is destroyed before m_pool, so its nodes are still freed into a live pool; unlinking
    // the root and holding the update count keeps this teardown from emitting changed.
    m_root.m_filter = nullptr;
    m_update = 1; // no signals while the tree goes
}

void GridFilter::BeginUpdate()
{
    // Calls nest: only the outermost EndUpdate can emit.
    ++m_update;
}

void GridFilter::EndUpdate()
{
    // An unmatched EndUpdate is ignored, and the signal comes once only if a change arrived in
    // between.
    if (m_update > 0 && --m_update == 0 && m_pending) {
        m_pending = false;
        emit changed();
    }
}

void GridFilter::SetActive(bool on)
{
    if (m_active == on)
        return;
    m_active = on;
    Changed();
}

void GridFilter::Clear()
{
    m_root.Clear();
}

void GridFilter::RemoveColumn(GridColumn* c)
{
    const bool had = m_root.HasConditions();
    // The signal goes out only when the last condition goes: with conditions on two columns,
    // removing one of those columns emits nothing.
    m_root.RemoveColumn(c);
    if (had != m_root.HasConditions())
        Changed();
}

void GridFilter::Changed()
{
    if (m_update > 0) {
        m_pending = true;
        return;
    }
    emit changed();
}

QString GridFilter::OperatorText(GridFilterOperator op)
{
    switch (op) {
    case GridFilterOperator::Equal: return QStringLiteral("=");
    case GridFilterOperator::NotEqual: return QStringLiteral("<>");
    case GridFilterOperator::Less: return QStringLiteral("<");
    case GridFilterOperator::LessEqual: return QStringLiteral("<=");
    case GridFilterOperator::Greater: return QStringLiteral(">");
    case GridFilterOperator::GreaterEqual: return QStringLiteral(">=");
    case GridFilterOperator::Like: return QStringLiteral("LIKE");
    case GridFilterOperator::NotLike: return QStringLiteral("NOT LIKE");
    }
    return QString();
}

QString GridFilter::NodeText(const GridFilterNode* n, bool top, qsizetype& budget) const
{
    if (!n->IsGroup()) {
        auto* c = static_cast<const GridFilterCondition*>(n);
        const QString caption = c->Column() ? c->Column()->Caption() : QString();
        QString value = c->DisplayText();
        // Values are quoted except the literal text NULL.
        if (value != QLatin1String("NULL"))
            value = '\'' + value + '\'';
        const QString text = caption + ' ' + OperatorText(c->Operator()) + ' ' + value;
        // The whole condition comes off the budget even when that drives it below zero, so the
        // text may run past the limit and FilterText trims it.
        budget -= text.size();
        return text;
    }
    auto* g = static_cast<const GridFilterGroup*>(n);
    const QString separator = g->BoolOperator() == GridFilterBool::And ? QStringLiteral(" И ") : QStringLiteral(" ИЛИ ");
    QStringList parts;
    // The brackets follow the whole group, also when the budget ends the text early.
    int count = 0;
    for (int i = 0; i < g->Count(); ++i) {
        const GridFilterNode* ch = g->Child(i);
        // Subgroups without any condition are neither counted nor written.
        if (ch->IsGroup() && !static_cast<const GridFilterGroup*>(ch)->HasConditions())
            continue;
        ++count;
        // Once the budget is spent, later children still count toward the brackets but no text is
        // built for them.
        if (budget <= 0)
            continue;
        // Only what is written counts: a separator goes with the part after it.
        if (!parts.isEmpty())
            budget -= separator.size();
        parts << NodeText(ch, false, budget);
    }
    const QString joined = parts.join(separator);
    // The root and groups with fewer than two counted children stay unbracketed, so only nested
    // groups of two or more get parentheses.
    if (top || count < 2)
        return joined;
    return '(' + joined + ')';
}

QString GridFilter::FilterText() const
{
    if (!m_root.HasConditions())
        return QString();
    qsizetype unlimited = std::numeric_limits<qsizetype>::max();
    return NodeText(&m_root, true, unlimited);
}

QString GridFilter::FilterText(qsizetype maxChars) const
{
    if (!m_root.HasConditions())
        return QString();
    // One extra character lets building run until the text is known to be too long: with maxChars
    // 10 and a first condition of 10 characters the budget drops from 11 to 1, the next child is
    // still added, and the result is cut to 10 characters plus the ellipsis; a budget of exactly
    // 10 would stop at 0 and return those 10 characters with no mark that more was left.
    qsizetype budget = maxChars + 1;
    const QString text = NodeText(&m_root, true, budget);
    // Building stops once the budget is spent, so only the first maxChars characters are sure.
    return text.size() > maxChars ? text.left(maxChars) + QChar(0x2026) : text;
}

QString GridFilter::EscapeLike(const QString& text, QChar esc)
{
    QString out;
    out.reserve(text.size());
    // Each '%', '_' and the escape itself gets the escape in front: "50%" with a backslash becomes
    // "50\%".
    for (QChar ch : text) {
        if (ch == QLatin1Char('%') || ch == QLatin1Char('_') || ch == esc)
            out += esc;
        out += ch;
    }
    return out;
}

namespace {

QString FieldOf(const GridColumn* c)
{
    return c ? c->DataField() : QString();
}

GridFilterSaved SaveNode(const GridFilterNode* n)
{
    GridFilterSaved out;
    if (n->IsGroup()) {
        const auto* g = static_cast<const GridFilterGroup*>(n);
        out.boolOperator = g->BoolOperator();
        // Columns are kept by data field; a group without an owner saves an empty field.
        out.ownerField = FieldOf(g->OwnerColumn());
        for (int i = 0; i < g->Count(); ++i)
            out.children.push_back(SaveNode(g->Child(i)));
    } else {
        const auto* c = static_cast<const GridFilterCondition*>(n);
        // Conditions mark themselves; groups keep the default of true.
        out.group = false;
        out.field = FieldOf(c->Column());
        out.op = c->Operator();
        out.value = c->Value();
        out.display = c->DisplayText();
        out.escape = c->Escape();
    }
    return out;
}

bool HasCondition(const GridFilterSaved& g, const std::function<GridColumn*(const QString&)>& columnOf)
{
    for (const GridFilterSaved& c : g.children)
        if (c.group ? HasCondition(c, columnOf) : columnOf(c.field) != nullptr)
            return true;
    return false;
}

void RestoreChildren(GridFilterGroup* into, const GridFilterSaved& g, const std::function<GridColumn*(const QString&)>& columnOf)
{
    for (const GridFilterSaved& c : g.children) {
        if (c.group) {
            // Groups that would come back without conditions are skipped whole.
            if (!HasCondition(c, columnOf))
                continue;
            GridFilterGroup* sub = into->AddGroup(c.boolOperator);
            // An empty owner field means no owner, without asking columnOf.
            sub->SetOwnerColumn(c.ownerField.isEmpty() ? nullptr : columnOf(c.ownerField));
            RestoreChildren(sub, c, columnOf);
        } else if (GridColumn* col = columnOf(c.field)) {
            // Conditions whose field has no column are left out.
            into->AddItem(col, c.op, c.value, c.display)->SetEscape(c.escape);
        }
    }
}

} // namespace

GridFilterSaved GridFilter::Save() const
{
    GridFilterSaved out = SaveNode(&m_root);
    // Only the root's saved node carries the active flag.
    out.active = m_active;
    return out;
}

void GridFilter::Restore(const GridFilterSaved& saved, const std::function<GridColumn*(const QString& field)>& columnOf)
{
    // Clear, SetBoolOperator, each added node and SetActive all call Changed; inside this bracket
    // they become one changed signal at EndUpdate.
    BeginUpdate();
    // Clearing the root releases the pool before the tree is rebuilt.
    m_root.Clear();
    m_root.SetBoolOperator(saved.boolOperator);
    RestoreChildren(&m_root, saved, columnOf);
    SetActive(saved.active);
    EndUpdate();
}
