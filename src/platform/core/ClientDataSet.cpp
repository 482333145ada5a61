#include "ClientDataSet.h"
#include "DateText.h"
#include "VariantConvert.h"
#include <QStringDecoder>
#include <sqlite3.h>

namespace {
const QVariant kNull;

QString ErrMsg(sqlite3* db)
{
    return QString::fromUtf8(sqlite3_errmsg(db));
}
}

QVariant FieldValueOfKind(FieldKind kind, const QVariant& v)
{
    if (VariantIsNull(v))
        return QVariant();
    const bool isText = v.metaType().id() == QMetaType::QString;
    switch (kind) {
    case FieldKind::String:
    case FieldKind::Memo:
    case FieldKind::DateTime:
        return isText ? v : QVariant(VariantText(v));
    case FieldKind::Blob:
        if (v.metaType().id() == QMetaType::QByteArray)
            return v;
        return QVariant(VariantText(v).toUtf8());
    case FieldKind::Integer:
        if (isText) {
            const QString t = v.toString().trimmed();
            if (t.isEmpty())
                return QVariant();
            bool ok = false;
            const qint64 n = t.toLongLong(&ok);
            if (ok)
                return QVariant(n);
            const double d = QString(t).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
            return ok ? QVariant(d) : v;
        }
        if (VariantIsIntegral(v))
            return QVariant(v.toLongLong());
        if (VariantIsNumber(v)) {
            const double d = v.toDouble();
            return d == double(qint64(d)) ? QVariant(qint64(d)) : QVariant(d);
        }
        return v;
    case FieldKind::Float:
        if (isText) {
            QString t = v.toString().trimmed();
            if (t.isEmpty())
                return QVariant();
            bool ok = false;
            const double d = t.replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
            return ok ? QVariant(d) : v;
        }
        return VariantIsNumber(v) ? QVariant(v.toDouble()) : v;
    case FieldKind::Boolean:
        if (isText) {
            const QString t = v.toString().trimmed();
            if (t.isEmpty())
                return QVariant();
            if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
                return QVariant(true);
            if (t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
                return QVariant(false);
            bool ok = false;
            const double d = t.toDouble(&ok);
            return ok ? QVariant(d != 0) : v;
        }
        return VariantIsNumber(v) ? QVariant(v.toDouble() != 0) : v;
    }
    return v;
}

namespace {
// What is wrong with a normalised value for a field of the kind ("" when it fits): a number,
// Boolean or date field holds nothing but its kind, so a text that is none stays out.
QString WrongKindText(FieldKind kind, const QVariant& n)
{
    if (VariantIsNull(n))
        return QString();
    switch (kind) {
    case FieldKind::Integer:
        return VariantIsNumber(n) ? QString() : QStringLiteral("не является целым числом");
    case FieldKind::Float:
        return VariantIsNumber(n) ? QString() : QStringLiteral("не является числом");
    case FieldKind::Boolean:
        return n.metaType().id() == QMetaType::Bool ? QString() : QStringLiteral("не является значением Да/Нет");
    case FieldKind::DateTime: {
        const int t = n.metaType().id();
        if (t != QMetaType::QString)
            return QString();
        const QString s = n.toString();
        return s.trimmed().isEmpty() || DateText::Parse(s).isValid() ? QString()
                                                                     : QStringLiteral("не является датой и временем");
    }
    default:
        return QString();
    }
}

} // namespace

void CheckValueOfKind(FieldKind kind, const QVariant& given, const QVariant& fieldValue, const QString& field)
{
    if (const QString wrong = WrongKindText(kind, fieldValue); !wrong.isEmpty())
        throw ESqlError(QStringLiteral("'%1' %2 (поле '%3')").arg(VariantText(given), wrong, field));
}

QVariant StoredValueOfKind(FieldKind kind, const QVariant& v)
{
    if (kind == FieldKind::Boolean && !v.isNull() && v.isValid() && v.typeId() != QMetaType::QString)
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    return v;
}

namespace {

bool SameValue(const QVariant& a, const QVariant& b)
{
    const bool na = VariantIsNull(a), nb = VariantIsNull(b);
    if (na || nb)
        return na && nb;
    if (a.metaType() != b.metaType())
        return false;
    return a == b;
}

// UTF-8 from SQLite to a QString of exactly the needed size: fromUtf8 reserves one UTF-16
// unit per byte, which nearly doubles the memory of a catalogue of Cyrillic texts.
QString TextFromUtf8(const char* t, int len, std::vector<QChar>& scratch)
{
    if (len <= 0)
        return QString(QLatin1String(""));
    int i = 0;
    while (i < len && static_cast<unsigned char>(t[i]) < 0x80)
        ++i;
    if (i == len)
        return QString::fromLatin1(t, len);
    if (scratch.size() < size_t(len))
        scratch.resize(size_t(len) * 2);
    QStringDecoder dec(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QChar* end = dec.appendToBuffer(scratch.data(), QByteArrayView(t, len));
    return QString(scratch.data(), int(end - scratch.data()));
}

}

FieldKind FieldKindFromDeclaredType(const QString& declaredType)
{
    QString t = declaredType.trimmed().toUpper();
    const int paren = t.indexOf(QLatin1Char('('));
    if (paren >= 0)
        t = t.left(paren).trimmed();
    if (t.startsWith(QLatin1String("BOOL")))
        return FieldKind::Boolean;
    if (t == QLatin1String("DATETIME") || t == QLatin1String("DATE") || t == QLatin1String("TIME")
        || t == QLatin1String("TIMESTAMP"))
        return FieldKind::DateTime;
    if (t == QLatin1String("IMAGE") || t == QLatin1String("BLOB") || t == QLatin1String("GRAPHIC"))
        return FieldKind::Blob;
    if (t == QLatin1String("MEMO") || t == QLatin1String("TEXT") || t == QLatin1String("CLOB")
        || t == QLatin1String("NTEXT") || t == QLatin1String("LONGTEXT"))
        return FieldKind::Memo;
    if (t.contains(QLatin1String("INT")))
        return FieldKind::Integer;
    if (t == QLatin1String("FLOAT") || t == QLatin1String("REAL") || t.startsWith(QLatin1String("DOUBLE"))
        || t == QLatin1String("NUMERIC") || t == QLatin1String("DECIMAL") || t == QLatin1String("CURRENCY")
        || t == QLatin1String("MONEY"))
        return FieldKind::Float;
    return FieldKind::String;
}

// ---------------------------------------------------------------- Field

QString Field::FieldName() const { return m_ds->FieldName(m_col); }
FieldKind Field::Kind() const { return m_ds->FieldKindAt(m_col); }
QString Field::AsString() const { return VariantText(m_ds->CurrentValue(m_col)); }

qint64 Field::AsInteger() const { return VariantInteger(m_ds->CurrentValue(m_col)); }
double Field::AsFloat() const { return VariantFloat(m_ds->CurrentValue(m_col)); }
bool Field::AsBoolean() const { return VariantBoolean(m_ds->CurrentValue(m_col)); }
QByteArray Field::AsBytes() const { return VariantBytes(m_ds->CurrentValue(m_col)); }
QVariant Field::AsVariant() const { return m_ds->CurrentValue(m_col); }
bool Field::IsNull() const { return VariantIsNull(m_ds->CurrentValue(m_col)); }
void Field::SetAsString(const QString& v) { m_ds->SetValue(m_col, QVariant(v)); }
void Field::SetAsInteger(qint64 v) { m_ds->SetValue(m_col, QVariant(v)); }
void Field::SetAsFloat(double v) { m_ds->SetValue(m_col, QVariant(v)); }
void Field::SetAsBoolean(bool v) { m_ds->SetValue(m_col, QVariant(v)); }
void Field::SetAsBytes(const QByteArray& v) { m_ds->SetValue(m_col, QVariant(v)); }
void Field::SetAsVariant(const QVariant& v) { m_ds->SetValue(m_col, v); }
void Field::Clear() { m_ds->SetValue(m_col, QVariant()); }

// ---------------------------------------------------------------- ClientDataSet

ClientDataSet::ClientDataSet(QObject* parent) : QObject(parent) {}
ClientDataSet::~ClientDataSet() = default;

void ClientDataSet::CheckActive() const
{
    if (m_state == DataSetState::Inactive)
        throw ESqlError(QStringLiteral("%1: Cannot perform this operation on a closed dataset").arg(m_table));
}

void ClientDataSet::CheckBrowse()
{
    CheckActive();
    if (m_state == DataSetState::Edit || m_state == DataSetState::Insert)
        Post();
}

QString ClientDataSet::SelectSql() const
{
    QString sql = QStringLiteral("SELECT rowid");
    for (const auto& f : m_fields)
        sql += QLatin1String(", ") + SqlConnection::QuoteIdentifier(f.name);
    sql += QLatin1String(" FROM ") + SqlConnection::QuoteIdentifier(m_table);
    return sql;
}

void ClientDataSet::ReadRow(sqlite3_stmt* st, Row& row)
{
    row.rowid = sqlite3_column_int64(st, 0);
    const int n = int(m_fields.size());
    row.values.clear();
    row.values.reserve(n);
    for (int i = 0; i < n; ++i) {
        const int c = i + 1;
        const int type = sqlite3_column_type(st, c);
        if (type == SQLITE_NULL) {
            row.values.emplace_back();
            continue;
        }
        switch (m_fields[i].kind) {
        case FieldKind::Integer:
            if (type == SQLITE_INTEGER) {
                row.values.emplace_back(qint64(sqlite3_column_int64(st, c)));
                continue;
            }
            if (type == SQLITE_FLOAT) {
                row.values.emplace_back(sqlite3_column_double(st, c));
                continue;
            }
            break;
        case FieldKind::Float:
            if (type == SQLITE_INTEGER || type == SQLITE_FLOAT) {
                row.values.emplace_back(sqlite3_column_double(st, c));
                continue;
            }
            break;
        case FieldKind::Boolean:
            if (type == SQLITE_INTEGER || type == SQLITE_FLOAT) {
                row.values.emplace_back(sqlite3_column_double(st, c) != 0);
                continue;
            }
            if (type == SQLITE_TEXT) {
                const char* t = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
                if (qstricmp(t, "true") == 0) {
                    row.values.emplace_back(true);
                    continue;
                }
                if (qstricmp(t, "false") == 0) {
                    row.values.emplace_back(false);
                    continue;
                }
            }
            break;
        case FieldKind::Blob: {
            // Pictures are read whole.
            const char* p = static_cast<const char*>(sqlite3_column_blob(st, c));
            const int len = sqlite3_column_bytes(st, c);
            row.values.emplace_back(QByteArray(p, len));
            continue;
        }
        default:
            break;
        }
        // Text columns are read as text whatever SQLite stored.
        const char* t = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
        const int len = sqlite3_column_bytes(st, c);
        if (size_t(i) < m_intern.size() && m_intern[i].active) {
            // Columns of repeated values (language, binding, place) share one string per value.
            Intern& in = m_intern[i];
            ++in.lookups;
            auto it = in.map.constFind(QByteArray::fromRawData(t, len));
            if (it != in.map.constEnd()) {
                ++in.hits;
                row.values.emplace_back(it.value());
                continue;
            }
            QString s = TextFromUtf8(t, len, m_scratch);
            if (in.map.size() < 512)
                in.map.insert(QByteArray(t, len), s);
            if (in.lookups >= 2048 && in.hits * 2 < in.lookups) {
                in.active = false; // mostly unique texts: not worth the lookups
                in.map.clear();
            }
            row.values.emplace_back(std::move(s));
            continue;
        }
        row.values.emplace_back(TextFromUtf8(t, len, m_scratch));
    }
}

void ClientDataSet::ReadRows(sqlite3_stmt* st, std::vector<Row>& out, int reserve)
{
    m_intern.assign(m_fields.size(), Intern());
    out.reserve(reserve);
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        out.emplace_back();
        Row& r = out.back();
        r.key = m_nextKey++;
        ReadRow(st, r);
    }
    m_intern.clear();
    if (rc != SQLITE_DONE)
        throw ESqlError(ErrMsg(m_con->Handle()));
}

void ClientDataSet::Open()
{
    if (Active())
        return;
    if (!m_con)
        throw ESqlError(QStringLiteral("Database connection is not open"));
    m_con->CheckConnected();
    if (m_table.isEmpty())
        throw ESqlError(QStringLiteral("Table name is missing"));
    const auto cols = m_con->TableColumns(m_table);
    if (cols.empty())
        throw ESqlError(QStringLiteral("no such table: %1").arg(m_table));
    std::vector<FieldDef> fields;
    fields.reserve(cols.size());
    for (const auto& c : cols)
        fields.push_back(FieldDef{c.name, c.declaredType, FieldKindFromDeclaredType(c.declaredType)});
    m_fields = std::move(fields);
    std::vector<Row> rows;
    try {
        sqlite3_stmt* st = m_con->Prepare(SelectSql() + QLatin1String(" ORDER BY rowid"));
        SqlStmtGuard g{st};
        ReadRows(st, rows, 1024);
    } catch (...) {
        m_fields.clear();
        throw;
    }
    m_rows = std::move(rows);
    m_log.clear();
    m_state = DataSetState::Browse;
    m_cur = 0;
    m_bof = true;
    m_eof = m_rows.empty();
    emit resetDone();
    emit currentChanged(RecNo());
}

void ClientDataSet::Close()
{
    if (!Active())
        return;
    m_state = DataSetState::Inactive;
    m_rows.clear();
    m_rows.shrink_to_fit();
    m_log.clear();
    m_fields.clear();
    m_buffer = Row();
    m_cur = 0;
    m_eof = m_bof = true;
    emit resetDone();
}

void ClientDataSet::Refresh()
{
    CheckBrowse();
    if (!m_log.empty())
        throw ESqlError(QStringLiteral("Must apply updates before refreshing data"));
    const qint64 keep = m_rows.empty() ? 0 : m_rows[m_cur].rowid;
    const int oldCur = m_cur;
    const auto cols = m_con->TableColumns(m_table);
    if (cols.empty())
        throw ESqlError(QStringLiteral("no such table: %1").arg(m_table));
    std::vector<FieldDef> fields;
    for (const auto& c : cols)
        fields.push_back(FieldDef{c.name, c.declaredType, FieldKindFromDeclaredType(c.declaredType)});
    std::swap(m_fields, fields);
    std::vector<Row> rows;
    try {
        sqlite3_stmt* st = m_con->Prepare(SelectSql() + QLatin1String(" ORDER BY rowid"));
        SqlStmtGuard g{st};
        ReadRows(st, rows, int(m_rows.size()) + 16);
    } catch (...) {
        std::swap(m_fields, fields);
        throw;
    }
    m_rows = std::move(rows);
    int cur = RowOfRowId(keep);
    if (cur < 0)
        cur = std::min(oldCur, int(m_rows.size()) - 1);
    m_cur = std::max(cur, 0);
    m_bof = m_cur == 0;
    m_eof = m_rows.empty();
    emit resetDone();
    emit currentChanged(RecNo());
}

void ClientDataSet::RefreshRecord(qint64 rowid, bool makeCurrent)
{
    CheckBrowse();
    if (!m_log.empty())
        throw ESqlError(QStringLiteral("Must apply updates before refreshing data"));
    Row fresh;
    bool found = false;
    {
        sqlite3_stmt* st = m_con->Prepare(SelectSql() + QLatin1String(" WHERE rowid = ?1"));
        SqlStmtGuard g{st};
        sqlite3_bind_int64(st, 1, rowid);
        const int rc = sqlite3_step(st);
        if (rc == SQLITE_ROW) {
            ReadRow(st, fresh);
            found = true;
        } else if (rc != SQLITE_DONE) {
            throw ESqlError(ErrMsg(m_con->Handle()));
        }
    }
    const int at = RowOfRowId(rowid);
    if (found && at >= 0) {
        fresh.key = m_rows[at].key;
        m_rows[at] = std::move(fresh);
        emit rowChanged(at);
        if (makeCurrent)
            MoveTo(at);
        return;
    }
    if (found) {
        fresh.key = m_nextKey++;
        m_rows.push_back(std::move(fresh));
        const int row = int(m_rows.size()) - 1;
        emit rowInserted(row);
        if (makeCurrent) {
            m_cur = -1;
            SetCurrent(row);
            m_bof = m_eof = false;
        }
        return;
    }
    if (at < 0)
        return;
    const int old = m_cur;
    m_rows.erase(m_rows.begin() + at);
    emit rowRemoved(at);
    // The current record stays current; when it was the row removed, the next one follows.
    const int cur = old > at ? old - 1 : std::min(old, int(m_rows.size()) - 1);
    m_cur = -1;
    SetCurrent(std::max(cur, 0));
    m_eof = m_rows.empty();
    m_bof = m_rows.empty() || m_cur == 0;
}

int ClientDataSet::FieldIndex(const QString& name) const
{
    for (int i = 0; i < int(m_fields.size()); ++i)
        if (m_fields[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

Field ClientDataSet::FieldByName(const QString& name)
{
    const int i = FieldIndex(name);
    if (i < 0)
        throw ESqlError(QStringLiteral("Field '%1' not found").arg(name));
    return Field(this, i);
}

Field ClientDataSet::Fields(int i)
{
    if (i < 0 || i >= FieldCount())
        throw ESqlError(QStringLiteral("Field index out of range"));
    return Field(this, i);
}

int ClientDataSet::RowOfRowId(qint64 rowid) const
{
    if (rowid == 0)
        return -1;
    // Rows are read in rowid order; appended rows follow. Try a binary search first.
    int lo = 0, hi = int(m_rows.size()) - 1;
    while (lo <= hi) {
        const int mid = (lo + hi) / 2;
        const qint64 r = m_rows[mid].rowid;
        if (r == rowid)
            return mid;
        if (r == 0 || r > rowid)
            hi = mid - 1;
        else
            lo = mid + 1;
    }
    for (int i = 0; i < int(m_rows.size()); ++i)
        if (m_rows[i].rowid == rowid)
            return i;
    return -1;
}

int ClientDataSet::RowOfKey(quint64 key) const
{
    for (int i = int(m_rows.size()) - 1; i >= 0; --i)
        if (m_rows[i].key == key)
            return i;
    return -1;
}

void ClientDataSet::SetCurrent(int row)
{
    if (m_rows.empty())
        row = 0;
    if (row != m_cur) {
        m_cur = row;
        emit currentChanged(RecNo());
    }
}

void ClientDataSet::First()
{
    CheckBrowse();
    SetCurrent(0);
    m_bof = true;
    m_eof = m_rows.empty();
}

void ClientDataSet::Last()
{
    CheckBrowse();
    SetCurrent(std::max(0, int(m_rows.size()) - 1));
    m_eof = true;
    m_bof = m_rows.empty();
}

void ClientDataSet::Next()
{
    CheckBrowse();
    if (m_cur + 1 < int(m_rows.size())) {
        SetCurrent(m_cur + 1);
        m_bof = false;
        m_eof = false;
    } else {
        m_eof = true;
    }
}

void ClientDataSet::Prior()
{
    CheckBrowse();
    if (m_cur > 0) {
        SetCurrent(m_cur - 1);
        m_bof = false;
        m_eof = false;
    } else {
        m_bof = true;
    }
}

void ClientDataSet::MoveTo(int row)
{
    CheckBrowse();
    if (m_rows.empty())
        return;
    row = std::clamp(row, 0, int(m_rows.size()) - 1);
    SetCurrent(row);
    m_bof = m_eof = false;
}

bool ClientDataSet::Locate(const QString& field, const QVariant& value, bool caseInsensitive)
{
    CheckBrowse();
    const int col = FieldIndex(field);
    if (col < 0)
        throw ESqlError(QStringLiteral("Field '%1' not found").arg(field));
    const bool valueNull = VariantIsNull(value);
    const bool valueNum = VariantIsNumber(value);
    const QString valueText = VariantText(value);
    const Qt::CaseSensitivity cs = caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive;
    for (int i = 0; i < int(m_rows.size()); ++i) {
        const QVariant& v = m_rows[i].values[col];
        bool match;
        if (VariantIsNull(v))
            match = valueNull;
        else if (valueNull)
            match = false;
        else if (valueNum && VariantIsNumber(v))
            match = (VariantIsIntegral(value) && VariantIsIntegral(v)) ? value.toLongLong() == v.toLongLong()
                                                          : value.toDouble() == v.toDouble();
        else
            match = VariantText(v).compare(valueText, cs) == 0;
        if (match) {
            SetCurrent(i);
            m_bof = m_eof = false;
            return true;
        }
    }
    return false;
}

const QVariant& ClientDataSet::CurrentValue(int col) const
{
    if (col < 0 || col >= int(m_fields.size()))
        return kNull;
    if (m_state == DataSetState::Edit || m_state == DataSetState::Insert)
        return m_buffer.values[col];
    if (m_state == DataSetState::Inactive || m_rows.empty())
        return kNull;
    return m_rows[m_cur].values[col];
}

void ClientDataSet::SetValue(int col, const QVariant& v)
{
    if (m_state != DataSetState::Edit && m_state != DataSetState::Insert)
        throw ESqlError(QStringLiteral("%1: Dataset not in edit or insert mode").arg(m_table));
    const QVariant n = FieldValueOfKind(m_fields[col].kind, v);
    CheckValueOfKind(m_fields[col].kind, v, n, m_fields[col].name);
    m_buffer.values[col] = n;
    m_bufferSet[col] = true;
}

void ClientDataSet::Append()
{
    CheckBrowse();
    m_buffer = Row();
    m_buffer.key = m_nextKey++;
    m_buffer.values.assign(m_fields.size(), QVariant());
    m_bufferSet.assign(m_fields.size(), false);
    m_state = DataSetState::Insert;
}

void ClientDataSet::Edit()
{
    CheckActive();
    if (m_state == DataSetState::Edit || m_state == DataSetState::Insert)
        return;
    if (m_rows.empty()) {
        Append();
        return;
    }
    m_buffer = m_rows[m_cur];
    m_bufferSet.assign(m_fields.size(), false);
    m_state = DataSetState::Edit;
}

void ClientDataSet::Post()
{
    CheckActive();
    if (m_state == DataSetState::Insert) {
        m_rows.push_back(std::move(m_buffer));
        m_buffer = Row();
        m_state = DataSetState::Browse;
        const int row = int(m_rows.size()) - 1;
        m_log.push_back(Change{ChangeKind::Insert, m_rows[row].key, 0, {}, m_bufferSet, -1});
        emit rowInserted(row);
        m_cur = -1;
        SetCurrent(row);
        m_bof = m_eof = false;
    } else if (m_state == DataSetState::Edit) {
        m_state = DataSetState::Browse;
        Row& row = m_rows[m_cur];
        std::vector<bool> changed(m_fields.size(), false);
        bool any = false;
        for (size_t i = 0; i < m_fields.size(); ++i)
            if (m_bufferSet[i] && !SameValue(row.values[i], m_buffer.values[i]))
                changed[i] = any = true;
        if (any) {
            Change* entry = nullptr;
            for (auto& c : m_log)
                if (c.key == row.key)
                    entry = &c;
            if (entry) {
                for (size_t i = 0; i < changed.size(); ++i)
                    if (changed[i])
                        entry->changed[i] = true;
            } else {
                m_log.push_back(Change{ChangeKind::Update, row.key, row.rowid, row.values, changed, -1});
            }
            row.values = std::move(m_buffer.values);
        }
        m_buffer = Row();
        if (any)
            emit rowChanged(m_cur);
    }
}

void ClientDataSet::Cancel()
{
    if (m_state == DataSetState::Edit || m_state == DataSetState::Insert) {
        m_state = DataSetState::Browse;
        m_buffer = Row();
    }
}

void ClientDataSet::Delete()
{
    CheckActive();
    if (m_state == DataSetState::Insert) {
        Cancel();
        return;
    }
    Cancel();
    if (m_rows.empty())
        throw ESqlError(QStringLiteral("%1: Cannot perform this operation on an empty dataset").arg(m_table));
    const int at = m_cur;
    Row row = std::move(m_rows[at]);
    m_rows.erase(m_rows.begin() + at);
    auto it = std::find_if(m_log.begin(), m_log.end(), [&](const Change& c) { return c.key == row.key; });
    if (it != m_log.end() && it->kind == ChangeKind::Insert) {
        m_log.erase(it); // never reached the database
    } else if (it != m_log.end()) {
        it->kind = ChangeKind::Delete;
        it->position = at; // keeps the values as last read
    } else {
        m_log.push_back(Change{ChangeKind::Delete, row.key, row.rowid, std::move(row.values), {}, at});
    }
    emit rowRemoved(at);
    m_cur = -1;
    SetCurrent(std::min(at, int(m_rows.size()) - 1));
    m_eof = m_rows.empty();
    m_bof = m_rows.empty() || m_cur == 0;
}

// Yes/no values are stored as the texts "True" and "False", as the catalogue files hold them.
void ClientDataSet::BindFieldValue(sqlite3_stmt* st, int index, int col, const QVariant& v) const
{
    SqlConnection::BindValue(st, index, StoredValueOfKind(m_fields[col].kind, v));
}

int ClientDataSet::ApplyUpdates()
{
    CheckBrowse();
    if (m_log.empty())
        return 0;
    m_con->CheckConnected();
    struct Result
    {
        quint64 key;
        Row row;
    };
    std::vector<Result> results;
    const QString table = SqlConnection::QuoteIdentifier(m_table);
    const QString reread = SelectSql() + QLatin1String(" WHERE rowid = ?1");
    sqlite3* db = m_con->Handle();
    auto step = [&](sqlite3_stmt* st) {
        if (sqlite3_step(st) != SQLITE_DONE)
            throw ESqlError(ErrMsg(db));
    };
    auto readBack = [&](quint64 key, qint64 rowid) {
        sqlite3_stmt* st = m_con->Prepare(reread);
        SqlStmtGuard g{st};
        sqlite3_bind_int64(st, 1, rowid);
        const int rc = sqlite3_step(st);
        if (rc == SQLITE_ROW) {
            Result r{key, Row()};
            ReadRow(st, r.row);
            results.push_back(std::move(r));
        } else if (rc != SQLITE_DONE) {
            throw ESqlError(ErrMsg(db));
        }
    };

    Transaction tr(*m_con);
    for (const Change& c : m_log) {
        if (c.kind == ChangeKind::Delete) {
            sqlite3_stmt* st = m_con->Prepare(QStringLiteral("DELETE FROM %1 WHERE rowid = ?1").arg(table));
            SqlStmtGuard g{st};
            sqlite3_bind_int64(st, 1, c.rowid);
            step(st); // a row already gone stays gone: nothing to report
            continue;
        }
        const int at = RowOfKey(c.key);
        if (at < 0)
            continue;
        const Row& row = m_rows[at];
        std::vector<int> cols;
        for (int i = 0; i < int(c.changed.size()); ++i)
            if (c.changed[i])
                cols.push_back(i);
        if (c.kind == ChangeKind::Insert) {
            QString sql;
            if (cols.empty()) {
                sql = QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(table);
            } else {
                QString names, marks;
                for (size_t k = 0; k < cols.size(); ++k) {
                    if (k) {
                        names += QLatin1String(", ");
                        marks += QLatin1String(", ");
                    }
                    names += SqlConnection::QuoteIdentifier(m_fields[cols[k]].name);
                    marks += QLatin1Char('?') + QString::number(k + 1);
                }
                sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(table, names, marks);
            }
            sqlite3_stmt* st = m_con->Prepare(sql);
            SqlStmtGuard g{st};
            for (size_t k = 0; k < cols.size(); ++k)
                BindFieldValue(st, int(k + 1), cols[k], row.values[cols[k]]);
            step(st);
            readBack(c.key, sqlite3_last_insert_rowid(db));
        } else {
            if (cols.empty())
                continue;
            QString sets;
            for (size_t k = 0; k < cols.size(); ++k) {
                if (k)
                    sets += QLatin1String(", ");
                sets += SqlConnection::QuoteIdentifier(m_fields[cols[k]].name) + QLatin1String(" = ?")
                    + QString::number(k + 1);
            }
            sqlite3_stmt* st = m_con->Prepare(QStringLiteral("UPDATE %1 SET %2 WHERE rowid = ?%3")
                                                  .arg(table, sets, QString::number(cols.size() + 1)));
            SqlStmtGuard g{st};
            for (size_t k = 0; k < cols.size(); ++k)
                BindFieldValue(st, int(k + 1), cols[k], row.values[cols[k]]);
            sqlite3_bind_int64(st, int(cols.size() + 1), c.rowid);
            step(st);
            if (sqlite3_changes(db) == 0)
                throw ESqlError(QStringLiteral("Запись не найдена или изменена другим пользователем."));
            readBack(c.key, c.rowid);
        }
    }
    tr.Commit();

    // Only now, with the database changed, take over new rowids and the values as stored.
    m_log.clear();
    for (auto& r : results) {
        const int at = RowOfKey(r.key);
        if (at < 0)
            continue;
        r.row.key = r.key;
        m_rows[at] = std::move(r.row);
        emit rowChanged(at);
    }
    return 0;
}

void ClientDataSet::CancelUpdates()
{
    if (!Active())
        return;
    Cancel();
    if (m_log.empty())
        return;
    for (auto it = m_log.rbegin(); it != m_log.rend(); ++it) {
        const int at = RowOfKey(it->key);
        switch (it->kind) {
        case ChangeKind::Insert:
            if (at >= 0)
                m_rows.erase(m_rows.begin() + at);
            break;
        case ChangeKind::Update:
            if (at >= 0)
                m_rows[at].values = it->original;
            break;
        case ChangeKind::Delete: {
            Row r;
            r.rowid = it->rowid;
            r.key = it->key;
            r.values = it->original;
            const int pos = std::clamp(it->position, 0, int(m_rows.size()));
            m_rows.insert(m_rows.begin() + pos, std::move(r));
            break;
        }
        }
    }
    m_log.clear();
    m_cur = std::clamp(m_cur, 0, std::max(0, int(m_rows.size()) - 1));
    m_bof = m_cur == 0;
    m_eof = m_rows.empty();
    emit resetDone();
    emit currentChanged(RecNo());
}
