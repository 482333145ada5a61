#pragma once
// A list of labelled editors, one row per field, top to bottom (the card editor's grid):
// each row has a caption header with its own style, an editor made by its repository item,
// a Tag, and a value; the grid knows its focused row and keeps the mouse wheel from changing
// values by accident.
#include "platform/ui/EditRepositoryItem.h"
#include "platform/ui/GridStyle.h"

#include <QPointer>
#include <QScrollArea>
#include <functional>
#include <vector>

class QGridLayout;
class QLabel;
class QSpacerItem;
class VerticalGrid;

class VerticalGridRow : public QObject
{
    Q_OBJECT
public:
    int Tag() const { return m_tag; }
    void SetTag(int t) { m_tag = t; }
    QString Caption() const;
    void SetCaption(const QString& c);
    bool Visible() const { return m_visible; }
    void SetVisible(bool v);
    EditRepositoryItem* EditItem() const { return m_item; }
    void SetEditItem(EditRepositoryItem* item); // makes the row's editor anew
    GridStyle* HeaderStyle() const { return m_headerStyle; }
    void SetHeaderStyle(GridStyle* s);
    QVariant Value() const;
    void SetValue(const QVariant& v);
    QWidget* Editor() const { return m_editor; }
    QLabel* Header() const { return m_header; }
    int Index() const;

private:
    friend class VerticalGrid;
    VerticalGridRow(VerticalGrid* grid, const QString& name);
    VerticalGrid* m_grid;
    int m_tag = 0;
    bool m_visible = true;
    QPointer<EditRepositoryItem> m_item;
    QPointer<GridStyle> m_headerStyle;
    QLabel* m_header = nullptr;
    QWidget* m_editor = nullptr;
};

class VerticalGrid : public QScrollArea
{
    Q_OBJECT
    Q_PROPERTY(int RowHeaderWidth READ RowHeaderWidth WRITE SetRowHeaderWidth)
public:
    explicit VerticalGrid(const QString& name = QString(), QWidget* parent = nullptr);
    ~VerticalGrid() override;

    VerticalGridRow* AddRow(const QString& name = QString());
    void ClearRows();
    int RowCount() const { return (int)m_rows.size(); }
    VerticalGridRow* Row(int i) const;
    VerticalGridRow* RowByName(const QString& name) const;
    VerticalGridRow* RowByTag(int tag) const;

    VerticalGridRow* FocusedRow() const;
    void SetFocusedRow(VerticalGridRow* row); // gives its editor the focus (nullptr: none)
    // Takes the focus away from the focused row's editor (the row stays focused).
    void CloseEditor();
    // Scrolls to the top and focuses the first visible row (a fresh card starts there).
    void GoToFirstRow();

    int RowHeaderWidth() const { return m_headerWidth; }
    void SetRowHeaderWidth(int w);
    int RowHeight() const { return m_rowHeight; }
    void SetRowHeight(int h);
    int MaxLines() const { return m_maxLines; }
    void SetMaxLines(int n) { m_maxLines = n; }

    void SetContentStyle(GridStyle* s);
    GridStyle* ContentStyle() const { return m_contentStyle; }
    // Content style per row; nullptr keeps the content style.
    void SetContentStyleHandler(std::function<GridStyle*(VerticalGridRow*)> h);
    void RefreshStyles();

signals:
    void focusedRowChanged(VerticalGridRow* row);
    void rowMouseUp(VerticalGridRow* row, Qt::MouseButton button);
    void rowDoubleClicked(VerticalGridRow* row);
    void editStarted(VerticalGridRow* row, QWidget* editor);
    void valueChanged(VerticalGridRow* row);

protected:
    bool eventFilter(QObject* o, QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    friend class VerticalGridRow;
    void Relayout();
    void PlaceTail();
    void MakeEditor(VerticalGridRow* r);
    void FitEditor(VerticalGridRow* r);
    void WatchTree(QWidget* w);
    VerticalGridRow* RowOfWidget(QObject* o) const;
    bool WheelAllowed(VerticalGridRow* r, QWidget* target, const QPoint& globalPos) const;
    void ApplyStyle(VerticalGridRow* r);

    QWidget* m_body;
    QGridLayout* m_layout;
    QSpacerItem* m_tail = nullptr; // below the last row, owned by the layout
    std::vector<VerticalGridRow*> m_rows;
    VerticalGridRow* m_focused = nullptr;
    EditRepositoryItem* m_defaultItem;
    QPointer<GridStyle> m_contentStyle;
    std::function<GridStyle*(VerticalGridRow*)> m_styleHandler;
    int m_headerWidth = 127;
    int m_rowHeight = 37;
    int m_maxLines = 22;
    bool m_releaseReported = false;
};
