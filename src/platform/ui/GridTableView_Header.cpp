// The grid view's side of its header and group box: the fit of columns to their captions, the
// header's height, grouping by a header dragged into the group box, and the column filters of the
// header's drop-downs.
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

// ---- the view's part -------------------------------------------------------------------------

QWidget* GridTableView::GroupBox() const
{
    return m_groupBox;
}

QHeaderView* GridTableView::Header() const
{
    return Tree()->header();
}

// Widens only and never narrows. A width of 40 with a caption needing 70 becomes 70, and a width
// of 90 stays 90. A column the header does not hold (ItemIndex below 0) is left alone.
void GridTableView::FitColumnToCaption(GridColumn* c)
{
    const int i = ItemIndex(c);
    if (i >= 0)
        c->SetWidth(std::max(c->Width(), m_header->CaptionWidth(i)));
}

// A column the header does not hold gets an empty list here and a room of 0 below.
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

// Sets every visible column to the widest of its caption and the display texts of the first
// sampleRows records in view order, capped at maxWidth, so a column can also get narrower. The
// whole pass runs inside one BeginUpdate/EndUpdate.
void GridTableView::FitColumnsToContents(int sampleRows, int maxWidth)
{
    // Two focus-frame margins plus 12 px are added to each measured text. With a margin of 2 that
    // is 16 px.
    const int pad = 2 * Tree()->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, Tree()) + 12;
    std::vector<int> rows = RecordsInViewOrder();
    if ((int)rows.size() > sampleRows)
        rows.resize(sampleRows);
    // Cells are painted in their style's font (the content style's, or the one a row's style
    // handler gives), often larger than the tree's own: each text is measured in that font.
    const QFont treeFont = Tree()->font();
    // A short list searched linearly, with one entry per style met. A null style stands for the
    // tree's own font.
    std::vector<std::pair<GridStyle*, QFontMetrics>> metrics;
    // Gives the index into metrics of the font the cell (row, c) paints in, and adds an entry the
    // first time a style is met.
    auto metricsOf = [&](int row, GridColumn* c) -> int {
        GridStyle* st = m_styleHandler ? m_styleHandler(row, c) : nullptr;
        if (!st)
            st = m_contentStyle;
        // A style without a font of its own paints in the tree's font, so it shares the null entry
        // instead of adding another.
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
        // Widths are per column, so texts measured for one column say nothing about the next.
        measured.clear();
        int w = m_header->CaptionWidth(ItemIndex(c));
        for (int r : rows) {
            // Once w reaches maxWidth the result is capped anyway, so the remaining rows are
            // skipped.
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
        // The cap also applies when the caption alone is wider than maxWidth.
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
    // The wrapped height is asked only when the header has a section for every column. Otherwise
    // the two are out of step and 0 is used.
    const int need = h->count() == (int)m_columns.size() ? m_header->WrappedHeight() : 0;
    // A set m_headerHeight is a floor, not a fixed value: 30 with a wrapped need of 44 gives 44.
    // When it is unset, the header's own one-line hint is the floor.
    const int height = m_headerHeight > 0 ? std::max(m_headerHeight, need)
                                          : std::max(need, m_header->QHeaderView::sizeHint().height());
    // minimumHeight is checked too, because setFixedHeight sets both the minimum and the maximum.
    if (h->height() != height || h->minimumHeight() != height) {
        h->setFixedHeight(height);
        // The tree places its rows under the header only when it lays out its geometries.
        QMetaObject::invokeMethod(Tree(), "updateGeometries", Qt::DirectConnection);
    }
}

// Puts c at position in the group order and renumbers every grouped column from 0. Position counts
// after c is taken out: with A,B,C and A moved to 2, the order becomes B,C,A. A negative or
// too-large position appends.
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

// The other grouped columns are renumbered without a gap. Ungrouping B from A,B,C leaves A at 0
// and C at 1.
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
    // ValueKind is called on a non-const column, hence the const_cast. Columns of kind Bytes never
    // get a drop-down.
    return c && c->Filtering && c->Visible() && const_cast<GridColumn*>(c)->ValueKind() != GridDataSource::ValueKind::Bytes;
}

// Only the root's direct children are searched, and the first group owned by c wins. index
// receives its place under the root, which RemoveChild needs.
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
    // A column counts as filtered only while the filter as a whole is active, so a switched-off
    // filter leaves no mark on its header.
    return g && g->HasConditions() && m_filter->Active();
}

QStringList GridTableView::ColumnFilterTicked(const GridColumn* c) const
{
    QStringList out;
    const GridFilterGroup* g = c ? ColumnFilterGroup(c) : nullptr;
    // Only Or groups, the kind SetColumnFilterValues builds, give ticks. An And group made by a
    // custom condition gives none, so the popup then shows nothing ticked.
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

// Collects the distinct values of every source row, not just the rows shown. They are keyed by
// lower-cased text, so "Moscow" then "moscow" keep one entry with the first spelling and value.
// Check-box columns use the raw value's text instead of the display text.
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
    // Values are ordered by their kind's comparison, and ties fall back to the text. stable_sort
    // keeps source order where both are equal.
    std::stable_sort(out.begin(), out.end(), [kind](const FilterValue& a, const FilterValue& b) {
        const int r = CompareValues(a.value, b.value, kind);
        return r != 0 ? r < 0 : a.text < b.text;
    });
    // All empty texts collapse into one entry with a null value, placed first after sorting.
    if (hasEmpty)
        out.insert(out.begin(), FilterValue{QString(), QVariant()});
    return out;
}

// Replaces c's own group with an Or group of Equal conditions, one per ticked value. An empty list
// only removes the group, which is how ClearColumnFilter works.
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
        // Ticking anything turns the whole filter back on. Removing a column's group does not turn
        // it off.
        m_filter->SetActive(true);
    }
    m_filter->EndUpdate();
    // Repaints the header so its filter marks follow the change.
    Tree()->header()->viewport()->update();
}

// One condition in an And group replaces any value list the column had, and ColumnFilterTicked
// then reports no ticks.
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
    // The popup can outlive the column, so every handler checks col before it acts.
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

    // Shared because the itemChanged handler keeps it after this returns. Each list item carries
    // its index into values in Qt::UserRole.
    auto values = std::make_shared<std::vector<FilterValue>>(ColumnFilterValues(c));
    const QStringList ticked = ColumnFilterTicked(c);
    for (size_t i = 0; i < values->size(); ++i) {
        const FilterValue& v = (*values)[i];
        auto* it = new QListWidgetItem(v.text.isEmpty() ? QStringLiteral("(Пустые)") : v.text, list);
        it->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        // Ticks are matched by display text, because that is what ColumnFilterTicked returns.
        it->setCheckState(ticked.contains(v.text) ? Qt::Checked : Qt::Unchecked);
        it->setData(Qt::UserRole, int(i));
    }
    // Every tick change rebuilds the filter at once from all checked items, and the popup stays
    // open.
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
    // The list's widest entry plus 40, at least the larger of 180 and the section width, at most
    // 420. Entries 100 wide under a 150 section give 140, raised to 180.
    const int wide = std::clamp(list->sizeHintForColumn(0) + 40, std::max(180, h->sectionSize(logical)), 420);
    // 70 plus two text lines per value, for at least three values, at most 360. With a 15 px font,
    // 5 values give 220 and 20 values give 360.
    popup->resize(wide, std::min(360, 70 + fm.height() * 2 * std::max<int>(3, (int)values->size())));
    // Placed under the section's left edge, with 0 used when the section is scrolled partly out on
    // the left.
    popup->move(h->viewport()->mapToGlobal(QPoint(x, h->height())));
    popup->show();
    return popup;
}

void GridTableView::OpenCustomFilter(GridColumn* c)
{
    // The modal dialog runs its own event loop, in which the column can be deleted, so col is
    // checked after it.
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
    // before and after wrap the typed value for Like and NotLike. For "x", the first Like entry
    // stores "%x%" and the next Like entry stores "x%".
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
    // Text columns start at the seventh choice, the Like with % on both sides. Other kinds start
    // at Equal.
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
    // Guards against an index of -1 from a combo box with nothing current.
    const int i = std::clamp(op->currentIndex(), 0, int(std::size(choices)) - 1);
    const Choice& ch = choices[i];
    const QString v = value->text();
    // An empty value without wildcards stores a null value. An empty value with wildcards still
    // stores them, as "%%".
    const QVariant stored = v.isEmpty() && !ch.before[0] && !ch.after[0]
        ? QVariant()
        : QVariant(QString::fromUtf8(ch.before) + v + QString::fromUtf8(ch.after));
    SetColumnFilterCondition(col, ch.op, stored);
}
