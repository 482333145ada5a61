#pragma once
// Connection to a SQLite catalogue file and queries on it (the SQLite C API underneath).
// Errors are thrown as ESqlError carrying SQLite's message.
#include "platform/core/Errors.h"
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <deque>
#include <functional>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

// A stored UTF-8 text as it was written: a leading U+FEFF is a character of the value,
// not a byte-order mark (QString::fromUtf8 would drop it).
QString StoredText(const char* utf8, qsizetype bytes);

// One column of a table as pragma table_info reports it.
struct SqlColumnInfo
{
    QString name;
    QString declaredType;
    bool notNull = false;
    int primaryKey = 0; // position in the primary key, 0 = not part of it
};

class SqlConnection
{
public:
    SqlConnection() = default;
    ~SqlConnection();
    SqlConnection(const SqlConnection&) = delete;
    SqlConnection& operator=(const SqlConnection&) = delete;

    // Opens a database file. With failIfMissing a missing file is an error and is never created.
    // A file that is not a SQLite database fails here too. Closes a previous connection first.
    void Open(const QString& path, bool failIfMissing = true);
    void Close();
    bool Connected() const { return m_db != nullptr; }
    const QString& Path() const { return m_path; }
    sqlite3* Handle() const { return m_db; }
    // The file could be opened for reading only (write-protected file or medium).
    bool ReadOnly() const;
    // PRAGMA quick_check: "ok", or the first problem it reports.
    QString QuickCheck() const;

    // Runs one or more statements; values of ":name" parameters come from params
    // (keys with or without the ':'). Returns the rows changed.
    int ExecSQL(const QString& sql, const QVariantMap& params = {});

    // Nested calls use savepoints, so a data set may write inside a caller's transaction.
    void BeginTransaction();
    void Commit();
    void Rollback();
    bool InTransaction() const { return m_depth > 0; }
    int TransactionDepth() const { return m_depth; }

    qint64 LastInsertRowId() const;
    int Changes() const;

    // Columns of a table in their order; empty when the table does not exist.
    std::vector<SqlColumnInfo> TableColumns(const QString& table) const;
    bool TableExists(const QString& table) const;

    // "name" with inner quotes doubled: safe to put into SQL as an identifier.
    static QString QuoteIdentifier(const QString& name);

    // Helpers for the data layer: prepare one statement (throws ESqlError), bind a value
    // (QString always as text, integers/bool as integer, double as real, QByteArray as blob,
    // a null or invalid QVariant as NULL), bind a map of named values.
    sqlite3_stmt* Prepare(const QString& sql) const;
    static void BindValue(sqlite3_stmt* st, int index, const QVariant& value);
    void BindParams(sqlite3_stmt* st, const QVariantMap& params) const;
    // Throws ESqlError with the connection's current message.
    [[noreturn]] void ThrowError() const;
    void CheckConnected() const;
    // The error text of a statement asked of a catalogue that is not open.
    static QString NotOpenText();

private:
    sqlite3* m_db = nullptr;
    QString m_path;
    int m_depth = 0;
};

// Finalizes a prepared statement when the scope ends.
struct SqlStmtGuard
{
    sqlite3_stmt* st;
    ~SqlStmtGuard();
};

// Rolls back unless Commit() was called.
class Transaction
{
public:
    explicit Transaction(SqlConnection& con);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void Commit();
    void Rollback();

private:
    SqlConnection& m_con;
    bool m_open = true;
};

class SqlQuery;

// A parameter value of a query.
class SqlParam
{
public:
    void SetAsString(const QString& v) { m_value = v; }
    void SetAsInteger(qint64 v) { m_value = v; }
    void SetAsFloat(double v) { m_value = v; }
    void SetAsBoolean(bool v) { m_value = v; }
    void SetAsBytes(const QByteArray& v) { m_value = v; }
    void SetAsVariant(const QVariant& v) { m_value = v; }
    void Clear() { m_value = QVariant(); }
    const QVariant& Value() const { return m_value; }

private:
    QVariant m_value;
};

// Read access to a column of the current row of a query.
class SqlField
{
public:
    SqlField(const SqlQuery* q, int col) : m_q(q), m_col(col) {}
    QString Name() const;
    QString AsString() const;
    qint64 AsInteger() const;
    double AsFloat() const;
    bool AsBoolean() const;
    QByteArray AsBytes() const;
    QVariant AsVariant() const;
    bool IsNull() const;

private:
    const QVariant& V() const;
    const SqlQuery* m_q;
    int m_col;
};

// A statement on a connection. Open() reads all rows of a SELECT at once.
class SqlQuery
{
public:
    explicit SqlQuery(SqlConnection* con = nullptr) : m_con(con) {}
    void SetConnection(SqlConnection* con) { Close(); m_con = con; }
    SqlConnection* Connection() const { return m_con; }

    // Sets the text; closes the query and drops the parameter values.
    void SetSQL(const QString& sql);
    const QString& SQL() const { return m_sql; }
    SqlParam& ParamByName(const QString& name);
    void Bind(const QString& name, const QVariant& value);
    void ClearParams() { m_params.clear(); }

    void Open();
    // Runs a SELECT and hands each row to f as it is stepped, keeping none: for a long result
    // read once. The query stays closed.
    void ForEachRow(const std::function<void(const std::vector<QVariant>& row)>& f);
    // Runs a statement that returns no rows; returns the rows changed.
    int ExecSQL();
    void Close();
    bool Active() const { return m_active; }

    bool Eof() const { return !m_active || m_row >= (int)m_rows.size(); }
    bool Bof() const { return m_row <= 0; }
    void First() { m_row = 0; }
    void Next() { if (m_row < (int)m_rows.size()) ++m_row; }
    int RecNo() const { return m_row; }
    int RecordCount() const { return (int)m_rows.size(); }

    int FieldCount() const { return (int)m_names.size(); }
    QString FieldName(int i) const { return m_names.at(i); }
    int FieldIndex(const QString& name) const; // -1 if none; case-insensitive
    // Throws ESqlError("Field '<name>' not found").
    SqlField FieldByName(const QString& name) const;
    SqlField Fields(int i) const { return SqlField(this, i); }
    // The value at a row and column of the result.
    const QVariant& Value(int row, int col) const { return m_rows[row][col]; }

private:
    friend class SqlField;
    QVariantMap ParamMap() const;
    // Prepares, binds and steps the statement, handing each row to f; names gets the columns.
    void StepRows(QStringList* names, const std::function<void(const std::vector<QVariant>& row)>& f);

    SqlConnection* m_con;
    QString m_sql;
    std::deque<std::pair<QString, SqlParam>> m_params; // deque: ParamByName references stay valid
    QStringList m_names;
    std::vector<std::vector<QVariant>> m_rows;
    int m_row = 0;
    bool m_active = false;
};
