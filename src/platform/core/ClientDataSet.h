#pragma once
// A table held wholly in memory with a current record and cached edits, written back to the
// database by ApplyUpdates (by rowid, bound values, quoted column names, one transaction).
#include "SqlConnection.h"
#include "VariantConvert.h"
#include <QHash>
#include <QObject>
#include <QString>
#include <QVariant>
#include <vector>

enum class FieldKind { String, Memo, Integer, Float, Boolean, DateTime, Blob };


// Maps a declared SQL column type to a field kind (TEXT and MEMO both give Memo).
FieldKind FieldKindFromDeclaredType(const QString& declaredType);

// What a field of the kind holds when it is given v: numbers and yes/no given as text become
// numbers where they parse, an empty text there is null; other kinds keep texts and bytes.
QVariant FieldValueOfKind(FieldKind kind, const QVariant& v);
// The value bound when a field of the kind is written: yes/no as the texts "True"/"False", as
// the catalogue files hold them; everything else as it is.
QVariant StoredValueOfKind(FieldKind kind, const QVariant& fieldValue);
// Refuses what a field of the kind cannot hold (a word in a number, yes/no or date field):
// throws ESqlError naming the value and the field. `fieldValue` is what FieldValueOfKind gave.
void CheckValueOfKind(FieldKind kind, const QVariant& given, const QVariant& fieldValue, const QString& field);

class ClientDataSet;

// Access to one field of the current record (or of the edit buffer while editing).
class Field
{
public:
    Field(ClientDataSet* ds, int col) : m_ds(ds), m_col(col) {}
    int Index() const { return m_col; }
    QString FieldName() const;
    FieldKind Kind() const;

    // Null gives "", 0, 0.0, false, empty bytes. A Boolean field's text is "True"/"False".
    QString AsString() const;
    qint64 AsInteger() const;
    double AsFloat() const;
    bool AsBoolean() const;
    QByteArray AsBytes() const;
    QVariant AsVariant() const;
    bool IsNull() const;

    // Setters need Edit or Insert state (else ESqlError). A text set on a number or
    // Boolean field is stored as that type when it parses; an empty text there gives null.
    void SetAsString(const QString& v);
    void SetAsInteger(qint64 v);
    void SetAsFloat(double v);
    void SetAsBoolean(bool v);
    void SetAsBytes(const QByteArray& v);
    void SetAsVariant(const QVariant& v);
    void Clear();

private:
    ClientDataSet* m_ds;
    int m_col;
};

class ClientDataSet : public QObject
{
    Q_OBJECT
public:
    enum class DataSetState { Inactive, Browse, Edit, Insert };

    explicit ClientDataSet(QObject* parent = nullptr);
    ~ClientDataSet() override;

    void SetConnection(SqlConnection* con) { m_con = con; }
    SqlConnection* Connection() const { return m_con; }
    void SetTableName(const QString& name) { m_table = name; }
    const QString& TableName() const { return m_table; }

    // Reads the table's columns and all its rows. Throws ESqlError.
    void Open();
    // Drops rows and cached changes.
    void Close();
    bool Active() const { return m_state != DataSetState::Inactive; }
    // Reloads the rows, keeping the current record by rowid where it still exists.
    // Posts a pending edit first; refuses while changes wait to be applied.
    void Refresh();
    // Reads one row again after a write that did not go through this data set: a changed row
    // takes the file's values, a new one is appended, a row gone from the file is removed.
    // With makeCurrent a row read becomes the current record. Refuses while changes wait.
    void RefreshRecord(qint64 rowid, bool makeCurrent = false);

    // Field definitions.
    int FieldCount() const { return (int)m_fields.size(); }
    QString FieldName(int i) const { return m_fields.at(i).name; }
    QString FieldDeclaredType(int i) const { return m_fields.at(i).declaredType; }
    int FieldIndex(const QString& name) const; // -1 if none; case-insensitive
    ::FieldKind FieldKindAt(int i) const { return m_fields.at(i).kind; }

    // Current record.
    int RecNo() const { return m_rows.empty() ? -1 : m_cur; }
    int RecordCount() const { return (int)m_rows.size(); }
    bool IsEmpty() const { return m_rows.empty(); }
    void First();
    void Last();
    void Next();
    void Prior();
    void MoveTo(int row);
    bool Eof() const { return m_eof; }
    bool Bof() const { return m_bof; }
    // Moves to the first record whose field equals value; false (current unchanged) if none.
    bool Locate(const QString& field, const QVariant& value, bool caseInsensitive = false);

    // Raw access for views.
    const QVariant& Value(int row, int col) const { return m_rows[row].values[col]; }
    qint64 RowId(int row) const { return m_rows[row].rowid; }
    // Row index of a rowid, -1 if none.
    int RowOfRowId(qint64 rowid) const;

    // Throws ESqlError("Field '<name>' not found").
    Field FieldByName(const QString& name);
    Field Fields(int i);

    // Editing.
    DataSetState State() const { return m_state; }
    void Append();
    void Edit();
    void Post();
    void Cancel();
    void Delete();

    // Cached changes.
    int ChangeCount() const { return (int)m_log.size(); }
    // Writes all cached changes in one transaction (a savepoint inside a caller's one): all or
    // nothing, there is no error count to allow. Returns 0. On failure throws ESqlError and keeps
    // the change log and the rows as they were.
    int ApplyUpdates();
    // Drops the cached changes and restores the rows as last read.
    void CancelUpdates();

signals:
    void resetDone();
    void rowInserted(int row);
    void rowRemoved(int row);
    void rowChanged(int row);
    void currentChanged(int row);

private:
    friend class Field;
    struct FieldDef
    {
        QString name;
        QString declaredType;
        ::FieldKind kind;
    };
    struct Row
    {
        qint64 rowid = 0; // 0 until an appended row is applied
        quint64 key = 0;  // stable identity within this data set
        std::vector<QVariant> values;
    };
    enum class ChangeKind { Insert, Update, Delete };
    struct Change
    {
        ChangeKind kind;
        quint64 key;
        qint64 rowid;
        std::vector<QVariant> original; // values as last read (Update/Delete)
        std::vector<bool> changed;      // Update: columns changed
        int position;                   // Delete: index the row had
    };

    void CheckActive() const;
    void BindFieldValue(sqlite3_stmt* st, int index, int col, const QVariant& v) const;
    void CheckBrowse();
    void SetCurrent(int row);
    int RowOfKey(quint64 key) const;
    void ReadRows(sqlite3_stmt* st, std::vector<Row>& out, int reserve);
    void ReadRow(sqlite3_stmt* st, Row& row);
    QString SelectSql() const;
    const QVariant& CurrentValue(int col) const;
    void SetValue(int col, const QVariant& v);
    void LogInsert(const Row& row);
    void LogUpdate(const Row& before, const Row& after);
    void LogDelete(const Row& row, int position);

    SqlConnection* m_con = nullptr;
    QString m_table;
    std::vector<FieldDef> m_fields;
    std::vector<Row> m_rows;
    std::vector<Change> m_log;
    Row m_buffer;
    std::vector<bool> m_bufferSet; // Insert: columns given a value
    DataSetState m_state = DataSetState::Inactive;
    int m_cur = 0;
    bool m_eof = true;
    bool m_bof = true;
    quint64 m_nextKey = 1;
    std::vector<QChar> m_scratch; // text decoding buffer of the row reader
    struct Intern
    {
        QHash<QByteArray, QString> map;
        int lookups = 0;
        int hits = 0;
        bool active = true;
    };
    std::vector<Intern> m_intern; // per column, while rows are read
};
