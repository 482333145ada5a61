// The user's hands on a grid view's layout: header sort marks and filter drop-downs and the group
// box (drag a header in to group, drag a box out to ungroup); the view's side is GridTableView_Header.cpp.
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
// Width in pixels of the filter drop-down button at a section's right edge. A section narrower
// than twice this width shows no button, both in FilterButtonRect and in paintSection.
constexpr int kFilterButton = 14;
// The most lines WrapCaption makes. The last line takes every word that is left and is elided if
// it is too wide.
constexpr int kMaxCaptionLines = 3;

// Shown in the group box while no column is grouped. ShowColumns hides it as soon as any item is
// shown.
const char* const kGroupHint = "Перетащите сюда заголовок колонки для группировки";
}

// ---- header ----------------------------------------------------------------------------------

GridHeaderView::GridHeaderView(GridTableView* view, QWidget* parent)
    : QHeaderView(Qt::Horizontal, parent), m_view(view)
{
    setObjectName(QStringLiteral("GridHeader"));
}

// Returns an empty rect when the column is missing, has no drop-down, is hidden, or its section is
// narrower than 2*kFilterButton. Otherwise it is a strip at the section's right edge, in viewport
// coordinates. Example: a section at x=100, width 80, header height 24 gives QRect(165, 1, 14,
// 22), the same place paintSection draws the button.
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
    // simplified() folds runs of whitespace, so splitting on single blanks gives only words. An
    // empty caption gives no words and so no lines.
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
        // A line's first word is taken without measuring, even if it is wider than the room. The
        // final pass elides it.
        if (line.isEmpty()) {
            line = words[i];
            lineFits = false;
            continue;
        }
        const QString longer = line + QLatin1Char(' ') + words[i];
        // The word joins the line only if the joined text fits. Such a line needs no measuring at
        // the end.
        if (fm.horizontalAdvance(longer) <= room) {
            line = longer;
            lineFits = true;
            continue;
        }
        // Otherwise the line is closed and the word starts the next one.
        lines << line;
        fits << lineFits;
        line = words[i];
        lineFits = false;
    }
    if (!line.isEmpty()) {
        lines << line;
        fits << lineFits;
    }
    // Only lines not known to fit are measured, and those wider than room are elided. A negative
    // room is clamped to 0.
    for (qsizetype i = 0; i < lines.size(); ++i)
        if (!fits[i] && fm.horizontalAdvance(lines[i]) > room)
            lines[i] = fm.elidedText(lines[i], Qt::ElideRight, std::max(0, room));
    return lines;
}
}

GridHeaderView::SectionMetrics GridHeaderView::Metrics() const
{
    // The margin and the sort-mark room come from the style, using a header option. The sort-mark
    // room is the style's small icon size.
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
    // The caption's room is the section width minus both margins and 4, minus the filter button,
    // and minus the sort mark plus a margin when sorted. It is never negative. Example: width 120,
    // margin 4, icon 16, with filter and sort: 120-8-4-14-20 = 74.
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
    // Goes through the wrap cache, so asking again for the same caption and room does not wrap
    // again.
    return WrappedLines(c->Caption(), CaptionRoom(logical));
}

const QStringList& GridHeaderView::WrappedLines(const QString& caption, int room) const
{
    // Entries are keyed by caption and room. The whole cache is cleared when the header font
    // changes, because the wraps depend on its metrics. It is also cleared when the cache reaches
    // kMaxWrapped entries, so it cannot grow without limit. Callers copy the returned lines, since
    // a later clear drops the entry.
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
    // Style metrics are read once and passed to CaptionRoom instead of being read per section. The
    // height fits the tallest wrapped caption among visible sections, and is 0 when none is
    // visible. Example: 3 lines, font height 16, line spacing 18, margin 4 gives 16+36+8+4 = 64.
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
    // The width for a one-line caption: the text advance plus both margins plus 8, plus the filter
    // button and sort mark as in CaptionRoom. At this width, CaptionRoom equals the advance plus
    // 4, so WrapCaption keeps the caption on one line.
    int w = QFontMetrics(font()).horizontalAdvance(c->Caption()) + 2 * m.margin + 8;
    if (m_view->HasFilterDropDown(c))
        w += kFilterButton;
    if (c->SortOrder() != GridColumn::Sort::None)
        w += m.sortMark + m.margin;
    return w;
}

void GridHeaderView::paintSection(QPainter* p, const QRect& rect, int logical) const
{
    // The base paint is wrapped in save and restore, so its painter changes do not reach the
    // caption or the button drawn below.
    p->save();
    QHeaderView::paintSection(p, rect, logical);
    p->restore();
    GridColumn* c = m_view->Column(logical);
    if (c) {
        const SectionMetrics m = Metrics();
        // Room for the sort mark is left before the text when the column is sorted. CaptionRoom
        // subtracts the same amount.
        int left = rect.left() + m.margin + 2;
        if (c->SortOrder() != GridColumn::Sort::None)
            left += m.sortMark + m.margin;
        const int room = CaptionRoom(logical, m);
        const QStringList lines = WrappedLines(c->Caption(), room);
        const QFontMetrics fm(font());
        // The block of lines is centred vertically. When it is taller than the section it starts
        // at the top.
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
    // Uses the same width threshold as FilterButtonRect, so the button that is painted and the one
    // that takes clicks agree.
    if (!c || !m_view->HasFilterDropDown(c) || rect.width() < kFilterButton * 2)
        return;
    const QRect b(rect.right() - kFilterButton, rect.top() + 1, kFilterButton, rect.height() - 2);
    const bool filtered = m_view->ColumnFiltered(c);
    p->save();
    // A filtered column's button is filled with the highlight colour, and its arrow uses the
    // highlighted text colour.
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
    // m_swallow marks a press that opened the filter drop-down. Its move and release never reach
    // the base header, so that press does not drag, resize or sort.
    m_swallow = false;
    if (e->button() == Qt::LeftButton && logical >= 0 && FilterButtonRect(logical).contains(pos)) {
        m_swallow = true;
        e->accept();
        m_view->ShowFilterPopup(m_view->Column(logical));
        return;
    }
    // Only a left press records the pressed section for dragging to the group box. Any other
    // button clears it.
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
        // Counts as over the box only for a groupable column that is not yet grouped, and only
        // while the box is visible.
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
        // While the pointer is over the box, moves are kept from the base header, so the section
        // does not follow the mouse.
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
    // Copied before m_pressed is reset, because GroupByColumn below still needs the pressed
    // section.
    const int pressed = m_pressed;
    m_pressed = -1;
    if (m_overGroupBox) {
        m_overGroupBox = false;
        m_view->m_groupBox->SetDropHighlight(false);
        // End the header's own press where it began: no move, and no click (no sorting).
        QMouseEvent back(QEvent::MouseButtonRelease, QPointF(m_pressPos), QPointF(mapToGlobal(m_pressPos)),
                         Qt::LeftButton, Qt::NoButton, e->modifiers());
        // The flag is true only for this synthetic release. This lets the view tell any click it
        // reports from a user's click.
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
    // The pressed label is about to go, so the pending press is dropped.
    m_pressedItem = nullptr;
    // The old boxes go at once: deleted later (one may be handling its own mouse event), they
    // would still show beside the new ones while a modal window's loop runs.
    for (QLabel* l : m_items) {
        l->hide();
        m_layout->removeWidget(l);
        // The name is cleared so a lookup by object name cannot find the old label, which lives
        // until deleteLater runs. The new label takes that name.
        l->setObjectName(QString());
        l->deleteLater();
    }
    m_items.clear();
    m_columns.clear();
    m_hint->setVisible(columns.empty());
    // Slot 0 is the hint. Items go after it and before the trailing stretch.
    int at = 1;
    for (GridColumn* c : columns) {
        // A long caption is shown shortened: it must not widen the window.
        auto* l = new ElidedLabel(QString(), this);
        l->setObjectName(QStringLiteral("GroupBoxItem") + c->objectName());
        QString text = c->Caption();
        // Any order other than Descending shows the up mark.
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
        // The box's eventFilter handles each item's clicks and drags.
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
    // The drop slot is the number of items whose centre lies left of the point, not counting the
    // item being dragged. Example: other items centred at 50, 150 and 250 with a drop at x=200
    // give slot 2.
    int n = 0;
    for (QLabel* l : m_items)
        if (l != m_pressedItem && l->geometry().center().x() < p.x())
            ++n;
    return n;
}

void GridGroupBox::SetDropHighlight(bool on)
{
    // Frame and cursor change only when the state actually changes.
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
    // A QPointer, so a column deleted in the meantime reads as null at release.
    QPointer<GridColumn> column = m_columns[it - m_items.begin()];
    switch (e->type()) {
    case QEvent::MouseButtonPress: {
        auto* me = static_cast<QMouseEvent*>(e);
        if (me->button() == Qt::LeftButton) {
            m_pressedItem = item;
            m_pressGlobal = me->globalPosition().toPoint();
            // The press is consumed. The item and the press's global position are kept for the
            // move and release.
            return true;
        }
        break;
    }
    case QEvent::MouseMove:
        if (m_pressedItem == item) {
            // The cursor shows "forbidden" outside the box, where a release ungroups, and a closed
            // hand inside.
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
        // A release closer to the press than startDragDistance counts as a click, not a move.
        const bool moved = (g - m_pressGlobal).manhattanLength() >= QApplication::startDragDistance();
        GridTableView* view = m_view;
        if (!column)
            return true;
        // A release outside the box ungroups the column. A drag inside moves it to the drop slot.
        // A click flips its sort order.
        if (!ContainsGlobal(g)) {
            m_pressedItem = nullptr;
            view->UngroupColumn(column);
        } else if (moved) {
            // The slot is read while m_pressedItem is still set, so the dragged item is left out
            // of the count.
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
