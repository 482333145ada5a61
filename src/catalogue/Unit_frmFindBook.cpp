/*
 * Runs the modal find window bound to one grid view and its table name. The window never queries
 * the data: it only rebuilds that view's filter. Text search adds an OR group of LIKE conditions
 * over the ticked fields, and id search adds one equality on the card-number column. Setup sets
 * the target and fills the in-memory field list, either from the catalogue's tables_fields rows or
 * from a list read earlier. Every row starts ticked. The event filter routes Enter in the text and
 * id boxes to the searches, and swaps the placeholder on focus changes. A left click or Space in
 * the check column toggles a field's tick.
 */
#include "catalogue/Unit_frmFindBook.h"

#include "platform/ui/GridDataSource.h"
#include "platform/ui/GridFilter.h"
#include "platform/ui/GridTableView.h"
#include "ops/BookFieldKinds.h"
#include "platform/core/ClientDataSet.h"
#include "platform/core/SqlConnection.h"

#include <QCheckBox>
#include <QEvent>
#include <QFocusEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeView>
#include <QVBoxLayout>
#include <limits>

namespace {

// The placeholder is real text in the box, not a Qt placeholder. It is cleared on focus-in and put
// back on focus-out when the box is empty.
const QString kPlaceholder = QStringLiteral("Что ищем?");
// Column positions in m_Fields, in the order the field names are given to GridMemorySource.
enum { kColCaption = 0, kColCheck = 1, kColName = 2 };

// Ends a filter update on every way out.
struct FilterUpdate
{
    // The constructor calls BeginUpdate and the destructor calls EndUpdate, so the update ends
    // even when building a condition throws.
    GridFilter* f;
    explicit FilterUpdate(GridFilter* filter) : f(filter) { f->BeginUpdate(); }
    ~FilterUpdate() { f->EndUpdate(); }
};

} // namespace

TfrmFindBook::TfrmFindBook(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("frmFindBook"));
    setWindowTitle(QStringLiteral("Поиск"));
    setModal(true);
    resize(420, 520);

    auto* outer = new QVBoxLayout(this);

    auto* top = new QGroupBox(QStringLiteral("Поиск по id (номеру карточки):"), this);
    top->setObjectName(QStringLiteral("Panel_FindByID"));
    auto* tl = new QHBoxLayout(top);
    m_cxSpinEdit_id = new QSpinBox(top);
    m_cxSpinEdit_id->setObjectName(QStringLiteral("m_cxSpinEdit_id"));
    // Any non-negative card number can be typed; 0 is the starting value.
    m_cxSpinEdit_id->setRange(0, std::numeric_limits<int>::max());
    // Enter in this box is caught by eventFilter.
    m_cxSpinEdit_id->installEventFilter(this);
    tl->addWidget(m_cxSpinEdit_id, 1);
    m_cxButton_FindByID = new QPushButton(QStringLiteral("Найти!"), top);
    m_cxButton_FindByID->setObjectName(QStringLiteral("m_cxButton_FindByID"));
    // With auto-default off, the focused button does not take Enter; Enter is routed explicitly.
    m_cxButton_FindByID->setAutoDefault(false);
    tl->addWidget(m_cxButton_FindByID);
    outer->addWidget(top);

    auto* mid = new QGroupBox(QStringLiteral("Поиск по атрибутам:"), this);
    mid->setObjectName(QStringLiteral("Panel_FindByAttributes"));
    auto* ml = new QVBoxLayout(mid);
    auto* row = new QHBoxLayout;
    m_cxTextEdit_StrRequest = new QLineEdit(kPlaceholder, mid);
    m_cxTextEdit_StrRequest->setObjectName(QStringLiteral("m_cxTextEdit_StrRequest"));
    m_cxTextEdit_StrRequest->installEventFilter(this);
    row->addWidget(m_cxTextEdit_StrRequest, 1);
    m_cxButton_Find = new QPushButton(QStringLiteral("Найти!"), mid);
    m_cxButton_Find->setObjectName(QStringLiteral("m_cxButton_Find"));
    m_cxButton_Find->setAutoDefault(false);
    row->addWidget(m_cxButton_Find);
    ml->addLayout(row);
    auto* where = new QLabel(QStringLiteral("Где искать:"), mid);
    where->setObjectName(QStringLiteral("m_cxLabel_Where"));
    ml->addWidget(where);
    m_cxGrid_FieldSelect = new QWidget(mid);
    m_cxGrid_FieldSelect->setObjectName(QStringLiteral("m_cxGrid_FieldSelect"));
    auto* gl = new QVBoxLayout(m_cxGrid_FieldSelect);
    gl->setContentsMargins(0, 0, 0, 0);
    m_cxGrid_FieldSelectTableView1 = new GridTableView(QStringLiteral("m_cxGrid_FieldSelectTableView1"), m_cxGrid_FieldSelect);
    gl->addWidget(m_cxGrid_FieldSelectTableView1);
    ml->addWidget(m_cxGrid_FieldSelect, 1);
    m_cxCheckBox_SellectAll = new QCheckBox(QStringLiteral("Выбрать все"), mid);
    m_cxCheckBox_SellectAll->setObjectName(QStringLiteral("m_cxCheckBox_SellectAll"));
    // Starts checked to match the rows, which FillRows always appends as ticked.
    m_cxCheckBox_SellectAll->setChecked(true);
    ml->addWidget(m_cxCheckBox_SellectAll);
    outer->addWidget(mid, 1);

    auto* bottom = new QHBoxLayout;
    m_cxButton_Reset = new QPushButton(QStringLiteral("Отменить фильтр"), this);
    m_cxButton_Reset->setObjectName(QStringLiteral("m_cxButton_Reset"));
    m_cxButton_Reset->setAutoDefault(false);
    bottom->addWidget(m_cxButton_Reset);
    bottom->addStretch(1);
    m_cxButton_Close = new QPushButton(QStringLiteral("Закрыть"), this);
    m_cxButton_Close->setObjectName(QStringLiteral("m_cxButton_Close"));
    m_cxButton_Close->setAutoDefault(false);
    bottom->addWidget(m_cxButton_Close);
    outer->addLayout(bottom);

    // The field list: rows in memory, no filtering, grouping, moving or sorting, columns fit the width.
    m_Fields = new GridMemorySource({QStringLiteral("field_caption"), QStringLiteral("field_check"),
                                     QStringLiteral("field_name")},
                                    this);
    // The check column holds bool values, which ToggleFieldRow and the searches read with
    // toBool().
    m_Fields->SetFieldValueKind(kColCheck, GridDataSource::ValueKind::Boolean);
    GridTableView* v = m_cxGrid_FieldSelectTableView1;
    v->SetDataSource(m_Fields);
    v->SetFilterBoxVisible(false);
    v->SetGroupBoxVisible(false);
    v->SetColumnAutoWidth(true);
    struct ColDef
    {
        const char* name;
        const char* caption;
        const char* field;
    };
    const ColDef defs[] = {{"m_cxGrid_FieldSelectTableView1Column_FieldCaption", "Атрибут", "field_caption"},
                           {"m_cxGrid_FieldSelectTableView1Column_FieldCheack", "Выбор", "field_check"},
                           {"m_cxGrid_FieldSelectTableView1Column_FieldName", "", "field_name"}};
    auto* checkItem = new EditRepositoryItem(EditRepositoryItem::Kind::CheckBox, QStringLiteral("cxEditRepositoryFindCheck"), this);
    for (const ColDef& d : defs) {
        GridColumn* c = v->CreateColumn(QString::fromLatin1(d.name));
        c->SetCaption(QString::fromUtf8(d.caption));
        c->SetDataField(QString::fromLatin1(d.field));
        // The field list cannot be filtered, sorted, grouped or reordered, so row r of the view
        // stays row r of m_Fields.
        c->Filtering = c->Sorting = c->Grouping = c->Moving = false;
        if (QLatin1String(d.field) == QLatin1String("field_check")) {
            // Only the check column gets the check-box editor and the narrow width.
            c->SetEditItem(checkItem);
            c->SetWidth(60);
        } else {
            c->SetWidth(240);
        }
        // The field name stays hidden; it is the key the searches pass to ColumnByField on the
        // target view.
        if (QLatin1String(d.field) == QLatin1String("field_name"))
            c->SetVisible(false);
    }
    v->Tree()->header()->setSectionsMovable(false);
    v->Tree()->header()->setSectionsClickable(false);
    // Mouse releases arrive at the viewport and key presses at the tree, so both are filtered and
    // eventFilter tells them apart.
    v->Tree()->viewport()->installEventFilter(this);
    v->Tree()->installEventFilter(this);

    connect(m_cxButton_Find, &QPushButton::clicked, this, [this] { m_cxButton_FindClick(); });
    connect(m_cxButton_FindByID, &QPushButton::clicked, this, [this] { m_cxButton_FindByIDClick(); });
    connect(m_cxButton_Reset, &QPushButton::clicked, this, [this] { m_cxButton_ResetClick(); });
    connect(m_cxButton_Close, &QPushButton::clicked, this, [this] { m_cxButton_CloseClick(); });
    // toggled also fires on programmatic changes, so setting the box in code retick or unticks
    // every row.
    connect(m_cxCheckBox_SellectAll, &QCheckBox::toggled, this, [this] { m_cxCheckBox_SellectAllPropertiesChange(); });
}

TfrmFindBook::~TfrmFindBook()
{
    // Detaches the view from m_Fields before the children are deleted, so the view holds no
    // pointer to the source during teardown.
    m_cxGrid_FieldSelectTableView1->SetDataSource(nullptr);
}

namespace {

void FillRows(GridTableView* list, const QList<QStringList>& fields)
{
    // Does nothing when the view is null or its source is not a memory source.
    auto* src = qobject_cast<GridMemorySource*>(list ? list->DataSource() : nullptr);
    if (!src)
        return;
    // Holds view updates until the refill is done.
    GridUpdateGuard guard(list);
    src->Clear();
    // Each row is caption f[0], ticked, name f[1]; value() yields an empty string for a shorter
    // list.
    for (const QStringList& f : fields)
        src->AppendRow({f.value(0), true, f.value(1)});
}

}

void TfrmFindBook::Setup(const QString& tableName, GridTableView* gridView)
{
    m_strTableName = tableName;
    m_pGridView = gridView;
    // Reads the list through m_data, so SetData must come before this overload.
    FillFieldList(tableName, m_cxGrid_FieldSelectTableView1);
}

void TfrmFindBook::Setup(const QString& tableName, GridTableView* gridView, const QList<QStringList>& fields)
{
    m_strTableName = tableName;
    m_pGridView = gridView;
    // Uses the given rows as they are, without reading the catalogue.
    FillRows(m_cxGrid_FieldSelectTableView1, fields);
}

void TfrmFindBook::FillFieldList(const QString& tableName, GridTableView* list)
{
    FillRows(list, ReadFieldList(m_data, tableName));
}

QList<QStringList> TfrmFindBook::ReadFieldList(const SCatalogueData& data, const QString& tableName)
{
    QList<QStringList> fields;
    // Without a usable catalogue (already reported at start) the list stays empty.
    if (!data.connection || !data.connection->Connected() || !data.books->Active())
        return fields;
    SqlQuery& q = *data.tablesFields;
    q.Close();
    // Takes only the visible fields of the bound table, in their order_num order; the table name
    // is bound as a parameter.
    q.SetSQL(QStringLiteral("SELECT * FROM tables_fields WHERE table_name = :t AND visible = 1 ORDER BY order_num;"));
    q.Bind(QStringLiteral("t"), tableName);
    q.Open();
    for (q.First(); !q.Eof(); q.Next()) {
        const int type = int(q.FieldByName(QStringLiteral("field_type")).AsInteger());
        // Fields whose kind is not searchable are skipped, so they never appear in the list.
        if (!BookFieldKind(type).searchable)
            continue;
        fields.append({q.FieldByName(QStringLiteral("field_caption")).AsString(),
                       q.FieldByName(QStringLiteral("field_name")).AsString()});
    }
    q.Close();
    return fields;
}

void TfrmFindBook::ToggleFieldRow(int row)
{
    // Rejects -1 and other out-of-range rows, as returned when a click or the focus is on no
    // record.
    if (row < 0 || row >= m_Fields->RowCount())
        return;
    // Flips the tick of that row.
    m_Fields->SetValue(row, kColCheck, !m_Fields->Value(row, kColCheck).toBool());
}

void TfrmFindBook::m_cxButton_FindClick()
{
    GridTableView* v = m_pGridView;
    // m_pGridView is a QPointer, so it reads null once the bound view is destroyed, and the search
    // is then skipped.
    if (!v)
        return;
    const QString text = m_cxTextEdit_StrRequest->text();
    {
        FilterUpdate u(v->Filter());
        v->Filter()->Clear();
        // All conditions go into one OR group. For example, the text abc with author and name
        // ticked gives author LIKE %abc% OR name LIKE %abc%.
        GridFilterGroup* g = v->Filter()->Root()->AddGroup(GridFilterBool::Or);
        const QString pattern = '%' + text + '%';
        for (int r = 0; r < m_Fields->RowCount(); ++r) {
            if (!m_Fields->Value(r, kColCheck).toBool())
                continue;
            // A field that has no column in the view any more gives a condition that matches nothing.
            GridColumn* c = v->ColumnByField(m_Fields->Value(r, kColName).toString());
            // The pattern is given both as the compared value and as its displayed text.
            g->AddItem(c, GridFilterOperator::Like, pattern, pattern);
        }
    }
    // The filter is activated after the update scope has ended, so all conditions are in place.
    v->Filter()->SetActive(true);
    // Expands every group so matching rows nested in grouped rows become visible.
    v->ExpandAll();
}

void TfrmFindBook::m_cxButton_FindByIDClick()
{
    GridTableView* v = m_pGridView;
    if (!v)
        return;
    // The history table keeps the card number in book_id; the other tables keep it in id.
    const QString field = m_strTableName == QLatin1String("h_books") ? QStringLiteral("book_id") : QStringLiteral("id");
    const int id = m_cxSpinEdit_id->value();
    {
        FilterUpdate u(v->Filter());
        v->Filter()->Clear();
        GridFilterGroup* g = v->Filter()->Root()->AddGroup(GridFilterBool::Or);
        // The value is compared as an integer, and its decimal text is used for display.
        g->AddItem(v->ColumnByField(field), GridFilterOperator::Equal, id, QString::number(id));
    }
    v->Filter()->SetActive(true);
    v->ExpandAll();
}

void TfrmFindBook::m_cxButton_ResetClick()
{
    GridTableView* v = m_pGridView;
    if (!v)
        return;
    // Clears all conditions but leaves the filter active and empty, then collapses the groups that
    // the searches expanded.
    v->Filter()->Clear();
    v->Filter()->SetActive(true);
    v->CollapseAll();
}

void TfrmFindBook::m_cxButton_CloseClick()
{
    close();
}

void TfrmFindBook::m_cxTextEdit_StrRequestKeyPress(int key)
{
    if (key == Qt::Key_Return || key == Qt::Key_Enter)
        m_cxButton_FindClick();
}

void TfrmFindBook::m_cxSpinEdit_idKeyPress(int key)
{
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        // Commits the typed digits to the value first; otherwise value() could still hold the
        // previous number.
        m_cxSpinEdit_id->interpretText();
        m_cxButton_FindByIDClick();
    }
}

void TfrmFindBook::m_cxTextEdit_StrRequestFocusChanged(bool focused)
{
    // Clears the placeholder on entry and restores it on exit only when the box was left empty, so
    // typed text survives focus changes.
    if (focused && m_cxTextEdit_StrRequest->text() == kPlaceholder)
        m_cxTextEdit_StrRequest->clear();
    else if (!focused && m_cxTextEdit_StrRequest->text().isEmpty())
        m_cxTextEdit_StrRequest->setText(kPlaceholder);
}

void TfrmFindBook::m_cxCheckBox_SellectAllPropertiesChange()
{
    const bool on = m_cxCheckBox_SellectAll->isChecked();
    // One bulk update for all rows instead of a repaint per tick.
    m_cxGrid_FieldSelectTableView1->BeginUpdate();
    for (int r = 0; r < m_Fields->RowCount(); ++r)
        m_Fields->SetValue(r, kColCheck, on);
    m_cxGrid_FieldSelectTableView1->EndUpdate();
}

void TfrmFindBook::SetResetBold(bool bold)
{
    QFont f = m_cxButton_Reset->font();
    // Changes only the weight of the button's current font.
    f.setBold(bold);
    m_cxButton_Reset->setFont(f);
}

void TfrmFindBook::keyPressEvent(QKeyEvent* e)
{
    // Escape goes through the close handler.
    if (e->key() == Qt::Key_Escape) {
        m_cxButton_CloseClick();
        return;
    }
    // Enter belongs to the two boxes; elsewhere it does not close the window.
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)
        return;
    QDialog::keyPressEvent(e);
}

bool TfrmFindBook::eventFilter(QObject* o, QEvent* e)
{
    if (o == m_cxTextEdit_StrRequest || o == m_cxSpinEdit_id) {
        if (e->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(e)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                if (o == m_cxTextEdit_StrRequest)
                    m_cxTextEdit_StrRequestKeyPress(key);
                else
                    m_cxSpinEdit_idKeyPress(key);
                // Enter is consumed so the box and the dialog do not act on it again.
                return true;
            }
        } else if (o == m_cxTextEdit_StrRequest && (e->type() == QEvent::FocusIn || e->type() == QEvent::FocusOut)) {
            // Focus events are not consumed; they still reach the line edit after the placeholder
            // is handled.
            m_cxTextEdit_StrRequestFocusChanged(e->type() == QEvent::FocusIn);
        }
    } else if (o == m_cxGrid_FieldSelectTableView1->Tree()->viewport() && e->type() == QEvent::MouseButtonRelease) {
        auto* me = static_cast<QMouseEvent*>(e);
        // The click position is in viewport coordinates, which HitTest expects.
        const GridTableView::HitInfo hit = m_cxGrid_FieldSelectTableView1->HitTest(me->position().toPoint());
        // Only a left click on a record in the check column toggles a tick; any other click falls
        // through to the normal handling.
        if (me->button() == Qt::LeftButton && hit.onRow && hit.column &&
            hit.column->DataField() == QLatin1String("field_check")) {
            ToggleFieldRow(hit.recordIndex);
            return true;
        }
    } else if (o == m_cxGrid_FieldSelectTableView1->Tree() && e->type() == QEvent::KeyPress &&
               static_cast<QKeyEvent*>(e)->key() == Qt::Key_Space) {
        // Space toggles the focused record and is consumed, so it does not also act on the tree.
        ToggleFieldRow(m_cxGrid_FieldSelectTableView1->FocusedRecordIndex());
        return true;
    }
    return QDialog::eventFilter(o, e);
}
