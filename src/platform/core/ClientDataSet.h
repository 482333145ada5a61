#pragma once
// A table held wholly in memory with a current record, for reading; writes go through bound
// statements and come back by Refresh or RefreshRecord.
#include "platform/core/LargePages.h"
#include "platform/core/SqlConnection.h"
#include "platform/core/VariantConvert.h"
#include <QHash>
#include <QObject>
#include <QString>
#include <QVariant>
#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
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
    // Starts Open's read of the rows on a thread of its own, so that the caller can go on with
    // other work meanwhile; Open then takes the rows, or throws what it would have thrown. Until
    // then the data set stays closed and the read uses its connection.
    void BeginOpen();
    // Waits for a read BeginOpen started and drops it; the data set stays closed.
    void CancelOpen();
    // With it on, Open and Refresh read a large table in rowid ranges side by side, each range
    // on a read-only connection of its own, under one read of the file (the same rows as one
    // statement gives). Off by default: a small table gains nothing.
    void SetReadInParts(bool on) { m_readInParts = on; }
    // How many ranges the last read of rows read (1: one statement).
    int LastReadParts() const { return m_lastReadParts; }
    // For tests: the reads of a table read in ranges fail at one point with std::bad_alloc, as
    // when address space runs short (each is checked once a read, a range, a worker or the join,
    // never per row). Start fails before anything is read or reserved; OneStatement fails there
    // and the read in one statement after it as well.
    enum class RangedReadFault { None, Start, CallersRange, WorkersRange, WorkerStart, Join, OneStatement };
    static void SetRangedReadFault(RangedReadFault fault);
    // Drops the rows.
    void Close();
    bool Active() const { return m_active; }
    // Reloads the rows, keeping the current record by rowid where it still exists.
    void Refresh();
    // After rows were added through this data set's connection (an import), reads only the rows
    // past the last one it holds: what Refresh reads, while no other connection has committed
    // since the last read and the other changes were told (RefreshRecord). Otherwise, or when
    // the columns changed, a Refresh. Throws ESqlError; the rows held then stay as they were.
    void RefreshNewRows();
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
    int RecNo() const { return IsEmpty() ? -1 : m_cur; }
    int RecordCount() const { return int(m_store.rowids.size()); }
    bool IsEmpty() const { return m_store.rowids.empty(); }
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
    // The value as SQLite gave it (a text column's value always as text); null for NULL.
    QVariant Value(int row, int col) const { return CellValue(Cell(row, col)); }
    // A text cell's characters without a copy, valid until the rows are read again; false (out
    // untouched) for a null cell or one that holds a number, yes/no or bytes.
    bool TextAt(int row, int col, QStringView& out) const
    {
        const size_t cell = Cell(row, col);
        if (m_store.tags[cell] != TagText && m_store.tags[cell] != TagLongText)
            return false;
        out = CellText(cell);
        return true;
    }
    // A number cell's value as a double, as Value's number reads; false for any other cell.
    bool NumberAt(int row, int col, double& out) const
    {
        const size_t cell = Cell(row, col);
        if (m_store.tags[cell] == TagInteger)
            out = double(qint64(m_store.cells[cell]));
        else if (m_store.tags[cell] == TagFloat)
            out = std::bit_cast<double>(m_store.cells[cell]);
        else
            return false;
        return true;
    }
    qint64 RowId(int row) const { return m_store.rowids[size_t(row)]; }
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
    template <typename T>
    using PodArray = ::PodArray<T>;
    // A text block freed as it was got: from LargePages (mappedBytes) or by delete[].
    struct BlockFree
    {
        size_t mappedBytes = 0;
        void operator()(char16_t* p) const
        {
            if (mappedBytes)
                LargePages::Unmap(p, mappedBytes);
            else
                delete[] p;
        }
    };
    using TextBlock = std::unique_ptr<char16_t[], BlockFree>;
    enum Tag : quint8 { TagNull, TagInteger, TagFloat, TagBoolean, TagText, TagLongText, TagBlob };
    // Every row as a row of 8-byte cells with a tag byte each; texts as UTF-16 in large shared
    // blocks (a cell holds block, offset and length), repeated texts once.
    struct Store
    {
        PodArray<qint64> rowids;
        PodArray<quint64> cells;
        PodArray<quint8> tags;
        std::vector<TextBlock> blocks;
        size_t blockUnits = 0; // size of the last block
        size_t blockUsed = 0;
        size_t blockReady = 0; // units of the last block whose pages are mapped
        std::vector<QString> longTexts; // texts too long for a cell's length bits
        std::vector<QByteArray> blobs;
        bool large = false; // many rows to come: no small first block
    };
    struct Intern
    {
        QHash<QByteArray, quint64> map; // short texts only
        std::string prev; // the previous row's text, compared before any hashing
        quint64 prevCell = 0;
        quint8 prevTag = TagNull;
        int lookups = 0;
        int hits = 0;
        bool active = true;
    };

    struct PendingRead;
    void CheckActive() const;
    void SetCurrent(int row);
    // The table's columns as fields; throws as Open does when there is no table to read.
    std::vector<FieldDef> ReadFields() const;
    // The same without the checks of the connection and the name (an open data set has both).
    std::vector<FieldDef> TableFields() const;
    void Install(std::vector<FieldDef> fields, Store rows, qint64 version, int parts);
    // The current record after the rows were read again; tells the views.
    void RowsReread(qint64 keep, int oldCur);
    // Every row of the table into out: in ranges where asked and worth it, else one statement
    // (also after any failure of the ranges); parts is how many ranges. With after, only the
    // rows past that rowid. Short of memory it throws ESqlError saying so. Touches no member,
    // so that it can run on a thread of its own.
    void ReadTable(const std::vector<FieldDef>& fields, Store& out, const qint64* after, int& parts) const;
    // False (or a throw, short of memory) when it read nothing; out is then to be dropped.
    bool ReadTableInParts(const std::vector<FieldDef>& fields, Store& out, const qint64* after, int& parts) const;
    // What changes when another connection commits; -1 when it cannot be asked.
    qint64 DataVersion() const;
    void ReadRows(const std::vector<FieldDef>& fields, sqlite3* db, sqlite3_stmt* st, Store& out) const;
    void ReadRow(const std::vector<FieldDef>& fields, sqlite3_stmt* st, Store& out, std::vector<Intern>* intern) const;
    void PutText(Store& out, size_t at, Intern* in, const char* t, int len) const;
    // b's rows after a's; b is left empty.
    static void Append(Store& a, Store& b);
    static void NewTextBlock(Store& out);
    QString SelectSql(const std::vector<FieldDef>& fields) const;
    QVariant CurrentValue(int col) const;
    size_t Cell(int row, int col) const { return size_t(row) * m_fields.size() + size_t(col); }
    QVariant CellValue(size_t cell) const;
    QStringView CellText(size_t cell) const;
    void ReleaseRow(int row);

    SqlConnection* m_con = nullptr;
    QString m_table;
    std::vector<FieldDef> m_fields;
    Store m_store;
    bool m_active = false;
    int m_cur = 0;
    bool m_eof = true;
    bool m_bof = true;
    bool m_readInParts = false;
    int m_lastReadParts = 0;
    qint64 m_readVersion = -1; // DataVersion() as the rows were last read whole; -1: unknown
    std::unique_ptr<PendingRead> m_pending; // BeginOpen's read
};

