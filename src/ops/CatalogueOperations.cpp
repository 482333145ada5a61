/*
 * Writes every change to the catalogue's books, history, readers, wish list and user columns
 * through one SqlConnection, each in its own transaction, then tells the open data sets and emits
 * a signal. Row writes go through InsertRow and UpdateRow. These find columns by name in a cached
 * TableInfo and bind values converted by the column's declared type; book writes also add an
 * h_books row through InsertHistory. After commit, Told re-reads the single written row, falling
 * back to a full refresh. ImportSession instead keeps one transaction for a whole file, caches raw
 * prepared SQLite statements per set of columns, groups books under savepoints, and reports every
 * imported id once at commit.
 */
#include "ops/CatalogueOperations.h"
#include "ops/HistoryText.h"

#include "platform/core/ClientDataSet.h"
#include "platform/core/Clock.h"
#include "platform/core/DateText.h"
#include "platform/core/Errors.h"
#include "platform/core/Swallowed.h"

#include <QHash>
#include <QScopeGuard>
#include <QStringEncoder>
#include <QRegularExpression>
#include <sqlite3.h>

#include <cstdio>
#include <exception>

namespace {

const QString kBooks = QStringLiteral("books");
const QString kHistory = QStringLiteral("h_books");
const QString kReaders = QStringLiteral("readers");
const QString kWishList = QStringLiteral("wish_list");
const QString kId = QStringLiteral("id");

// Example: Param(3) gives "p3"; callers number parameters from 1 in the order values are bound.
QString Param(int i)
{
    return QStringLiteral("p") + QString::number(i);
}

bool IsUserFieldName(const QString& column)
{
    // Accepts only "user_field" followed by one or more digits, e.g. user_field12; "user_field"
    // alone or "user_field1a" is refused.
    static const QRegularExpression re(QStringLiteral("^user_field[0-9]+$"));
    return re.match(column).hasMatch();
}

}

// ---------------------------------------------------------------- the table of history events

namespace HistoryEvent {

SHistoryEvent CardAdded()
{
    // With no book_str_id given, InsertHistory reads name and author from books when it writes the
    // row.
    return {QStringLiteral("Добавление"), QString(), std::nullopt, SRowsChange::EKind::Added};
}

SHistoryEvent CardChanged(const QString& editComment, const QStringList& changedCaptions)
{
    // Example: comment "Edit" with captions Name and Year gives "Edit:[Name][Year]"; with no
    // captions the result is just "Edit:".
    QString c = editComment + QLatin1Char(':');
    for (const QString& caption : changedCaptions)
        c += QLatin1Char('[') + caption + QLatin1Char(']');
    return {QStringLiteral("Изменение"), c, std::nullopt, SRowsChange::EKind::Changed};
}

SHistoryEvent CardDeleted()
{
    return {QStringLiteral("Удаление"), QString(), std::nullopt, SRowsChange::EKind::Deleted};
}

SHistoryEvent BookLent(const QString& reader, const QString& dateShown)
{
    return {QStringLiteral("Изменение"), HistoryText::Lent(reader, dateShown), std::nullopt, SRowsChange::EKind::Lent};
}

SHistoryEvent BookReturned(const QString& place, const QString& previousReader)
{
    return {QStringLiteral("Изменение"), HistoryText::Returned(place, previousReader), std::nullopt,
            SRowsChange::EKind::Returned};
}

SHistoryEvent BatchCompleted(const QString& foundName, const QString& foundAuthor)
{
    // The found name and author become the row's book_str_id, so InsertHistory does not read them
    // from books.
    return {QStringLiteral("Изменение"), QStringLiteral("Автопоиск описания в интернете"),
            foundName + QStringLiteral("; ") + foundAuthor, SRowsChange::EKind::Completed};
}

SHistoryEvent Imported()
{
    return {QStringLiteral("Добавление"), QStringLiteral("Импорт из файла"), std::nullopt, SRowsChange::EKind::Imported};
}

}

// ---------------------------------------------------------------- helpers

int CatalogueOperations::TableInfo::Column(const QString& field) const
{
    // The lookup ignores case and returns the first matching position, or -1 when the table has no
    // such column.
    for (int i = 0; i < int(columns.size()); ++i)
        if (columns[i].name.compare(field, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

CatalogueOperations::CatalogueOperations(SqlConnection& con, SCatalogueDataSets sets, QObject* parent)
    : QObject(parent), m_con(con), m_sets(std::move(sets))
{
}

QString CatalogueOperations::EventDateText()
{
    return DateText::FormatDateTime(Clock::Now());
}

const CatalogueOperations::TableInfo& CatalogueOperations::Table(const QString& table)
{
    // Cached tables are matched by exact, case-sensitive name; the first call for a table reads
    // its columns from the connection.
    for (const TableInfo& t : m_tables)
        if (t.name == table)
            return t;
    m_con.CheckConnected();
    TableInfo t{table, m_con.TableColumns(table)};
    // A table with no columns is reported as missing and is not cached, so a later call asks the
    // connection again.
    if (t.columns.empty())
        throw ESqlError(QStringLiteral("no such table: %1").arg(table));
    m_tables.push_back(std::move(t));
    return m_tables.back();
}

// Builds "col = :p1" style pieces with the values converted as the column's field would hold them.
namespace {
struct Bound
{
    QStringList names;
    QStringList marks;
    QVariantMap params;
};
}

QVariant CatalogueOperations::BoundValue(const TableInfo& t, int c, const QVariant& value) const
{
    // While m_bindTexts is set (found texts, wishes), string values are bound exactly as given,
    // with no conversion or check; values of other types still go through their kind.
    if (m_bindTexts && value.typeId() == QMetaType::QString)
        return value;
    // The kind comes from the declared column type. The value is converted, checked against the
    // original (the check may throw with the column's name), then turned into the form stored.
    const FieldKind kind = FieldKindFromDeclaredType(t.columns[c].declaredType);
    const QVariant v = FieldValueOfKind(kind, value);
    CheckValueOfKind(kind, value, v, t.columns[c].name);
    return StoredValueOfKind(kind, v);
}

qint64 CatalogueOperations::InsertRow(const QString& table, const BookValues& values, bool skipNulls)
{
    const TableInfo& t = Table(table);
    Bound b;
    // Values are bound in their given order; an unknown field throws before any SQL runs.
    for (const auto& [field, value] : values) {
        const int c = t.Column(field);
        if (c < 0)
            throw ESqlError(QStringLiteral("Field '%1' not found").arg(field));
        const QVariant v = BoundValue(t, c, value);
        // With skipNulls, a converted value that is null or invalid leaves its column out of the
        // INSERT, so the column's default applies.
        if (skipNulls && (!v.isValid() || v.isNull()))
            continue;
        // Parameters are numbered by columns actually kept, so skipped ones leave no gap: values
        // a, null b, c bind as p1 and p2.
        const QString p = Param(int(b.names.size()) + 1);
        b.names << SqlConnection::QuoteIdentifier(t.columns[c].name);
        b.marks << QLatin1Char(':') + p;
        b.params.insert(p, v);
    }
    const QString name = SqlConnection::QuoteIdentifier(table);
    // When no value remains, either none given or all skipped, the row takes every default.
    if (b.names.isEmpty())
        m_con.ExecSQL(QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(name));
    else
        m_con.ExecSQL(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                          .arg(name, b.names.join(QStringLiteral(", ")), b.marks.join(QStringLiteral(", "))),
                      b.params);
    return m_con.LastInsertRowId();
}

void CatalogueOperations::UpdateRow(const QString& table, qint64 id, const BookValues& values)
{
    // values must not be empty, since an empty SET list is not valid SQL; ChangeBook and
    // ChangeReader return early on empty values.
    const TableInfo& t = Table(table);
    QStringList sets;
    QVariantMap params;
    for (const auto& [field, value] : values) {
        const int c = t.Column(field);
        if (c < 0)
            throw ESqlError(QStringLiteral("Field '%1' not found").arg(field));
        const QString p = Param(int(sets.size()) + 1);
        sets << SqlConnection::QuoteIdentifier(t.columns[c].name) + QStringLiteral(" = :") + p;
        params.insert(p, BoundValue(t, c, value));
    }
    // The key binds under "id", a name no pN parameter can take.
    params.insert(QStringLiteral("id"), id);
    const int n = m_con.ExecSQL(QStringLiteral("UPDATE %1 SET %2 WHERE id = :id")
                                    .arg(SqlConnection::QuoteIdentifier(table), sets.join(QStringLiteral(", "))),
                                params);
    // No changed row means the id no longer exists; the throw happens inside the caller's
    // transaction, before its commit.
    if (n == 0)
        throw ESqlError(QStringLiteral("Запись не найдена или изменена другим пользователем."));
}

QString CatalogueOperations::BookStrId(qint64 id)
{
    SqlQuery q(&m_con);
    // A catalogue without an author column still gets a "name; " text with an empty author part.
    const bool hasAuthor = Table(kBooks).Column(QStringLiteral("author")) >= 0;
    q.SetSQL(hasAuthor ? QStringLiteral("SELECT name, author FROM books WHERE id = :id")
                       : QStringLiteral("SELECT name FROM books WHERE id = :id"));
    q.Bind(QStringLiteral("id"), id);
    q.Open();
    if (q.Eof())
        throw ESqlError(QStringLiteral("Запись не найдена или изменена другим пользователем."));
    const QString author = hasAuthor ? q.FieldByName(QStringLiteral("author")).AsString() : QString();
    // Example: name "Emma" and author "Austen" give "Emma; Austen"; a NULL author gives "Emma; ".
    return q.FieldByName(QStringLiteral("name")).AsString() + QStringLiteral("; ") + author;
}

qint64 CatalogueOperations::InsertHistory(qint64 bookId, const BookValues& values, const SHistoryEvent& event)
{
    const TableInfo& h = Table(kHistory);
    BookValues row;
    // Room for the values plus the five event columns added below.
    row.reserve(values.size() + 5);
    // Only the columns the history has; never the book's own key.
    for (const auto& v : values)
        if (v.first.compare(kId, Qt::CaseInsensitive) != 0 && h.Column(v.first) >= 0)
            row.push_back(v);
    // A given bookStrId skips the query, which DeleteBook needs because its book row is already
    // gone.
    const QString strId = event.bookStrId ? *event.bookStrId : BookStrId(bookId);
    row.emplace_back(QStringLiteral("date_create"), EventDateText());
    // book_id is written as decimal text, the same form ImportSession binds.
    row.emplace_back(QStringLiteral("book_id"), QString::number(bookId));
    row.emplace_back(QStringLiteral("book_str_id"), strId);
    row.emplace_back(QStringLiteral("operation"), event.operation);
    row.emplace_back(QStringLiteral("operation_comment"), event.comment);
    // skipNulls is true, so null book values are left out and those history columns keep their
    // defaults.
    return InsertRow(kHistory, row, true);
}

void CatalogueOperations::Told(ClientDataSet* ds, qint64 rowid, bool makeCurrent)
{
    // During an import m_deferTelling holds every per-row update back until the commit's single
    // BooksReread; a missing or closed data set has nothing to update.
    if (m_deferTelling || !ds || !ds->Active())
        return;
    try {
        // Re-reads only the written row; makeCurrent also moves the data set onto it.
        ds->RefreshRecord(rowid, makeCurrent);
    } catch (const EPlatformError&) {
        // The write is done; a data set that cannot take the one row reads the table again.
        try {
            ds->Refresh();
        } catch (const EPlatformError& e) {
            qCWarning(lcSwallowed).noquote() << "the view of" << ds->TableName()
                                             << "keeps its old rows after a write:" << e.Message();
        }
    }
}

void CatalogueOperations::BooksReread(SRowsChange change)
{
    // An import only adds rows: the data sets read the new ones, unless the file changed
    // otherwise since they read it.
    const bool added = change.kind == SRowsChange::EKind::Imported;
    for (ClientDataSet* ds : {m_sets.books, m_sets.history}) {
        if (!ds || !ds->Active())
            continue;
        try {
            if (added)
                ds->RefreshNewRows();
            else
                ds->Refresh();
        } catch (const EPlatformError& e) {
            qCWarning(lcSwallowed).noquote() << "the view of" << ds->TableName()
                                             << "keeps its old rows after a change of the books:" << e.Message();
        }
    }
    // The signal goes out even when a refresh failed, since the write itself is committed.
    emit booksChanged(change);
}

void CatalogueOperations::SchemaChanged()
{
    // Column lists are read again on the next Table call, so added or dropped columns are seen.
    m_tables.clear();
    // Unless the owner reopens the data sets itself on columnsChanged, each open one is closed and
    // opened so it takes the new columns.
    if (!m_sets.ownerReopensOnColumnsChanged) {
        for (ClientDataSet* ds : {m_sets.books, m_sets.history, m_sets.readers, m_sets.wishList}) {
            if (!ds || !ds->Active())
                continue;
            ds->Close();
            ds->Open();
        }
    }
    emit columnsChanged();
}

// ---------------------------------------------------------------- books

qint64 CatalogueOperations::AddBook(const BookValues& values, const SHistoryEvent& event)
{
    // The book and its history row commit together; Commit is reached only when both inserts
    // succeeded.
    Transaction tr(m_con);
    const qint64 id = InsertRow(kBooks, values, false);
    const qint64 h = InsertHistory(id, values, event);
    tr.Commit();
    // The new book and its history row both become current.
    Told(m_sets.books, id, true);
    Told(m_sets.history, h, true);
    emit booksChanged({event.kind, {id}});
    return id;
}

void CatalogueOperations::ChangeBook(qint64 id, const BookValues& values, const SHistoryEvent& event,
                                     const BookValues* historyValues)
{
    // No changed value means no SQL, no history row and no signal.
    if (values.empty())
        return;
    Transaction tr(m_con);
    UpdateRow(kBooks, id, values);
    // historyValues lets the caller log values other than the ones written; without it the written
    // values go to the history.
    const qint64 h = InsertHistory(id, historyValues ? *historyValues : values, event);
    tr.Commit();
    Told(m_sets.books, id, false);
    Told(m_sets.history, h, true);
    emit booksChanged({event.kind, {id}});
}

void CatalogueOperations::ChangeBookWithFoundTexts(qint64 id, const BookValues& values, const SHistoryEvent& event)
{
    // The guard clears the flag even when ChangeBook throws, so later writes convert their values
    // again.
    m_bindTexts = true;
    const auto reset = qScopeGuard([this] { m_bindTexts = false; });
    ChangeBook(id, values, event);
}

void CatalogueOperations::DeleteBook(qint64 id)
{
    Transaction tr(m_con);
    // Name and author are read before the delete, because the history row needs them and the book
    // row is gone afterwards.
    const QString strId = BookStrId(id);
    m_con.ExecSQL(QStringLiteral("DELETE FROM books WHERE id = :id"), {{QStringLiteral("id"), id}});
    SHistoryEvent e = HistoryEvent::CardDeleted();
    e.bookStrId = strId;
    // Empty values: the history row holds only the event columns.
    const qint64 h = InsertHistory(id, {}, e);
    tr.Commit();
    Told(m_sets.books, id, false);
    Told(m_sets.history, h, true);
    emit booksChanged({SRowsChange::EKind::Deleted, {id}});
}

qint64 CatalogueOperations::MoveWishToBooks(qint64 wishId, const BookValues& values)
{
    Transaction tr(m_con);
    const qint64 id = InsertRow(kBooks, values, false);
    const qint64 h = InsertHistory(id, values, HistoryEvent::CardAdded());
    // The wish is deleted last inside the transaction; if it is already gone, the throw keeps the
    // new book and its history from being committed.
    if (m_con.ExecSQL(QStringLiteral("DELETE FROM wish_list WHERE id = :id"), {{QStringLiteral("id"), wishId}}) == 0)
        throw ESqlError(QStringLiteral("Книга не перенесена: этой записи в списке желаний больше нет (её удалили)."));
    tr.Commit();
    Told(m_sets.books, id, true);
    Told(m_sets.history, h, true);
    Told(m_sets.wishList, wishId, false);
    // Two signals: one for the new book, one for the removed wish.
    emit booksChanged({SRowsChange::EKind::Added, {id}});
    emit wishListChanged(wishId);
    return id;
}

// ---------------------------------------------------------------- import

// The statements of one set of imported columns, prepared once.
struct CatalogueOperations::ImportSession::Statements
{
    sqlite3_stmt* book = nullptr;    // INSERT INTO books (...) VALUES (...), RETURNING id, name, author unless returned
    sqlite3_stmt* history = nullptr; // INSERT INTO h_books (...) VALUES (...)
    std::vector<int> historyValue;   // per history parameter before the five event columns: index into the values
    // Whether name and author are known without reading them back: both among the values and
    // stored as text as they are bound (or no author column); their places in the values.
    bool returned = true;
    int nameValue = -1;
    int authorValue = -1; // -1: books has no author column

    Statements() = default;
    // Copies are deleted because the destructor finalizes both statements; a copy would finalize
    // them a second time.
    Statements(const Statements&) = delete;
    Statements& operator=(const Statements&) = delete;
    ~Statements()
    {
        sqlite3_finalize(book);
        sqlite3_finalize(history);
    }
};

struct CatalogueOperations::ImportSession::Cache
{
    // Rows of a file mostly leave the same cells empty: a few sets of columns. Past the bound a
    // set is prepared for its book alone.
    static constexpr int kMaxSets = 256;
    // Books written under one savepoint, kept until it is released. The savepoint copies each
    // page a group first changes: fewer, larger groups copy fewer pages (128 made those copies a
    // tenth of a large import); a failing book's group is written again a book at a time.
    static constexpr size_t kGroup = 1024;
    // The values of the books in the open group, kept so they can be inserted again one by one
    // after a failure.
    std::vector<BookValues> group;
    // Keyed by the column names joined with newlines, as StatementsOf builds the key.
    QHash<QString, std::shared_ptr<Statements>> sets;
    // Holds the single statement set built past kMaxSets; the next such set replaces it.
    std::shared_ptr<Statements> spare;
    // Savepoint statements are prepared on the first AddBook and finalized with the cache.
    sqlite3_stmt* savepoint = nullptr;
    sqlite3_stmt* release = nullptr;
    sqlite3_stmt* rollbackTo = nullptr;
    QString comment;
    QString operation;
    QString date; // the import's moment: one for all its history rows
    // The same moment and event as UTF-8, bound as they stand for every history row.
    QByteArray commentUtf8;
    QByteArray operationUtf8;
    QByteArray dateUtf8;
    // The book's texts as UTF-8, bound to the book and then to its history row.
    std::vector<QByteArray> utf8;
    // Reused buffer for "name; author" of the current book, bound to its history row.
    QByteArray strId;
    // The last set of columns and its statements: a file's rows mostly name the same columns.
    QStringList lastKey;
    // Points into sets or spare; only followed when lastKey matches the current book's names.
    Statements* last = nullptr;
    ~Cache()
    {
        sqlite3_finalize(savepoint);
        sqlite3_finalize(release);
        sqlite3_finalize(rollbackTo);
    }
};

CatalogueOperations::ImportSession::ImportSession(CatalogueOperations& ops)
    : m_ops(ops), m_tr(ops.m_con), m_cache(std::make_unique<Cache>())
{
    // Data sets are not told of single rows during the import; Commit tells them once, with every
    // id.
    m_ops.m_deferTelling = true;
    const SHistoryEvent e = HistoryEvent::Imported();
    m_cache->operation = e.operation;
    m_cache->comment = e.comment;
    // One timestamp is taken for the whole import, and its UTF-8 copies are bound unchanged to
    // every history row.
    m_cache->date = EventDateText();
    m_cache->operationUtf8 = m_cache->operation.toUtf8();
    m_cache->commentUtf8 = m_cache->comment.toUtf8();
    m_cache->dateUtf8 = m_cache->date.toUtf8();
}

CatalogueOperations::ImportSession::~ImportSession()
{
    // The flag is cleared whether or not Commit ran.
    m_ops.m_deferTelling = false;
}

void CatalogueOperations::ImportSession::Run(sqlite3_stmt* st)
{
    int rc;
    // Steps past any RETURNING rows to the end, then resets so the statement can run again; any
    // end other than SQLITE_DONE is thrown as the connection's error.
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    }
    sqlite3_reset(st);
    if (rc != SQLITE_DONE)
        m_ops.m_con.ThrowError();
}

CatalogueOperations::ImportSession::Statements& CatalogueOperations::ImportSession::StatementsFor(const BookValues& values)
{
    // Fast path: the same names in the same order as the previous book, compared pairwise, skip
    // building the key string and the hash lookup.
    if (Cache& c = *m_cache; c.last && c.lastKey.size() == qsizetype(values.size())) {
        bool same = true;
        for (size_t i = 0; same && i < values.size(); ++i)
            same = c.lastKey[qsizetype(i)] == values[i].first;
        if (same)
            return *c.last;
    }
    // On a miss the set found or built becomes the new last one.
    Statements& st = StatementsOf(values);
    m_cache->lastKey.clear();
    for (const auto& v : values)
        m_cache->lastKey << v.first;
    m_cache->last = &st;
    return st;
}

CatalogueOperations::ImportSession::Statements& CatalogueOperations::ImportSession::StatementsOf(const BookValues& values)
{
    // Example: name, author gives the key "name\nauthor\n"; order counts, so the same columns in
    // another order get their own statements.
    QString key;
    for (const auto& v : values) {
        key += v.first;
        key += QLatin1Char('\n');
    }
    if (auto it = m_cache->sets.find(key); it != m_cache->sets.end())
        return **it;

    const TableInfo& b = m_ops.Table(kBooks);
    const TableInfo& h = m_ops.Table(kHistory);
    auto st = std::make_shared<Statements>();
    QStringList names, marks, hNames, hMarks;
    for (int i = 0; i < int(values.size()); ++i) {
        const int c = b.Column(values[i].first);
        if (c < 0)
            throw ESqlError(QStringLiteral("Field '%1' not found").arg(values[i].first));
        names << SqlConnection::QuoteIdentifier(b.columns[c].name);
        // Book parameters follow the value positions, so value i binds at ?(i+1).
        marks << QStringLiteral("?%1").arg(i + 1);
        // Only the columns the history has; never the book's own key.
        const int hc = h.Column(values[i].first);
        if (hc >= 0 && values[i].first.compare(kId, Qt::CaseInsensitive) != 0) {
            st->historyValue.push_back(i);
            hNames << SqlConnection::QuoteIdentifier(h.columns[hc].name);
            // History parameters are numbered only over the kept columns; historyValue records
            // which value feeds each one.
            hMarks << QStringLiteral("?%1").arg(hNames.size());
        }
    }
    // The five event columns always follow, in the order Insert binds them.
    for (const char* event : {"date_create", "book_id", "book_str_id", "operation", "operation_comment"}) {
        hNames << SqlConnection::QuoteIdentifier(QString::fromLatin1(event));
        hMarks << QStringLiteral("?%1").arg(hNames.size());
    }
    const bool hasAuthor = b.Column(QStringLiteral("author")) >= 0;
    // Without an author column, RETURNING yields NULL in its place, so the author is still column
    // 2.
    const QString author = hasAuthor ? QStringLiteral("author") : QStringLiteral("NULL");
    // A column of text affinity stores a bound text unchanged.
    auto textValue = [&](const QString& column) {
        for (int i = 0; i < int(values.size()); ++i)
            if (values[i].first.compare(column, Qt::CaseInsensitive) == 0) {
                const QString type = b.columns[b.Column(column)].declaredType.toUpper();
                const bool text = !type.contains(QLatin1String("INT")) &&
                                  (type.contains(QLatin1String("CHAR")) || type.contains(QLatin1String("CLOB")) || type.contains(QLatin1String("TEXT")));
                return text ? i : -2;
            }
        return -2;
    };
    st->nameValue = textValue(QStringLiteral("name"));
    st->authorValue = hasAuthor ? textValue(QStringLiteral("author")) : -1;
    // Example: name and author both given as TEXT skip RETURNING; an omitted author gives -2 and
    // forces it; no author column (-1) does not.
    st->returned = st->nameValue < 0 || st->authorValue == -2;
    const QString returning = st->returned ? QStringLiteral(" RETURNING id, name, %1").arg(author) : QString();
    const QString bookSql = names.isEmpty()
        ? QStringLiteral("INSERT INTO books DEFAULT VALUES") + returning
        : QStringLiteral("INSERT INTO books (%1) VALUES (%2)").arg(names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))) + returning;
    st->book = m_ops.m_con.Prepare(bookSql);
    st->history = m_ops.m_con.Prepare(QStringLiteral("INSERT INTO h_books (%1) VALUES (%2)")
                                          .arg(hNames.join(QStringLiteral(", ")), hMarks.join(QStringLiteral(", "))));
    // Past kMaxSets the new set is kept only in spare, dropping the previous spare, and is not
    // added to the map.
    if (m_cache->sets.size() >= Cache::kMaxSets) {
        m_cache->spare = std::move(st);
        return *m_cache->spare;
    }
    return **m_cache->sets.insert(key, std::move(st));
}

qint64 CatalogueOperations::ImportSession::AddBook(const BookValues& values)
{
    return AddBook(BookValues(values));
}

qint64 CatalogueOperations::ImportSession::AddBook(BookValues&& values)
{
    if (m_done)
        throw ESqlError(QStringLiteral("The import is already finished"));
    SqlConnection& con = m_ops.m_con;
    sqlite3* db = con.Handle();
    // No open transaction means SQLite already rolled the import back or the handle is gone, so
    // nothing more can join it.
    if (!db || sqlite3_get_autocommit(db))
        throw ESqlError(QStringLiteral("The import was rolled back"));
    if (!m_cache->savepoint) {
        m_cache->savepoint = con.Prepare(QStringLiteral("SAVEPOINT import_book"));
        m_cache->release = con.Prepare(QStringLiteral("RELEASE import_book"));
        m_cache->rollbackTo = con.Prepare(QStringLiteral("ROLLBACK TO import_book"));
    }
    Cache& c = *m_cache;
    // Books go in groups under one savepoint: a savepoint keeps the first change of every page
    // it covers, so a group's pages are kept once rather than a book's. A failing book takes
    // its group back; the group's books before it are written again, each under a savepoint of
    // its own, and what stays is what a savepoint per book leaves.
    if (c.group.empty())
        Run(c.savepoint);
    try {
        const qint64 id = Insert(values);
        c.group.push_back(std::move(values));
        ++m_count;
        m_ids.push_back(id);
        // A full group releases its savepoint into the transaction and the next book opens a new
        // one; with kGroup 1024, books 1 to 1024 share one savepoint.
        if (c.group.size() >= Cache::kGroup) {
            c.group.clear();
            Run(c.release);
        }
        return id;
    } catch (...) {
        std::vector<BookValues> again;
        again.swap(c.group);
        // Some errors make SQLite end the whole transaction; then every count is cleared and the
        // error goes up at once.
        if (sqlite3_get_autocommit(db)) {
            // SQLite rolled the whole import back: nothing of it is left.
            m_count = 0;
            m_ids.clear();
            throw;
        }
        // The first error is kept so the caller sees it after the retries.
        const std::exception_ptr error = std::current_exception();
        // Undoes the group and closes its savepoint; the step results are ignored.
        auto back = [&] {
            sqlite3_step(c.rollbackTo);
            sqlite3_reset(c.rollbackTo);
            sqlite3_step(c.release);
            sqlite3_reset(c.release);
        };
        back();
        // The failing book was never counted, so only the group's earlier books are taken off.
        // Example: failing at a group's fifth book removes four counts and four ids.
        m_count -= int(again.size());
        m_ids.resize(m_ids.size() - again.size());
        // Each earlier book is written again under its own savepoint; one that fails now is undone
        // alone and left out, and new ids are recorded.
        for (const BookValues& book : again) {
            try {
                Run(c.savepoint);
                const qint64 id = Insert(book);
                Run(c.release);
                ++m_count;
                m_ids.push_back(id);
            } catch (...) {
                // If a retry ends the whole transaction, nothing is left and the retries stop.
                if (sqlite3_get_autocommit(db)) {
                    m_count = 0;
                    m_ids.clear();
                    break;
                }
                back();
            }
        }
        // The caller still gets the failing book's own error.
        std::rethrow_exception(error);
    }
}

qint64 CatalogueOperations::ImportSession::Insert(const BookValues& values)
{
    SqlConnection& con = m_ops.m_con;
    sqlite3* db = con.Handle();
    Statements& st = StatementsFor(values);
    // The file's text as text: no conversion by the column's kind. Each text is made UTF-8 once,
    // into a buffer the session keeps for its column (no allocation a text once they have grown),
    // and bound where it stands, to the book and again to its history row.
    std::vector<QByteArray>& utf8 = m_cache->utf8;
    // One buffer per value position, kept across books so grown buffers are reused.
    utf8.resize(values.size());
    QStringEncoder encoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    for (size_t i = 0; i < values.size(); ++i) {
        const QVariant& v = values[i].second;
        QString other;
        // A string is read in place; any other type is turned into text in a local copy.
        const QString& text = v.typeId() == QMetaType::QString ? *static_cast<const QString*>(v.constData()) : (other = v.toString());
        QByteArray& u = utf8[i];
        // Example: 10 UTF-16 units reserve 30 bytes, then the buffer shrinks to the bytes the
        // encoder actually wrote.
        u.resize(text.size() * 3); // a UTF-16 unit never takes more than three bytes
        u.resize(encoder.appendToBuffer(u.data(), text) - u.constData());
        if (encoder.hasError()) {
            // A lone surrogate: the encoder writes U+FFFD where toUtf8 writes '?', as before.
            u = text.toUtf8();
            encoder.resetState();
        }
    }
    auto bindText = [&](sqlite3_stmt* s, int index, const QByteArray& u) {
        // Even a null text binds a text (an empty one), as BindValue binds it.
        if (sqlite3_bind_text(s, index, u.constData(), int(u.size()), SQLITE_STATIC) != SQLITE_OK)
            con.ThrowError();
    };
    // Every value binds as text whatever the column, and the column's affinity decides what is
    // stored.
    for (int i = 0; i < int(values.size()); ++i)
        bindText(st.book, i + 1, utf8[size_t(i)]);
    // "name; author" as the book holds them.
    QByteArray& strId = m_cache->strId;
    strId.resize(0);
    qint64 id = 0;
    // Column 0 is the id and columns 1 and 2 name and author as stored; a NULL part adds nothing,
    // so a missing author gives "Emma; ".
    if (st.returned) {
        int rc = sqlite3_step(st.book);
        if (rc != SQLITE_ROW) {
            sqlite3_reset(st.book);
            con.ThrowError();
        }
        id = sqlite3_column_int64(st.book, 0);
        for (int col : {1, 2}) {
            if (col == 2)
                strId += "; ";
            const char* t = reinterpret_cast<const char*>(sqlite3_column_text(st.book, col));
            strId.append(t, t ? sqlite3_column_bytes(st.book, col) : 0);
        }
        // Run steps the statement to its end and resets it for the next book.
        Run(st.book);
    } else {
        // Without RETURNING, the bound texts are what the row holds, so strId is built from them
        // and the id is the last inserted rowid.
        Run(st.book);
        id = sqlite3_last_insert_rowid(db);
        strId += utf8[size_t(st.nameValue)];
        strId += "; ";
        // authorValue -1 (no author column) leaves just "name; ".
        if (st.authorValue >= 0)
            strId += utf8[size_t(st.authorValue)];
    }

    // History parameters are bound in the order StatementsOf named them: the book's kept values,
    // then date, id, strId, operation and comment.
    int p = 0;
    for (int i : st.historyValue)
        bindText(st.history, ++p, utf8[size_t(i)]);
    // 24 bytes hold any signed 64-bit value in decimal (at most 20 characters) plus the
    // terminator.
    char idText[24];
    const int idLength = std::snprintf(idText, sizeof idText, "%lld", static_cast<long long>(id));
    bindText(st.history, ++p, m_cache->dateUtf8);
    // idText lives on the stack, so SQLITE_TRANSIENT makes SQLite copy it.
    if (sqlite3_bind_text(st.history, ++p, idText, idLength, SQLITE_TRANSIENT) != SQLITE_OK)
        con.ThrowError();
    bindText(st.history, ++p, strId);
    bindText(st.history, ++p, m_cache->operationUtf8);
    bindText(st.history, ++p, m_cache->commentUtf8);
    Run(st.history);
    return id;
}

void CatalogueOperations::ImportSession::Commit()
{
    // A second Commit does nothing.
    if (m_done)
        return;
    m_done = true;
    m_ops.m_deferTelling = false;
    // The last group's savepoint goes into the transaction.
    if (!m_cache->group.empty() && m_ops.m_con.Handle() && !sqlite3_get_autocommit(m_ops.m_con.Handle())) {
        sqlite3_step(m_cache->release);
        sqlite3_reset(m_cache->release);
    }
    // Statements first: an unfinished one would keep the commit from going through.
    m_cache.reset();
    sqlite3* db = m_ops.m_con.Handle();
    // No transaction left means the import was already rolled back: no ids are reported.
    if (!db || sqlite3_get_autocommit(db)) {
        m_count = 0;
        m_ids.clear();
        m_tr.Rollback(); // only resets the connection's count
    } else {
        try {
            m_tr.Commit();
        } catch (...) {
            m_count = 0;
            m_ids.clear();
            try {
                m_tr.Rollback();
            } catch (const EPlatformError& e) {
                // The commit's error is the one reported.
                qCWarning(lcSwallowed).noquote() << "rollback after a failed import commit failed:" << e.Message();
            }
            throw;
        }
    }
    // Data sets and listeners learn of the import once, with all ids, after it is committed.
    m_ops.BooksReread({SRowsChange::EKind::Imported, std::move(m_ids)});
}

// ---------------------------------------------------------------- readers

qint64 CatalogueOperations::AddReader(const BookValues& values)
{
    // Readers have no history table, so only their own row is written.
    Transaction tr(m_con);
    const qint64 id = InsertRow(kReaders, values, false);
    tr.Commit();
    Told(m_sets.readers, id, true);
    emit readersChanged({SRowsChange::EKind::Added, {id}});
    return id;
}

void CatalogueOperations::ChangeReader(qint64 id, const BookValues& values)
{
    if (values.empty())
        return;
    Transaction tr(m_con);
    UpdateRow(kReaders, id, values);
    tr.Commit();
    Told(m_sets.readers, id, false);
    emit readersChanged({SRowsChange::EKind::Changed, {id}});
}

void CatalogueOperations::DeleteReader(qint64 id)
{
    Transaction tr(m_con);
    m_con.ExecSQL(QStringLiteral("DELETE FROM readers WHERE id = :id"), {{QStringLiteral("id"), id}});
    tr.Commit();
    Told(m_sets.readers, id, false);
    emit readersChanged({SRowsChange::EKind::Deleted, {id}});
}

void CatalogueOperations::PrimeEmptyTable(bool readers, qint64 id)
{
    // Inserts a row with the given id, calls SchemaChanged while the table holds it, then deletes
    // the row and refreshes, all inside one transaction.
    const QVariantMap p{{kId, id}};
    qint64 placeholder = 0;
    Transaction tr(m_con);
    try {
        if (readers) {
            m_con.ExecSQL(QStringLiteral("INSERT INTO readers (id) VALUES (:id);"), p);
        } else {
            m_con.ExecSQL(QStringLiteral("INSERT INTO books (id) VALUES (:id);"), p);
            m_con.ExecSQL(QStringLiteral("INSERT INTO h_books (book_id) VALUES (:id);"), p);
            // The history may hold rows of a deleted book of this id: only this row goes again.
            placeholder = m_con.LastInsertRowId();
        }
        SchemaChanged();
        if (readers) {
            m_con.ExecSQL(QStringLiteral("DELETE FROM readers WHERE id = :id;"), p);
            if (m_sets.readers)
                m_sets.readers->Refresh();
        } else {
            m_con.ExecSQL(QStringLiteral("DELETE FROM books WHERE id = :id;"), p);
            // Only the history row inserted above is deleted, by its rowid, not every row with
            // this book_id.
            m_con.ExecSQL(QStringLiteral("DELETE FROM h_books WHERE rowid = :rowid;"), {{QStringLiteral("rowid"), placeholder}});
            if (m_sets.books)
                m_sets.books->Refresh();
            if (m_sets.history)
                m_sets.history->Refresh();
        }
        tr.Commit();
    } catch (...) {
        // Any failure rolls back and reads the schema again so the column cache matches the
        // restored tables; a failure of that second read is only logged.
        tr.Rollback();
        try {
            SchemaChanged();
        } catch (const EPlatformError& e) {
            // The change's error is the one reported.
            qCWarning(lcSwallowed).noquote() << "the schema not read again after a failed column change:"
                                             << e.Message();
        }
        throw;
    }
}

// ---------------------------------------------------------------- wish list

qint64 CatalogueOperations::AddWish(const BookValues& values)
{
    qint64 id = 0;
    {
        // Texts are bound unconverted only for the insert; the guard clears the flag before the
        // data set is told.
        m_bindTexts = true;
        const auto reset = qScopeGuard([this] { m_bindTexts = false; });
        Transaction tr(m_con);
        id = InsertRow(kWishList, values, false);
        tr.Commit();
    }
    Told(m_sets.wishList, id, true);
    emit wishListChanged(id);
    return id;
}

void CatalogueOperations::ChangeWishComment(qint64 id, const QString& comment)
{
    Transaction tr(m_con);
    // A single value, so the UPDATE always has a SET list.
    UpdateRow(kWishList, id, {{QStringLiteral("my_comment"), comment}});
    tr.Commit();
    Told(m_sets.wishList, id, false);
    emit wishListChanged(id);
}

void CatalogueOperations::DeleteWish(qint64 id)
{
    Transaction tr(m_con);
    m_con.ExecSQL(QStringLiteral("DELETE FROM wish_list WHERE id = :id"), {{QStringLiteral("id"), id}});
    tr.Commit();
    Told(m_sets.wishList, id, false);
    emit wishListChanged(id);
}

// ---------------------------------------------------------------- user attributes

QString CatalogueOperations::AddUserAttribute(const QString& caption, int fieldType, const QString& sqlType)
{
    // A type name cannot be bound: only a plain SQL type name is taken.
    static const QRegularExpression typeRe(QStringLiteral("^[A-Za-z][A-Za-z0-9 ]*(\\([0-9 ,]*\\))?$"));
    // Examples: "TEXT", "VARCHAR(100)" and "NUMERIC(10, 2)" pass; "TEXT; x" fails because ';' is
    // not allowed.
    if (!typeRe.match(sqlType.trimmed()).hasMatch())
        throw ESqlError(QStringLiteral("Invalid column type: %1").arg(sqlType));
    // The number is taken and kept first: a failed addition still uses it, so no number is ever
    // given twice, even to a column that a failure left behind.
    int n = 0;
    {
        Transaction counter(m_con);
        SqlQuery q(&m_con);
        q.SetSQL(QStringLiteral("SELECT value FROM params WHERE name = :name"));
        q.Bind(QStringLiteral("name"), QStringLiteral("last_user_field_id"));
        q.Open();
        bool ok = false;
        // A missing params row gives last 0 but leaves ok false, so it throws; a stored "7" gives
        // the new column number 8.
        const int last = q.Eof() ? 0 : q.FieldByName(QStringLiteral("value")).AsString().trimmed().toInt(&ok);
        if (!ok)
            throw ESqlError(QStringLiteral("The catalogue has no valid last_user_field_id"));
        n = last + 1;
        m_con.ExecSQL(QStringLiteral("UPDATE params SET value = :value WHERE name = :name"),
                      {{QStringLiteral("value"), n}, {QStringLiteral("name"), QStringLiteral("last_user_field_id")}});
        // The counter is committed on its own before any column change.
        counter.Commit();
    }
    // The columns and catalogue rows of both tables: all four or none.
    Transaction tr(m_con);
    const QString column = QStringLiteral("user_field") + QString::number(n);
    const QString quoted = SqlConnection::QuoteIdentifier(column);
    const QString insertField = QStringLiteral(
        "INSERT INTO tables_fields (table_name, field_name, field_caption, field_type, visible, order_num) "
        "VALUES (:table_name, :field_name, :field_caption, :field_type, 1, 10000)");
    // Books and h_books each get the column and a tables_fields row, visible, with order_num
    // 10000.
    for (const QString& table : {kBooks, kHistory}) {
        m_con.ExecSQL(QStringLiteral("ALTER TABLE %1 ADD %2 %3").arg(SqlConnection::QuoteIdentifier(table), quoted, sqlType.trimmed()));
        m_con.ExecSQL(insertField, {{QStringLiteral("table_name"), table},
                                    {QStringLiteral("field_name"), column},
                                    {QStringLiteral("field_caption"), caption.trimmed()},
                                    {QStringLiteral("field_type"), fieldType}});
    }
    tr.Commit();
    // The columns are read again only after the commit.
    SchemaChanged();
    return column;
}

void CatalogueOperations::DeleteUserAttribute(const QString& column)
{
    // Only user_fieldN columns may be dropped; shipped columns are refused.
    if (!IsUserFieldName(column))
        throw ESqlError(QStringLiteral("Not a user attribute: %1").arg(column));
    Transaction tr(m_con);
    const QString quoted = SqlConnection::QuoteIdentifier(column);
    // A table without the column is skipped, so an attribute that is only half added can still be
    // removed.
    for (const QString& table : {kBooks, kHistory})
        if (Table(table).Column(column) >= 0)
            m_con.ExecSQL(QStringLiteral("ALTER TABLE %1 DROP COLUMN %2").arg(SqlConnection::QuoteIdentifier(table), quoted));
    // Removes the catalogue rows of both tables by field name.
    m_con.ExecSQL(QStringLiteral("DELETE FROM tables_fields WHERE field_name = :field_name"),
                  {{QStringLiteral("field_name"), column}});
    tr.Commit();
    SchemaChanged();
}

int CatalogueOperations::ReplaceAttributeValue(const QString& column, const QString& oldValue, const QString& newValue)
{
    // Any list field of the books may be given (fixed ones too); the name is used quoted.
    if (Table(kBooks).Column(column) < 0)
        throw ESqlError(QStringLiteral("No such column: %1").arg(column));
    const QString c = SqlConnection::QuoteIdentifier(column);
    // An empty oldValue matches NULL and empty cells, and then attr_old_value is not bound, since
    // the WHERE names no such parameter.
    const QString where = oldValue.isEmpty() ? QStringLiteral("%1 is null OR %1 = ''").arg(c) : QStringLiteral("%1 = :attr_old_value").arg(c);
    QVariantMap p{{QStringLiteral("attr_new_value"), newValue}};
    if (!oldValue.isEmpty())
        p.insert(QStringLiteral("attr_old_value"), oldValue);
    Transaction tr(m_con);
    const int n = m_con.ExecSQL(QStringLiteral("UPDATE books SET %1 = :attr_new_value WHERE %2").arg(c, where), p);
    // The history follows when it has the column; the returned count is of books rows only.
    if (Table(kHistory).Column(column) >= 0)
        m_con.ExecSQL(QStringLiteral("UPDATE h_books SET %1 = :attr_new_value WHERE %2").arg(c, where), p);
    tr.Commit();
    // A Reread change carries no ids: the views read their tables again.
    BooksReread({SRowsChange::EKind::Reread, {}});
    return n;
}
