/*
 * Provides a grid widget that groups and sorts rows from a data source. GridTableView owns a
 * GridModel, a GridFilter and a tree view. Each GridColumn has an item index, its place in
 * m_columns and its logical header section, and a visual position, its place in m_order. Column,
 * filter and source changes set dirty flags and call Rebuild, which rebuilds the model, reapplies
 * header order, visibility and widths, restores group expansion by path and moves focus to the
 * source's current row; BeginUpdate and EndUpdate fold these into one rebuild. Focus flows both
 * ways between the tree's current index and the source's current row, and m_syncingCurrent stops
 * each side's change from echoing back. GridTreeView and GridDelegate read the view's model,
 * styles and row height to paint group rows, the empty text and long cells, and they hold back row
 * layout while hidden.
 */
#include "platform/ui/GridTableView.h"

#include "platform/core/ClientDataSet.h"
#include "platform/ui/ElidedLabel.h"
#include "platform/ui/EditRepositoryItem.h"
#include "platform/ui/GridModel.h"
#include "platform/ui/GridTableViewParts.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>

// ---- the tree widget -------------------------------------------------------------------------

class GridDelegate : public QStyledItemDelegate
{
public:
    // The delegate is parented to the view and reads the view's model and row height on every call
    // rather than caching them.
    GridDelegate(GridTableView* v) : QStyledItemDelegate(v), m_view(v) {}
    // A positive DataRowHeight fixes the height of every row, group or data. With zero, a group
    // row takes the larger of its own hint and the hint of the same column in the first row of
    // ViewRows, while data rows keep the style's hint.
    QSize sizeHint(const QStyleOptionViewItem& o, const QModelIndex& i) const override
    {
        QSize s = QStyledItemDelegate::sizeHint(o, i);
        if (m_view->DataRowHeight() > 0) {
            s.setHeight(m_view->DataRowHeight());
        } else if (m_view->m_model->IsGroup(i)) {
            // Rows share one height, measured on the first row: a group row measures as a data row,
            // so that covers keep their height when the view starts with a group row.
            const auto& rows = m_view->m_model->ViewRows();
            // An empty ViewRows, or an invalid index from IndexOfDataRow, leaves d invalid, and
            // the group row then keeps its own hint.
            const QModelIndex d = rows.empty() ? QModelIndex() : m_view->m_model->IndexOfDataRow(rows.front(), i.column());
            if (d.isValid())
                s.setHeight(std::max(s.height(), QStyledItemDelegate::sizeHint(o, d).height()));
        }
        return s;
    }

    // A cell shows the beginning of a long text, and the style shapes the whole text to elide it:
    // it is given a beginning still wider than the cell (so it elides at the same place) instead.
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // The copy is filled from the index so that the text, font metrics, elide mode and
        // features are the cell's own before any shortening is decided.
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const int room = opt.rect.width();
        // keep is roughly twice the characters that fit at the average width, plus 16. A 200-pixel
        // cell with 7-pixel average characters keeps 200*2/7+16 = 73 characters. max(1, ...)
        // avoids dividing by zero for a font that reports zero average width.
        const qsizetype keep = qsizetype(room) * 2 / std::max(1, opt.fontMetrics.averageCharWidth()) + 16;
        // Only right-elided, non-wrapping text is shortened. Left and middle elision show the end
        // of the text, and wrapping shows all of it, so cutting the end would change what appears.
        if (opt.text.size() > keep && opt.textElideMode == Qt::ElideRight && !(opt.features & QStyleOptionViewItem::WrapText)) {
            QString cut = opt.text.left(keep);
            // cut is never empty here, since keep is at least 16 and the text is longer than keep.
            // A cut that falls inside a surrogate pair would end on a lone high surrogate, so that
            // half is dropped.
            if (QChar::isHighSurrogate(cut.back().unicode()))
                cut.chop(1);
            // The cut replaces the text only if it is one line and still measures wider than twice
            // the cell. The style therefore still has to elide it at the cell edge, and it does so
            // at the same place as for the full text.
            const bool oneLine = !cut.contains(QLatin1Char('\n')) && !cut.contains(QChar::LineSeparator);
            if (oneLine && opt.fontMetrics.horizontalAdvance(cut) > 2 * room)
                opt.text = cut;
        }
        // The cell is drawn through the widget's style when there is a widget, so the shortened
        // option paints exactly as the full one would.
        const QWidget* w = opt.widget;
        (w ? w->style() : QApplication::style())->drawControl(QStyle::CE_ItemViewItem, &opt, p, w);
    }

private:
    // Non-owning back pointer to the view, which is also the delegate's parent.
    GridTableView* m_view;
};

// Tree shown inside GridTableView. It paints group rows as full-width bands, draws the empty text,
// forwards double clicks, keys, pointer entry and context menus to the view, and keeps from laying
// out every row while it is hidden.
class GridTreeView : public QTreeView
{
public:
    GridTreeView(GridTableView* view) : QTreeView(view), m_view(view) {}

    // Runs a change that lays out every row again; a hidden tree does that when it is next asked
    // or painted, so a window set up before it is shown lays its rows out once.
    template <class Change>
    void Relayout(Change change)
    {
        // The previous flag is saved and restored, so nested Relayout calls keep deferral on until
        // the outermost one returns.
        const bool was = m_deferWhileHidden;
        m_deferWhileHidden = true;
        change();
        m_deferWhileHidden = was;
    }
    // Layout is postponed only inside Relayout and only while hidden. Outside Relayout, even a
    // hidden tree lays out at once, as QTreeView does.
    void doItemsLayout() override
    {
        if (m_deferWhileHidden && !isVisible()) {
            // Returning without the base call leaves the work to the delayed layout that
            // QAbstractItemView has just scheduled.
            scheduleDelayedItemsLayout();
            return;
        }
        QTreeView::doItemsLayout();
    }
    // Brings the current row into view. A hidden tree does it when it is shown: to scroll now it
    // would lay out every row (a hidden history page after each write) only to find the row.
    void RevealCurrent()
    {
        if (!isVisible()) {
            // showEvent reads this flag and calls RevealCurrent again once the tree is visible.
            m_revealOnShow = true;
            return;
        }
        m_revealOnShow = false;
        // scrollTo with the default hint scrolls only when the current row lies outside the
        // viewport.
        scrollTo(currentIndex());
    }

protected:
    void showEvent(QShowEvent* e) override
    {
        QTreeView::showEvent(e);
        // The base showEvent has already run, so isVisible is true here and RevealCurrent scrolls
        // instead of setting the flag again.
        if (m_revealOnShow)
            RevealCurrent();
    }
    // The scroll bars of a hidden tree whose rows were reset wait for its layout.
    void updateGeometries() override
    {
        // Any item layout that the base geometry update would start runs inside Relayout, so a
        // hidden tree schedules it instead of running it.
        Relayout([this] { QTreeView::updateGeometries(); });
    }
    // A hidden tree repaints nothing: the rectangles of the old and new current rows would lay
    // out every row (after each rebuild) only to mark them for a repaint.
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override
    {
        if (!isVisible()) {
            QAbstractItemView::currentChanged(current, previous);
            return;
        }
        // A visible tree takes the full QTreeView path, which repaints the old and new current
        // rows.
        QTreeView::currentChanged(current, previous);
    }
    // Data rows use the normal drawing. A group row is painted by hand as one band across the
    // viewport: background, a branch indicator at the group's level, the group text and a bottom
    // rule.
    void drawRow(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        GridGroupNode* g = m_view->m_model->GroupOf(index);
        if (!g) {
            QTreeView::drawRow(p, option, index);
            return;
        }
        QRect r = option.rect;
        // The band runs from 0 to the viewport width, not over the row's cells, so it fills the
        // visible width whatever the horizontal scroll.
        r.setLeft(0);
        r.setRight(viewport()->width());
        GridStyle* gs = m_view->m_groupStyle;
        // A group row counts as selected when it is in the selection or is the current row, so a
        // focused group row is highlighted even with an empty selection.
        const bool sel = selectionModel()->isSelected(index) || currentIndex() == index;
        // The group style's colour is used when it is valid; otherwise the palette's alternate
        // base is used.
        QColor bg = gs && gs->Color().isValid() ? gs->Color() : palette().color(QPalette::AlternateBase);
        // The highlight comes from the Active group while the tree has focus and from the Inactive
        // group otherwise. These are the groups where ApplyStyles puts the selection and inactive
        // style colours.
        p->fillRect(r, sel ? palette().brush(hasFocus() ? QPalette::Active : QPalette::Inactive, QPalette::Highlight) : QBrush(bg));
        const int indent = indentation();
        // The indicator moves right one indentation step per group level and left by the header's
        // scroll offset. At level 2, with 20-pixel indentation and an offset of 30, it sits at 10.
        const int x = g->level * indent - header()->offset();
        QStyleOption bo;
        bo.initFrom(this);
        bo.rect = QRect(x, r.y(), indent, r.height());
        // State_Children makes the style draw an expand arrow, and State_Open selects its expanded
        // form to match the row's state.
        bo.state = QStyle::State_Children | QStyle::State_Item | (isExpanded(index) ? QStyle::State_Open : QStyle::State_None);
        style()->drawPrimitive(QStyle::PE_IndicatorBranch, &bo, p, this);
        p->save();
        // The font comes from the group style, resolved against the tree's font, when a group
        // style is set.
        p->setFont(gs ? gs->ResolveFont(font()) : font());
        QColor fg = sel ? palette().color(QPalette::HighlightedText)
                        : (gs && gs->TextColor().isValid() ? gs->TextColor() : palette().color(QPalette::Text));
        p->setPen(fg);
        // The text starts 2 pixels right of the indicator and runs to the band's right edge.
        // max(0, ...) keeps the width from going negative when the indicator lies beyond the
        // viewport.
        p->drawText(QRect(x + indent + 2, r.y(), std::max(0, r.right() - x - indent), r.height()),
                    Qt::AlignVCenter | Qt::AlignLeft, m_view->m_model->GroupText(g));
        p->setPen(palette().color(QPalette::Mid));
        p->drawLine(r.bottomLeft(), r.bottomRight());
        // save and restore keep the font and pen set for this group row from carrying into later
        // rows.
        p->restore();
    }
    void paintEvent(QPaintEvent* e) override
    {
        QTreeView::paintEvent(e);
        // The placeholder is drawn over the base paint only when the model has no top-level rows
        // and an empty text is set. While grouping is on, top-level rows are group rows, so it
        // appears only when there are no groups at all.
        if (model() && model()->rowCount() == 0 && !m_view->m_emptyText.isEmpty()) {
            QPainter p(viewport());
            p.setPen(palette().color(QPalette::PlaceholderText));
            p.drawText(viewport()->rect().adjusted(4, 8, -4, 0), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
                       m_view->m_emptyText);
        }
    }
    void mouseDoubleClickEvent(QMouseEvent* e) override
    {
        // The index is taken before the base handler runs. That handler expands or collapses a
        // group row on double click, and only data rows emit cellDoubleClicked, with the record
        // index and the button.
        const QModelIndex i = indexAt(e->pos());
        QTreeView::mouseDoubleClickEvent(e);
        if (i.isValid() && !m_view->m_model->IsGroup(i))
            emit m_view->cellDoubleClicked(m_view->m_model->DataRow(i), e->button());
    }
    void keyPressEvent(QKeyEvent* e) override
    {
        // keyPressed listeners see every key first. Key events arrive accepted, so Return and
        // Enter stop here unless a listener called ignore() on them; all other keys always reach
        // the tree.
        emit m_view->keyPressed(e);
        if (e->isAccepted() && (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter))
            return;
        QTreeView::keyPressEvent(e);
    }
    void enterEvent(QEnterEvent* e) override
    {
        QTreeView::enterEvent(e);
        emit m_view->mouseEntered();
    }
    void contextMenuEvent(QContextMenuEvent* e) override
    {
        // Without a popup menu set, the event is dropped here and the base handler never sees it.
        if (!m_view->m_popup)
            return;
        // A mouse press reaches us through the viewport, in its coordinates; the menu key opens the
        // menu for the current row.
        if (e->reason() == QContextMenuEvent::Mouse) {
            // A right click first makes the row under the pointer current, so the menu acts on
            // that row; a click on empty space keeps the current row.
            const QModelIndex i = indexAt(e->pos());
            if (i.isValid())
                setCurrentIndex(i);
        }
        m_view->m_popup->popup(e->globalPos());
    }

private:
    GridTableView* m_view;
    // True only inside Relayout; while it is set, doItemsLayout defers for a hidden tree.
    bool m_deferWhileHidden = false;
    // Set when a reveal is asked for while hidden, and cleared once the reveal runs.
    bool m_revealOnShow = false;
};

// ---- columns ---------------------------------------------------------------------------------

GridColumn::GridColumn(GridTableView* view, const QString& name) : QObject(view), m_view(view)
{
    // The name is stored as the object name, which ColumnByName searches.
    setObjectName(name);
}

void GridColumn::SetCaption(const QString& c)
{
    m_caption = c;
    // The item index is also the logical header section, so only that section's caption is
    // refreshed. A column not in the view gets -1 and emits nothing.
    const int i = m_view->ItemIndex(this);
    if (i >= 0)
        emit m_view->m_model->headerDataChanged(Qt::Horizontal, i, i);
}

void GridColumn::SetVisible(bool v)
{
    // Setting the same visibility again does nothing. Otherwise ApplyHeader shows or hides the
    // section and refits the widths.
    if (m_visible == v)
        return;
    m_visible = v;
    m_view->ApplyHeader();
}

int GridColumn::Index() const
{
    // The position is where the column's item index sits in m_order, or -1 if it is not there.
    const int item = m_view->ItemIndex(this);
    const auto& o = m_view->m_order;
    auto it = std::find(o.begin(), o.end(), item);
    return it == o.end() ? -1 : int(it - o.begin());
}

void GridColumn::SetIndex(int position)
{
    auto& o = m_view->m_order;
    const int item = m_view->ItemIndex(this);
    const int cur = Index();
    if (cur < 0 || o.empty())
        return;
    // The target is clamped into range, so with 4 columns SetIndex(9) moves the column to the last
    // position, 3.
    position = std::clamp(position, 0, int(o.size()) - 1);
    if (position == cur)
        return;
    // Erase, then insert at the clamped position: moving from 1 to 3 in [a,b,c,d] gives [a,c,d,b].
    o.erase(o.begin() + cur);
    o.insert(o.begin() + position, item);
    m_view->ApplyHeader();
}

void GridColumn::SetWidth(int w)
{
    // Widths below 1 become 1. With auto width on, the stored width acts as the column's share of
    // the viewport rather than as pixels.
    m_width = std::max(1, w);
    m_view->ApplyAutoWidth();
}

void GridColumn::SetSortIndex(int i)
{
    // A negative index takes the column out of sorting. A non-negative one keeps any direction
    // already set, or starts at ascending.
    if (i < 0) {
        m_sortIndex = -1;
        m_sortOrder = Sort::None;
    } else {
        m_sortIndex = i;
        if (m_sortOrder == Sort::None)
            m_sortOrder = Sort::Ascending;
    }
    // Only the sorting flag is raised, so after the rebuild sortingChanged is emitted and
    // groupingChanged is not.
    m_view->Invalidate(false, true);
}

void GridColumn::SetSortOrder(Sort s)
{
    // None clears the sort index. Giving a direction to an unsorted column puts it after the
    // highest sort index among the others: with others at 0 and 2 it gets 3.
    if (s == Sort::None) {
        m_sortIndex = -1;
    } else if (m_sortIndex < 0) {
        int n = 0;
        for (GridColumn* c : m_view->m_columns)
            if (c != this && c->m_sortIndex >= 0)
                n = std::max(n, c->m_sortIndex + 1);
        m_sortIndex = n;
    }
    m_sortOrder = s;
    m_view->Invalidate(false, true);
}

void GridColumn::SetGroupIndex(int i)
{
    // Every negative value becomes -1, so setting -5 on an ungrouped column changes nothing and
    // does not rebuild.
    i = i < 0 ? -1 : i;
    if (m_groupIndex == i)
        return;
    m_groupIndex = i;
    m_view->Invalidate(true, false);
}

void GridColumn::SetDataField(const QString& name)
{
    m_field = name;
    // The field index is resolved now against the current source, and again by ResolveFields on
    // every rebuild and source reset.
    m_fieldIndex = m_view->m_source ? m_view->m_source->FieldIndex(name) : -1;
    m_view->Invalidate();
}

void GridColumn::SetEditItem(EditRepositoryItem* item)
{
    m_item = item;
    m_view->Invalidate();
}

GridDataSource::ValueKind GridColumn::ValueKind() const
{
    // The edit item's kind takes precedence over the field's kind. With neither, or with a field
    // the source lacks, the value is treated as text.
    if (m_item)
        return FieldKinds::EditorRow(m_item->EditKind()).value;
    if (m_view->m_source && m_fieldIndex >= 0)
        return m_view->m_source->FieldValueKind(m_fieldIndex);
    return GridDataSource::ValueKind::Text;
}

// ---- the view --------------------------------------------------------------------------------

GridTableView::GridTableView(const QString& name, QWidget* parent) : QWidget(parent)
{
    setObjectName(name);
    // The filter's object name is derived from the view's name.
    m_filter = new GridFilter(this);
    m_filter->setObjectName(name + QStringLiteral("Filter"));
    m_model = new GridModel(this);

    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);

    m_groupBox = new GridGroupBox(this);
    m_groupBox->setVisible(false);
    lay->addWidget(m_groupBox);

    m_tree = new GridTreeView(this);
    m_tree->setObjectName(QStringLiteral("GridTree"));
    m_tree->setModel(m_model);
    // The delegate reads the view's row height and model, so it is given the view rather than the
    // tree.
    m_tree->setItemDelegate(new GridDelegate(this));
    // With uniform heights the tree measures one row for all of them; GridDelegate::sizeHint makes
    // group and data rows agree so that one measurement fits both.
    m_tree->setUniformRowHeights(true);
    m_tree->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_tree->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // In-cell editing is off. A double click expands or collapses groups and reaches
    // cellDoubleClicked for data rows.
    m_tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_tree->setAllColumnsShowFocus(true);
    m_tree->setRootIsDecorated(false);
    m_tree->setItemsExpandable(true);
    m_tree->setExpandsOnDoubleClick(true);
    m_tree->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    // eventFilter watches viewport resizes, to refit auto widths, and header font or style
    // changes, to recompute the header height.
    m_tree->viewport()->installEventFilter(this);
    m_header = new GridHeaderView(this, m_tree);
    m_tree->setHeader(m_header);
    m_header->installEventFilter(this);
    QHeaderView* h = m_tree->header();
    h->setSectionsMovable(true);
    h->setSectionsClickable(true);
    h->setStretchLastSection(false);
    // TextWordWrap is a text flag rather than an alignment value, so it is ORed in as a raw flag.
    // It lets captions wrap over lines, and ElideNone keeps them from being cut short.
    h->setDefaultAlignment(Qt::Alignment(QFlag(int(Qt::AlignLeft | Qt::AlignVCenter) | Qt::TextWordWrap)));
    h->setTextElideMode(Qt::ElideNone);
    h->setContextMenuPolicy(Qt::CustomContextMenu);
    // Qt's sort indicator is off. Header clicks go to HeaderClicked, which sets the columns' sort
    // order.
    h->setSortIndicatorShown(false);
    lay->addWidget(m_tree, 1);

    m_filterBox = new QWidget(this);
    m_filterBox->setObjectName(QStringLiteral("FilterBox"));
    m_filterBox->setAutoFillBackground(true);
    auto* fl = new QHBoxLayout(m_filterBox);
    fl->setContentsMargins(4, 2, 4, 2);
    m_filterClear = new QToolButton(m_filterBox);
    m_filterClear->setObjectName(QStringLiteral("FilterBoxClear"));
    m_filterClear->setText(QStringLiteral("×"));
    m_filterClear->setToolTip(QStringLiteral("Сбросить фильтр"));
    m_filterClear->setAutoRaise(true);
    fl->addWidget(m_filterClear);
    m_filterText = new ElidedLabel(QString(), m_filterBox);
    m_filterText->setObjectName(QStringLiteral("FilterBoxText"));
    fl->addWidget(m_filterText, 1);
    // Hidden here; UpdateBars shows it only when the box is wanted and a filter is active.
    m_filterBox->setVisible(false);
    lay->addWidget(m_filterBox);

    m_navigator = new QWidget(this);
    m_navigator->setObjectName(QStringLiteral("Navigator"));
    auto* nl = new QHBoxLayout(m_navigator);
    nl->setContentsMargins(2, 1, 2, 1);
    nl->setSpacing(1);
    // Each navigator button takes no focus, so clicking it leaves keyboard focus on the tree.
    auto addNav = [&](const char* name, const char* text, std::function<void()> fn) {
        auto* b = new QToolButton(m_navigator);
        b->setObjectName(QString::fromLatin1(name));
        b->setText(QString::fromUtf8(text));
        b->setAutoRaise(true);
        b->setFocusPolicy(Qt::NoFocus);
        connect(b, &QToolButton::clicked, this, fn);
        nl->addWidget(b);
    };
    // First and Last go through SetFocusedRowIndex, which counts shown rows. Group rows are
    // counted and children of collapsed groups are not.
    addNav("NavigatorFirst", "<<", [this] { if (VisibleRowCount() > 0) SetFocusedRowIndex(0); });
    addNav("NavigatorPrior", "<", [this] {
        const QModelIndex i = m_tree->indexAbove(m_tree->currentIndex());
        if (i.isValid()) m_tree->setCurrentIndex(i);
    });
    addNav("NavigatorNext", ">", [this] {
        const QModelIndex c = m_tree->currentIndex();
        // With no current row, Next starts at the first top-level row.
        const QModelIndex i = c.isValid() ? m_tree->indexBelow(c) : m_model->index(0, 0);
        if (i.isValid()) m_tree->setCurrentIndex(i);
    });
    addNav("NavigatorLast", ">>", [this] { if (VisibleRowCount() > 0) SetFocusedRowIndex(VisibleRowCount() - 1); });
    m_navigatorInfo = new QLabel(m_navigator);
    m_navigatorInfo->setObjectName(QStringLiteral("NavigatorInfo"));
    nl->addWidget(m_navigatorInfo);
    nl->addStretch();
    // The navigator stays hidden until SetNavigatorVisible shows it.
    m_navigator->setVisible(false);
    lay->addWidget(m_navigator);

    connect(m_filterClear, &QToolButton::clicked, this, [this] { m_filter->Clear(); });
    // A filter change rebuilds the rows, or marks them dirty during an update, before
    // filterChanged is emitted.
    connect(m_filter, &GridFilter::changed, this, [this] {
        InvalidateFilter();
        emit filterChanged();
    });
    connect(m_tree->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { OnCurrentIndexChanged(); });
    // m_applyingHeader marks section moves that the code makes itself, in ApplyHeader or below, so
    // they are not read back as the user's moves.
    connect(h, &QHeaderView::sectionMoved, this, [this, h](int logical, int from, int to) {
        if (m_applyingHeader)
            return;
        const GridColumn* c = Column(logical);
        if (c && !c->Moving) {
            // A column the user may not move goes back to its place.
            m_applyingHeader = true;
            // Moving the section back from to to from emits sectionMoved again, and the flag makes
            // this handler skip that second call.
            h->moveSection(to, from);
            m_applyingHeader = false;
            return;
        }
        // Otherwise the header's new visual order is copied into m_order, so column positions
        // follow the user's drag.
        ReadOrderFromHeader();
        emit columnMoved();
    });
    connect(h, &QHeaderView::sectionResized, this, [this](int logical, int, int size) {
        if (m_applyingHeader)
            return;
        if (GridColumn* c = Column(logical)) {
            // A user resize stores the new width. With auto width on, the refit waits one
            // event-loop turn for the header to finish the resize and then treats the new size as
            // the column's share; without it, only the header height is recomputed, since a
            // caption may wrap differently at the new width.
            c->m_width = std::max(1, size);
            if (m_autoWidth)
                QTimer::singleShot(0, this, [this] { ApplyAutoWidth(); });
            else
                ApplyHeaderHeight();
        }
    });
    connect(h, &QHeaderView::sectionClicked, this, [this](int logical) { HeaderClicked(logical); });
    connect(h, &QHeaderView::customContextMenuRequested, this, [this](const QPoint& p) { HeaderMenu(p); });
    connect(m_tree, &QTreeView::expanded, this, [this](const QModelIndex& i) {
        if (GridGroupNode* g = m_model->GroupOf(i)) {
            // Expansion is remembered by group path rather than by model index, so it survives
            // Rebuild. A path sits in at most one of the two sets.
            m_expanded.insert(g->path);
            m_collapsed.remove(g->path);
        }
    });
    connect(m_tree, &QTreeView::collapsed, this, [this](const QModelIndex& i) {
        if (GridGroupNode* g = m_model->GroupOf(i)) {
            m_collapsed.insert(g->path);
            m_expanded.remove(g->path);
        }
    });
    // Sets the navigator text and the box visibility for the empty starting state.
    UpdateBars();
}

GridTableView::~GridTableView()
{
    // The model is detached from the tree before the children are destroyed, and the source's
    // signals are cut so none reach a view that is being torn down.
    m_tree->setModel(nullptr);
    if (m_source)
        disconnect(m_source, nullptr, this, nullptr);
}

QTreeView* GridTableView::Tree() const
{
    return m_tree;
}

void GridTableView::SetDataSet(ClientDataSet* ds)
{
    GridDataSource* old = m_ownSource;
    // A null data set leaves the view with no source. The new source is installed before the old
    // owned one is deleted; SetDataSource has already disconnected the old one, so its destroyed
    // signal cannot clear m_source.
    m_ownSource = ds ? new GridDataSetSource(ds, this) : nullptr;
    SetDataSource(m_ownSource);
    delete old;
}

void GridTableView::SetDataSource(GridDataSource* source)
{
    // Replacing the source drops the model's caches and resolves every column's field name again
    // in the new source before the rebuild.
    if (m_source)
        disconnect(m_source, nullptr, this, nullptr);
    m_source = source;
    ConnectSource();
    m_model->DropCaches();
    ResolveFields();
    Invalidate();
}

void GridTableView::ConnectSource()
{
    if (!m_source)
        return;
    connect(m_source, &GridDataSource::reset, this, [this] {
        // A reset may change the fields, so the field indexes are resolved again as well.
        m_model->DropCaches();
        ResolveFields();
        Invalidate();
    });
    connect(m_source, &GridDataSource::rowInserted, this, [this](int) {
        // Inserts and removals shift row numbers, so the cached row data is dropped and the view
        // rebuilds.
        m_model->DropCaches();
        Invalidate();
    });
    connect(m_source, &GridDataSource::rowRemoved, this, [this](int) {
        m_model->DropCaches();
        Invalidate();
    });
    connect(m_source, &GridDataSource::rowChanged, this, [this](int row) {
        // Row numbers outside the source's range are ignored.
        if (row < 0 || row >= m_source->RowCount())
            return;
        m_model->RowChanged(row);
        // While filtering, sorting or grouping is on, a changed value can move or hide the row, so
        // the whole view rebuilds. Otherwise only that row's cells, from column 0 to the last, are
        // repainted, or inside an update the rebuild waits for EndUpdate.
        const bool structural = m_filter->IsFiltering() || !SortedColumns().empty() || !GroupedColumns().empty();
        if (structural) {
            Invalidate();
        } else if (!InUpdate()) {
            const QModelIndex a = m_model->IndexOfDataRow(row, 0);
            const QModelIndex b = m_model->IndexOfDataRow(row, std::max(0, ColumnCount() - 1));
            if (a.isValid())
                emit m_model->dataChanged(a, b);
        } else {
            m_dirty = true;
        }
    });
    connect(m_source, &GridDataSource::currentChanged, this, [this](int) {
        // Focus follows the source's current row, except while the view is itself setting that row
        // (m_syncingCurrent) or inside an update.
        if (!m_syncingCurrent && !InUpdate())
            FocusSourceCurrent();
    });
    connect(m_source, &QObject::destroyed, this, [this] {
        // The view forgets the destroyed source, including the owned pointer so SetDataSet will
        // not delete it again, and rebuilds with no rows.
        m_source = nullptr;
        m_ownSource = nullptr;
        Invalidate();
    });
}

void GridTableView::ResolveFields()
{
    // A column with no field name, or with a field the source lacks, gets -1, which Value treats
    // as having no value.
    for (GridColumn* c : m_columns)
        c->m_fieldIndex = m_source && !c->m_field.isEmpty() ? m_source->FieldIndex(c->m_field) : -1;
}

GridColumn* GridTableView::CreateColumn(const QString& name)
{
    auto* c = new GridColumn(this, name);
    // A new column goes last in both item order and visual order, so its item index equals its
    // position.
    m_columns.push_back(c);
    m_order.push_back(int(m_columns.size()) - 1);
    Invalidate();
    return c;
}

void GridTableView::RemoveColumn(GridColumn* c)
{
    const int item = ItemIndex(c);
    if (item < 0)
        return;
    // Filter updates are held so that dropping the column's conditions comes out as one filter
    // change, signalled after the column is gone.
    m_filter->BeginUpdate();
    m_filter->RemoveColumn(c);
    m_columns.erase(m_columns.begin() + item);
    // Item indexes above the removed one shift down by one: removing item 1 turns the order
    // [2,1,0,3] into [1,0,2].
    m_order.erase(std::find(m_order.begin(), m_order.end(), item));
    for (int& o : m_order)
        if (o > item)
            --o;
    // The view owns its columns and deletes the removed one here.
    delete c;
    Invalidate(true, true);
    m_filter->EndUpdate();
}

void GridTableView::ClearColumns()
{
    // The update batch makes all the removals cost a single rebuild at EndUpdate.
    BeginUpdate();
    while (!m_columns.empty())
        RemoveColumn(m_columns.back());
    EndUpdate();
}

GridColumn* GridTableView::Column(int itemIndex) const
{
    return itemIndex >= 0 && itemIndex < (int)m_columns.size() ? m_columns[itemIndex] : nullptr;
}

GridColumn* GridTableView::ColumnAtPosition(int position) const
{
    // Positions are visual: position 0 is the leftmost entry of m_order, whether that column is
    // hidden or not.
    return position >= 0 && position < (int)m_order.size() ? m_columns[m_order[position]] : nullptr;
}

GridColumn* GridTableView::ColumnByName(const QString& name) const
{
    for (GridColumn* c : m_columns)
        if (c->objectName() == name)
            return c;
    return nullptr;
}

GridColumn* GridTableView::ColumnByTag(int tag) const
{
    // Searched in visual order, so when two columns share a tag the leftmost one is returned.
    for (int i : m_order)
        if (m_columns[i]->Tag() == tag)
            return m_columns[i];
    return nullptr;
}

GridColumn* GridTableView::ColumnByField(const QString& field) const
{
    // Field names match without regard to case, and the leftmost matching column wins.
    for (int i : m_order)
        if (m_columns[i]->DataField().compare(field, Qt::CaseInsensitive) == 0)
            return m_columns[i];
    return nullptr;
}

int GridTableView::ItemIndex(const GridColumn* c) const
{
    auto it = std::find(m_columns.begin(), m_columns.end(), c);
    return it == m_columns.end() ? -1 : int(it - m_columns.begin());
}

std::vector<GridColumn*> GridTableView::ColumnsInPositionOrder() const
{
    std::vector<GridColumn*> out;
    for (int i : m_order)
        out.push_back(m_columns[i]);
    return out;
}

void GridTableView::ExchangePositions(int a, int b)
{
    const int n = (int)m_order.size();
    // Positions outside the range, or two equal positions, are ignored.
    if (a < 0 || b < 0 || a >= n || b >= n || a == b)
        return;
    std::swap(m_order[a], m_order[b]);
    ApplyHeader();
}

void GridTableView::BeginUpdate()
{
    // Updates nest; only the matching outermost EndUpdate acts.
    ++m_update;
}

void GridTableView::EndUpdate()
{
    // An EndUpdate at depth zero does nothing. A pending rebuild already applies the header, so
    // the header alone is applied only when no rebuild is due.
    if (m_update > 0 && --m_update == 0) {
        if (m_dirty)
            Rebuild();
        else if (m_headerPending)
            ApplyHeader();
    }
}

void GridTableView::InvalidateFilter()
{
    // Unlike Invalidate, this leaves m_otherDirty unset, so a rebuild caused only by filter
    // changes asks the model for a filter-only pass.
    if (m_update > 0) {
        m_dirty = true;
        return;
    }
    Rebuild();
}

void GridTableView::Invalidate(bool grouping, bool sorting)
{
    // The grouping and sorting flags build up until the next Rebuild emits their signals.
    // m_otherDirty forces a full model rebuild rather than a filter-only one.
    m_groupingDirty |= grouping;
    m_sortingDirty |= sorting;
    m_otherDirty = true;
    if (m_update > 0) {
        m_dirty = true;
        return;
    }
    Rebuild();
}

void GridTableView::Rebuild()
{
    m_dirty = false;
    ResolveFields();
    // m_syncingCurrent is held through the model rebuild and the expansion restore, so
    // current-index changes the tree makes meanwhile are not written back to the source.
    m_syncingCurrent = true;
    // filterOnly is true only when every change since the last rebuild came through
    // InvalidateFilter.
    const bool filterOnly = !m_otherDirty;
    m_otherDirty = false;
    m_model->Rebuild(filterOnly);
    // Branch decorations appear only while some column groups, so a flat list has no indent.
    m_tree->setRootIsDecorated(!GroupedColumns().empty());
    ApplyHeader();
    // Expansion is restored from paths. After ExpandAll every group opens and the remembered
    // collapsed paths close again; otherwise only the remembered expanded paths open.
    if (m_allExpanded) {
        m_tree->expandAll();
        if (!m_collapsed.isEmpty())
            m_model->ForEachGroup([this](GridGroupNode* g) {
                if (m_collapsed.contains(g->path))
                    m_tree->collapse(m_model->IndexOfGroup(g));
            });
    } else if (!m_expanded.isEmpty()) {
        m_model->ForEachGroup([this](GridGroupNode* g) {
            if (m_expanded.contains(g->path))
                m_tree->expand(m_model->IndexOfGroup(g));
        });
    }
    m_syncingCurrent = false;
    // Focus moves to the source's current row without scrolling, and stops at the outermost
    // collapsed group above it.
    FocusSourceCurrent(false);
    UpdateBars();
    // The flags are copied and cleared before the signals are emitted, so a slot that invalidates
    // again starts from clean flags.
    const bool g = m_groupingDirty, s = m_sortingDirty;
    m_groupingDirty = m_sortingDirty = false;
    if (g)
        emit groupingChanged();
    if (s)
        emit sortingChanged();
}

void GridTableView::ApplyHeader()
{
    if (m_update > 0) {
        // Inside an update the header work is noted and done at EndUpdate.
        m_headerPending = true;
        return;
    }
    m_headerPending = false;
    QHeaderView* h = m_tree->header();
    // Nothing is applied while the header's section count differs from the column count.
    if (h->count() != (int)m_columns.size())
        return;
    m_applyingHeader = true;
    // Sections are placed left to right; each move only shifts sections at or after vis, so
    // earlier positions stay fixed. With order [2,0,1] and header [0,1,2], logical 2 moves from 2
    // to 0, giving [2,0,1], and the rest already match.
    for (int vis = 0; vis < (int)m_order.size(); ++vis) {
        const int logical = m_order[vis];
        const int cur = h->visualIndex(logical);
        if (cur != vis)
            h->moveSection(cur, vis);
    }
    // Section i is the column with item index i, so hiding goes by item index, not by position.
    for (int i = 0; i < (int)m_columns.size(); ++i)
        h->setSectionHidden(i, !m_columns[i]->Visible());
    m_applyingHeader = false;
    ApplyAutoWidth();
}

void GridTableView::ReadOrderFromHeader()
{
    QHeaderView* h = m_tree->header();
    if (h->count() != (int)m_columns.size())
        return;
    // m_order[v] becomes the item index shown at visual position v.
    for (int v = 0; v < h->count(); ++v)
        m_order[v] = h->logicalIndex(v);
}

void GridTableView::ApplyAutoWidth()
{
    if (m_update > 0) {
        m_headerPending = true;
        return;
    }
    QHeaderView* h = m_tree->header();
    if (h->count() != (int)m_columns.size())
        return;
    m_applyingHeader = true;
    // Without auto width, each visible column whose section differs from its stored width is
    // resized; hidden sections are left as they are.
    if (!m_autoWidth) {
        for (int i = 0; i < (int)m_columns.size(); ++i)
            if (h->sectionSize(i) != m_columns[i]->Width() && m_columns[i]->Visible())
                h->resizeSection(i, m_columns[i]->Width());
    } else {
        // With auto width, the visible columns share the viewport in proportion to their stored
        // widths, and the last one takes the remainder so the sum fills the viewport. Widths 100,
        // 100 and 200 in 800 pixels give 200, 200 and then 800-400 = 400.
        const int avail = std::max(1, m_tree->viewport()->width());
        long long total = 0;
        std::vector<int> vis;
        for (int p : m_order)
            if (m_columns[p]->Visible()) {
                vis.push_back(p);
                total += m_columns[p]->Width();
            }
        int used = 0;
        for (size_t k = 0; k < vis.size(); ++k) {
            int w = k + 1 == vis.size() ? avail - used
                                        : int(double(m_columns[vis[k]]->Width()) * avail / std::max<long long>(1, total));
            // Every column gets at least 16 pixels, so on a narrow viewport the total can exceed
            // the viewport width.
            w = std::max(w, 16);
            used += w;
            h->resizeSection(vis[k], w);
        }
    }
    m_applyingHeader = false;
    // The header height is recomputed after the widths because captions wrap to the new widths.
    ApplyHeaderHeight();
}

bool GridTableView::eventFilter(QObject* o, QEvent* e)
{
    if (o == m_tree->viewport() && e->type() == QEvent::Resize && m_autoWidth)
        ApplyAutoWidth();
    // A new font or look changes the caption height the header needs.
    if (o == m_header && (e->type() == QEvent::FontChange || e->type() == QEvent::StyleChange))
        QTimer::singleShot(0, this, [this] { ApplyHeaderHeight(); });
    // The base filter returns false, so the watched objects still receive every event.
    return QWidget::eventFilter(o, e);
}

void GridTableView::SetCompareHandler(CompareHandler h, CompareRuleHandler rules)
{
    m_compare = std::move(h);
    m_compareRules = std::move(rules);
    // Cached sort keys came from the old handler, so they are dropped. The view rebuilds only if
    // sorting or grouping is in use.
    m_model->DropKeyCaches();
    if (!SortedColumns().empty() || !GroupedColumns().empty())
        Invalidate();
}

GridTableView::CompareRule GridTableView::CompareRuleOf(int itemIndex) const
{
    // With no compare handler every column compares built-in. With a handler but no rule function
    // a default CompareRule is returned, and a Key rule that has no key function falls back to
    // Pairs.
    if (!m_compare)
        return CompareRule{CompareRule::Kind::Builtin, {}};
    if (!m_compareRules)
        return CompareRule{};
    CompareRule r = m_compareRules(itemIndex);
    if (r.kind == CompareRule::Kind::Key && !r.key)
        r.kind = CompareRule::Kind::Pairs;
    return r;
}

void GridTableView::ClearSorting(bool keepGroupIndexes)
{
    BeginUpdate();
    // With keepGroupIndexes, grouped columns keep both their group index and their sort state
    // while all others lose sorting. Without it, every column loses both. The fields are set
    // directly, so one Invalidate covers all columns.
    for (GridColumn* c : m_columns) {
        if (keepGroupIndexes && c->GroupIndex() >= 0)
            continue;
        if (!keepGroupIndexes)
            c->m_groupIndex = -1;
        c->m_sortIndex = -1;
        c->m_sortOrder = GridColumn::Sort::None;
    }
    Invalidate(!keepGroupIndexes, true);
    EndUpdate();
}

void GridTableView::ClearGrouping()
{
    BeginUpdate();
    for (GridColumn* c : m_columns)
        c->m_groupIndex = -1;
    Invalidate(true, false);
    EndUpdate();
}

std::vector<GridColumn*> GridTableView::GroupedColumns() const
{
    std::vector<GridColumn*> out;
    for (int i : m_order)
        if (m_columns[i]->GroupIndex() >= 0)
            out.push_back(m_columns[i]);
    // Grouped columns are ordered by group index. stable_sort keeps the m_order sequence for ties,
    // so equal group indexes come out in visual order.
    std::stable_sort(out.begin(), out.end(), [](GridColumn* a, GridColumn* b) { return a->GroupIndex() < b->GroupIndex(); });
    return out;
}

std::vector<GridColumn*> GridTableView::SortedColumns() const
{
    std::vector<GridColumn*> out;
    // A grouped column is left out even if it has a sort index, because grouping already fixes its
    // order.
    for (int i : m_order)
        if (m_columns[i]->SortIndex() >= 0 && m_columns[i]->SortOrder() != GridColumn::Sort::None
            && m_columns[i]->GroupIndex() < 0)
            out.push_back(m_columns[i]);
    std::stable_sort(out.begin(), out.end(), [](GridColumn* a, GridColumn* b) { return a->SortIndex() < b->SortIndex(); });
    return out;
}

void GridTableView::ExpandAll()
{
    m_allExpanded = true;
    // ExpandAll clears the remembered paths, so Rebuild opens every group until the user collapses
    // one.
    m_collapsed.clear();
    m_expanded.clear();
    m_tree->expandAll();
}

void GridTableView::CollapseAll()
{
    m_allExpanded = false;
    m_collapsed.clear();
    m_expanded.clear();
    // Collapsing runs inside Relayout, so a hidden tree lays its rows out once later rather than
    // now.
    m_tree->Relayout([this] { m_tree->collapseAll(); });
}

void GridTableView::ExpandFocused(bool recursive)
{
    const QModelIndex c = m_tree->currentIndex();
    if (!c.isValid())
        return;
    // The ancestors are opened first so the current row can be seen.
    for (QModelIndex p = c.parent(); p.isValid(); p = p.parent())
        m_tree->expand(p);
    if (m_model->IsGroup(c)) {
        if (recursive) {
            // The group and all its descendants open. Each descendant's path is also recorded here
            // by walking the child groups, so Rebuild reopens them.
            m_tree->expandRecursively(c.siblingAtColumn(0));
            std::vector<GridGroupNode*> stack{m_model->GroupOf(c)};
            while (!stack.empty()) {
                GridGroupNode* g = stack.back();
                stack.pop_back();
                m_expanded.insert(g->path);
                m_collapsed.remove(g->path);
                for (auto& ch : g->groups)
                    stack.push_back(ch.get());
            }
        } else {
            m_tree->expand(c);
        }
    }
}

void GridTableView::ScrollFocusedToTop()
{
    const QModelIndex c = m_tree->currentIndex();
    if (c.isValid())
        m_tree->scrollTo(c, QAbstractItemView::PositionAtTop);
}

int GridTableView::RecordCount() const
{
    return m_model->RecordCount();
}

int GridTableView::FocusedRecordIndex() const
{
    // This is the record index of the current row; other code here treats a negative result as no
    // data row.
    return m_model->DataRow(m_tree->currentIndex());
}

void GridTableView::SetFocusedRecordIndex(int dataRow)
{
    // A record that is not in the tree gives an invalid index and leaves focus where it is.
    // Otherwise the row scrolls into view and becomes the only selected row.
    const QModelIndex i = m_model->IndexOfDataRow(dataRow);
    if (!i.isValid())
        return;
    m_tree->scrollTo(i);
    m_tree->selectionModel()->setCurrentIndex(i, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

QVariant GridTableView::Value(int recordIndex, GridColumn* column) const
{
    // No source, no column, an unresolved field or an out-of-range record each give an invalid
    // QVariant.
    if (!m_source || !column || column->FieldIndex() < 0 || recordIndex < 0 || recordIndex >= m_source->RowCount())
        return QVariant();
    return m_source->Value(recordIndex, column->FieldIndex());
}

QString GridTableView::DisplayText(int recordIndex, GridColumn* column) const
{
    return DisplayText(Value(recordIndex, column), column);
}

QString GridTableView::DisplayText(const QVariant& v, GridColumn* column)
{
    // A column's edit item formats the value when it has one; otherwise GridModel's generic value
    // text is used.
    return column && column->EditItem() ? column->EditItem()->DisplayText(v) : GridModel::ValueText(v);
}

std::vector<int> GridTableView::RecordsInViewOrder() const
{
    return m_model->ViewRows();
}

std::vector<int> GridTableView::SelectedRecordIndexes() const
{
    std::vector<int> out;
    // selectedRows gives one index per selected row, and the r >= 0 test skips group rows. The
    // result is ordered by each record's rank in view order, not by selection order or record
    // index.
    for (const QModelIndex& i : m_tree->selectionModel()->selectedRows()) {
        const int r = m_model->DataRow(i);
        if (r >= 0)
            out.push_back(r);
    }
    std::sort(out.begin(), out.end(), [this](int a, int b) { return m_model->RankOf(a) < m_model->RankOf(b); });
    return out;
}

int GridTableView::VisibleRowCount() const
{
    int n = 0;
    // Walks indexBelow from the top, so children of collapsed groups are not counted and the cost
    // grows with the number of shown rows.
    for (QModelIndex i = m_model->index(0, 0); i.isValid(); i = m_tree->indexBelow(i))
        ++n;
    return n;
}

namespace {
// Maps a shown-row number to its index by walking down from the top. A negative number, or one
// past the last shown row, gives an invalid index.
QModelIndex RowAt(QTreeView* t, QAbstractItemModel* m, int row)
{
    if (row < 0)
        return QModelIndex();
    QModelIndex i = m->index(0, 0);
    for (int k = 0; k < row && i.isValid(); ++k)
        i = t->indexBelow(i);
    return i;
}
}

int GridTableView::FocusedRowIndex() const
{
    QModelIndex c = m_tree->currentIndex();
    if (!c.isValid())
        return -1;
    // The column-0 sibling is used, and the rows above it are counted, so the result is the same
    // shown-row number that RowAt accepts.
    c = c.siblingAtColumn(0);
    int n = 0;
    for (QModelIndex i = m_tree->indexAbove(c); i.isValid(); i = m_tree->indexAbove(i))
        ++n;
    return n;
}

void GridTableView::SetFocusedRowIndex(int row)
{
    const QModelIndex i = RowAt(m_tree, m_model, row);
    if (i.isValid()) {
        m_tree->scrollTo(i);
        m_tree->selectionModel()->setCurrentIndex(i, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
}

bool GridTableView::IsGroupRow(int row) const
{
    return m_model->IsGroup(RowAt(m_tree, m_model, row));
}

bool GridTableView::IsFocusedGroupRow() const
{
    return m_model->IsGroup(m_tree->currentIndex());
}

QString GridTableView::RowText(int row) const
{
    // Only group rows have text and a level; data rows and invalid rows give an empty string or
    // -1.
    GridGroupNode* g = m_model->GroupOf(RowAt(m_tree, m_model, row));
    return g ? m_model->GroupText(g) : QString();
}

int GridTableView::RowLevel(int row) const
{
    GridGroupNode* g = m_model->GroupOf(RowAt(m_tree, m_model, row));
    return g ? g->level : -1;
}

bool GridTableView::IsRowExpanded(int row) const
{
    return m_tree->isExpanded(RowAt(m_tree, m_model, row));
}

void GridTableView::SetRowExpanded(int row, bool expanded, bool recursive)
{
    const QModelIndex i = RowAt(m_tree, m_model, row);
    if (!m_model->IsGroup(i))
        return;
    // ExpandFocused works on the current index, so focus moves to the group row and back. The move
    // to a group row does not change the source's current record, since OnCurrentIndexChanged
    // passes only data rows on.
    if (expanded && recursive) {
        const QModelIndex keep = m_tree->currentIndex();
        m_tree->setCurrentIndex(i);
        ExpandFocused(true);
        m_tree->setCurrentIndex(keep);
    } else if (expanded) {
        m_tree->expand(i);
    } else {
        m_tree->collapse(i);
    }
}

QString GridTableView::NavigatorText() const
{
    // For a data row the number is its rank in view order plus one. For a group row it follows the
    // first child group down to a leaf and uses the rank of that leaf's first row. With no current
    // row it is 0; the third record in view out of 50 shows 3 and 50.
    int index = 0;
    const QModelIndex c = m_tree->currentIndex();
    const int r = m_model->DataRow(c);
    if (r >= 0) {
        index = m_model->RankOf(r) + 1;
    } else if (GridGroupNode* g = m_model->GroupOf(c)) {
        while (g && !g->leaf)
            g = g->groups.empty() ? nullptr : g->groups.front().get();
        if (g && !g->rows.empty())
            index = m_model->RankOf(g->rows.front()) + 1;
    }
    return QString::number(index) + QStringLiteral(" из ") + QString::number(RecordCount());
}

void GridTableView::SetNavigatorVisible(bool on)
{
    // A bar shown before its window would be laid out at once, at no size yet and often in a font
    // not yet final; its layout then waits for the window's show, as the other children's do.
    QLayout* l = m_navigator->layout();
    // The layout is disabled only when the bar is being shown inside a hidden window and the
    // layout was enabled, and it is re-enabled straight after the show.
    const bool hold = on && l && l->isEnabled() && !window()->isVisible();
    if (hold)
        l->setEnabled(false);
    m_navigator->setVisible(on);
    if (hold)
        l->setEnabled(true);
}

void GridTableView::SetFilterBoxVisible(bool on)
{
    // Only the wish is stored; UpdateBars shows the filter box only when a filter is also active.
    m_filterBoxWanted = on;
    UpdateBars();
}

void GridTableView::SetGroupBoxVisible(bool on)
{
    m_groupBoxWanted = on;
    UpdateBars();
}

void GridTableView::SetEmptyText(const QString& t)
{
    m_emptyText = t;
    // The viewport is repainted so a new or cleared empty text shows at once.
    m_tree->viewport()->update();
}

void GridTableView::SetContentStyleHandler(ContentStyleHandler h)
{
    m_styleHandler = std::move(h);
    m_tree->viewport()->update();
}

void GridTableView::SetContentStyle(GridStyle* s)
{
    m_contentStyle = s;
    ApplyStyles();
}

void GridTableView::SetGroupStyle(GridStyle* s)
{
    m_groupStyle = s;
    ApplyStyles();
}

void GridTableView::SetSelectionStyle(GridStyle* s)
{
    m_selectionStyle = s;
    ApplyStyles();
}

void GridTableView::SetInactiveStyle(GridStyle* s)
{
    m_inactiveStyle = s;
    ApplyStyles();
}

void GridTableView::SetFilterBoxStyle(GridStyle* s)
{
    m_filterBoxStyle = s;
    ApplyStyles();
}

void GridTableView::SetGroupBoxStyle(GridStyle* s)
{
    m_groupBoxStyle = s;
    ApplyStyles();
}

void GridTableView::ApplyStyles()
{
    // Selection colours go into the Active group of the tree palette and inactive-style colours
    // into the Inactive group, matching drawRow's choice by focus. An inactive style with no text
    // colour uses the normal text colour for selected text.
    QPalette p = m_tree->palette();
    if (m_selectionStyle) {
        if (m_selectionStyle->Color().isValid())
            p.setColor(QPalette::Active, QPalette::Highlight, m_selectionStyle->Color());
        if (m_selectionStyle->TextColor().isValid())
            p.setColor(QPalette::Active, QPalette::HighlightedText, m_selectionStyle->TextColor());
    }
    if (m_inactiveStyle) {
        if (m_inactiveStyle->Color().isValid())
            p.setColor(QPalette::Inactive, QPalette::Highlight, m_inactiveStyle->Color());
        p.setColor(QPalette::Inactive, QPalette::HighlightedText,
                   m_inactiveStyle->TextColor().isValid() ? m_inactiveStyle->TextColor() : p.color(QPalette::Text));
    }
    m_tree->setPalette(p);
    // The filter box and group box take a style's colours as window background and window text; a
    // null style leaves the widget's palette as it is.
    auto paint = [](QWidget* w, GridStyle* s) {
        if (!s)
            return;
        QPalette wp = w->palette();
        if (s->Color().isValid())
            wp.setColor(QPalette::Window, s->Color());
        if (s->TextColor().isValid())
            wp.setColor(QPalette::WindowText, s->TextColor());
        w->setPalette(wp);
    };
    paint(m_filterBox, m_filterBoxStyle);
    paint(m_groupBox, m_groupBoxStyle);
    // Each style's changed signal is disconnected first, so repeated ApplyStyles calls keep one
    // connection per style; a change then repaints the tree.
    for (GridStyle* s : {m_contentStyle.data(), m_groupStyle.data(), m_selectionStyle.data(), m_inactiveStyle.data()})
        if (s) {
            disconnect(s, &GridStyle::changed, this, nullptr);
            connect(s, &GridStyle::changed, this, [this] { m_tree->viewport()->update(); });
        }
    m_tree->viewport()->update();
}

void GridTableView::SetColumnAutoWidth(bool on)
{
    m_autoWidth = on;
    // Auto width fills the viewport exactly, so the horizontal scroll bar is turned off while it
    // is on.
    m_tree->setHorizontalScrollBarPolicy(on ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    ApplyAutoWidth();
}

void GridTableView::SetDataRowHeight(int h)
{
    // Zero lets rows take the style's own height through GridDelegate::sizeHint, and negative
    // values become zero. The relayout is deferred while the tree is hidden.
    m_rowHeight = std::max(0, h);
    m_tree->Relayout([this] { m_tree->doItemsLayout(); });
}

void GridTableView::SetHeaderHeight(int h)
{
    m_headerHeight = std::max(0, h);
    ApplyHeaderHeight();
}

void GridTableView::SetViewFont(const QFont& f)
{
    // The font set on the view is passed on to its children, so rows are laid out again and the
    // header height is recomputed for it.
    setFont(f);
    m_tree->Relayout([this] { m_tree->doItemsLayout(); });
    ApplyHeaderHeight();
}

GridTableView::HitInfo GridTableView::HitTest(const QPoint& viewportPos) const
{
    HitInfo h;
    const QModelIndex i = m_tree->indexAt(viewportPos);
    // A point on no row returns the default HitInfo; a group row reports no column.
    if (!i.isValid())
        return h;
    h.onRow = true;
    h.onGroupRow = m_model->IsGroup(i);
    h.recordIndex = m_model->DataRow(i);
    h.column = h.onGroupRow ? nullptr : Column(i.column());
    return h;
}

void GridTableView::FocusSourceCurrent(bool reveal)
{
    if (!m_source)
        return;
    const int r = m_source->Current();
    // A current record that is not in the tree, for example one the filter hides, leaves focus
    // where it is.
    QModelIndex i = m_model->IndexOfDataRow(r);
    if (!i.isValid())
        return;
    if (!reveal) {
        // Keep collapsed groups collapsed: the focus goes to the outermost closed group.
        QModelIndex target = i;
        // Every ancestor is checked, so the target ends at the outermost closed group: with a
        // closed outer group and an open inner one, focus goes to the outer group.
        for (QModelIndex p = i.parent(); p.isValid(); p = p.parent())
            if (!m_tree->isExpanded(p))
                target = p;
        i = target;
    }
    // Holding m_syncingCurrent keeps OnCurrentIndexChanged from writing the row back to the
    // source.
    m_syncingCurrent = true;
    m_tree->selectionModel()->setCurrentIndex(i, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    if (reveal)
        m_tree->RevealCurrent();
    m_syncingCurrent = false;
    UpdateBars();
}

void GridTableView::OnCurrentIndexChanged()
{
    const int r = m_model->DataRow(m_tree->currentIndex());
    // A focus change made outside a sync sets the source's current record, but only for data rows.
    // focusedRecordChanged is emitted on every change, with a negative value for group rows.
    if (!m_syncingCurrent && r >= 0 && m_source) {
        m_syncingCurrent = true;
        m_source->SetCurrent(r);
        m_syncingCurrent = false;
    }
    UpdateBars();
    emit focusedRecordChanged(r);
}

void GridTableView::UpdateBars()
{
    m_navigatorInfo->setText(NavigatorText());
    const bool filtering = m_filter->IsFiltering();
    // The box shows one line: a filter of thousands of conditions (the lending report's) is cut to
    // what a screen can show instead of laying out its whole text.
    constexpr qsizetype kShownFilterChars = 1000;
    m_filterText->setText(filtering ? m_filter->FilterText(kShownFilterChars) : QString());
    m_filterBox->setVisible(m_filterBoxWanted && filtering);
    // The group box gets the grouped columns on every call, even while it is hidden, so it is up
    // to date when shown.
    m_groupBox->ShowColumns(GroupedColumns());
    m_groupBox->setVisible(m_groupBoxWanted);
}

void GridTableView::HeaderClicked(int logical)
{
    GridColumn* c = Column(logical);
    // Clicks on columns that disallow sorting, and clicks while m_suppressHeaderClick is set, are
    // ignored.
    if (!c || !c->Sorting || m_suppressHeaderClick)
        return;
    const Qt::KeyboardModifiers mods = QApplication::keyboardModifiers();
    BeginUpdate();
    // Ctrl+click takes this column out of sorting. A plain click flips the direction, starting
    // unsorted columns at ascending, and for an ungrouped column first clears sorting on the other
    // ungrouped columns; Shift+click adds to the existing sort. The update batch makes this one
    // rebuild.
    if (mods & Qt::ControlModifier) {
        c->SetSortOrder(GridColumn::Sort::None);
    } else {
        const GridColumn::Sort next =
            c->SortOrder() == GridColumn::Sort::Ascending ? GridColumn::Sort::Descending : GridColumn::Sort::Ascending;
        if (!(mods & Qt::ShiftModifier) && c->GroupIndex() < 0) {
            for (GridColumn* o : m_columns)
                if (o != c && o->GroupIndex() < 0 && o->SortIndex() >= 0)
                    o->SetSortOrder(GridColumn::Sort::None);
        }
        c->SetSortOrder(next);
    }
    EndUpdate();
}

void GridTableView::HeaderMenu(const QPoint& p)
{
    const int logical = m_tree->header()->logicalIndexAt(p);
    GridColumn* c = Column(logical);
    // The menu is built on each request and deletes itself when closed. The actions capture the
    // column pointer and run the same setters as header clicks.
    QMenu* m = new QMenu(this);
    m->setObjectName(QStringLiteral("HeaderMenu"));
    m->setAttribute(Qt::WA_DeleteOnClose);
    if (c && c->Sorting) {
        m->addAction(QStringLiteral("Сортировать по возрастанию"), this, [c] { c->SetSortOrder(GridColumn::Sort::Ascending); });
        m->addAction(QStringLiteral("Сортировать по убыванию"), this, [c] { c->SetSortOrder(GridColumn::Sort::Descending); });
        m->addAction(QStringLiteral("Убрать сортировку"), this, [c] { c->SetSortOrder(GridColumn::Sort::None); });
        m->addSeparator();
    }
    if (c && c->Grouping) {
        if (c->GroupIndex() < 0)
            m->addAction(QStringLiteral("Группировать по этой колонке"), this, [this, c] { GroupByColumn(c); });
        else
            m->addAction(QStringLiteral("Убрать из группировки"), this, [this, c] { UngroupColumn(c); });
    }
    // Whole-grouping, expand-all and collapse-all actions appear only while some column groups.
    if (!GroupedColumns().empty()) {
        m->addAction(QStringLiteral("Убрать всю группировку"), this, [this] { ClearGrouping(); });
        m->addSeparator();
        m->addAction(QStringLiteral("Развернуть все строки"), this, [this] { ExpandAll(); });
        m->addAction(QStringLiteral("Свернуть все строки"), this, [this] { CollapseAll(); });
    }
    m->popup(m_tree->header()->mapToGlobal(p));
}
