#pragma once
// The filter of a grid view: a root group of AND/OR groups and conditions on columns.
// The view evaluates it over row indexes; this holds the tree and its text.
#include <QObject>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <memory_resource>
#include <vector>

class GridColumn;
class GridFilter;

enum class GridFilterOperator { Equal, NotEqual, Less, LessEqual, Greater, GreaterEqual, Like, NotLike };
enum class GridFilterBool { And, Or };

class GridFilterGroup;

class GridFilterNode
{
public:
    virtual ~GridFilterNode() = default;
    GridFilterGroup* Parent() const { return m_parent; }
    virtual bool IsGroup() const = 0;

protected:
    friend class GridFilterGroup;
    // Frees a node made in the pool it names.
    struct Free
    {
        std::pmr::memory_resource* pool;
        void operator()(GridFilterNode* n) const;
    };
    GridFilterGroup* m_parent = nullptr;
    GridFilter* m_filter = nullptr;
};

class GridFilterCondition : public GridFilterNode
{
public:
    bool IsGroup() const override { return false; }
    GridColumn* Column() const { return m_column; }
    GridFilterOperator Operator() const { return m_op; }
    const QVariant& Value() const { return m_value; }
    const QString& DisplayText() const { return m_display; }
    // LIKE: the character that makes the next '%', '_' or itself literal (none by default).
    QChar Escape() const { return m_escape; }
    void SetEscape(QChar c) { m_escape = c; }

private:
    friend class GridFilterGroup;
    friend class GridFilter;
    QChar m_escape;
    GridColumn* m_column = nullptr;
    GridFilterOperator m_op = GridFilterOperator::Equal;
    QVariant m_value;
    QString m_display;
};

class GridFilterGroup : public GridFilterNode
{
public:
    // Its nodes come from pool (the filter's): a filter of thousands of conditions is made
    // and dropped without a heap allocation per node.
    explicit GridFilterGroup(std::pmr::memory_resource* pool = std::pmr::new_delete_resource());
    bool IsGroup() const override { return true; }
    GridFilterBool BoolOperator() const { return m_bool; }
    void SetBoolOperator(GridFilterBool b);
    // Adds a condition; an empty display text shows the value's text.
    GridFilterCondition* AddItem(GridColumn* column, GridFilterOperator op, const QVariant& value,
                                 const QString& displayText = QString());
    GridFilterGroup* AddGroup(GridFilterBool boolOperator);
    void Clear();
    // Removes the child at i (a condition or a whole group).
    void RemoveChild(int i);
    int Count() const { return (int)m_children.size(); }
    GridFilterNode* Child(int i) const { return m_children.at(i).get(); }
    // True when the group holds at least one condition (directly or below).
    bool HasConditions() const;
    // The column whose header drop-down made this group (none for other groups).
    GridColumn* OwnerColumn() const { return m_owner; }
    void SetOwnerColumn(GridColumn* c) { m_owner = c; }

private:
    friend class GridFilter;
    void Changed();
    void RemoveColumn(GridColumn* c);
    template <class T, class... A> std::unique_ptr<GridFilterNode, Free> Make(A&&... a);
    GridFilterBool m_bool = GridFilterBool::And;
    GridColumn* m_owner = nullptr;
    std::pmr::memory_resource* m_pool;
    std::pmr::vector<std::unique_ptr<GridFilterNode, Free>> m_children;
};

// A filter tree with its columns named by data field: kept while a view's columns are made anew.
struct GridFilterSaved
{
    bool group = true;
    GridFilterBool boolOperator = GridFilterBool::And;
    QString ownerField;
    QString field;
    GridFilterOperator op = GridFilterOperator::Equal;
    QVariant value;
    QString display;
    QChar escape;
    std::vector<GridFilterSaved> children;
    bool active = true; // the root's
};

class GridFilter : public QObject
{
    Q_OBJECT
public:
    explicit GridFilter(QObject* parent = nullptr);
    ~GridFilter() override;

    GridFilterGroup* Root() { return &m_root; }
    const GridFilterGroup* Root() const { return &m_root; }
    // Changes between BeginUpdate and EndUpdate give one change signal.
    void BeginUpdate();
    void EndUpdate();
    bool Active() const { return m_active; }
    void SetActive(bool on);
    // Removes every condition (the active flag stays).
    void Clear();
    // The filter narrows the rows: active with at least one condition.
    bool IsFiltering() const { return m_active && m_root.HasConditions(); }
    // The text shown in the filter box.
    QString FilterText() const;
    // The same text cut after maxChars characters (with "…"), without building the rest.
    QString FilterText(qsizetype maxChars) const;
    // Drops the conditions on a column that is going away.
    void RemoveColumn(GridColumn* c);
    // The tree by field names, and back over columns found by field: a condition whose field has
    // no column any more is left out, and so is a group left empty.
    GridFilterSaved Save() const;
    void Restore(const GridFilterSaved& saved, const std::function<GridColumn*(const QString& field)>& columnOf);

    static QString OperatorText(GridFilterOperator op);
    // Text for a LIKE pattern that matches it literally, for a condition whose escape is esc.
    static QString EscapeLike(const QString& text, QChar esc = QLatin1Char('\\'));

signals:
    void changed();

private:
    friend class GridFilterGroup;
    void Changed();
    // Stops adding conditions once budget (characters still wanted) is spent.
    QString NodeText(const GridFilterNode* n, bool top, qsizetype& budget) const;
    // Before the root: its nodes are freed into it. Given back whole when the root is cleared.
    std::pmr::unsynchronized_pool_resource m_pool;
    GridFilterGroup m_root;
    bool m_active = true;
    int m_update = 0;
    bool m_pending = false;
};
