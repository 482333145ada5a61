#include "platform/core/ClientDataSet.h"
#include "platform/core/DateText.h"
#include "platform/core/Swallowed.h"
#include "platform/core/Utf8.h"
#include "platform/core/VariantConvert.h"
#include <QScopeGuard>
#include <QStringDecoder>
#include <atomic>
#include <bit>
#include <exception>
#include <limits>
#include <sqlite3.h>
#include <thread>

namespace {
constexpr size_t kBlockUnits = size_t(1) << 20; // UTF-16 units of one text block (2 MB)
constexpr size_t kFirstBlockUnits = size_t(1) << 17; // the first block's: a small table's texts
constexpr int kOffsetBits = 20;
constexpr int kLengthBits = 22;
constexpr int kLongTextBytes = 1 << 17; // longer texts are strings of their own
constexpr int kInternBytes = 128; // longer texts are compared with the previous row's only

quint64 TextCell(size_t block, size_t offset, size_t length)
{
    return (quint64(block) << (kOffsetBits + kLengthBits)) | (quint64(offset) << kLengthBits) | quint64(length);
}

// Holds the connection's lock over a whole read, so that the column reads do not take it each.
struct DbLock
{
    explicit DbLock(sqlite3* db) : m(sqlite3_db_mutex(db)) { sqlite3_mutex_enter(m); }
    ~DbLock() { sqlite3_mutex_leave(m); }
    DbLock(const DbLock&) = delete;
    DbLock& operator=(const DbLock&) = delete;
    sqlite3_mutex* m;
};

QString ErrMsg(sqlite3* db)
{
    return QString::fromUtf8(sqlite3_errmsg(db));
}

QString NoMemoryText(const QString& table)
{
    return QStringLiteral("Недостаточно памяти для чтения таблицы '%1'").arg(table);
}

std::atomic<int> g_rangedReadFault{0};

// Where a test asked the ranged reads to fail.
void FailIfAsked(ClientDataSet::RangedReadFault at)
{
    if (g_rangedReadFault.load(std::memory_order_relaxed) == int(at))
        throw std::bad_alloc();
}

}

void ClientDataSet::SetRangedReadFault(RangedReadFault fault)
{
    g_rangedReadFault.store(int(fault), std::memory_order_relaxed);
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

// ---------------------------------------------------------------- ClientDataSet

// BeginOpen's read: what Open would have read, or why it failed.
struct ClientDataSet::PendingRead
{
    std::vector<FieldDef> fields;
    Store rows;
    qint64 version = -1;
    int parts = 0;
    std::exception_ptr error;
    std::thread thread;
};

ClientDataSet::ClientDataSet(QObject* parent) : QObject(parent) {}

ClientDataSet::~ClientDataSet()
{
    CancelOpen();
}

void ClientDataSet::CheckActive() const
{
    if (!m_active)
        throw ESqlError(QStringLiteral("%1: Cannot perform this operation on a closed dataset").arg(m_table));
}

QString ClientDataSet::SelectSql(const std::vector<FieldDef>& fields) const
{
    QString sql = QStringLiteral("SELECT rowid");
    for (const auto& f : fields)
        sql += QLatin1String(", ") + SqlConnection::QuoteIdentifier(f.name);
    sql += QLatin1String(" FROM ") + SqlConnection::QuoteIdentifier(m_table);
    return sql;
}

// A text into the store's blocks as UTF-16 of exactly its length; repeated texts of a column
// (language, binding, place) take the cell of their first reading.
void ClientDataSet::PutText(Store& out, size_t at, Intern* in, const char* t, int len) const
{
    if (in && in->prevTag != TagNull && in->prev.size() == size_t(len) && std::memcmp(in->prev.data(), t, size_t(len)) == 0) {
        out.cells[at] = in->prevCell;
        out.tags[at] = in->prevTag;
        return;
    }
    const bool hashed = in && in->active && len <= kInternBytes;
    if (hashed) {
        ++in->lookups;
        const auto it = in->map.constFind(QByteArray::fromRawData(t, len));
        if (it != in->map.constEnd()) {
            ++in->hits;
            out.cells[at] = it.value();
            out.tags[at] = TagText;
            in->prev.assign(t, size_t(len));
            in->prevCell = it.value();
            in->prevTag = TagText;
            return;
        }
    }
    if (len > kLongTextBytes) {
        out.longTexts.push_back(StoredText(t, len));
        out.cells[at] = out.longTexts.size() - 1;
        out.tags[at] = TagLongText;
    } else {
        if (out.blocks.empty() || out.blockUsed + size_t(len) > out.blockUnits)
            NewTextBlock(out);
        if (out.blockUsed + size_t(len) > out.blockReady) {
            const size_t ready = std::min(out.blockUnits, std::max(out.blockUsed + size_t(len), out.blockReady + LargePages::kPrefaultBytes / 2));
            LargePages::Prefault(out.blocks.back().get() + out.blockReady, (ready - out.blockReady) * sizeof(char16_t));
            out.blockReady = ready;
        }
        char16_t* p = out.blocks.back().get() + out.blockUsed;
        int n = int(Utf8::DecodeCommon(t, len, p));
        if (n < 0) {
            // Never more UTF-16 units than UTF-8 bytes; a leading U+FEFF is text like any other.
            QStringDecoder dec(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
            QChar* begin = reinterpret_cast<QChar*>(p);
            n = int(dec.appendToBuffer(begin, QByteArrayView(t, len)) - begin);
        }
        out.cells[at] = TextCell(out.blocks.size() - 1, out.blockUsed, size_t(n));
        out.tags[at] = TagText;
        out.blockUsed += size_t(n);
    }
    if (!in)
        return;
    if (hashed) {
        if (in->map.size() < 512 && out.tags[at] == TagText)
            in->map.insert(QByteArray(t, len), out.cells[at]);
        if (in->lookups >= 2048 && in->hits * 2 < in->lookups) {
            in->active = false; // mostly unique texts: not worth the lookups
            in->map.clear();
        }
    }
    in->prev.assign(t, size_t(len));
    in->prevCell = out.cells[at];
    in->prevTag = out.tags[at];
}

// The first block is small and of plain memory; the next ones are of large pages.
void ClientDataSet::NewTextBlock(Store& out)
{
    static_assert(kFirstBlockUnits >= size_t(kLongTextBytes), "a short text fits in any block");
    static_assert(kBlockUnits * sizeof(char16_t) == LargePages::kSize);
    if (out.blocks.size() == out.blocks.capacity())
        out.blocks.reserve(std::max<size_t>(8, out.blocks.size() * 2));
    char16_t* p = nullptr;
    size_t units = kFirstBlockUnits, mapped = 0;
    if (!out.blocks.empty() || out.large) {
        units = kBlockUnits;
        if ((p = static_cast<char16_t*>(LargePages::Map(LargePages::kSize))))
            mapped = LargePages::kSize;
    }
    if (!p)
        p = new char16_t[units];
    out.blocks.emplace_back(p, BlockFree{mapped});
    out.blockUnits = units;
    out.blockUsed = 0;
    out.blockReady = 0;
}

// The cells are read through their sqlite3_value: the caller holds the connection's lock, which
// the sqlite3_column_* calls would each take again (three times a cell).
void ClientDataSet::ReadRow(const std::vector<FieldDef>& fields, sqlite3_stmt* st, Store& out, std::vector<Intern>* intern) const
{
    const size_t n = fields.size();
    *out.rowids.grow(1) = sqlite3_value_int64(sqlite3_column_value(st, 0));
    const size_t at = out.cells.size();
    out.cells.grow(n);
    std::memset(out.tags.grow(n), TagNull, n);
    for (size_t i = 0; i < n; ++i) {
        sqlite3_value* v = sqlite3_column_value(st, int(i) + 1);
        const int type = sqlite3_value_type(v);
        if (type == SQLITE_NULL) {
            out.cells[at + i] = 0;
            continue;
        }
        quint8& tag = out.tags[at + i];
        quint64& cell = out.cells[at + i];
        switch (fields[i].kind) {
        case FieldKind::Integer:
            if (type == SQLITE_INTEGER) {
                cell = quint64(sqlite3_value_int64(v));
                tag = TagInteger;
                continue;
            }
            if (type == SQLITE_FLOAT) {
                cell = std::bit_cast<quint64>(sqlite3_value_double(v));
                tag = TagFloat;
                continue;
            }
            break;
        case FieldKind::Float:
            if (type == SQLITE_INTEGER || type == SQLITE_FLOAT) {
                cell = std::bit_cast<quint64>(sqlite3_value_double(v));
                tag = TagFloat;
                continue;
            }
            break;
        case FieldKind::Boolean:
            if (type == SQLITE_INTEGER || type == SQLITE_FLOAT) {
                cell = sqlite3_value_double(v) != 0;
                tag = TagBoolean;
                continue;
            }
            if (type == SQLITE_TEXT) {
                const char* t = reinterpret_cast<const char*>(sqlite3_value_text(v));
                if (t && (qstricmp(t, "true") == 0 || qstricmp(t, "false") == 0)) {
                    cell = qstricmp(t, "true") == 0;
                    tag = TagBoolean;
                    continue;
                }
            }
            break;
        case FieldKind::Blob: {
            // Pictures are read whole.
            const char* p = static_cast<const char*>(sqlite3_value_blob(v));
            const int len = sqlite3_value_bytes(v);
            if (!p && len > 0)
                throw ESqlError(QString::fromUtf8(sqlite3_errstr(SQLITE_NOMEM)));
            out.blobs.emplace_back(p, len);
            cell = out.blobs.size() - 1;
            tag = TagBlob;
            continue;
        }
        default:
            break;
        }
        // Text columns are read as text whatever SQLite stored.
        const char* t = reinterpret_cast<const char*>(sqlite3_value_text(v));
        if (!t)
            throw ESqlError(QString::fromUtf8(sqlite3_errstr(SQLITE_NOMEM))); // only a failed allocation gives no text
        PutText(out, at + i, intern ? &(*intern)[i] : nullptr, t, sqlite3_value_bytes(v));
    }
}

void ClientDataSet::ReadRows(const std::vector<FieldDef>& fields, sqlite3* db, sqlite3_stmt* st, Store& out) const
{
    std::vector<Intern> intern(fields.size());
    int rc;
    // Only this thread uses the connection; the lock spares a lock per column read.
    DbLock lock(db);
    while ((rc = sqlite3_step(st)) == SQLITE_ROW)
        ReadRow(fields, st, out, &intern);
    if (rc != SQLITE_DONE)
        throw ESqlError(ErrMsg(db));
}

void ClientDataSet::ReadTable(const std::vector<FieldDef>& fields, Store& out, const qint64* after, int& parts) const
{
    if (m_readInParts) {
        // Whatever stops the ranges (short memory among it) leaves the rows to one statement,
        // which needs less: the ranges' memory is given back before it starts.
        try {
            if (ReadTableInParts(fields, out, after, parts))
                return;
        } catch (const std::exception&) {
            qCWarning(lcSwallowed).noquote() << "the ranged read of" << m_table
                                             << "failed, read in one statement:" << CurrentErrorText();
        }
        out = Store();
    }
    parts = 1;
    try {
        if (m_readInParts)
            FailIfAsked(RangedReadFault::OneStatement);
        sqlite3_stmt* st = m_con->Prepare(SelectSql(fields) + QLatin1String(after ? " WHERE rowid > ?1 ORDER BY rowid" : " ORDER BY rowid"));
        SqlStmtGuard g{st};
        if (after)
            sqlite3_bind_int64(st, 1, *after);
        ReadRows(fields, m_con->Handle(), st, out);
    } catch (const std::bad_alloc&) {
        out = Store();
        throw ESqlError(NoMemoryText(m_table));
    }
}

qint64 ClientDataSet::DataVersion() const
{
    sqlite3_stmt* st = nullptr;
    sqlite3* db = m_con ? m_con->Handle() : nullptr;
    if (!db || sqlite3_prepare_v2(db, "PRAGMA main.data_version", -1, &st, nullptr) != SQLITE_OK) {
        sqlite3_finalize(st);
        return -1;
    }
    const qint64 v = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int64(st, 0) : -1;
    sqlite3_finalize(st);
    return v;
}

namespace {
constexpr qint64 kRowsPerPart = 20000; // a smaller range costs more in its connection than it saves
constexpr int kMaxParts = 4;
// A range's cells reserved at most (256 MB): address space only, a page is taken when written.
constexpr quint64 kReserveCells = quint64(1) << 25;

struct StmtFree
{
    void operator()(sqlite3_stmt* st) const { sqlite3_finalize(st); }
};
using Stmt = std::unique_ptr<sqlite3_stmt, StmtFree>;

// The file at the connection's name is no longer the one it has open (renamed, deleted,
// replaced); unknown counts as moved.
bool FileMoved(sqlite3* db)
{
    int moved = 1;
    return sqlite3_file_control(db, "main", SQLITE_FCNTL_HAS_MOVED, &moved) != SQLITE_OK || moved != 0;
}

Stmt PrepareOn(sqlite3* db, const QByteArray& sql)
{
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &st, nullptr) != SQLITE_OK) {
        sqlite3_finalize(st);
        return nullptr;
    }
    return Stmt(st);
}
}

// The calling thread reads the first range on the data set's connection; the others are read by
// workers, which open the file by its name. The file cannot change between the ranges: a
// statement kept stepping on the data set's connection holds the file's shared lock from before
// the first range to after the last, and no writer commits past it; the file at the name must be
// the connection's own before and after. A file in WAL mode gives each reader a snapshot of its
// own, an open transaction holds rows no other connection sees: those read in one statement, as
// does anything a worker cannot do (its connection busy or refused). False: nothing was read.
bool ClientDataSet::ReadTableInParts(const std::vector<FieldDef>& fields, Store& out, const qint64* after, int& partsRead) const
{
    FailIfAsked(RangedReadFault::Start);
    FailIfAsked(RangedReadFault::OneStatement);
    sqlite3* db = m_con->Handle();
    const unsigned cores = std::thread::hardware_concurrency();
    if (cores < 2 || !sqlite3_threadsafe() || !sqlite3_get_autocommit(db))
        return false;
    const char* path = sqlite3_db_filename(db, "main");
    if (!path || !*path || FileMoved(db))
        return false; // an in-memory catalogue, or the workers would open another file at its name
    const QByteArray table = SqlConnection::QuoteIdentifier(m_table).toUtf8();
    Stmt pin = PrepareOn(db, "SELECT rowid FROM " + table + (after ? " WHERE rowid > ?1" : "") + " ORDER BY rowid");
    if (pin && after)
        sqlite3_bind_int64(pin.get(), 1, *after);
    if (!pin || sqlite3_step(pin.get()) != SQLITE_ROW)
        return false; // empty, or the file cannot be read: the plain read says why
    // The pin's first row is the lowest rowid; max() alone is one b-tree descent (with min()
    // beside it SQLite scans the table).
    const qint64 lo = sqlite3_column_int64(pin.get(), 0);
    Stmt last = PrepareOn(db, "SELECT max(rowid) FROM " + table);
    if (!last || sqlite3_step(last.get()) != SQLITE_ROW)
        return false;
    const qint64 hi = sqlite3_column_int64(last.get(), 0);
    last.reset();
    // The span in unsigned arithmetic: rowids may be anywhere in the 64-bit range.
    const quint64 span = quint64(hi) - quint64(lo);
    const int parts = int(std::min<quint64>({quint64(kMaxParts), quint64(cores), span / quint64(kRowsPerPart)}));
    if (parts < 2)
        return false; // a small table: not worth the connections
    {
        Stmt mode = PrepareOn(db, "PRAGMA main.journal_mode");
        if (!mode || sqlite3_step(mode.get()) != SQLITE_ROW
            || qstricmp(reinterpret_cast<const char*>(sqlite3_column_text(mode.get(), 0)), "wal") == 0)
            return false;
    }
    // Range i starts step * i past lo and ends where the next starts; the last one at hi.
    const quint64 step = span / quint64(parts);
    auto start = [&](int i) { return qint64(quint64(lo) + step * quint64(i)); };
    const QByteArray sql = (SelectSql(fields) + QLatin1String(" WHERE rowid BETWEEN ?1 AND ?2 ORDER BY rowid")).toUtf8();
    auto bindRange = [&](sqlite3_stmt* st, int i) {
        sqlite3_bind_int64(st, 1, start(i));
        sqlite3_bind_int64(st, 2, i + 1 == parts ? hi : start(i + 1) - 1);
    };

    std::vector<Store> stores(static_cast<size_t>(parts));
    // A range holds at most a row per rowid in it; its arrays and texts start in large pages.
    const quint64 rowsAtMost = std::min<quint64>(step + 1, kReserveCells / std::max<size_t>(fields.size(), 1));
    for (Store& range : stores) {
        range.large = true;
        range.rowids.reserve(size_t(rowsAtMost));
        range.cells.reserve(size_t(rowsAtMost) * fields.size());
        range.tags.reserve(size_t(rowsAtMost) * fields.size());
    }
    std::vector<char> done(static_cast<size_t>(parts), 0);
    std::vector<std::thread> workers;
    workers.reserve(size_t(parts) - 1);
    // A range that fails is read again below with the rest, in one statement that says why.
    auto readRange = [&](sqlite3* on, int i) {
        try {
            if (Stmt st = PrepareOn(on, sql)) {
                // One pass in rowid order reads each page once: a few cached pages do, where the
                // usual 2 MB would only be fresh memory to fault in. Set after the prepare, which
                // read the schema, so that it takes no lock of its own.
                if (on != db)
                    sqlite3_exec(on, "PRAGMA cache_size = -64", nullptr, nullptr, nullptr);
                bindRange(st.get(), i);
                ReadRows(fields, on, st.get(), stores[size_t(i)]);
                FailIfAsked(i == 0 ? RangedReadFault::CallersRange : RangedReadFault::WorkersRange);
                done[size_t(i)] = 1;
            }
        } catch (...) {
            qCWarning(lcSwallowed).noquote() << "a range of" << m_table
                                             << "read on its own failed, read again with the rest:" << CurrentErrorText();
        }
    };
    auto readOnOwnConnection = [&](int i) {
        sqlite3* w = nullptr;
        // No busy wait: a writer waiting to commit makes this range fall back at once.
        if (sqlite3_open_v2(path, &w, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) == SQLITE_OK)
            readRange(w, i);
        sqlite3_close_v2(w);
    };
    // On every way out, a failure included, the workers are waited for: they use all the above.
    const auto joinWorkers = qScopeGuard([&workers] {
        for (std::thread& t : workers)
            if (t.joinable())
                t.join();
    });
    for (int i = 1; i < parts; ++i) {
        try {
            if (i + 1 == parts)
                FailIfAsked(RangedReadFault::WorkerStart);
            workers.emplace_back(readOnOwnConnection, i);
        } catch (const std::exception&) {
            break; // no thread to be had (or no memory for it): the ranges not read fall back below
        }
    }
    readRange(db, 0);
    for (std::thread& t : workers)
        t.join();
    if (std::count(done.begin(), done.end(), 1) != parts || FileMoved(db)) {
        // Read again whole, in one statement.
        pin.reset();
        return false;
    }
    // The join needs the rows a second time for a moment; short of memory it throws, and the
    // caller reads in one statement.
    for (int i = 1; i < parts; ++i) {
        if (i + 1 == parts)
            FailIfAsked(RangedReadFault::Join);
        Append(stores[0], stores[size_t(i)]);
    }
    pin.reset();
    out = std::move(stores[0]);
    partsRead = parts;
    return true;
}

void ClientDataSet::Append(Store& a, Store& b)
{
    // What can fail comes first: a failure leaves both as they were.
    const size_t rows0 = a.rowids.size(), cells0 = a.cells.size();
    try {
        a.blocks.reserve(a.blocks.size() + b.blocks.size());
        a.longTexts.reserve(a.longTexts.size() + b.longTexts.size());
        a.blobs.reserve(a.blobs.size() + b.blobs.size());
        if (const size_t n = b.rowids.size())
            std::memcpy(a.rowids.grow(n), b.rowids.data(), n * sizeof(qint64));
        if (const size_t n = b.cells.size()) {
            std::memcpy(a.cells.grow(n), b.cells.data(), n * sizeof(quint64));
            std::memcpy(a.tags.grow(n), b.tags.data(), n);
        }
    } catch (...) {
        a.rowids.shrink(a.rowids.size() - rows0);
        a.cells.shrink(a.cells.size() - cells0);
        a.tags.shrink(a.tags.size() - cells0);
        throw;
    }
    const quint64 blockStep = quint64(a.blocks.size()) << (kOffsetBits + kLengthBits);
    const quint64 longBase = a.longTexts.size(), blobBase = a.blobs.size();
    for (size_t c = cells0, n = a.cells.size(); c < n; ++c)
        switch (a.tags[c]) {
        case TagText: a.cells[c] += blockStep; break;
        case TagLongText: a.cells[c] += longBase; break;
        case TagBlob: a.cells[c] += blobBase; break;
        default: break;
        }
    if (!b.blocks.empty()) {
        for (TextBlock& block : b.blocks)
            a.blocks.push_back(std::move(block));
        a.blockUnits = b.blockUnits;
        a.blockUsed = b.blockUsed;
        a.blockReady = b.blockReady;
    }
    for (QString& t : b.longTexts)
        a.longTexts.push_back(std::move(t));
    for (QByteArray& t : b.blobs)
        a.blobs.push_back(std::move(t));
    b = Store();
}

QStringView ClientDataSet::CellText(size_t cell) const
{
    const quint64 c = m_store.cells[cell];
    if (m_store.tags[cell] == TagLongText)
        return m_store.longTexts[size_t(c)];
    const size_t length = size_t(c & ((quint64(1) << kLengthBits) - 1));
    if (length == 0)
        return QStringView(u"", 0);
    const size_t offset = size_t((c >> kLengthBits) & ((quint64(1) << kOffsetBits) - 1));
    const size_t block = size_t(c >> (kOffsetBits + kLengthBits));
    return QStringView(m_store.blocks[block].get() + offset, qsizetype(length));
}

QVariant ClientDataSet::CellValue(size_t cell) const
{
    const quint64 c = m_store.cells[cell];
    switch (m_store.tags[cell]) {
    case TagInteger: return QVariant(qint64(c));
    case TagFloat: return QVariant(std::bit_cast<double>(c));
    case TagBoolean: return QVariant(c != 0);
    case TagLongText: return QVariant(m_store.longTexts[size_t(c)]);
    case TagBlob: return QVariant(m_store.blobs[size_t(c)]);
    case TagText: {
        const QStringView t = CellText(cell);
        return QVariant(t.isEmpty() ? QString(QLatin1String("")) : t.toString());
    }
    default: return QVariant();
    }
}

void ClientDataSet::ReleaseRow(int row)
{
    // A row's picture goes with it; texts stay in their block until the next read of all rows.
    for (size_t c = Cell(row, 0), end = c + m_fields.size(); c < end; ++c)
        if (m_store.tags[c] == TagBlob)
            m_store.blobs[size_t(m_store.cells[c])] = QByteArray();
}

std::vector<ClientDataSet::FieldDef> ClientDataSet::ReadFields() const
{
    if (!m_con)
        throw ESqlError(SqlConnection::NotOpenText());
    m_con->CheckConnected();
    if (m_table.isEmpty())
        throw ESqlError(QStringLiteral("Table name is missing"));
    return TableFields();
}

std::vector<ClientDataSet::FieldDef> ClientDataSet::TableFields() const
{
    const auto cols = m_con->TableColumns(m_table);
    if (cols.empty())
        throw ESqlError(QStringLiteral("no such table: %1").arg(m_table));
    std::vector<FieldDef> fields;
    fields.reserve(cols.size());
    for (const auto& c : cols)
        fields.push_back(FieldDef{c.name, c.declaredType, FieldKindFromDeclaredType(c.declaredType)});
    return fields;
}

void ClientDataSet::Open()
{
    if (Active())
        return;
    if (m_pending) {
        const std::unique_ptr<PendingRead> p = std::move(m_pending);
        if (p->thread.joinable())
            p->thread.join();
        if (p->error)
            std::rethrow_exception(p->error);
        Install(std::move(p->fields), std::move(p->rows), p->version, p->parts);
        return;
    }
    std::vector<FieldDef> fields = ReadFields();
    // Asked before the read: a commit in between makes the next RefreshNewRows read all.
    const qint64 version = DataVersion();
    Store rows;
    int parts = 0;
    ReadTable(fields, rows, nullptr, parts);
    Install(std::move(fields), std::move(rows), version, parts);
}

void ClientDataSet::BeginOpen()
{
    if (Active() || m_pending)
        return;
    // Short of memory or of a thread, nothing is begun: Open reads the rows itself.
    std::unique_ptr<PendingRead> p;
    try {
        p = std::make_unique<PendingRead>();
    } catch (const std::bad_alloc&) {
        return;
    }
    try {
        p->fields = ReadFields();
        p->version = DataVersion();
    } catch (...) {
        p->error = std::current_exception(); // Open throws it
        m_pending = std::move(p);
        return;
    }
    PendingRead* read = p.get();
    try {
        read->thread = std::thread([this, read] {
            try {
                ReadTable(read->fields, read->rows, nullptr, read->parts);
            } catch (...) {
                read->error = std::current_exception();
            }
        });
    } catch (const std::exception&) {
        return;
    }
    m_pending = std::move(p);
}

void ClientDataSet::CancelOpen()
{
    if (!m_pending)
        return;
    if (m_pending->thread.joinable())
        m_pending->thread.join();
    m_pending.reset();
}

void ClientDataSet::Install(std::vector<FieldDef> fields, Store rows, qint64 version, int parts)
{
    m_fields = std::move(fields);
    m_store = std::move(rows);
    m_readVersion = version;
    m_lastReadParts = parts;
    m_active = true;
    m_cur = 0;
    m_bof = true;
    m_eof = IsEmpty();
    emit resetDone();
    emit currentChanged(RecNo());
}

void ClientDataSet::Close()
{
    CancelOpen();
    if (!Active())
        return;
    m_active = false;
    m_store = Store();
    m_readVersion = -1;
    m_fields.clear();
    m_cur = 0;
    m_eof = m_bof = true;
    emit resetDone();
}

void ClientDataSet::Refresh()
{
    CheckActive();
    const qint64 keep = IsEmpty() ? 0 : RowId(m_cur);
    const int oldCur = m_cur;
    std::vector<FieldDef> fields = TableFields();
    const qint64 version = DataVersion();
    Store rows;
    ReadTable(fields, rows, nullptr, m_lastReadParts);
    m_fields = std::move(fields);
    m_store = std::move(rows);
    m_readVersion = version;
    RowsReread(keep, oldCur);
}

// After a new read: the current record stays where it was, by rowid, else at its place.
void ClientDataSet::RowsReread(qint64 keep, int oldCur)
{
    int cur = RowOfRowId(keep);
    if (cur < 0)
        cur = std::min(oldCur, RecordCount() - 1);
    m_cur = std::max(cur, 0);
    m_bof = m_cur == 0;
    m_eof = IsEmpty();
    emit resetDone();
    emit currentChanged(RecNo());
}

void ClientDataSet::RefreshNewRows()
{
    CheckActive();
    const qint64 version = DataVersion();
    if (version < 0 || version != m_readVersion) {
        Refresh(); // another connection has written: rows may have changed anywhere
        return;
    }
    const auto cols = m_con->TableColumns(m_table);
    bool same = cols.size() == m_fields.size();
    for (size_t i = 0; same && i < cols.size(); ++i)
        same = cols[i].name == m_fields[i].name && cols[i].declaredType == m_fields[i].declaredType;
    if (!same) {
        Refresh();
        return;
    }
    const qint64 keep = IsEmpty() ? 0 : RowId(m_cur);
    const int oldCur = m_cur;
    // Rows appended by RefreshRecord may stand after higher ones: the highest held, wherever.
    qint64 last = std::numeric_limits<qint64>::min();
    for (size_t i = 0, n = m_store.rowids.size(); i < n; ++i)
        last = std::max(last, m_store.rowids[i]);
    Store rows;
    ReadTable(m_fields, rows, &last, m_lastReadParts);
    try {
        Append(m_store, rows);
    } catch (const std::bad_alloc&) {
        throw ESqlError(NoMemoryText(m_table));
    }
    RowsReread(keep, oldCur);
}

void ClientDataSet::RefreshRecord(qint64 rowid, bool makeCurrent)
{
    CheckActive();
    const int at = RowOfRowId(rowid);
    const size_t n = m_fields.size();
    const size_t before = m_store.rowids.size();
    bool found = false;
    {
        sqlite3_stmt* st = m_con->Prepare(SelectSql(m_fields) + QLatin1String(" WHERE rowid = ?1"));
        SqlStmtGuard g{st};
        sqlite3_bind_int64(st, 1, rowid);
        const int rc = sqlite3_step(st);
        if (rc == SQLITE_ROW) {
            // Read as a row appended; a half-read one goes again.
            try {
                DbLock lock(m_con->Handle());
                ReadRow(m_fields, st, m_store, nullptr);
            } catch (...) {
                m_store.rowids.shrink(m_store.rowids.size() - before);
                m_store.cells.shrink(m_store.cells.size() - before * n);
                m_store.tags.shrink(m_store.tags.size() - before * n);
                throw;
            }
            found = true;
        } else if (rc != SQLITE_DONE) {
            throw ESqlError(ErrMsg(m_con->Handle()));
        }
    }
    if (found && at >= 0) {
        ReleaseRow(at);
        const size_t from = Cell(int(before), 0), to = Cell(at, 0);
        std::memcpy(&m_store.cells[to], &m_store.cells[from], n * sizeof(quint64));
        std::memcpy(&m_store.tags[to], &m_store.tags[from], n);
        m_store.rowids.shrink(1);
        m_store.cells.shrink(n);
        m_store.tags.shrink(n);
        emit rowChanged(at);
        if (makeCurrent)
            MoveTo(at);
        return;
    }
    if (found) {
        const int row = RecordCount() - 1;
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
    ReleaseRow(at);
    m_store.rowids.erase(size_t(at), 1);
    m_store.cells.erase(Cell(at, 0), n);
    m_store.tags.erase(Cell(at, 0), n);
    emit rowRemoved(at);
    // The current record stays current; when it was the row removed, the next one follows.
    const int cur = old > at ? old - 1 : std::min(old, RecordCount() - 1);
    m_cur = -1;
    SetCurrent(std::max(cur, 0));
    m_eof = IsEmpty();
    m_bof = IsEmpty() || m_cur == 0;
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
    const auto& ids = m_store.rowids;
    int lo = 0, hi = RecordCount() - 1;
    while (lo <= hi) {
        const int mid = (lo + hi) / 2;
        const qint64 r = ids[size_t(mid)];
        if (r == rowid)
            return mid;
        if (r == 0 || r > rowid)
            hi = mid - 1;
        else
            lo = mid + 1;
    }
    for (int i = 0; i < RecordCount(); ++i)
        if (ids[size_t(i)] == rowid)
            return i;
    return -1;
}

void ClientDataSet::SetCurrent(int row)
{
    if (IsEmpty())
        row = 0;
    if (row != m_cur) {
        m_cur = row;
        emit currentChanged(RecNo());
    }
}

void ClientDataSet::First()
{
    CheckActive();
    SetCurrent(0);
    m_bof = true;
    m_eof = IsEmpty();
}

void ClientDataSet::Last()
{
    CheckActive();
    SetCurrent(std::max(0, RecordCount() - 1));
    m_eof = true;
    m_bof = IsEmpty();
}

void ClientDataSet::Next()
{
    CheckActive();
    if (m_cur + 1 < RecordCount()) {
        SetCurrent(m_cur + 1);
        m_bof = false;
        m_eof = false;
    } else {
        m_eof = true;
    }
}

void ClientDataSet::Prior()
{
    CheckActive();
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
    CheckActive();
    if (IsEmpty())
        return;
    row = std::clamp(row, 0, RecordCount() - 1);
    SetCurrent(row);
    m_bof = m_eof = false;
}

bool ClientDataSet::Locate(const QString& field, const QVariant& value, bool caseInsensitive)
{
    CheckActive();
    const int col = FieldIndex(field);
    if (col < 0)
        throw ESqlError(QStringLiteral("Field '%1' not found").arg(field));
    const bool valueNull = VariantIsNull(value);
    const bool valueNum = VariantIsNumber(value);
    const QString valueText = VariantText(value);
    const Qt::CaseSensitivity cs = caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive;
    for (int i = 0; i < RecordCount(); ++i) {
        const size_t cell = Cell(i, col);
        const quint8 tag = m_store.tags[cell];
        if (tag == TagText || tag == TagLongText) {
            // Texts compare in place, without a string made for each row.
            if (!valueNull && CellText(cell).compare(valueText, cs) == 0) {
                SetCurrent(i);
                m_bof = m_eof = false;
                return true;
            }
            continue;
        }
        const QVariant v = CellValue(cell);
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

QVariant ClientDataSet::CurrentValue(int col) const
{
    if (col < 0 || col >= int(m_fields.size()) || !m_active || IsEmpty())
        return QVariant();
    return Value(m_cur, col);
}
