#pragma once
// Inner widgets of GridTableView: the header with its sort marks and filter drop-down buttons,
// and the group box that takes a dragged header to group by it and gives it back to ungroup.
#include <QFont>
#include <QFrame>
#include <QHash>
#include <QHeaderView>
#include <QPointer>
#include <utility>
#include <vector>

class GridColumn;
class GridTableView;
class QLabel;
class QHBoxLayout;

class GridHeaderView : public QHeaderView
{
public:
    GridHeaderView(GridTableView* view, QWidget* parent);
    // The filter button of a section, in viewport coordinates (empty when the column has none).
    QRect FilterButtonRect(int logical) const;
    // The height the tallest visible caption needs when it wraps inside its section (0: none shown).
    int WrappedHeight() const;
    // The width the caption needs on one line, with the sort mark and the filter button.
    int CaptionWidth(int logical) const;
    // The room the caption's text has in its section, and its lines as painted there: wrapped at
    // blanks, a word or a last line too long ends in "…", so nothing is cut.
    int CaptionRoom(int logical) const;
    QStringList CaptionLines(int logical) const;

private:
    // The style's header margin and sort-mark size, read once per use.
    struct SectionMetrics
    {
        int margin;
        int sortMark;
    };
    SectionMetrics Metrics() const;
    int CaptionRoom(int logical, const SectionMetrics& m) const;
    // Wrapping shapes the caption's text, and the height is asked for every column on every change
    // of a width: each caption is wrapped once per room and font.
    const QStringList& WrappedLines(const QString& caption, int room) const;

    QSize sizeHint() const override;

protected:
    void paintSection(QPainter* p, const QRect& rect, int logical) const override;
    void initStyleOptionForIndex(QStyleOptionHeader* option, int logicalIndex) const override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    GridTableView* m_view;
    int m_pressed = -1;
    QPoint m_pressPos;
    bool m_overGroupBox = false;
    bool m_swallow = false;
    mutable QFont m_wrapFont;
    mutable QHash<std::pair<QString, int>, QStringList> m_wrapped;
};

class GridGroupBox : public QFrame
{
public:
    explicit GridGroupBox(GridTableView* view);
    // Shows the hint, or one box per grouped column in group order.
    void ShowColumns(const std::vector<GridColumn*>& columns);
    bool ContainsGlobal(const QPoint& globalPos) const;
    // The group position a drop at this point takes.
    int DropPosition(const QPoint& globalPos) const;
    void SetDropHighlight(bool on);

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    GridTableView* m_view;
    QLabel* m_hint;
    QHBoxLayout* m_layout;
    std::vector<QLabel*> m_items;
    std::vector<QPointer<GridColumn>> m_columns;
    QString m_shown;
    QLabel* m_pressedItem = nullptr;
    QPoint m_pressGlobal;
    bool m_highlight = false;
};
