/*
 * Wraps one SQLite handle and the query objects built on it. SqlConnection opens a file and checks
 * its schema, prepares and runs statements with named parameters, and nests transactions by
 * counting depth in m_depth: the outer level is BEGIN and the inner levels are savepoints.
 * Transaction begins in its constructor and rolls back in its destructor unless committed.
 * SqlQuery keeps its SQL and parameters; Open reads every row into memory, while ForEachRow hands
 * rows to a callback without keeping them. SqlField reads one column of the query's current row by
 * pointer, so it is valid only while that query and its rows last.
 */
#include "platform/core/SqlConnection.h"
#include "platform/core/Swallowed.h"
#include "platform/core/VariantConvert.h"
#include <QFileInfo>
#include <QStringDecoder>
#include <sqlite3.h>

// Decodes stored UTF-8 text in one call. With ConvertInitialBom, a leading byte-order mark is kept
// as a character instead of being stripped, so the text reads back exactly as it was stored.
QString StoredText(const char* utf8, qsizetype bytes)
{
    QStringDecoder dec(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    return dec.decode(QByteArrayView(utf8, bytes));
}

// Said when a statement is asked of a catalogue that is not open (no file, or closed after a
// failed start): the user sees it in place of the statement's own error.
QString SqlConnection::NotOpenText()
{
    return QStringLiteral("Нет соединения с Базой Данных: файл каталога не открыт.");
}

namespace {
// SQLite counts every allocation of every connection under one global mutex, for figures this
// program never asks: the data sets' workers reading a table in ranges then wait on each other
// (four ranges read barely faster than one). It can only be turned off before SQLite's first
// use, hence here, as the program loads; a library already in use keeps counting.
[[maybe_unused]] const bool g_noMemoryStatus = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) == SQLITE_OK;

// A null handle means sqlite3_open_v2 could not even allocate a connection, which leaves no error
// message to read.
QString ErrText(sqlite3* db)
{
    return db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("out of memory");
}

// Picks the result by the value's storage class in this row, not by the column's declared type.
// NULL becomes an invalid QVariant and blobs become bytes. In a text-declared column, integers and
// floats are read as text, so a stored 42 comes back as "42".
QVariant ColumnValue(sqlite3_stmt* st, int col, bool asText)
{
    switch (sqlite3_column_type(st, col)) {
    case SQLITE_NULL:
        return QVariant();
    case SQLITE_INTEGER:
        if (!asText)
            return QVariant(qint64(sqlite3_column_int64(st, col)));
        break;
    case SQLITE_FLOAT:
        if (!asText)
            return QVariant(sqlite3_column_double(st, col));
        break;
    case SQLITE_BLOB: {
        const void* p = sqlite3_column_blob(st, col);
        const int n = sqlite3_column_bytes(st, col);
        return QVariant(QByteArray(static_cast<const char*>(p), n));
    }
    default:
        break;
    }
    // The text pointer is fetched before sqlite3_column_bytes so the byte count refers to the
    // UTF-8 form that was just produced.
    const char* t = reinterpret_cast<const char*>(sqlite3_column_text(st, col));
    const int n = sqlite3_column_bytes(st, col);
    return QVariant(StoredText(t, n));
}

// Matches the declared type case-insensitively on substrings, so "varchar(20)" and "DATETIME"
// count as text while "INTEGER" does not. Expression columns have no declared type (null) and are
// not text.
bool TextDeclared(const char* decl)
{
    if (!decl)
        return false;
    const QByteArray d = QByteArray(decl).toUpper();
    return d.contains("CHAR") || d.contains("TEXT") || d.contains("MEMO") || d.contains("CLOB")
        || d.contains("DATE") || d.contains("TIME");
}
}

SqlConnection::~SqlConnection()
{
    Close();
}

// Closes any current handle first, so a failed Open leaves the connection closed rather than on
// the old file.
void SqlConnection::Open(const QString& path, bool failIfMissing)
{
    Close();
    // An empty name is refused because SQLite would open a private temporary database for it.
    if (path.isEmpty())
        throw ESqlError(QStringLiteral("unable to open database file"));
    // Serialized mode lets the one handle be used from several threads. Without CREATE, a missing
    // file fails to open instead of being made empty.
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX;
    if (!failIfMissing)
        flags |= SQLITE_OPEN_CREATE;
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        const QString msg = ErrText(db);
        sqlite3_close_v2(db);
        throw ESqlError(msg);
    }
    // With extended codes off, sqlite3_errcode yields primary codes, so ThrowError's comparisons
    // with SQLITE_BUSY and SQLITE_LOCKED catch every variant of them.
    sqlite3_extended_result_codes(db, 0);
    // Waits up to five seconds for another connection's lock before a statement reports busy.
    sqlite3_busy_timeout(db, 5000);
    // SQLite opens lazily: read the schema now so a foreign or damaged file fails here.
    char* err = nullptr;
    if (const int src = sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, &err); src != SQLITE_OK) {
        const QString msg = err ? QString::fromUtf8(err) : ErrText(db);
        sqlite3_free(err);
        sqlite3_close_v2(db);
        // A lock held elsewhere is reported apart from a foreign or damaged file, so callers can
        // offer to retry.
        if (src == SQLITE_BUSY || src == SQLITE_LOCKED)
            throw ESqlBusyError(msg);
        throw ESqlError(msg);
    }
    // The handle and path are stored only after the check succeeds.
    m_db = db;
    m_path = path;
    m_depth = 0;
}

void SqlConnection::Close()
{
    if (!m_db)
        return;
    sqlite3_close_v2(m_db); // rolls back an open transaction
    m_db = nullptr;
    // The depth is reset because closing has already ended any transaction.
    m_depth = 0;
}

void SqlConnection::CheckConnected() const
{
    if (!m_db)
        throw ESqlError(SqlConnection::NotOpenText());
}

// Never returns. Busy and locked become ESqlBusyError, and a read-only file gets a line explaining
// in Russian that changes cannot be saved, placed before SQLite's text.
void SqlConnection::ThrowError() const
{
    // SQLite's English text alone does not tell the user why nothing can be saved.
    if (m_db && (sqlite3_errcode(m_db) == SQLITE_BUSY || sqlite3_errcode(m_db) == SQLITE_LOCKED))
        throw ESqlBusyError(ErrText(m_db));
    if (m_db && sqlite3_errcode(m_db) == SQLITE_READONLY)
        throw ESqlError(QStringLiteral("Файл Базы Данных открыт только для чтения: изменения сохранить нельзя.\r\n") +
                        ErrText(m_db));
    throw ESqlError(ErrText(m_db));
}

bool SqlConnection::ReadOnly() const
{
    return m_db && sqlite3_db_readonly(m_db, "main") == 1;
}

// quick_check(1) stops at the first problem; its single row is either "ok" or that problem's text.
QString SqlConnection::QuickCheck() const
{
    sqlite3_stmt* st = Prepare(QStringLiteral("PRAGMA quick_check(1)"));
    SqlStmtGuard g{st};
    const int rc = sqlite3_step(st);
    if (rc == SQLITE_ROW)
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    if (rc != SQLITE_DONE)
        ThrowError();
    return QStringLiteral("ok");
}

// Compiles only the first statement of sql. The caller owns the result and must finalize it, as
// SqlStmtGuard does. A blank or comment-only string yields no statement and is refused.
sqlite3_stmt* SqlConnection::Prepare(const QString& sql) const
{
    CheckConnected();
    const QByteArray u = sql.toUtf8();
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(m_db, u.constData(), int(u.size()), &st, nullptr) != SQLITE_OK)
        ThrowError();
    if (!st)
        throw ESqlError(QStringLiteral("Empty SQL statement"));
    return st;
}

// Binds by the QVariant's type: null and invalid become NULL, and unlisted types are bound as
// their string form. SQLITE_TRANSIENT makes SQLite copy the bytes, since each local buffer dies at
// the end of its case.
void SqlConnection::BindValue(sqlite3_stmt* st, int index, const QVariant& v)
{
    int rc = SQLITE_OK;
    if (!v.isValid() || v.isNull()) {
        rc = sqlite3_bind_null(st, index);
    } else {
        switch (v.metaType().id()) {
        case QMetaType::QString: {
            const QByteArray u = v.toString().toUtf8();
            rc = sqlite3_bind_text(st, index, u.constData(), int(u.size()), SQLITE_TRANSIENT);
            break;
        }
        case QMetaType::Bool:
            rc = sqlite3_bind_int(st, index, v.toBool() ? 1 : 0);
            break;
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Char:
        case QMetaType::SChar:
        case QMetaType::UChar:
        case QMetaType::Long:
        case QMetaType::ULong:
            rc = sqlite3_bind_int64(st, index, v.toLongLong());
            break;
        case QMetaType::ULongLong: {
            const qulonglong u = v.toULongLong();
            // Values above the int64 range are bound as doubles and lose precision: 2^63 is stored
            // as 9.223372036854776e18.
            rc = u > qulonglong(std::numeric_limits<qint64>::max()) ? sqlite3_bind_double(st, index, double(u))
                                                                   : sqlite3_bind_int64(st, index, qint64(u));
            break;
        }
        case QMetaType::Double:
        case QMetaType::Float:
            rc = sqlite3_bind_double(st, index, v.toDouble());
            break;
        case QMetaType::QByteArray: {
            const QByteArray b = v.toByteArray();
            // A null pointer would bind NULL: an empty blob stays an empty blob.
            rc = b.isEmpty() ? sqlite3_bind_zeroblob(st, index, 0)
                             : sqlite3_bind_blob(st, index, b.constData(), int(b.size()), SQLITE_TRANSIENT);
            break;
        }
        default: {
            const QByteArray u = v.toString().toUtf8();
            rc = sqlite3_bind_text(st, index, u.constData(), int(u.size()), SQLITE_TRANSIENT);
            break;
        }
        }
    }
    if (rc != SQLITE_OK)
        throw ESqlError(QString::fromUtf8(sqlite3_errstr(rc)));
}

// SQLite reports names with their prefix (":id"). The lookup tries "id", then ":id", then any key
// that matches case-insensitively with its own prefix stripped, so a key "@ID" fills ":id". A name
// repeated in the SQL shares one index and is bound once. Unused keys are ignored, but every
// parameter needs a value.
void SqlConnection::BindParams(sqlite3_stmt* st, const QVariantMap& params) const
{
    const int n = sqlite3_bind_parameter_count(st);
    for (int i = 1; i <= n; ++i) {
        const char* raw = sqlite3_bind_parameter_name(st, i);
        if (!raw)
            throw ESqlError(QStringLiteral("Unnamed parameter %1 has no value").arg(i));
        const QString full = QString::fromUtf8(raw);
        const QString bare = full.mid(1);
        auto it = params.find(bare);
        if (it == params.end())
            it = params.find(full);
        if (it == params.end()) {
            for (auto j = params.begin(); j != params.end(); ++j) {
                QString k = j.key();
                if (k.startsWith(QLatin1Char(':')) || k.startsWith(QLatin1Char('@')) || k.startsWith(QLatin1Char('$')))
                    k = k.mid(1);
                if (k.compare(bare, Qt::CaseInsensitive) == 0) {
                    it = j;
                    break;
                }
            }
        }
        if (it == params.end())
            throw ESqlError(QStringLiteral("No value for parameter '%1'").arg(bare));
        BindValue(st, i, it.value());
    }
}

// Runs each statement of a script in turn with the same parameters, stepping through and
// discarding any rows. The total counts changes only from writing statements, so "UPDATE ...;
// SELECT ..." returns the update's count. A failing statement throws after the earlier ones have
// already been applied.
int SqlConnection::ExecSQL(const QString& sql, const QVariantMap& params)
{
    CheckConnected();
    const QByteArray u = sql.toUtf8();
    const char* p = u.constData();
    const char* end = p + u.size();
    int total = 0;
    while (p < end) {
        sqlite3_stmt* st = nullptr;
        const char* tail = nullptr;
        if (sqlite3_prepare_v2(m_db, p, int(end - p), &st, &tail) != SQLITE_OK)
            ThrowError();
        // The tail moves on to the next statement, and a null statement means only blanks were
        // left.
        p = tail ? tail : end;
        if (!st)
            continue; // blanks or a comment
        SqlStmtGuard g{st};
        BindParams(st, params);
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        }
        if (rc != SQLITE_DONE)
            ThrowError();
        if (!sqlite3_stmt_readonly(st))
            total += sqlite3_changes(m_db);
    }
    return total;
}

// Savepoints are named by depth: the second Begin makes sp_1 and the third makes sp_2. Commit and
// Rollback must be called in matching order.
void SqlConnection::BeginTransaction()
{
    CheckConnected();
    if (m_depth == 0)
        ExecSQL(QStringLiteral("BEGIN"));
    else
        ExecSQL(QStringLiteral("SAVEPOINT sp_%1").arg(m_depth));
    ++m_depth;
}

void SqlConnection::Commit()
{
    CheckConnected();
    if (m_depth <= 0)
        throw ESqlError(QStringLiteral("No transaction is active"));
    // Autocommit on while the depth is above zero means SQLite has already ended the transaction,
    // so the counter is cleared to match it.
    if (sqlite3_get_autocommit(m_db)) {
        // SQLite already rolled the whole transaction back after an error.
        m_depth = 0;
        throw ESqlError(QStringLiteral("The transaction was rolled back"));
    }
    if (m_depth == 1) {
        ExecSQL(QStringLiteral("COMMIT"));
    } else {
        // At depth 3 this releases sp_2, the savepoint that the third Begin made.
        ExecSQL(QStringLiteral("RELEASE sp_%1").arg(m_depth - 1));
    }
    --m_depth;
}

void SqlConnection::Rollback()
{
    CheckConnected();
    if (m_depth <= 0)
        throw ESqlError(QStringLiteral("No transaction is active"));
    // The depth is lowered before any SQL runs, so a failing rollback still pops one level. From
    // depth 2 this rolls back to sp_1.
    --m_depth;
    // SQLite may already have rolled everything back after some errors.
    if (sqlite3_get_autocommit(m_db)) {
        m_depth = 0;
        return;
    }
    if (m_depth == 0)
        ExecSQL(QStringLiteral("ROLLBACK"));
    else
        ExecSQL(QStringLiteral("ROLLBACK TO sp_%1; RELEASE sp_%1").arg(m_depth));
}

// The rowid of the latest successful insert on this handle, which may come from any thread that
// shares it.
qint64 SqlConnection::LastInsertRowId() const
{
    CheckConnected();
    return sqlite3_last_insert_rowid(m_db);
}

int SqlConnection::Changes() const
{
    CheckConnected();
    return sqlite3_changes(m_db);
}

// table_info gives the name in column 1, the declared type in 2, not-null in 3, and in 5 the
// column's position within the primary key (0 when it is not part of it). A table that does not
// exist yields an empty list.
std::vector<SqlColumnInfo> SqlConnection::TableColumns(const QString& table) const
{
    std::vector<SqlColumnInfo> r;
    sqlite3_stmt* st = Prepare(QStringLiteral("PRAGMA table_info(%1)").arg(QuoteIdentifier(table)));
    SqlStmtGuard g{st};
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        SqlColumnInfo c;
        c.name = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)));
        c.declaredType = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 2)));
        c.notNull = sqlite3_column_int(st, 3) != 0;
        c.primaryKey = sqlite3_column_int(st, 5);
        r.push_back(std::move(c));
    }
    if (rc != SQLITE_DONE)
        ThrowError();
    return r;
}

// Finds tables and views case-insensitively. The name is bound as a parameter, so it needs no
// quoting.
bool SqlConnection::TableExists(const QString& table) const
{
    sqlite3_stmt* st = Prepare(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type IN ('table','view') AND name = ?1 COLLATE NOCASE"));
    SqlStmtGuard g{st};
    BindValue(st, 1, table);
    const int rc = sqlite3_step(st);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        ThrowError();
    return rc == SQLITE_ROW;
}

// Doubles inner quotes: a"b becomes "a""b".
QString SqlConnection::QuoteIdentifier(const QString& name)
{
    QString s = name;
    s.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + s + QLatin1Char('"');
}

SqlStmtGuard::~SqlStmtGuard()
{
    sqlite3_finalize(st);
}

// ---------------------------------------------------------------- Transaction

Transaction::Transaction(SqlConnection& con) : m_con(con)
{
    m_con.BeginTransaction();
}

// If the transaction is still open, it is rolled back and any failure is logged, never thrown.
Transaction::~Transaction()
{
    if (m_open) {
        try {
            m_con.Rollback();
        } catch (...) {
            // A destructor must not throw; the connection's state is reset by SQLite.
            qCWarning(lcSwallowed).noquote() << "rollback of an abandoned transaction failed:" << CurrentErrorText();
        }
    }
}

void Transaction::Commit()
{
    if (!m_open)
        return;
    // m_open is cleared only after success, so a failed Commit is still rolled back by the
    // destructor.
    m_con.Commit();
    m_open = false;
}

void Transaction::Rollback()
{
    if (!m_open)
        return;
    // m_open is cleared first, so a rollback that fails is not tried a second time by the
    // destructor.
    m_open = false;
    m_con.Rollback();
}

// ---------------------------------------------------------------- SqlQuery

void SqlQuery::SetSQL(const QString& sql)
{
    Close();
    m_sql = sql;
    // New SQL drops every earlier parameter.
    m_params.clear();
}

// Strips one leading ':' and matches case-insensitively, adding an empty parameter the first time
// a name is seen. ParamMap's bare keys then match BindParams' first lookup.
SqlParam& SqlQuery::ParamByName(const QString& name)
{
    QString n = name.startsWith(QLatin1Char(':')) ? name.mid(1) : name;
    for (auto& p : m_params)
        if (p.first.compare(n, Qt::CaseInsensitive) == 0)
            return p.second;
    m_params.emplace_back(n, SqlParam());
    return m_params.back().second;
}

void SqlQuery::Bind(const QString& name, const QVariant& value)
{
    ParamByName(name).SetAsVariant(value);
}

QVariantMap SqlQuery::ParamMap() const
{
    QVariantMap m;
    for (const auto& p : m_params)
        m.insert(p.first, p.second.Value());
    return m;
}

// Reads every row into memory before the query becomes active. A failure discards partly read rows
// and names, so the query stays closed.
void SqlQuery::Open()
{
    Close();
    try {
        StepRows(&m_names, [this](const std::vector<QVariant>& row) { m_rows.push_back(row); });
    } catch (...) {
        m_rows.clear();
        m_names.clear();
        throw;
    }
    m_row = 0;
    m_active = true;
}

// Closes the query first, so while rows stream, FieldByName sees none. The same row vector is
// overwritten for each row, so the callback must copy what it keeps.
void SqlQuery::ForEachRow(const std::function<void(const std::vector<QVariant>& row)>& f)
{
    Close();
    StepRows(nullptr, f);
}

void SqlQuery::StepRows(QStringList* names, const std::function<void(const std::vector<QVariant>& row)>& f)
{
    if (!m_con)
        throw ESqlError(SqlConnection::NotOpenText());
    sqlite3_stmt* st = m_con->Prepare(m_sql);
    SqlStmtGuard g{st};
    m_con->BindParams(st, ParamMap());
    const int n = sqlite3_column_count(st);
    // Each column's text flag is worked out once from its declared type and then applied to every
    // row.
    std::vector<bool> text(n);
    for (int i = 0; i < n; ++i) {
        if (names)
            *names << QString::fromUtf8(sqlite3_column_name(st, i));
        text[i] = TextDeclared(sqlite3_column_decltype(st, i));
    }
    std::vector<QVariant> row(n);
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        for (int i = 0; i < n; ++i)
            row[i] = ColumnValue(st, i, text[i]);
        f(row);
    }
    if (rc != SQLITE_DONE)
        throw ESqlError(QString::fromUtf8(sqlite3_errmsg(m_con->Handle())));
}

int SqlQuery::ExecSQL()
{
    Close();
    if (!m_con)
        throw ESqlError(SqlConnection::NotOpenText());
    return m_con->ExecSQL(m_sql, ParamMap());
}

void SqlQuery::Close()
{
    m_active = false;
    m_rows.clear();
    m_names.clear();
    m_row = 0;
}

// The first case-insensitive match wins when names repeat; -1 means no such column.
int SqlQuery::FieldIndex(const QString& name) const
{
    for (int i = 0; i < m_names.size(); ++i)
        if (m_names[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

SqlField SqlQuery::FieldByName(const QString& name) const
{
    const int i = FieldIndex(name);
    if (i < 0)
        throw ESqlError(QStringLiteral("Field '%1' not found").arg(name));
    return SqlField(this, i);
}

// ---------------------------------------------------------------- SqlField

namespace {
const QVariant kNull;
}

// Past the last row, or with nothing open, it returns the shared null value instead of indexing
// m_rows.
const QVariant& SqlField::V() const
{
    if (m_q->Eof())
        return kNull;
    return m_q->m_rows[m_q->m_row][m_col];
}

QString SqlField::Name() const
{
    return m_q->FieldName(m_col);
}

QString SqlField::AsString() const { return VariantText(V()); }
qint64 SqlField::AsInteger() const { return VariantInteger(V()); }
double SqlField::AsFloat() const { return VariantFloat(V()); }
bool SqlField::AsBoolean() const { return VariantBoolean(V()); }
QByteArray SqlField::AsBytes() const { return VariantBytes(V()); }

QVariant SqlField::AsVariant() const
{
    return V();
}

// True for SQL NULL, which ColumnValue stores as an invalid QVariant, and also past the last row.
bool SqlField::IsNull() const
{
    return !V().isValid();
}
