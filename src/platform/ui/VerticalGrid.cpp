/*
 * A scrolling two-column card: each row has a header label in column 0 and, in column 1, an editor
 * built by an EditRepositoryItem (the row's own item or a shared memo default). Row objects are
 * QObject children of the grid, while their label and editor widgets live in m_body. The grid
 * filters events on every header, editor and editor child, and eventFilter turns them into row
 * focus, Tab navigation and wheel handling, and into the focusedRowChanged, editStarted,
 * rowMouseUp and rowDoubleClicked signals. Colours and fonts come from a per-row header style and
 * from a content style, which is chosen per row by the handler or else is grid-wide.
 */
#include "platform/ui/VerticalGrid.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSpacerItem>
#include <QTextEdit>
#include <QWheelEvent>

// The grid is the row's QObject parent; AddRow creates its header and editor right after.
VerticalGridRow::VerticalGridRow(VerticalGrid* grid, const QString& name) : QObject(grid), m_grid(grid)
{
    setObjectName(name);
}

QString VerticalGridRow::Caption() const
{
    // Needs m_header, which AddRow sets before returning the row.
    return m_header->text();
}

void VerticalGridRow::SetCaption(const QString& c)
{
    m_header->setText(c);
}

void VerticalGridRow::SetVisible(bool v)
{
    // m_visible is kept so that an editor rebuilt by MakeEditor gets the same visibility.
    m_visible = v;
    m_header->setVisible(v);
    m_editor->setVisible(v);
}

void VerticalGridRow::SetEditItem(EditRepositoryItem* item)
{
    // The value is read before the editor is replaced and written back afterwards, so switching
    // the edit item keeps the shown value.
    const QVariant v = Value();
    m_item = item;
    m_grid->MakeEditor(this);
    SetValue(v);
}

void VerticalGridRow::SetHeaderStyle(GridStyle* s)
{
    m_headerStyle = s;
    m_grid->ApplyStyle(this);
}

QVariant VerticalGridRow::Value() const
{
    return m_editor ? EditRepositoryItem::EditorValue(m_editor) : QVariant();
}

void VerticalGridRow::SetValue(const QVariant& v)
{
    // Uses the row's item or the grid's default, then refits, because new content can change a
    // text editor's line count.
    EditRepositoryItem* item = m_item ? m_item.data() : m_grid->m_defaultItem;
    item->SetEditorValue(m_editor, v);
    m_grid->FitEditor(this);
}

int VerticalGridRow::Index() const
{
    // Linear search; -1 when the row is not in the grid. MakeEditor uses the result as the layout
    // row, and Tab uses it as the starting point.
    const auto& rows = m_grid->m_rows;
    auto it = std::find(rows.begin(), rows.end(), this);
    return it == rows.end() ? -1 : int(it - rows.begin());
}

VerticalGrid::VerticalGrid(const QString& name, QWidget* parent) : QScrollArea(parent)
{
    setObjectName(name);
    // The body follows the viewport width and never scrolls sideways; column 1 stretches, so
    // editors take all width beyond the fixed header width.
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFocusPolicy(Qt::StrongFocus);
    m_defaultItem = new EditRepositoryItem(EditRepositoryItem::Kind::Memo, QStringLiteral("DefaultMemo"), this);
    m_body = new QWidget(this);
    m_body->setObjectName(QStringLiteral("VerticalGridBody"));
    m_layout = new QGridLayout(m_body);
    m_layout->setContentsMargins(1, 1, 1, 1);
    m_layout->setHorizontalSpacing(1);
    m_layout->setVerticalSpacing(1);
    m_layout->setColumnStretch(1, 1);
    setWidget(m_body);
}

VerticalGrid::~VerticalGrid()
{
    // Only empties the list; the row objects and their widgets are deleted as children of the grid
    // and its body.
    m_rows.clear();
}

VerticalGridRow* VerticalGrid::AddRow(const QString& name)
{
    auto* r = new VerticalGridRow(this, name);
    // The row is pushed before MakeEditor because MakeEditor takes the layout row from Index().
    r->m_header = new QLabel(m_body);
    r->m_header->setObjectName(name.isEmpty() ? QString() : name + QStringLiteral("Header"));
    r->m_header->setWordWrap(true);
    r->m_header->setAutoFillBackground(true);
    r->m_header->setContentsMargins(4, 2, 4, 2);
    r->m_header->setFixedWidth(m_headerWidth);
    r->m_header->setMinimumHeight(m_rowHeight);
    // Lets the grid see clicks, double-clicks and wheel turns on the header.
    r->m_header->installEventFilter(this);
    m_rows.push_back(r);
    MakeEditor(r);
    ApplyStyle(r);
    // Moves the spacer below the new last row.
    PlaceTail();
    return r;
}

void VerticalGrid::PlaceTail()
{
    // The room left below the last row stays empty: a few rows in a tall card start at the top
    // and keep their own heights.
    if (m_tail)
        m_layout->removeItem(m_tail);
    else
        m_tail = new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding);
    // The spacer spans both columns in the layout row after the last one: with 3 rows it sits in
    // layout row 3.
    m_layout->addItem(m_tail, int(m_rows.size()), 0, 1, 2);
}

void VerticalGrid::ClearRows()
{
    // Focus is cleared first so nothing refers to rows about to be deleted.
    m_focused = nullptr;
    for (VerticalGridRow* r : m_rows) {
        // The widgets are children of m_body, not of the row, so they are deleted here explicitly.
        delete r->m_header;
        delete r->m_editor;
        delete r;
    }
    m_rows.clear();
    PlaceTail();
    emit focusedRowChanged(nullptr);
}

VerticalGridRow* VerticalGrid::Row(int i) const
{
    return i >= 0 && i < (int)m_rows.size() ? m_rows[i] : nullptr;
}

VerticalGridRow* VerticalGrid::RowByName(const QString& name) const
{
    for (VerticalGridRow* r : m_rows)
        if (r->objectName() == name)
            return r;
    return nullptr;
}

VerticalGridRow* VerticalGrid::RowByTag(int tag) const
{
    for (VerticalGridRow* r : m_rows)
        if (r->Tag() == tag)
            return r;
    return nullptr;
}

VerticalGridRow* VerticalGrid::FocusedRow() const
{
    return m_focused;
}

void VerticalGrid::SetFocusedRow(VerticalGridRow* row)
{
    // Signals only on a real change, but gives keyboard focus to a visible editor on every call; a
    // null row only clears the focused row.
    if (m_focused != row) {
        m_focused = row;
        emit focusedRowChanged(row);
    }
    if (row && row->m_editor && row->Visible())
        row->m_editor->setFocus(Qt::OtherFocusReason);
}

void VerticalGrid::CloseEditor()
{
    // Moves keyboard focus to the grid when it is inside the focused row's editor, which ends the
    // edit; the focused row itself stays.
    if (m_focused && m_focused->m_editor) {
        QWidget* f = QApplication::focusWidget();
        if (f && (f == m_focused->m_editor || m_focused->m_editor->isAncestorOf(f)))
            setFocus(Qt::OtherFocusReason);
    }
}

void VerticalGrid::SetRowHeaderWidth(int w)
{
    // Widths below 10 are raised to 10, and every header is resized at once.
    m_headerWidth = std::max(10, w);
    for (VerticalGridRow* r : m_rows)
        r->m_header->setFixedWidth(m_headerWidth);
}

void VerticalGrid::SetRowHeight(int h)
{
    // Editors are refitted because a text editor's height starts at the row height.
    m_rowHeight = std::max(10, h);
    for (VerticalGridRow* r : m_rows) {
        r->m_header->setMinimumHeight(m_rowHeight);
        FitEditor(r);
    }
}

void VerticalGrid::MakeEditor(VerticalGridRow* r)
{
    // If the focused row's editor is about to be deleted, the grid takes focus first so focus is
    // not lost with the widget.
    const int row = r->Index();
    if (r->m_editor) {
        if (m_focused == r)
            setFocus();
        delete r->m_editor;
    }
    EditRepositoryItem* item = r->m_item ? r->m_item.data() : m_defaultItem;
    // The item calls back on each value change: the row is refitted and valueChanged is emitted.
    r->m_editor = item->CreateEditor(m_body, [this, r](const QVariant&) {
        FitEditor(r);
        emit valueChanged(r);
    });
    r->m_editor->setObjectName(r->objectName().isEmpty() ? QString() : r->objectName() + QStringLiteral("Editor"));
    r->m_editor->setVisible(r->m_visible);
    // Header and editor go to the row's layout row; re-adding the header to the same cell keeps
    // the pair aligned.
    m_layout->addWidget(r->m_header, row, 0);
    m_layout->addWidget(r->m_editor, row, 1);
    // Watches the editor and every child it has now, such as a text edit's viewport, so events on
    // inner widgets reach eventFilter.
    WatchTree(r->m_editor);
    if (auto* te = qobject_cast<QTextEdit*>(r->m_editor))
        connect(te->document(), &QTextDocument::contentsChanged, this, [this, r] { FitEditor(r); });
    ApplyStyle(r);
    FitEditor(r);
}

void VerticalGrid::WatchTree(QWidget* w)
{
    w->installEventFilter(this);
    for (QWidget* c : w->findChildren<QWidget*>())
        c->installEventFilter(this);
}

// A text editor grows with its content, between the row height and m_maxLines lines. For example,
// with row height 22, line spacing 16, 5 lines and frame 1 the cap is 80+2+4 = 86, and a document
// 40 high gives 46. The width is set first so height is measured at the wrap width; picture rows
// get at least 120.
void VerticalGrid::FitEditor(VerticalGridRow* r)
{
    QWidget* e = r->m_editor;
    if (!e)
        return;
    int h = m_rowHeight;
    if (auto* te = qobject_cast<QTextEdit*>(e)) {
        const int line = te->fontMetrics().lineSpacing();
        te->document()->setTextWidth(std::max(50, te->viewport()->width()));
        const int doc = int(te->document()->size().height()) + 2 * te->frameWidth() + 4;
        h = std::clamp(doc, m_rowHeight, line * m_maxLines + 2 * te->frameWidth() + 4);
    } else if (r->m_item && r->m_item->EditKind() == EditRepositoryItem::Kind::Picture) {
        h = std::max(m_rowHeight, 120);
    }
    e->setFixedHeight(h);
}

VerticalGridRow* VerticalGrid::RowOfWidget(QObject* o) const
{
    // A widget belongs to a row when it is the row's header, its editor, or any descendant of the
    // editor.
    for (VerticalGridRow* r : m_rows) {
        if (o == r->m_header || o == r->m_editor)
            return r;
        if (auto* w = qobject_cast<QWidget*>(o))
            if (r->m_editor && r->m_editor->isAncestorOf(w))
                return r;
    }
    return nullptr;
}

// The editor keeps the wheel in two cases only: an open combo popup with the pointer over the
// combo or the popup-height area below it, or a text edit showing its scroll bar with the pointer
// in its viewport.
bool VerticalGrid::WheelAllowed(VerticalGridRow* r, QWidget*, const QPoint& globalPos) const
{
    QWidget* e = r->m_editor;
    if (auto* cb = qobject_cast<QComboBox*>(e)) {
        QWidget* popup = cb->view() ? cb->view()->window() : nullptr;
        if (!popup || !popup->isVisible())
            return false;
        const QPoint p = e->mapFromGlobal(globalPos);
        return p.x() >= 0 && p.x() < e->width() && p.y() >= 0 && p.y() < e->height() + popup->height();
    }
    if (auto* te = qobject_cast<QTextEdit*>(e)) {
        if (!te->verticalScrollBar()->isVisible())
            return false;
        const QPoint p = te->viewport()->mapFromGlobal(globalPos);
        return te->viewport()->rect().contains(p);
    }
    return false;
}

void VerticalGrid::GoToFirstRow()
{
    for (VerticalGridRow* r : m_rows) {
        if (r->Visible()) {
            SetFocusedRow(r);
            break;
        }
    }
    // Scrolls to the top even when no row is visible.
    verticalScrollBar()->setValue(0);
}

bool VerticalGrid::eventFilter(QObject* o, QEvent* e)
{
    switch (e->type()) {
    case QEvent::Resize:
    case QEvent::FontChange: {
        // A text row's height follows its lines at the width and font the card gives it, which
        // it has only once the card is laid out (the edit's text area narrows by its own scroll
        // bar, too).
        QTextEdit* te = qobject_cast<QTextEdit*>(o);
        // Events from a text edit's viewport are taken as events of the edit itself.
        if (!te && o->parent())
            te = qobject_cast<QTextEdit*>(o->parent());
        if (!te)
            break;
        if (e->type() == QEvent::Resize) {
            auto* re = static_cast<QResizeEvent*>(e);
            // FitEditor changes only the height, so only a width change needs a refit.
            if (re->oldSize().width() == re->size().width())
                break;
        }
        // Refits only when the text edit is the row's editor itself, not one nested inside another
        // editor.
        if (VerticalGridRow* r = RowOfWidget(te); r && r->m_editor == te)
            FitEditor(r);
        break;
    }
    case QEvent::FocusIn:
        // Focus on any widget of a row makes it the focused row; editStarted is emitted on every
        // focus-in, even when the row was already focused.
        if (VerticalGridRow* r = RowOfWidget(o)) {
            if (m_focused != r) {
                m_focused = r;
                emit focusedRowChanged(r);
            }
            emit editStarted(r, r->m_editor);
        }
        break;
    case QEvent::MouseButtonRelease:
        // A release that an editor leaves unhandled travels on to its parents (and to the grid
        // itself): only the first of them reports it, so one click is one report.
        if (VerticalGridRow* r = RowOfWidget(o)) {
            if (m_releaseReported)
                break;
            m_releaseReported = true;
            // A left click on a header moves focus into that row's editor.
            if (o == r->m_header && static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton)
                SetFocusedRow(r);
            emit rowMouseUp(r, static_cast<QMouseEvent*>(e)->button());
        }
        break;
    case QEvent::MouseButtonPress:
        if (VerticalGridRow* r = RowOfWidget(o)) {
            // Each press resets the flag, so the next release is reported once.
            m_releaseReported = false;
            // A right click selects the row without moving keyboard focus.
            if (static_cast<QMouseEvent*>(e)->button() == Qt::RightButton && m_focused != r) {
                m_focused = r;
                emit focusedRowChanged(r);
            }
        }
        break;
    case QEvent::KeyPress: {
        // Tab moves to the next row (Shift+Tab to the previous one) instead of typing a tab.
        auto* ke = static_cast<QKeyEvent*>(e);
        const bool tab = ke->key() == Qt::Key_Tab || ke->key() == Qt::Key_Backtab;
        // Tab with Ctrl or Alt is left to other handlers.
        if (!tab || (ke->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
            break;
        VerticalGridRow* r = RowOfWidget(o);
        if (!r)
            break;
        // Shift+Tab may arrive as Backtab or as Tab with Shift held.
        const bool back = ke->key() == Qt::Key_Backtab || (ke->modifiers() & Qt::ShiftModifier);
        const int step = back ? -1 : 1;
        // Looks for the nearest visible, enabled editor without wrapping. The key is consumed even
        // when none is found, so a tab is never typed.
        for (int i = r->Index() + step; i >= 0 && i < (int)m_rows.size(); i += step) {
            VerticalGridRow* next = m_rows[i];
            if (next->Visible() && next->m_editor && next->m_editor->isEnabled()) {
                SetFocusedRow(next);
                ensureWidgetVisible(next->m_editor);
                break;
            }
        }
        return true;
    }
    case QEvent::MouseButtonDblClick:
        if (VerticalGridRow* r = RowOfWidget(o))
            emit rowDoubleClicked(r);
        break;
    case QEvent::Wheel: {
        VerticalGridRow* r = RowOfWidget(o);
        // A wheel over a header goes to the scroll area's default handling.
        if (!r || o == r->m_header)
            break;
        auto* we = static_cast<QWheelEvent*>(e);
        QWidget* f = QApplication::focusWidget();
        // The row counts as being edited when it is the focused row or keyboard focus is inside
        // its editor.
        const bool editing = m_focused == r || (f && (f == r->m_editor || r->m_editor->isAncestorOf(f)));
        if (!editing) {
            // Not the editor being edited: the wheel scrolls the card.
            QApplication::sendEvent(verticalScrollBar(), we);
            return true;
        }
        // In the allowed cases the editor handles the wheel itself.
        if (WheelAllowed(r, qobject_cast<QWidget*>(o), we->globalPosition().toPoint()))
            break;
        // Never change a value by turning the wheel: close the editor and drop the row's focus.
        setFocus(Qt::OtherFocusReason);
        m_focused = nullptr;
        emit focusedRowChanged(nullptr);
        return true;
    }
    default:
        break;
    }
    return QScrollArea::eventFilter(o, e);
}

void VerticalGrid::mousePressEvent(QMouseEvent* e)
{
    // Clicks on the grid outside any row also reset the flag.
    m_releaseReported = false;
    QScrollArea::mousePressEvent(e);
}

void VerticalGrid::mouseReleaseEvent(QMouseEvent* e)
{
    QScrollArea::mouseReleaseEvent(e);
    const bool reported = m_releaseReported;
    m_releaseReported = false;
    // A release that no row reported is sent as rowMouseUp for the focused row, which may be null.
    if (!reported)
        emit rowMouseUp(m_focused, e->button());
}

void VerticalGrid::SetContentStyle(GridStyle* s)
{
    m_contentStyle = s;
    if (s) {
        // Disconnecting first means setting the same style again does not add a second connection.
        disconnect(s, &GridStyle::changed, this, nullptr);
        connect(s, &GridStyle::changed, this, [this] { RefreshStyles(); });
    }
    RefreshStyles();
}

void VerticalGrid::SetContentStyleHandler(std::function<GridStyle*(VerticalGridRow*)> h)
{
    // The handler is asked for every row on every refresh.
    m_styleHandler = std::move(h);
    RefreshStyles();
}

void VerticalGrid::RefreshStyles()
{
    for (VerticalGridRow* r : m_rows)
        ApplyStyle(r);
}

void VerticalGrid::ApplyStyle(VerticalGridRow* r)
{
    // The header takes the grid's palette, with Window and WindowText from its own style; a colour
    // that is not valid keeps the grid's one.
    if (GridStyle* hs = r->m_headerStyle) {
        QPalette p = palette();
        if (hs->Color().isValid())
            p.setColor(QPalette::Window, hs->Color());
        if (hs->TextColor().isValid())
            p.setColor(QPalette::WindowText, hs->TextColor());
        // A header colour of its own is light in every look: the look's text must read on it.
        if (hs->Color().isValid())
            GridStyle::MakeReadable(p, QPalette::Window, QPalette::WindowText);
        r->m_header->setPalette(p);
        r->m_header->setFont(hs->ResolveFont(font()));
    } else {
        r->m_header->setPalette(palette());
        r->m_header->setFont(font());
    }
    if (!r->m_editor)
        return;
    // The content style comes from the handler first, then from the grid-wide style; with neither,
    // the editor uses the grid's palette and font.
    GridStyle* cs = m_styleHandler ? m_styleHandler(r) : nullptr;
    if (!cs)
        cs = m_contentStyle;
    QPalette p = palette();
    QFont f = font();
    if (cs) {
        if (cs->Color().isValid())
            p.setColor(QPalette::Base, cs->Color());
        if (cs->TextColor().isValid())
            p.setColor(QPalette::Text, cs->TextColor());
        if (cs->Color().isValid())
            GridStyle::MakeReadable(p, QPalette::Base, QPalette::Text);
        f = cs->ResolveFont(f);
    }
    r->m_editor->setPalette(p);
    r->m_editor->setFont(f);
}
