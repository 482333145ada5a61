#pragma once
// A table held wholly in memory with a current record, for reading; writes go through bound
// statements and come back by Refresh or RefreshRecord.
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

// Memory for the large arrays of a table read, in 2 MB pages where the system grants them: each
// 4 KB page of fresh memory is a fault of its own on first touch, and for a table of tens of
// megabytes the faults cost more than the reading; a 2 MB page is one fault.
namespace LargePages {
constexpr size_t kSize = size_t(1) << 21;
inline size_t Round(size_t bytes) { return (bytes + kSize - 1) & ~(kSize - 1); }
// bytes (a multiple of kSize) aligned to kSize; nullptr when it cannot be mapped.
void* Map(size_t bytes);
// A mapping of Map's grown to newBytes (a multiple of kSize): its pages move, its bytes are not
// copied. nullptr, p untouched, when it cannot.
void* Grow(void* p, size_t oldBytes, size_t newBytes);
void Unmap(void* p, size_t bytes);
}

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
    // With it on, Open and Refresh read a large table in rowid ranges side by side, each range
    // on a read-only connection of its own, under one read of the file (the same rows as one
    // statement gives). Off by default: a small table gains nothing.
    void SetReadInParts(bool on) { m_readInParts = on; }
    // How many ranges the last Open or Refresh read (1: one statement).
    int LastReadParts() const { return m_lastReadParts; }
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
    // Growable array of trivially copyable items in one block: realloc'ed while small, in large
    // pages once past kLargeBytes. Growing a large one moves no bytes (the pages are remapped)
    // and never holds two copies at once.
    template <typename T>
    class PodArray
    {
    public:
        PodArray() = default;
        PodArray(PodArray&& o) noexcept { swap(o); }
        PodArray& operator=(PodArray&& o) noexcept { PodArray t(std::move(o)); swap(t); return *this; }
        ~PodArray();
        void swap(PodArray& o) noexcept;
        size_t size() const { return m_size; }
        bool empty() const { return m_size == 0; }
        T& operator[](size_t i) { return m_data[i]; }
        const T& operator[](size_t i) const { return m_data[i]; }
        T* grow(size_t n); // appends n uninitialised items, returns the first
        T* data() { return m_data; }
        void shrink(size_t n) { m_size -= n; }
        void erase(size_t at, size_t n);

    private:
        T* m_data = nullptr;
        size_t m_size = 0;
        size_t m_cap = 0;
        size_t m_ready = 0; // items whose pages are already mapped
        bool m_mapped = false; // m_data is LargePages' (m_cap items exactly)
    };
    // Maps the pages of a range about to be written in one call rather than a fault a page:
    // reading a large table touches tens of megabytes of fresh memory. Only a hint.
    static void Prefault(void* from, size_t bytes);
    static constexpr size_t kPrefaultBytes = size_t(1) << 20;
    // Arrays past this take large pages: a small table keeps its few 4 KB pages.
    static constexpr size_t kLargeBytes = size_t(1) << 20;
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

    void CheckActive() const;
    void SetCurrent(int row);
    // Every row of the table into out: in ranges where asked and worth it, else one statement.
    void ReadTable(Store& out);
    bool ReadTableInParts(Store& out);
    void ReadRows(sqlite3* db, sqlite3_stmt* st, Store& out) const;
    void ReadRow(sqlite3_stmt* st, Store& out, std::vector<Intern>* intern) const;
    void PutText(Store& out, size_t at, Intern* in, const char* t, int len) const;
    // b's rows after a's; b is left empty.
    static void Append(Store& a, Store& b);
    static void NewTextBlock(Store& out);
    QString SelectSql() const;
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
};

template <typename T>
ClientDataSet::PodArray<T>::~PodArray()
{
    if (m_mapped)
        LargePages::Unmap(m_data, m_cap * sizeof(T));
    else
        std::free(m_data);
}

template <typename T>
void ClientDataSet::PodArray<T>::swap(PodArray& o) noexcept
{
    std::swap(m_data, o.m_data);
    std::swap(m_size, o.m_size);
    std::swap(m_cap, o.m_cap);
    std::swap(m_ready, o.m_ready);
    std::swap(m_mapped, o.m_mapped);
}

template <typename T>
T* ClientDataSet::PodArray<T>::grow(size_t n)
{
    static_assert(LargePages::kSize % sizeof(T) == 0);
    if (m_size + n > m_cap) {
        size_t cap = std::max({m_size + n, m_cap + m_cap / 2, size_t(1024)});
        T* p = nullptr;
        if (cap * sizeof(T) >= kLargeBytes) {
            const size_t bytes = LargePages::Round(cap * sizeof(T));
            if (m_mapped) {
                p = static_cast<T*>(LargePages::Grow(m_data, m_cap * sizeof(T), bytes));
            } else if ((p = static_cast<T*>(LargePages::Map(bytes)))) {
                if (m_size)
                    std::memcpy(static_cast<void*>(p), m_data, m_size * sizeof(T));
                std::free(m_data);
                m_mapped = true;
            }
            if (p)
                cap = bytes / sizeof(T);
        }
        if (!p && !m_mapped)
            p = static_cast<T*>(std::realloc(static_cast<void*>(m_data), cap * sizeof(T)));
        if (!p)
            throw std::bad_alloc();
        if (p != m_data)
            m_ready = std::min(m_ready, m_size);
        m_data = p;
        m_cap = cap;
    }
    T* at = m_data + m_size;
    m_size += n;
    if (m_size > m_ready) {
        const size_t ready = std::min(m_cap, std::max(m_size, m_ready + kPrefaultBytes / sizeof(T)));
        Prefault(m_data + m_ready, (ready - m_ready) * sizeof(T));
        m_ready = ready;
    }
    return at;
}

template <typename T>
void ClientDataSet::PodArray<T>::erase(size_t at, size_t n)
{
    std::memmove(static_cast<void*>(m_data + at), m_data + at + n, (m_size - at - n) * sizeof(T));
    m_size -= n;
}
