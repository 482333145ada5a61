/*
 * Shows a data source's records as cards in a wrapping list view. A one-item-per-record list model
 * feeds a delegate that measures and paints each card from the view's rows, and a list subclass
 * adds the empty text, double-click signal and context menu. The list's current card and the
 * source's current record are kept in step, with m_syncing stopping each side from echoing back.
 * Every source change rebuilds the model through Relayout. Records added in code live in an
 * in-memory source, which is also used whenever no other source is set.
 */
#include "platform/ui/GridCardView.h"

#include "platform/ui/GridModel.h"

#include <QAbstractListModel>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>

// One row per source record, none while no source is set. Reset only tells the list that
// everything changed, so every card is measured again.
class GridCardModel : public QAbstractListModel
{
public:
    explicit GridCardModel(GridCardView* v) : QAbstractListModel(v), m_view(v) {}
    int rowCount(const QModelIndex& p = QModelIndex()) const override
    {
        return p.isValid() || !m_view->m_source ? 0 : m_view->m_source->RowCount();
    }
    QVariant data(const QModelIndex& i, int role) const override
    {
        if (role == Qt::DisplayRole && i.isValid()) {
            QStringList parts;
            for (GridCardRow* r : m_view->m_rows)
                if (r->Visible())
                    parts << m_view->DisplayText(i.row(), r);
            return parts.join('\n');
        }
        return QVariant();
    }
    void Reset()
    {
        beginResetModel();
        endResetModel();
    }

private:
    GridCardView* m_view;
};

// Paint and size hint run the same Layout code, so a card's measured height matches what is drawn.
class GridCardDelegate : public QStyledItemDelegate
{
public:
    explicit GridCardDelegate(GridCardView* v) : QStyledItemDelegate(v), m_view(v) {}

    // Lays out (and with a painter, draws) one card; returns its height.
    int Layout(QPainter* p, const QRect& rect, int record, const QFont& base, const QPalette& pal, bool selected) const
    {
        const int w = rect.width();
        // Content starts 4 pixels below the card's top. Text rows are followed by 2 pixels,
        // pictures by 4, and 4 more are added below the last row.
        int y = rect.top() + 4;
        if (p) {
            GridStyle* cs = m_view->m_contentStyle;
            // The content style's colour fills the card, else the palette's base colour. A
            // selected card gets a second highlight border one pixel inside the first.
            QColor bg = cs && cs->Color().isValid() ? cs->Color() : pal.color(QPalette::Base);
            p->fillRect(rect, bg);
            p->setPen(selected ? pal.color(QPalette::Highlight) : pal.color(QPalette::Mid));
            p->drawRect(rect.adjusted(0, 0, -1, -1));
            if (selected)
                p->drawRect(rect.adjusted(1, 1, -2, -2));
        }
        for (GridCardRow* r : m_view->m_rows) {
            if (!r->Visible())
                continue;
            const bool picture = r->EditItem() && r->EditItem()->EditKind() == EditRepositoryItem::Kind::Picture;
            // A row's own style wins over the content style; with neither, the base font and the
            // palette's text colour are used.
            GridStyle* st = r->Style() ? r->Style() : m_view->m_contentStyle.data();
            QFont f = st ? st->ResolveFont(base) : base;
            if (picture) {
                // Example: in a card 400 wide, PictureWidth 150 draws at most 150 wide;
                // PictureWidth 0 or 500 uses the inner width 392.
                const int pw = r->PictureWidth() > 0 ? std::min(r->PictureWidth(), w - 8) : w - 8;
                const QImage& img = m_view->Cover(record, r, pw);
                // A row with no decodable picture takes no room in the card.
                if (img.isNull())
                    continue;
                if (p)
                    p->drawImage(QPoint(rect.left() + 4, y), img);
                y += img.height() + 4;
                continue;
            }
            const QString value = m_view->DisplayText(record, r);
            QString text = r->CaptionVisible() && !r->Caption().isEmpty() ? r->Caption() + QStringLiteral(": ") + value : value;
            if (text.isEmpty() && !r->CaptionVisible())
                text = QString();
            QFontMetrics fm(f);
            // The 10000-pixel height only bounds the measurement. The row's height comes from
            // word-wrapping at the inner width, and is at least one line even for empty text.
            const QRect box(rect.left() + 4, y, w - 8, 10000);
            const QRect need = fm.boundingRect(box, Qt::TextWordWrap | int(r->Alignment()), text);
            const int h = std::max(fm.height(), need.height());
            if (p) {
                // A row's own background is filled only when its style differs from the content
                // style, whose colour already covers the card.
                if (st && st->Color().isValid() && st != m_view->m_contentStyle)
                    p->fillRect(QRect(rect.left() + 1, y, w - 2, h), st->Color());
                p->setFont(f);
                p->setPen(st && st->TextColor().isValid() ? st->TextColor() : pal.color(QPalette::Text));
                p->drawText(QRect(rect.left() + 4, y, w - 8, h), Qt::TextWordWrap | int(r->Alignment()), text);
            }
            y += h + 2;
        }
        // Example: one single-line row with a 16-pixel font in a card at top 0 ends at y = 4+16+2
        // = 22, so the card is 26 high.
        return y - rect.top() + 4;
    }
    void paint(QPainter* p, const QStyleOptionViewItem& o, const QModelIndex& i) const override
    {
        p->save();
        // save/restore keeps the font and pen set by Layout from carrying over to the next item
        // painted.
        Layout(p, o.rect, i.row(), o.font, o.palette, o.state & QStyle::State_Selected);
        p->restore();
    }
    QSize sizeHint(const QStyleOptionViewItem& o, const QModelIndex& i) const override
    {
        // Each card is measured at the laid-out width with a zero-height rect, so its height
        // depends only on its content.
        const int w = m_view->LaidOutCardWidth();
        return QSize(w, Layout(nullptr, QRect(0, 0, w, 0), i.row(), o.font, o.palette, false));
    }

private:
    GridCardView* m_view;
};

class GridCardList : public QListView
{
public:
    GridCardList(GridCardView* v) : QListView(v), m_view(v) {}

protected:
    void paintEvent(QPaintEvent* e) override
    {
        QListView::paintEvent(e);
        // The empty text is drawn over the viewport only when there are no records and the text is
        // not empty.
        if (model() && model()->rowCount() == 0 && !m_view->EmptyText().isEmpty()) {
            QPainter p(viewport());
            p.setPen(palette().color(QPalette::PlaceholderText));
            p.drawText(viewport()->rect().adjusted(4, 8, -4, 0), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
                       m_view->EmptyText());
        }
    }
    void mouseDoubleClickEvent(QMouseEvent* e) override
    {
        const QModelIndex i = indexAt(e->pos());
        QListView::mouseDoubleClickEvent(e);
        // The signal fires only for a double-click on a card, and reports that card's record.
        if (i.isValid())
            emit m_view->cellDoubleClicked(i.row(), e->button());
    }
    void enterEvent(QEnterEvent* e) override
    {
        QListView::enterEvent(e);
        emit m_view->mouseEntered();
    }
    void contextMenuEvent(QContextMenuEvent* e) override
    {
        QMenu* m = m_menu();
        // With no popup menu set, or once it has been destroyed, the event does nothing.
        if (!m)
            return;
        // As in the table view: a mouse press comes in viewport coordinates.
        if (e->reason() == QContextMenuEvent::Mouse) {
            const QModelIndex i = indexAt(e->pos());
            // A right click on a card makes it current first, so menu actions apply to that card;
            // a keyboard-opened menu keeps the current card.
            if (i.isValid())
                setCurrentIndex(i);
        }
        m->popup(e->globalPos());
    }

private:
    QMenu* m_menu() const;
    GridCardView* m_view;
};

GridCardRow::GridCardRow(GridCardView* view, const QString& name) : QObject(view), m_view(view)
{
    setObjectName(name);
}

void GridCardRow::SetDataField(const QString& f)
{
    m_field = f;
    Changed();
}

void GridCardRow::Changed()
{
    m_view->Relayout();
}

GridCardView::GridCardView(const QString& name, QWidget* parent) : QWidget(parent)
{
    setObjectName(name);
    // The in-memory source is created first because SetDataSource falls back to it on null, and
    // the constructor ends by selecting it.
    m_memory = new GridMemorySource({}, this);
    m_model = new GridCardModel(this);
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    m_list = new GridCardList(this);
    m_list->setObjectName(QStringLiteral("CardList"));
    m_list->setModel(m_model);
    m_list->setItemDelegate(new GridCardDelegate(this));
    m_list->setViewMode(QListView::ListMode);
    m_list->setFlow(QListView::TopToBottom);
    // Top-to-bottom flow with wrapping makes columns of cards that continue to the right once the
    // height is full.
    m_list->setWrapping(true);
    m_list->setResizeMode(QListView::Adjust);
    m_list->setSpacing(m_indent);
    m_list->setUniformItemSizes(false);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    // The filter watches viewport resizes so that auto-width cards can be laid out again.
    m_list->viewport()->installEventFilter(this);
    lay->addWidget(m_list, 1);

    m_navigator = new QWidget(this);
    m_navigator->setObjectName(QStringLiteral("Navigator"));
    auto* nl = new QHBoxLayout(m_navigator);
    nl->setContentsMargins(2, 1, 2, 1);
    auto nav = [&](const char* n, const char* t, std::function<int()> target) {
        auto* b = new QToolButton(m_navigator);
        b->setObjectName(QString::fromLatin1(n));
        b->setText(QString::fromLatin1(t));
        b->setAutoRaise(true);
        b->setFocusPolicy(Qt::NoFocus);
        // Each button focuses the record its lambda computes at click time. Out-of-range targets
        // are ignored by SetFocusedRecordIndex; for example, Last or Next with no records gives
        // -1.
        connect(b, &QToolButton::clicked, this, [this, target] { SetFocusedRecordIndex(target()); });
        nl->addWidget(b);
    };
    nav("NavigatorFirst", "<<", [] { return 0; });
    nav("NavigatorPrior", "<", [this] { return std::max(0, FocusedRecordIndex() - 1); });
    nav("NavigatorNext", ">", [this] { return std::min(RecordCount() - 1, FocusedRecordIndex() + 1); });
    nav("NavigatorLast", ">>", [this] { return RecordCount() - 1; });
    m_navigatorInfo = new QLabel(m_navigator);
    m_navigatorInfo->setObjectName(QStringLiteral("NavigatorInfo"));
    nl->addWidget(m_navigatorInfo);
    nl->addStretch();
    lay->addWidget(m_navigator);

    // A current-card change from the list moves the source's current record. The flag stops the
    // source's currentChanged from coming back as a second focus change.
    connect(m_list->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& i) {
        if (!m_syncing && m_source && i.isValid()) {
            m_syncing = true;
            m_source->SetCurrent(i.row());
            m_syncing = false;
        }
        UpdateNavigator();
        emit focusedRecordChanged(i.isValid() ? i.row() : -1);
    });
    SetDataSource(m_memory);
}

GridCardView::~GridCardView()
{
    // Detaching the model and disconnecting the source keep source signals from reaching the view
    // while it is being destroyed.
    m_list->setModel(nullptr);
    if (m_source)
        disconnect(m_source, nullptr, this, nullptr);
}

QMenu* GridCardList::m_menu() const
{
    return m_view->m_popup;
}

void GridCardView::SetDataSet(ClientDataSet* ds)
{
    GridDataSource* old = m_ownSource;
    m_ownSource = ds ? new GridDataSetSource(ds, this) : nullptr;
    SetDataSource(m_ownSource ? m_ownSource : m_memory);
    // The previous wrapper is deleted only after the new source is connected, so it has already
    // been disconnected. A null data set falls back to the in-memory records.
    delete old;
}

void GridCardView::SetDataSource(GridDataSource* source)
{
    if (m_source)
        disconnect(m_source, nullptr, this, nullptr);
    // Null means the in-memory records, so m_source is never null after this call.
    m_source = source ? source : m_memory;
    ConnectSource();
    Relayout();
}

void GridCardView::ConnectSource()
{
    // Any insert, removal or value change rebuilds the whole model, not only the card affected.
    auto reset = [this] { Relayout(); };
    connect(m_source, &GridDataSource::reset, this, reset);
    connect(m_source, &GridDataSource::rowInserted, this, reset);
    connect(m_source, &GridDataSource::rowRemoved, this, reset);
    connect(m_source, &GridDataSource::rowChanged, this, reset);
    // The source's current record moves the focused card. The guard keeps the list's
    // currentChanged handler from writing it back.
    connect(m_source, &GridDataSource::currentChanged, this, [this](int r) {
        if (m_syncing)
            return;
        m_syncing = true;
        SetFocusedRecordIndex(r);
        m_syncing = false;
    });
}

int GridCardView::AppendRecord()
{
    // Records in code are refused while another source is set: this returns -1, and the setters
    // below do nothing.
    if (m_source != m_memory)
        return -1;
    return m_memory->AppendRow();
}

void GridCardView::SetRecordValue(int record, const QString& rowName, const QVariant& v)
{
    if (m_source != m_memory)
        return;
    int f = m_memory->FieldIndex(rowName);
    // An unknown row name adds a field, appended last, so values can be set before any row of that
    // name exists.
    if (f < 0) {
        m_memory->AddField(rowName);
        f = m_memory->FieldCount() - 1;
    }
    m_memory->SetValue(record, f, v);
}

void GridCardView::ClearRecords()
{
    if (m_source == m_memory)
        m_memory->Clear();
}

GridCardRow* GridCardView::CreateRow(const QString& name)
{
    auto* r = new GridCardRow(this, name);
    m_rows.push_back(r);
    // The row's name becomes an in-memory field, so records in code can hold its value at once.
    if (m_memory->FieldIndex(name) < 0)
        m_memory->AddField(name);
    Relayout();
    return r;
}

GridCardRow* GridCardView::Row(int i) const
{
    return i >= 0 && i < (int)m_rows.size() ? m_rows[i] : nullptr;
}

GridCardRow* GridCardView::RowByName(const QString& name) const
{
    for (GridCardRow* r : m_rows)
        if (r->objectName() == name)
            return r;
    return nullptr;
}

int GridCardView::FieldOf(const GridCardRow* r) const
{
    if (!m_source)
        return -1;
    // In-memory records use DataField when it is set, else the row's name. Other sources need an
    // explicit DataField; otherwise the result is -1 and the value is empty.
    if (m_source == m_memory)
        return m_memory->FieldIndex(r->DataField().isEmpty() ? r->objectName() : r->DataField());
    return r->DataField().isEmpty() ? -1 : m_source->FieldIndex(r->DataField());
}

QVariant GridCardView::Value(int record, GridCardRow* row) const
{
    const int f = row ? FieldOf(row) : -1;
    if (f < 0 || record < 0 || record >= RecordCount())
        return QVariant();
    return m_source->Value(record, f);
}

const QImage& GridCardView::Cover(int record, GridCardRow* row, int pw) const
{
    // A bound on what is kept: a long list of cards does not keep every picture it showed.
    constexpr size_t kMaxCovers = 256;
    // The bytes are read on every call because a cached image holds only for the same bytes. The
    // same buffer and size is a quick match; otherwise the contents are compared.
    const QByteArray bytes = EditRepositoryItem::PictureBytes(Value(record, row));
    const auto key = std::make_tuple(record, static_cast<const GridCardRow*>(row), pw);
    auto it = m_covers.find(key);
    if (it != m_covers.end()
        && ((it->second.bytes.constData() == bytes.constData() && it->second.bytes.size() == bytes.size())
            || it->second.bytes == bytes))
        return it->second.image;
    if (it == m_covers.end()) {
        // When the cache is full, all entries are dropped at once rather than one being evicted.
        if (m_covers.size() >= kMaxCovers)
            m_covers.clear();
        it = m_covers.emplace(key, SCover()).first;
    }
    SCover& c = it->second;
    c.bytes = bytes;
    // Empty or undecodable bytes leave a null image, which Layout skips.
    c.image = QImage();
    if (!bytes.isEmpty()) {
        ++m_coverDecodes;
        const QImage img = QImage::fromData(bytes);
        if (!img.isNull()) {
            // Scaled to fit pw wide and at most twice pw high, never enlarged. For example,
            // 800×600 at pw 392 becomes 392×294, while 200×100 stays as it is and is not copied.
            const QSize s = img.size().scaled(QSize(pw, pw * 2), Qt::KeepAspectRatio).boundedTo(img.size());
            c.image = s == img.size() ? img : img.scaled(s, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        }
    }
    return c.image;
}

QString GridCardView::DisplayText(int record, GridCardRow* row) const
{
    const QVariant v = Value(record, row);
    // A row's OnGetDisplayText comes first, then the editor item's formatting, then the grid's
    // default text for the value.
    if (row->OnGetDisplayText)
        return row->OnGetDisplayText(record, v);
    return row->EditItem() ? row->EditItem()->DisplayText(v) : GridModel::ValueText(v);
}

int GridCardView::RecordCount() const
{
    return m_source ? m_source->RowCount() : 0;
}

int GridCardView::FocusedRecordIndex() const
{
    const QModelIndex i = m_list->currentIndex();
    return i.isValid() ? i.row() : -1;
}

void GridCardView::SetFocusedRecordIndex(int record)
{
    const QModelIndex i = m_model->index(record, 0);
    if (!i.isValid())
        return;
    m_list->selectionModel()->setCurrentIndex(i, QItemSelectionModel::ClearAndSelect);
    m_list->scrollTo(i);
}

QString GridCardView::NavigatorText() const
{
    // The position is 1-based; with no focused card it reads 0.
    return QString::number(FocusedRecordIndex() + 1) + QStringLiteral(" из ") + QString::number(RecordCount());
}

void GridCardView::SetCardWidth(int w)
{
    // Widths below 20 are raised to 20.
    m_cardWidth = std::max(20, w);
    Relayout();
}

void GridCardView::SetCardAutoWidth(bool on)
{
    m_autoWidth = on;
    Relayout();
}

void GridCardView::SetCardIndent(int i)
{
    m_indent = std::max(0, i);
    m_list->setSpacing(m_indent);
    Relayout();
}

int GridCardView::LaidOutCardWidth() const
{
    // The available width is the viewport less the indent on both sides, at least 40.
    const int avail = std::max(40, m_list->viewport()->width() - 2 * m_indent);
    if (!m_autoWidth)
        return m_cardWidth;
    // Cards share the width: as many as fit at the set width, stretched to fill it.
    const int n = std::max(1, (avail + m_indent) / (m_cardWidth + m_indent));
    return std::max(40, (avail - (n - 1) * m_indent) / n - m_indent);
}

void GridCardView::SetEmptyText(const QString& t)
{
    m_emptyText = t;
    m_list->viewport()->update();
}

void GridCardView::SetContentStyle(GridStyle* s)
{
    m_contentStyle = s;
    if (s) {
        // Dropping this style's existing connection first keeps repeated calls from connecting it
        // twice. Any change to the style lays out all cards again.
        disconnect(s, &GridStyle::changed, this, nullptr);
        connect(s, &GridStyle::changed, this, [this] { Relayout(); });
    }
    Relayout();
}

void GridCardView::SetNavigatorVisible(bool on)
{
    m_navigator->setVisible(on);
}

void GridCardView::BeginUpdate()
{
    ++m_update;
}

void GridCardView::EndUpdate()
{
    // Only the outermost EndUpdate lays out again, and only if something asked for it in between.
    // Unmatched calls at zero are ignored.
    if (m_update > 0 && --m_update == 0 && m_dirty)
        Relayout();
}

void GridCardView::Relayout()
{
    if (m_update > 0) {
        m_dirty = true;
        return;
    }
    m_dirty = false;
    // The source's current record is read before the reset, which clears the list's current index.
    // It is restored with m_syncing set, so it is not written back to the source.
    const int keep = m_source ? m_source->Current() : -1;
    m_model->Reset();
    m_syncing = true;
    if (keep >= 0)
        SetFocusedRecordIndex(keep);
    m_syncing = false;
    UpdateNavigator();
}

void GridCardView::UpdateNavigator()
{
    m_navigatorInfo->setText(NavigatorText());
}

bool GridCardView::eventFilter(QObject* o, QEvent* e)
{
    // With auto width the card width depends on the viewport, so items are laid out again on each
    // resize.
    if (o == m_list->viewport() && e->type() == QEvent::Resize && m_autoWidth)
        m_list->doItemsLayout();
    return QWidget::eventFilter(o, e);
}
