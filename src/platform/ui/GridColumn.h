#pragma once
// One column of a grid view: what it shows, its place, width, sorting and grouping. The view
// makes and owns its columns (their members are defined with the view's); the filter and other
// readers need only this.
#include "platform/ui/EditRepositoryItem.h"
#include "platform/ui/GridDataSource.h"

#include <QObject>
#include <QPointer>
#include <QString>

class GridTableView;

class GridColumn : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int Tag READ Tag WRITE SetTag)
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(bool Visible READ Visible WRITE SetVisible)
    Q_PROPERTY(int Index READ Index WRITE SetIndex)
    Q_PROPERTY(int Width READ Width WRITE SetWidth)
    Q_PROPERTY(int SortIndex READ SortIndex WRITE SetSortIndex)
    Q_PROPERTY(int SortOrder READ SortOrderValue WRITE SetSortOrderValue)
    Q_PROPERTY(int GroupIndex READ GroupIndex WRITE SetGroupIndex)
public:
    enum class Sort { None = 0, Ascending = 1, Descending = 2 };

    GridTableView* View() const { return m_view; }
    int Tag() const { return m_tag; }
    void SetTag(int t) { m_tag = t; }
    QString Caption() const { return m_caption; }
    void SetCaption(const QString& c);
    bool Visible() const { return m_visible; }
    void SetVisible(bool v);
    // Position among all columns of the view (hidden ones included).
    int Index() const;
    void SetIndex(int position);
    int Width() const { return m_width; }
    void SetWidth(int w);
    // -1 when not sorted.
    int SortIndex() const { return m_sortIndex; }
    void SetSortIndex(int i);
    Sort SortOrder() const { return m_sortOrder; }
    void SetSortOrder(Sort s);
    int SortOrderValue() const { return int(m_sortOrder); }
    void SetSortOrderValue(int v) { SetSortOrder(v == 1 ? Sort::Ascending : v == 2 ? Sort::Descending : Sort::None); }
    // -1 when not grouped.
    int GroupIndex() const { return m_groupIndex; }
    void SetGroupIndex(int i);

    // The data field shown (a field name of the data source).
    QString DataField() const { return m_field; }
    void SetDataField(const QString& name);
    int FieldIndex() const { return m_fieldIndex; } // -1 when the source has no such field
    EditRepositoryItem* EditItem() const { return m_item; }
    void SetEditItem(EditRepositoryItem* item);

    // Options of the column.
    bool Filtering = true;
    bool Sorting = true;
    bool Grouping = true;
    bool Moving = true;

    // The kind used by the default compare and the filter: from the editor item, else the field.
    GridDataSource::ValueKind ValueKind() const;

private:
    friend class GridTableView;
    GridColumn(GridTableView* view, const QString& name);
    GridTableView* m_view;
    int m_tag = 0;
    QString m_caption;
    bool m_visible = true;
    int m_width = 100;
    int m_sortIndex = -1;
    Sort m_sortOrder = Sort::None;
    int m_groupIndex = -1;
    QString m_field;
    int m_fieldIndex = -1;
    QPointer<EditRepositoryItem> m_item;
};
