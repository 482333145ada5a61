#pragma once
// A table held wholly in memory with a current record, for reading; writes go through bound
// statements and come back by Refresh or RefreshRecord.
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

// Read access to one field of the current record.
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

private:
    ClientDataSet* m_ds;
    int m_col;
};

class ClientDataSet : public QObject
{
    Q_OBJECT
public:
    explicit ClientDataSet(QObject* parent = nullptr);
    ~ClientDataSet() override;

    void SetConnection(SqlConnection* con) { m_con = con; }
    SqlConnection* Connection() const { return m_con; }
    void SetTableName(const QString& name) { m_table = name; }
    const QString& TableName() const { return m_table; }

    // Reads the table's columns and all its rows. Throws ESqlError.
    void Open();
    // Drops the rows.
    void Close();
    bool Active() const { return m_active; }
    // Reloads the rows, keeping the current record by rowid where it still exists.
    void Refresh();
    // Reads one row again after a write that did not go through this data set: a changed row
    // takes the file's values, a new one is appended, a row gone from the file is removed.
    // With makeCurrent a row read becomes the current record.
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
        qint64 rowid = 0;
        std::vector<QVariant> values;
    };

    void CheckActive() const;
    void SetCurrent(int row);
    void ReadRows(sqlite3_stmt* st, std::vector<Row>& out, int reserve);
    void ReadRow(sqlite3_stmt* st, Row& row);
    QString SelectSql() const;
    const QVariant& CurrentValue(int col) const;

    SqlConnection* m_con = nullptr;
    QString m_table;
    std::vector<FieldDef> m_fields;
    std::vector<Row> m_rows;
    bool m_active = false;
    int m_cur = 0;
    bool m_eof = true;
    bool m_bof = true;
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
