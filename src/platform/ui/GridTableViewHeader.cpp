// The user's hands on a grid view's layout: header sort marks and filter drop-downs, the group
// box (drag a header in to group, drag a box out to ungroup) and grouping that keeps its numbers.
#include "platform/ui/Dialogs.h"
#include "platform/ui/ElidedLabel.h"
#include "platform/ui/GridModel.h"
#include "platform/ui/GridTableView.h"
#include "platform/ui/GridTableViewParts.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSet>
#include <QStyleOptionHeader>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>
#include <unordered_map>

namespace {
constexpr int kFilterButton = 14;
constexpr int kMaxCaptionLines = 3;

const char* const kGroupHint = "Перетащите сюда заголовок колонки для группировки";
}

// ---- header ----------------------------------------------------------------------------------

GridHeaderView::GridHeaderView(GridTableView* view, QWidget* parent)
    : QHeaderView(Qt::Horizontal, parent), m_view(view)
{
    setObjectName(QStringLiteral("GridHeader"));
}

QRect GridHeaderView::FilterButtonRect(int logical) const
{
    GridColumn* c = m_view->Column(logical);
    if (!c || !m_view->HasFilterDropDown(c) || isSectionHidden(logical))
        return QRect();
    const int x = sectionViewportPosition(logical);
    const int w = sectionSize(logical);
    if (w < kFilterButton * 2)
        return QRect();
    return QRect(x + w - kFilterButton - 1, 1, kFilterButton, std::max(1, height() - 2));
}

namespace {
// Greedy wrap at blanks; a word wider than the room and the last line that holds the rest are
// elided, so every line fits.
QStringList WrapCaption(const QFontMetrics& fm, const QString& caption, int room, int maxLines)
{
    const QStringList words = caption.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QStringList lines;
    // Lines already measured within the room are not measured again (each measure shapes the text).
    QList<bool> fits;
    QString line;
    bool lineFits = false;
    for (qsizetype i = 0; i < words.size(); ++i) {
        if ((int)lines.size() == maxLines - 1) {
            // The last line takes all that is left.
            QString rest = line;
            for (qsizetype j = i; j < words.size(); ++j)
                rest += (rest.isEmpty() ? QString() : QStringLiteral(" ")) + words[j];
            line = rest;
            lineFits = false;
            break;
        }
        if (line.isEmpty()) {
            line = words[i];
            lineFits = false;
            continue;
        }
        const QString longer = line + QLatin1Char(' ') + words[i];
        if (fm.horizontalAdvance(longer) <= room) {
            line = longer;
            lineFits = true;
            continue;
        }
        lines << line;
        fits << lineFits;
        line = words[i];
        lineFits = false;
    }
    if (!line.isEmpty()) {
        lines << line;
        fits << lineFits;
    }
    for (qsizetype i = 0; i < lines.size(); ++i)
        if (!fits[i] && fm.horizontalAdvance(lines[i]) > room)
            lines[i] = fm.elidedText(lines[i], Qt::ElideRight, std::max(0, room));
    return lines;
}
}

GridHeaderView::SectionMetrics GridHeaderView::Metrics() const
{
    QStyleOptionHeader opt;
    initStyleOption(&opt);
    return {style()->pixelMetric(QStyle::PM_HeaderMargin, &opt, this),
            style()->pixelMetric(QStyle::PM_SmallIconSize, &opt, this)};
}

int GridHeaderView::CaptionRoom(int logical) const
{
    return CaptionRoom(logical, Metrics());
}

int GridHeaderView::CaptionRoom(int logical, const SectionMetrics& m) const
{
    GridColumn* c = m_view->Column(logical);
    if (!c)
        return 0;
    int w = sectionSize(logical) - 2 * m.margin - 4;
    if (m_view->HasFilterDropDown(c))
        w -= kFilterButton;
    if (c->SortOrder() != GridColumn::Sort::None)
        w -= m.sortMark + m.margin;
    return std::max(0, w);
}

QStringList GridHeaderView::CaptionLines(int logical) const
{
    GridColumn* c = m_view->Column(logical);
    if (!c)
        return {};
    return WrappedLines(c->Caption(), CaptionRoom(logical));
}

const QStringList& GridHeaderView::WrappedLines(const QString& caption, int room) const
{
    constexpr qsizetype kMaxWrapped = 4096; // rooms met while the user drags a width
    if (font() != m_wrapFont || m_wrapped.size() >= kMaxWrapped) {
        m_wrapped.clear();
        m_wrapFont = font();
    }
    const std::pair<QString, int> key{caption, room};
    auto it = m_wrapped.find(key);
    if (it == m_wrapped.end())
        it = m_wrapped.insert(key, WrapCaption(QFontMetrics(m_wrapFont), caption, room, kMaxCaptionLines));
    return *it;
}

QSize GridHeaderView::sizeHint() const
{
    // Once the view has fixed the height (ApplyHeaderHeight, which asks Qt's own hint), the tree
    // view lays the header out at that height whatever the hint says; Qt's hint measures every
    // caption in bold at each change of font or section, for nothing then.
    if (minimumHeight() > 0 && minimumHeight() == maximumHeight())
        return QSize(length(), minimumHeight());
    return QHeaderView::sizeHint();
}

int GridHeaderView::WrappedHeight() const
{
    const SectionMetrics m = Metrics();
    int lines = 0;
    for (int i = 0; i < count(); ++i) {
        GridColumn* c = isSectionHidden(i) ? nullptr : m_view->Column(i);
        if (c)
            lines = std::max(lines, std::max<int>(1, int(WrappedLines(c->Caption(), CaptionRoom(i, m)).size())));
    }
    if (lines == 0)
        return 0;
    const QFontMetrics fm(font());
    return fm.height() + (lines - 1) * fm.lineSpacing() + 2 * m.margin + 4;
}

void GridHeaderView::initStyleOptionForIndex(QStyleOptionHeader* option, int logicalIndex) const
{
    QHeaderView::initStyleOptionForIndex(option, logicalIndex);
    // The caption is painted by paintSection in the lines CaptionLines gives.
    option->text.clear();
}

int GridHeaderView::CaptionWidth(int logical) const
{
    GridColumn* c = m_view->Column(logical);
    if (!c)
        return 0;
    const SectionMetrics m = Metrics();
    int w = QFontMetrics(font()).horizontalAdvance(c->Caption()) + 2 * m.margin + 8;
    if (m_view->HasFilterDropDown(c))
        w += kFilterButton;
    if (c->SortOrder() != GridColumn::Sort::None)
        w += m.sortMark + m.margin;
    return w;
}

void GridHeaderView::paintSection(QPainter* p, const QRect& rect, int logical) const
{
    p->save();
    QHeaderView::paintSection(p, rect, logical);
    p->restore();
    GridColumn* c = m_view->Column(logical);
    if (c) {
        const SectionMetrics m = Metrics();
        int left = rect.left() + m.margin + 2;
        if (c->SortOrder() != GridColumn::Sort::None)
            left += m.sortMark + m.margin;
        const int room = CaptionRoom(logical, m);
        const QStringList lines = WrappedLines(c->Caption(), room);
        const QFontMetrics fm(font());
        const int textHeight = fm.height() + (std::max<int>(1, int(lines.size())) - 1) * fm.lineSpacing();
        int y = rect.top() + std::max(0, (rect.height() - textHeight) / 2);
        p->save();
        p->setFont(font());
        p->setPen(palette().color(QPalette::ButtonText));
        for (const QString& l : lines) {
            p->drawText(QRect(left, y, room, fm.height()), Qt::AlignLeft | Qt::AlignVCenter, l);
            y += fm.lineSpacing();
        }
        p->restore();
    }
    if (!c || !m_view->HasFilterDropDown(c) || rect.width() < kFilterButton * 2)
        return;
    const QRect b(rect.right() - kFilterButton, rect.top() + 1, kFilterButton, rect.height() - 2);
    const bool filtered = m_view->ColumnFiltered(c);
    p->save();
    p->fillRect(b, filtered ? palette().brush(QPalette::Highlight) : palette().brush(QPalette::Button));
    QStyleOption arrow;
    arrow.initFrom(this);
    arrow.rect = QRect(b.left() + 2, b.center().y() - 4, b.width() - 4, 8);
    if (filtered)
        arrow.palette.setColor(QPalette::ButtonText, palette().color(QPalette::HighlightedText));
    style()->drawPrimitive(QStyle::PE_IndicatorArrowDown, &arrow, p, this);
    p->restore();
}

void GridHeaderView::mousePressEvent(QMouseEvent* e)
{
    const QPoint pos = e->position().toPoint();
    const int logical = logicalIndexAt(pos);
    m_swallow = false;
    if (e->button() == Qt::LeftButton && logical >= 0 && FilterButtonRect(logical).contains(pos)) {
        m_swallow = true;
        e->accept();
        m_view->ShowFilterPopup(m_view->Column(logical));
        return;
    }
    m_pressed = e->button() == Qt::LeftButton ? logical : -1;
    m_pressPos = pos;
    m_overGroupBox = false;
    QHeaderView::mousePressEvent(e);
}

void GridHeaderView::mouseMoveEvent(QMouseEvent* e)
{
    if (m_swallow)
        return;
    if (m_pressed >= 0 && (e->buttons() & Qt::LeftButton)) {
        GridColumn* c = m_view->Column(m_pressed);
        const bool over = c && c->Grouping && c->GroupIndex() < 0 && m_view->m_groupBox->isVisible()
            && m_view->m_groupBox->ContainsGlobal(e->globalPosition().toPoint());
        if (over != m_overGroupBox) {
            m_overGroupBox = over;
            m_view->m_groupBox->SetDropHighlight(over);
            if (over) {
                // Over the group box the column is not being moved: the header's own move goes back.
                QMouseEvent back(QEvent::MouseMove, QPointF(m_pressPos), QPointF(mapToGlobal(m_pressPos)), Qt::NoButton,
                                 Qt::LeftButton, e->modifiers());
                QHeaderView::mouseMoveEvent(&back);
            }
        }
        if (over)
            return;
    }
    QHeaderView::mouseMoveEvent(e);
}

void GridHeaderView::mouseReleaseEvent(QMouseEvent* e)
{
    if (m_swallow) {
        m_swallow = false;
        return;
    }
    const int pressed = m_pressed;
    m_pressed = -1;
    if (m_overGroupBox) {
        m_overGroupBox = false;
        m_view->m_groupBox->SetDropHighlight(false);
        // End the header's own press where it began: no move, and no click (no sorting).
        QMouseEvent back(QEvent::MouseButtonRelease, QPointF(m_pressPos), QPointF(mapToGlobal(m_pressPos)),
                         Qt::LeftButton, Qt::NoButton, e->modifiers());
        m_view->m_suppressHeaderClick = true;
        QHeaderView::mouseReleaseEvent(&back);
        m_view->m_suppressHeaderClick = false;
        if (GridColumn* c = m_view->Column(pressed))
            m_view->GroupByColumn(c, m_view->m_groupBox->DropPosition(e->globalPosition().toPoint()));
        return;
    }
    QHeaderView::mouseReleaseEvent(e);
}

// ---- group box -------------------------------------------------------------------------------

GridGroupBox::GridGroupBox(GridTableView* view) : QFrame(view), m_view(view)
{
    setObjectName(QStringLiteral("GroupBox"));
    setAutoFillBackground(true);
    m_layout = new QHBoxLayout(this);
    m_layout->setContentsMargins(6, 4, 6, 4);
    m_layout->setSpacing(4);
    m_hint = new QLabel(QString::fromUtf8(kGroupHint), this);
    m_hint->setObjectName(QStringLiteral("GroupBoxText"));
    m_layout->addWidget(m_hint);
    m_layout->addStretch(1);
}

void GridGroupBox::ShowColumns(const std::vector<GridColumn*>& columns)
{
    QString shown;
    for (GridColumn* c : columns)
        shown += c->objectName() + QChar(0x1f) + c->Caption() + QChar(0x1f) + QString::number(c->SortOrderValue()) + QChar(0x1e);
    if (shown == m_shown && m_items.size() == columns.size())
        return;
    m_shown = shown;
    m_pressedItem = nullptr;
    // The old boxes go at once: deleted later (one may be handling its own mouse event), they
    // would still show beside the new ones while a modal window's loop runs.
    for (QLabel* l : m_items) {
        l->hide();
        m_layout->removeWidget(l);
        l->setObjectName(QString());
        l->deleteLater();
    }
    m_items.clear();
    m_columns.clear();
    m_hint->setVisible(columns.empty());
    int at = 1;
    for (GridColumn* c : columns) {
        // A long caption is shown shortened: it must not widen the window.
        auto* l = new ElidedLabel(QString(), this);
        l->setObjectName(QStringLiteral("GroupBoxItem") + c->objectName());
        QString text = c->Caption();
        if (c->SortOrder() == GridColumn::Sort::Descending)
            text += QStringLiteral(" ▼");
        else
            text += QStringLiteral(" ▲");
        l->setText(text);
        l->setFrameShape(QFrame::StyledPanel);
        l->setContentsMargins(4, 1, 4, 1);
        l->setAutoFillBackground(true);
        l->setBackgroundRole(QPalette::Button);
        l->setCursor(Qt::OpenHandCursor);
        l->setToolTip(QStringLiteral("Перетащите за пределы области, чтобы убрать группировку"));
        l->installEventFilter(this);
        m_layout->insertWidget(at++, l);
        m_items.push_back(l);
        m_columns.emplace_back(c);
    }
}

bool GridGroupBox::ContainsGlobal(const QPoint& globalPos) const
{
    return rect().contains(mapFromGlobal(globalPos));
}

int GridGroupBox::DropPosition(const QPoint& globalPos) const
{
    const QPoint p = mapFromGlobal(globalPos);
    int n = 0;
    for (QLabel* l : m_items)
        if (l != m_pressedItem && l->geometry().center().x() < p.x())
            ++n;
    return n;
}

void GridGroupBox::SetDropHighlight(bool on)
{
    if (m_highlight == on)
        return;
    m_highlight = on;
    setFrameShape(on ? QFrame::Box : QFrame::NoFrame);
    setCursor(on ? Qt::DragMoveCursor : Qt::ArrowCursor);
}

bool GridGroupBox::eventFilter(QObject* o, QEvent* e)
{
    auto* item = qobject_cast<QLabel*>(o);
    const auto it = std::find(m_items.begin(), m_items.end(), item);
    if (it == m_items.end())
        return QFrame::eventFilter(o, e);
    QPointer<GridColumn> column = m_columns[it - m_items.begin()];
    switch (e->type()) {
    case QEvent::MouseButtonPress: {
        auto* me = static_cast<QMouseEvent*>(e);
        if (me->button() == Qt::LeftButton) {
            m_pressedItem = item;
            m_pressGlobal = me->globalPosition().toPoint();
            return true;
        }
        break;
    }
    case QEvent::MouseMove:
        if (m_pressedItem == item) {
            const bool out = !ContainsGlobal(static_cast<QMouseEvent*>(e)->globalPosition().toPoint());
            item->setCursor(out ? Qt::ForbiddenCursor : Qt::ClosedHandCursor);
            return true;
        }
        break;
    case QEvent::MouseButtonRelease: {
        auto* me = static_cast<QMouseEvent*>(e);
        if (m_pressedItem != item || me->button() != Qt::LeftButton)
            break;
        const QPoint g = me->globalPosition().toPoint();
        const bool moved = (g - m_pressGlobal).manhattanLength() >= QApplication::startDragDistance();
        GridTableView* view = m_view;
        if (!column)
            return true;
        if (!ContainsGlobal(g)) {
            m_pressedItem = nullptr;
            view->UngroupColumn(column);
        } else if (moved) {
            const int pos = DropPosition(g);
            m_pressedItem = nullptr;
            view->GroupByColumn(column, pos);
        } else {
            m_pressedItem = nullptr;
            // A click turns the group order round.
            column->SetSortOrder(column->SortOrder() == GridColumn::Sort::Descending ? GridColumn::Sort::Ascending
                                                                                      : GridColumn::Sort::Descending);
        }
        return true;
    }
    default:
        break;
    }
    return QFrame::eventFilter(o, e);
}

// ---- the view's part -------------------------------------------------------------------------

QWidget* GridTableView::GroupBox() const
{
    return m_groupBox;
}

QHeaderView* GridTableView::Header() const
{
    return Tree()->header();
}

void GridTableView::FitColumnToCaption(GridColumn* c)
{
    const int i = ItemIndex(c);
    if (i >= 0)
        c->SetWidth(std::max(c->Width(), m_header->CaptionWidth(i)));
}

QStringList GridTableView::HeaderCaptionLines(const GridColumn* c) const
{
    const int i = ItemIndex(c);
    return i >= 0 ? m_header->CaptionLines(i) : QStringList();
}

int GridTableView::HeaderCaptionRoom(const GridColumn* c) const
{
    const int i = ItemIndex(c);
    return i >= 0 ? m_header->CaptionRoom(i) : 0;
}

void GridTableView::FitColumnsToContents(int sampleRows, int maxWidth)
{
    const int pad = 2 * Tree()->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, Tree()) + 12;
    std::vector<int> rows = RecordsInViewOrder();
    if ((int)rows.size() > sampleRows)
        rows.resize(sampleRows);
    // Cells are painted in their style's font (the content style's, or the one a row's style
    // handler gives), often larger than the tree's own: each text is measured in that font.
    const QFont treeFont = Tree()->font();
    std::vector<std::pair<GridStyle*, QFontMetrics>> metrics;
    auto metricsOf = [&](int row, GridColumn* c) -> int {
        GridStyle* st = m_styleHandler ? m_styleHandler(row, c) : nullptr;
        if (!st)
            st = m_contentStyle;
        if (st && !st->HasFont())
            st = nullptr;
        for (size_t i = 0; i < metrics.size(); ++i)
            if (metrics[i].first == st)
                return int(i);
        metrics.emplace_back(st, QFontMetrics(st ? st->ResolveFont(font()) : treeFont));
        return int(metrics.size() - 1);
    };
    BeginUpdate();
    // A column's texts repeat (a publisher, a shelf, a year): each is measured once per font, as
    // laying out a text costs far more than finding it again.
    QSet<QString> measured;
    for (GridColumn* c : m_columns) {
        if (!c->Visible())
            continue;
        measured.clear();
        int w = m_header->CaptionWidth(ItemIndex(c));
        for (int r : rows) {
            if (w >= maxWidth)
                break;
            const int fi = metricsOf(r, c);
            QString text = DisplayText(r, c);
            // The font is part of the key: the same text in a larger font is wider.
            QString key = QString::number(fi) + QChar(0) + text;
            if (measured.contains(key))
                continue;
            w = std::max(w, metrics[size_t(fi)].second.horizontalAdvance(text) + pad);
            measured.insert(std::move(key));
        }
        c->SetWidth(std::min(w, maxWidth));
    }
    EndUpdate();
}

void GridTableView::ApplyHeaderHeight()
{
    // Measured once at EndUpdate (through ApplyHeader), with the font and widths as they end.
    if (m_update > 0) {
        m_headerPending = true;
        return;
    }
    QHeaderView* h = Tree()->header();
    const int need = h->count() == (int)m_columns.size() ? m_header->WrappedHeight() : 0;
    const int height = m_headerHeight > 0 ? std::max(m_headerHeight, need)
                                          : std::max(need, m_header->QHeaderView::sizeHint().height());
    if (h->height() != height || h->minimumHeight() != height) {
        h->setFixedHeight(height);
        // The tree places its rows under the header only when it lays out its geometries.
        QMetaObject::invokeMethod(Tree(), "updateGeometries", Qt::DirectConnection);
    }
}

void GridTableView::GroupByColumn(GridColumn* c, int position)
{
    if (!c || ItemIndex(c) < 0)
        return;
    std::vector<GridColumn*> groups = GroupedColumns();
    groups.erase(std::remove(groups.begin(), groups.end(), c), groups.end());
    if (position < 0 || position > (int)groups.size())
        position = (int)groups.size();
    groups.insert(groups.begin() + position, c);
    BeginUpdate();
    for (int i = 0; i < (int)groups.size(); ++i)
        groups[i]->SetGroupIndex(i);
    EndUpdate();
}

void GridTableView::UngroupColumn(GridColumn* c)
{
    if (!c || ItemIndex(c) < 0)
        return;
    std::vector<GridColumn*> groups = GroupedColumns();
    groups.erase(std::remove(groups.begin(), groups.end(), c), groups.end());
    BeginUpdate();
    c->SetGroupIndex(-1);
    for (int i = 0; i < (int)groups.size(); ++i)
        groups[i]->SetGroupIndex(i);
    EndUpdate();
}

bool GridTableView::HasFilterDropDown(const GridColumn* c) const
{
    return c && c->Filtering && c->Visible() && const_cast<GridColumn*>(c)->ValueKind() != GridDataSource::ValueKind::Bytes;
}

GridFilterGroup* GridTableView::ColumnFilterGroup(const GridColumn* c, int* index) const
{
    GridFilterGroup* root = m_filter->Root();
    for (int i = 0; i < root->Count(); ++i) {
        GridFilterNode* n = root->Child(i);
        if (n->IsGroup() && static_cast<GridFilterGroup*>(n)->OwnerColumn() == c) {
            if (index)
                *index = i;
            return static_cast<GridFilterGroup*>(n);
        }
    }
    return nullptr;
}

bool GridTableView::ColumnFiltered(const GridColumn* c) const
{
    const GridFilterGroup* g = c ? ColumnFilterGroup(c) : nullptr;
    return g && g->HasConditions() && m_filter->Active();
}

QStringList GridTableView::ColumnFilterTicked(const GridColumn* c) const
{
    QStringList out;
    const GridFilterGroup* g = c ? ColumnFilterGroup(c) : nullptr;
    if (!g || g->BoolOperator() != GridFilterBool::Or)
        return out;
    for (int i = 0; i < g->Count(); ++i) {
        const GridFilterNode* n = g->Child(i);
        if (n->IsGroup())
            continue;
        auto* cond = static_cast<const GridFilterCondition*>(n);
        if (cond->Operator() == GridFilterOperator::Equal)
            out << cond->DisplayText();
    }
    return out;
}

std::vector<GridTableView::FilterValue> GridTableView::ColumnFilterValues(GridColumn* c) const
{
    std::vector<FilterValue> out;
    if (!m_source || !c || c->FieldIndex() < 0)
        return out;
    const bool check = c->EditItem() && c->EditItem()->EditKind() == EditRepositoryItem::Kind::CheckBox;
    std::unordered_map<QString, size_t> seen;
    bool hasEmpty = false;
    const int n = m_source->RowCount();
    for (int r = 0; r < n; ++r) {
        const QVariant& v = m_source->Value(r, c->FieldIndex());
        const QString text = check ? GridModel::ValueText(v) : DisplayText(r, c);
        if (text.isEmpty()) {
            hasEmpty = true;
            continue;
        }
        // Letter case does not make another value: the "=" of the filter ignores it.
        if (seen.emplace(text.toLower(), out.size()).second)
            out.push_back({text, v});
    }
    const GridDataSource::ValueKind kind = c->ValueKind();
    std::stable_sort(out.begin(), out.end(), [kind](const FilterValue& a, const FilterValue& b) {
        const int r = CompareValues(a.value, b.value, kind);
        return r != 0 ? r < 0 : a.text < b.text;
    });
    if (hasEmpty)
        out.insert(out.begin(), FilterValue{QString(), QVariant()});
    return out;
}

void GridTableView::SetColumnFilterValues(GridColumn* c, const std::vector<FilterValue>& ticked)
{
    if (!c || ItemIndex(c) < 0)
        return;
    m_filter->BeginUpdate();
    int at = -1;
    if (ColumnFilterGroup(c, &at))
        m_filter->Root()->RemoveChild(at);
    if (!ticked.empty()) {
        GridFilterGroup* g = m_filter->Root()->AddGroup(GridFilterBool::Or);
        g->SetOwnerColumn(c);
        for (const FilterValue& v : ticked)
            g->AddItem(c, GridFilterOperator::Equal, v.text.isEmpty() ? QVariant() : v.value, v.text);
        m_filter->SetActive(true);
    }
    m_filter->EndUpdate();
    Tree()->header()->viewport()->update();
}

void GridTableView::SetColumnFilterCondition(GridColumn* c, GridFilterOperator op, const QVariant& value)
{
    if (!c || ItemIndex(c) < 0)
        return;
    m_filter->BeginUpdate();
    int at = -1;
    if (ColumnFilterGroup(c, &at))
        m_filter->Root()->RemoveChild(at);
    GridFilterGroup* g = m_filter->Root()->AddGroup(GridFilterBool::And);
    g->SetOwnerColumn(c);
    g->AddItem(c, op, value);
    m_filter->SetActive(true);
    m_filter->EndUpdate();
    Tree()->header()->viewport()->update();
}

void GridTableView::ClearColumnFilter(GridColumn* c)
{
    SetColumnFilterValues(c, {});
}

QWidget* GridTableView::ShowFilterPopup(GridColumn* c)
{
    if (!HasFilterDropDown(c))
        return nullptr;
    QPointer<GridColumn> col = c;
    auto* popup = new QFrame(this, Qt::Popup);
    popup->setObjectName(QStringLiteral("FilterPopup"));
    popup->setAttribute(Qt::WA_DeleteOnClose);
    popup->setFrameShape(QFrame::StyledPanel);
    auto* lay = new QVBoxLayout(popup);
    lay->setContentsMargins(2, 2, 2, 2);
    lay->setSpacing(2);
    auto* all = new QPushButton(QStringLiteral("(Все)"), popup);
    all->setObjectName(QStringLiteral("FilterPopupAll"));
    all->setFlat(true);
    lay->addWidget(all);
    auto* custom = new QPushButton(QStringLiteral("(Настройка...)"), popup);
    custom->setObjectName(QStringLiteral("FilterPopupCustom"));
    custom->setFlat(true);
    lay->addWidget(custom);
    auto* list = new QListWidget(popup);
    list->setObjectName(QStringLiteral("FilterPopupValues"));
    lay->addWidget(list, 1);

    auto values = std::make_shared<std::vector<FilterValue>>(ColumnFilterValues(c));
    const QStringList ticked = ColumnFilterTicked(c);
    for (size_t i = 0; i < values->size(); ++i) {
        const FilterValue& v = (*values)[i];
        auto* it = new QListWidgetItem(v.text.isEmpty() ? QStringLiteral("(Пустые)") : v.text, list);
        it->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        it->setCheckState(ticked.contains(v.text) ? Qt::Checked : Qt::Unchecked);
        it->setData(Qt::UserRole, int(i));
    }
    connect(list, &QListWidget::itemChanged, this, [this, col, list, values] {
        if (!col)
            return;
        std::vector<FilterValue> on;
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i)->checkState() == Qt::Checked)
                on.push_back((*values)[list->item(i)->data(Qt::UserRole).toInt()]);
        SetColumnFilterValues(col, on);
    });
    connect(all, &QPushButton::clicked, this, [this, col, popup] {
        popup->close();
        if (col)
            ClearColumnFilter(col);
    });
    connect(custom, &QPushButton::clicked, this, [this, col, popup] {
        popup->close();
        if (col)
            OpenCustomFilter(col);
    });
    QHeaderView* h = Tree()->header();
    const int logical = ItemIndex(c);
    const int x = std::max(0, h->sectionViewportPosition(logical));
    const QFontMetrics fm(list->font());
    const int wide = std::clamp(list->sizeHintForColumn(0) + 40, std::max(180, h->sectionSize(logical)), 420);
    popup->resize(wide, std::min(360, 70 + fm.height() * 2 * std::max<int>(3, (int)values->size())));
    popup->move(h->viewport()->mapToGlobal(QPoint(x, h->height())));
    popup->show();
    return popup;
}

void GridTableView::OpenCustomFilter(GridColumn* c)
{
    QPointer<GridColumn> col = c;
    QDialog dlg(this);
    dlg.setObjectName(QStringLiteral("FilterCustomDialog"));
    dlg.setWindowTitle(QStringLiteral("Настройка фильтра"));
    auto* form = new QFormLayout(&dlg);
    auto* caption = new QLabel(c->Caption(), &dlg);
    caption->setObjectName(QStringLiteral("FilterCustomColumn"));
    form->addRow(QStringLiteral("Колонка:"), caption);
    auto* op = new QComboBox(&dlg);
    op->setObjectName(QStringLiteral("FilterCustomOperator"));
    struct Choice { const char* text; GridFilterOperator op; const char* before; const char* after; };
    static const Choice choices[] = {
        {"равно", GridFilterOperator::Equal, "", ""},
        {"не равно", GridFilterOperator::NotEqual, "", ""},
        {"меньше", GridFilterOperator::Less, "", ""},
        {"меньше или равно", GridFilterOperator::LessEqual, "", ""},
        {"больше", GridFilterOperator::Greater, "", ""},
        {"больше или равно", GridFilterOperator::GreaterEqual, "", ""},
        {"содержит", GridFilterOperator::Like, "%", "%"},
        {"не содержит", GridFilterOperator::NotLike, "%", "%"},
        {"начинается с", GridFilterOperator::Like, "", "%"},
        {"заканчивается на", GridFilterOperator::Like, "%", ""},
    };
    for (const Choice& ch : choices)
        op->addItem(QString::fromUtf8(ch.text));
    const bool text = c->ValueKind() == GridDataSource::ValueKind::Text;
    op->setCurrentIndex(text ? 6 : 0);
    form->addRow(QStringLiteral("Условие:"), op);
    auto* value = new QLineEdit(&dlg);
    value->setObjectName(QStringLiteral("FilterCustomValue"));
    form->addRow(QStringLiteral("Значение:"), value);
    auto* buttons = new QDialogButtonBox(&dlg);
    QPushButton* ok = buttons->addButton(QStringLiteral("ОК"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("FilterCustomOk"));
    QPushButton* cancel = buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("FilterCustomCancel"));
    connect(buttons, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
    form->addRow(buttons);
    if (Dialogs::ExecModal(&dlg) != QDialog::Accepted || !col)
        return;
    const int i = std::clamp(op->currentIndex(), 0, int(std::size(choices)) - 1);
    const Choice& ch = choices[i];
    const QString v = value->text();
    const QVariant stored = v.isEmpty() && !ch.before[0] && !ch.after[0]
        ? QVariant()
        : QVariant(QString::fromUtf8(ch.before) + v + QString::fromUtf8(ch.after));
    SetColumnFilterCondition(col, ch.op, stored);
}
