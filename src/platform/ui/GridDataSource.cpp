/*
 * Implements the grid's row sources: a base lookup of fields by name, one source that forwards to
 * a ClientDataSet and re-emits its signals, one that keeps rows in memory, and a reader that turns
 * values into numbers. Views read RowCount, FieldCount and Value through GridDataSource and react
 * to reset, rowInserted, rowRemoved, rowChanged and currentChanged. The data-set source reports
 * nothing while its set is missing or inactive. The memory source keeps each row padded to its
 * field count and holds its own current index, which it clamps when rows go.
 */
#include "platform/ui/GridDataSource.h"

#include "platform/core/ClientDataSet.h"

// Linear scan in field order, case-insensitive; with duplicate names the lowest index wins, and -1
// comes back when nothing matches.
int GridDataSource::FieldIndex(const QString& name) const
{
    for (int i = 0; i < FieldCount(); ++i)
        if (FieldName(i).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

GridDataSetSource::GridDataSetSource(ClientDataSet* ds, QObject* parent) : GridDataSource(parent), m_ds(ds)
{
    // Each data-set signal is forwarded as the matching source signal, so views listen only to the
    // source.
    connect(ds, &ClientDataSet::resetDone, this, &GridDataSource::reset);
    connect(ds, &ClientDataSet::rowInserted, this, &GridDataSource::rowInserted);
    connect(ds, &ClientDataSet::rowRemoved, this, &GridDataSource::rowRemoved);
    connect(ds, &ClientDataSet::rowChanged, this, &GridDataSource::rowChanged);
    connect(ds, &ClientDataSet::currentChanged, this, &GridDataSource::currentChanged);
    // Once the set is gone the QPointer reads null and every getter falls back to zero rows, no
    // fields or -1; the reset makes views read that.
    connect(ds, &QObject::destroyed, this, &GridDataSource::reset);
}

int GridDataSetSource::RowCount() const
{
    // An inactive set counts as empty, like a missing one.
    return m_ds && m_ds->Active() ? m_ds->RecordCount() : 0;
}

int GridDataSetSource::FieldCount() const
{
    return m_ds && m_ds->Active() ? m_ds->FieldCount() : 0;
}

QString GridDataSetSource::FieldName(int col) const
{
    return m_ds ? m_ds->FieldName(col) : QString();
}

int GridDataSetSource::FieldIndex(const QString& name) const
{
    return m_ds && m_ds->Active() ? m_ds->FieldIndex(name) : -1;
}

GridDataSource::ValueKind GridDataSetSource::FieldValueKind(int col) const
{
    if (!m_ds)
        return ValueKind::Text;
    switch (m_ds->FieldKindAt(col)) {
    case ::FieldKind::Integer: return ValueKind::Integer;
    case ::FieldKind::Float: return ValueKind::Float;
    case ::FieldKind::Boolean: return ValueKind::Boolean;
    case ::FieldKind::DateTime: return ValueKind::DateTime;
    case ::FieldKind::Blob: return ValueKind::Bytes;
    default: return ValueKind::Text;
    }
}

QVariant GridDataSetSource::Value(int row, int col) const
{
    // A stale index from a view gets an invalid QVariant here instead of reaching the data set.
    if (!m_ds || row < 0 || row >= m_ds->RecordCount() || col < 0 || col >= m_ds->FieldCount())
        return QVariant();
    return m_ds->Value(row, col);
}

bool GridDataSetSource::TextAt(int row, int col, QStringView& out) const
{
    if (!m_ds || row < 0 || row >= m_ds->RecordCount() || col < 0 || col >= m_ds->FieldCount())
        return false;
    return m_ds->TextAt(row, col, out);
}

bool GridDataSetSource::NumberAt(int row, int col, double& out) const
{
    if (!m_ds || row < 0 || row >= m_ds->RecordCount() || col < 0 || col >= m_ds->FieldCount())
        return false;
    return m_ds->NumberAt(row, col, out);
}

int GridDataSetSource::Current() const
{
    return m_ds && m_ds->Active() ? m_ds->RecNo() : -1;
}

void GridDataSetSource::SetCurrent(int row)
{
    // Moving only to a different row avoids a MoveTo when the view reports the row that is already
    // current.
    if (m_ds && m_ds->Active() && row >= 0 && row < m_ds->RecordCount() && row != m_ds->RecNo())
        m_ds->MoveTo(row);
}

GridMemorySource::GridMemorySource(const QStringList& fields, QObject* parent) : GridDataSource(parent)
{
    SetFields(fields);
}

void GridMemorySource::SetFields(const QStringList& fields)
{
    // Every kind goes back to Text and all rows are dropped, so no row is ever longer or shorter
    // than the field list.
    m_fields = fields;
    m_kinds.assign(fields.size(), ValueKind::Text);
    m_rows.clear();
    m_current = 0;
    emit reset();
}

void GridMemorySource::AddField(const QString& name, ValueKind kind)
{
    m_fields << name;
    m_kinds.push_back(kind);
    // Existing rows gain a null value in the new column.
    for (auto& r : m_rows)
        r.resize(m_fields.size());
    emit reset();
}

void GridMemorySource::SetFieldValueKind(int col, ValueKind kind)
{
    if (col >= 0 && col < (int)m_kinds.size())
        m_kinds[col] = kind;
}

GridDataSource::ValueKind GridMemorySource::FieldValueKind(int col) const
{
    return col >= 0 && col < (int)m_kinds.size() ? m_kinds[col] : ValueKind::Text;
}

int GridMemorySource::AppendRow(const std::vector<QVariant>& values)
{
    // The copy is cut or padded with nulls to the field count: with three fields, {a} is stored as
    // {a, null, null}.
    std::vector<QVariant> r(values);
    r.resize(m_fields.size());
    m_rows.push_back(std::move(r));
    const int row = (int)m_rows.size() - 1;
    emit rowInserted(row);
    // The first row moves Current from -1 to 0, so views hear of the new current row.
    if (row == 0)
        emit currentChanged(0);
    return row;
}

void GridMemorySource::SetValue(int row, int col, const QVariant& v)
{
    if (row < 0 || row >= (int)m_rows.size() || col < 0 || col >= m_fields.size())
        return;
    m_rows[row][col] = v;
    emit rowChanged(row);
}

void GridMemorySource::SetValue(int row, const QString& field, const QVariant& v)
{
    // An unknown name gives -1, which the bounds check turns into a no-op.
    SetValue(row, FieldIndex(field), v);
}

void GridMemorySource::DeleteRow(int row)
{
    if (row < 0 || row >= (int)m_rows.size())
        return;
    m_rows.erase(m_rows.begin() + row);
    // Current is clamped only when it falls past the end: with three rows and current 2, deleting
    // row 2 leaves 1; deleting the only row leaves 0, and Current() then reads -1.
    if (m_current >= (int)m_rows.size())
        m_current = std::max(0, (int)m_rows.size() - 1);
    emit rowRemoved(row);
    emit currentChanged(Current());
}

void GridMemorySource::Clear()
{
    m_rows.clear();
    // Fields and their kinds stay; only the rows go.
    m_current = 0;
    emit reset();
}

QVariant GridMemorySource::Value(int row, int col) const
{
    if (row < 0 || row >= (int)m_rows.size() || col < 0 || col >= (int)m_rows[row].size())
        return QVariant();
    return m_rows[row][col];
}

void GridMemorySource::SetCurrent(int row)
{
    // No signal when the row is out of range or already current.
    if (row < 0 || row >= (int)m_rows.size() || row == m_current)
        return;
    m_current = row;
    emit currentChanged(row);
}

bool VariantNumber(const QVariant& v, double& out)
{
    if (!v.isValid() || v.isNull())
        return false;
    bool ok = false;
    switch (v.typeId()) {
    // The data set's own kinds read in place: a sort key per row without the conversion machinery.
    case QMetaType::LongLong:
        out = double(*static_cast<const qlonglong*>(v.constData()));
        return true;
    case QMetaType::Double:
        out = *static_cast<const double*>(v.constData());
        return true;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Float:
        out = v.toDouble(&ok);
        return ok;
    case QMetaType::Bool:
        // A yes/no value reads as 1 or 0.
        out = v.toBool() ? 1 : 0;
        return true;
    default:
        break;
    }
    // Any other kind goes through its text, where a comma counts as the decimal point: "3,5" reads
    // 3.5, while "1,234.5" becomes "1.234.5" and fails.
    QString s = v.toString().trimmed();
    if (s.isEmpty())
        return false;
    s.replace(',', '.');
    out = s.toDouble(&ok);
    return ok;
}
