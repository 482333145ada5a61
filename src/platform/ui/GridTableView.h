#pragma once
// A read-only table view over a GridDataSource (a ClientDataSet or rows in memory): columns built
// in code, filter tree with a filter box, sorting through a compare handler, grouping into
// expandable group rows, a focused record the data set follows, navigator and empty text.
// Filtering, sorting and grouping work on vectors of row indexes; the data is never copied.
#include "platform/ui/EditRepositoryItem.h"
#include "platform/ui/GridColumn.h"
#include "platform/ui/GridDataSource.h"
#include "platform/ui/GridFilter.h"
#include "platform/ui/GridStyle.h"

#include <QMenu>
#include <QPointer>
#include <QSet>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

class ClientDataSet;
class EditRepositoryItem;
class GridGroupBox;
class GridHeaderView;
class GridModel;
class GridTreeView;
class QHeaderView;
class QKeyEvent;
class QLabel;
class QMenu;
class QTreeView;
class QToolButton;
class GridTableView;

class GridTableView : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(bool ColumnAutoWidth READ ColumnAutoWidth WRITE SetColumnAutoWidth)
    Q_PROPERTY(int DataRowHeight READ DataRowHeight WRITE SetDataRowHeight)
    Q_PROPERTY(int HeaderHeight READ HeaderHeight WRITE SetHeaderHeight)
public:
    // Returns <0, 0, >0 for v1 before, equal to, after v2; nullopt leaves the pair to the default compare.
    using CompareHandler = std::function<std::optional<int>(const QVariant& v1, const QVariant& v2, int itemIndex)>;
    // How a compare handler orders one column, so that sorting keeps the view's value caches:
    // Builtin: the handler leaves the column to the built-in compare; Key: the handler's order is
    // the order of key(value), computed once per row and cached; Pairs: the handler is asked per pair.
    struct CompareRule
    {
        enum class Kind { Pairs, Builtin, Key } kind = Kind::Pairs;
        std::function<double(const QVariant&)> key;
        // The same key read from what the data source keeps without making a value: a text
        // cell's characters, a number cell's number; null where the value goes to key.
        double (*textKey)(QStringView) = nullptr;
        double (*numberKey)(double) = nullptr;
    };
    using CompareRuleHandler = std::function<CompareRule(int itemIndex)>;
    using ContentStyleHandler = std::function<GridStyle*(int recordIndex, GridColumn* column)>;

    explicit GridTableView(const QString& name = QString(), QWidget* parent = nullptr);
    ~GridTableView() override;

    // Data.
    void SetDataSet(ClientDataSet* ds);           // shows a data set (the view makes the adapter)
    void SetDataSource(GridDataSource* source);   // or any source (not owned)
    GridDataSource* DataSource() const { return m_source; }

    // Columns.
    GridColumn* CreateColumn(const QString& name = QString());
    void RemoveColumn(GridColumn* c);
    void ClearColumns();
    int ColumnCount() const { return (int)m_columns.size(); }
    GridColumn* Column(int itemIndex) const;        // creation order (the item index)
    GridColumn* ColumnAtPosition(int position) const; // position order
    GridColumn* ColumnByName(const QString& name) const;
    GridColumn* ColumnByTag(int tag) const;
    GridColumn* ColumnByField(const QString& field) const;
    int ItemIndex(const GridColumn* c) const;
    // Columns in position order.
    std::vector<GridColumn*> ColumnsInPositionOrder() const;
    // Widens a column so that its caption (with its sort mark and filter button) fits on one line.
    void FitColumnToCaption(GridColumn* c);
    // A column's caption as its header paints it (lines that fit HeaderCaptionRoom), and that room.
    QStringList HeaderCaptionLines(const GridColumn* c) const;
    int HeaderCaptionRoom(const GridColumn* c) const;
    // Sets each visible column to the width of its caption and its widest text among the first
    // sampleRows records, at most maxWidth.
    void FitColumnsToContents(int sampleRows = 2000, int maxWidth = 480);
    // The columns at two positions change places.
    void ExchangePositions(int a, int b);

    // One rebuild and one repaint for everything between these.
    void BeginUpdate();
    void EndUpdate();
    bool InUpdate() const { return m_update > 0; }

    // Sorting and grouping.
    void SetCompareHandler(CompareHandler h, CompareRuleHandler rules = {});
    // The rule for a column (Pairs with a handler and no rules, Builtin without a handler).
    CompareRule CompareRuleOf(int itemIndex) const;
    void ClearSorting(bool keepGroupIndexes = true);
    void ClearGrouping();
    std::vector<GridColumn*> GroupedColumns() const;
    std::vector<GridColumn*> SortedColumns() const;
    // Grouping by the user (header menu, group box): the group numbers stay 0 .. n-1, so a new
    // group is always the last one (position -1) or goes in at the position given.
    void GroupByColumn(GridColumn* c, int position = -1);
    void UngroupColumn(GridColumn* c);
    // The built-in compare by kind: numbers by value, dates as dates, texts case-insensitively
    // in Russian alphabet order; null and empty first.
    static int CompareValues(const QVariant& v1, const QVariant& v2, GridDataSource::ValueKind kind);

    // Group rows.
    void ExpandAll();
    void CollapseAll();
    // Expands the focused row (and below it when recursive) and shows its parents.
    void ExpandFocused(bool recursive = true);
    void ScrollFocusedToTop();

    // Filter.
    GridFilter* Filter() const { return m_filter; }

    // Header filter drop-downs: every visible column whose Filtering option is on has one.
    struct FilterValue
    {
        QString text;    // as the list shows it ("" for the empty value)
        QVariant value;  // the stored value the condition compares with
    };
    bool HasFilterDropDown(const GridColumn* c) const;
    // The distinct values of the column over all rows, in sort order, the empty value first.
    std::vector<FilterValue> ColumnFilterValues(GridColumn* c) const;
    // The column's own group in the filter root: one "=" condition per ticked value (OR),
    // or one custom condition; an empty list removes it.
    void SetColumnFilterValues(GridColumn* c, const std::vector<FilterValue>& ticked);
    void SetColumnFilterCondition(GridColumn* c, GridFilterOperator op, const QVariant& value);
    void ClearColumnFilter(GridColumn* c);
    bool ColumnFiltered(const GridColumn* c) const;
    // The texts of the values ticked for the column ("" for the empty value).
    QStringList ColumnFilterTicked(const GridColumn* c) const;
    // Opens the column's drop-down below its header section (non-blocking); nullptr when none.
    QWidget* ShowFilterPopup(GridColumn* c);

    // Records: data rows that pass the filter, in view order.
    int RecordCount() const;
    // Data row index of the focused record; -1 when none or a group row has the focus.
    int FocusedRecordIndex() const;
    void SetFocusedRecordIndex(int dataRow);
    // The value of a record (data row index) in a column.
    QVariant Value(int recordIndex, GridColumn* column) const;
    QString DisplayText(int recordIndex, GridColumn* column) const;
    // The same for a value already read from the record.
    static QString DisplayText(const QVariant& value, GridColumn* column);
    // Data row indexes in view order (groups expanded).
    std::vector<int> RecordsInViewOrder() const;
    std::vector<int> SelectedRecordIndexes() const;

    // Visible rows (group rows and the data rows of expanded groups), top to bottom.
    int VisibleRowCount() const;
    int FocusedRowIndex() const;
    void SetFocusedRowIndex(int row);
    bool IsGroupRow(int row) const;
    bool IsFocusedGroupRow() const;
    // Group row text and level of a visible row ("" / -1 for data rows).
    QString RowText(int row) const;
    int RowLevel(int row) const;
    bool IsRowExpanded(int row) const;
    void SetRowExpanded(int row, bool expanded, bool recursive = false);

    // Navigator: "[RecordIndex] из [RecordCount]".
    QString NavigatorText() const;
    void SetNavigatorVisible(bool on);
    void SetFilterBoxVisible(bool on);  // the box still hides itself while there is no filter
    void SetGroupBoxVisible(bool on);

    // Looks.
    QString EmptyText() const { return m_emptyText; }
    void SetEmptyText(const QString& t);
    void SetContentStyleHandler(ContentStyleHandler h);
    void SetContentStyle(GridStyle* s);
    GridStyle* ContentStyle() const { return m_contentStyle; }
    void SetGroupStyle(GridStyle* s);
    GridStyle* GroupStyle() const { return m_groupStyle; }
    void SetSelectionStyle(GridStyle* s);
    void SetInactiveStyle(GridStyle* s);
    void SetFilterBoxStyle(GridStyle* s);
    void SetGroupBoxStyle(GridStyle* s);
    bool ColumnAutoWidth() const { return m_autoWidth; }
    void SetColumnAutoWidth(bool on);
    int DataRowHeight() const { return m_rowHeight; }
    void SetDataRowHeight(int h); // 0 = from the font
    int HeaderHeight() const { return m_headerHeight; }
    void SetHeaderHeight(int h);  // 0 = from the font
    void SetViewFont(const QFont& f);

    // Right-click menu of the rows (opened non-blocking).
    void SetPopupMenu(QMenu* m) { m_popup = m; }
    QMenu* PopupMenu() const { return m_popup; }

    struct HitInfo
    {
        bool onRow = false;
        bool onGroupRow = false;
        int recordIndex = -1;   // data row index
        int rowIndex = -1;      // visible row
        GridColumn* column = nullptr;
    };
    HitInfo HitTest(const QPoint& viewportPos) const;

    QTreeView* Tree() const;
    GridModel* Model() const { return m_model; }
    QWidget* GroupBox() const;
    QHeaderView* Header() const;

signals:
    void focusedRecordChanged(int recordIndex);
    void cellDoubleClicked(int recordIndex, Qt::MouseButton button);
    void keyPressed(QKeyEvent* e);
    void mouseEntered();
    void groupingChanged();
    void sortingChanged();
    void filterChanged();
    void columnMoved();

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    friend class GridColumn;
    friend class GridModel;
    friend class GridTreeView;
    friend class GridHeaderView;
    friend class GridGroupBox;
    friend class GridDelegate;
    void Invalidate(bool grouping = false, bool sorting = false);
    // Only the filter changed: the model may keep what it shows when the rows stay the same.
    void InvalidateFilter();
    void Rebuild();
    void ApplyHeader();
    void ApplyAutoWidth();
    void ApplyHeaderHeight();
    void ApplyStyles();
    void ReadOrderFromHeader();
    void FocusSourceCurrent(bool reveal = true);
    void OnCurrentIndexChanged();
    void UpdateBars();
    void HeaderClicked(int logical);
    void HeaderMenu(const QPoint& p);
    GridFilterGroup* ColumnFilterGroup(const GridColumn* c, int* index = nullptr) const;
    void OpenCustomFilter(GridColumn* c);
    void ResolveFields();
    void ConnectSource();

    GridDataSource* m_source = nullptr;
    GridDataSource* m_ownSource = nullptr;
    std::vector<GridColumn*> m_columns;  // item order
    std::vector<int> m_order;            // item indexes in position order
    GridModel* m_model;
    GridTreeView* m_tree;
    GridFilter* m_filter;
    GridGroupBox* m_groupBox;
    GridHeaderView* m_header;
    QWidget* m_filterBox;
    QLabel* m_filterText;
    QToolButton* m_filterClear;
    QWidget* m_navigator;
    QLabel* m_navigatorInfo;
    QPointer<QMenu> m_popup;
    QString m_emptyText;
    CompareHandler m_compare;
    CompareRuleHandler m_compareRules;
    ContentStyleHandler m_styleHandler;
    QPointer<GridStyle> m_contentStyle, m_groupStyle, m_selectionStyle, m_inactiveStyle, m_filterBoxStyle, m_groupBoxStyle;
    bool m_autoWidth = false;
    int m_rowHeight = 0;
    int m_headerHeight = 0;
    int m_update = 0;
    bool m_dirty = false;
    // Header order, visibility and widths asked for inside an update, applied once at its end.
    bool m_headerPending = false;
    bool m_groupingDirty = false;
    bool m_sortingDirty = false;
    bool m_otherDirty = false; // something besides the filter needs the rebuild
    bool m_applyingHeader = false;
    bool m_syncingCurrent = false;
    bool m_suppressHeaderClick = false;
    bool m_filterBoxWanted = true;
    bool m_groupBoxWanted = false;
    // Expanded state of group rows across rebuilds, by group path.
    bool m_allExpanded = false;
    QSet<QString> m_expanded;
    QSet<QString> m_collapsed;
};

// BeginUpdate now, EndUpdate when the scope ends, also when it ends by an exception.
class GridUpdateGuard
{
public:
    // A null view is allowed: nothing to bracket.
    explicit GridUpdateGuard(GridTableView* view) : m_view(view)
    {
        if (m_view)
            m_view->BeginUpdate();
    }
    ~GridUpdateGuard()
    {
        if (m_view)
            m_view->EndUpdate();
    }
    GridUpdateGuard(const GridUpdateGuard&) = delete;
    GridUpdateGuard& operator=(const GridUpdateGuard&) = delete;

private:
    GridTableView* m_view;
};
