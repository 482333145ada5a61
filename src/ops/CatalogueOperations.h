#pragma once
// Every write of a book (with its history row), a reader, a wish moved to the books or a user
// attribute goes through this unit: one transaction per operation, bound values, quoted column
// names, and afterwards the data sets are told which rows changed. No widgets here.
//
// Values are given per column (field name -> value): a QString is converted as a data set field
// would convert it (numbers parse, an empty text in a number column is null, yes/no is stored as
// "True"/"False"), a QByteArray is stored as bytes (pictures), a null QVariant clears the column.
// Column names are checked against the table's columns; an unknown name is an error.
// Errors are thrown as ESqlError; the file and the data sets are then as before the call.
#include "platform/core/SqlConnection.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class ClientDataSet;

// Column values of one write, in column order.
using BookValues = std::vector<std::pair<QString, QVariant>>;

// What a committed write did to the rows of the books (or the readers), as its signal tells it.
struct SRowsChange
{
    enum class EKind
    {
        Added,     // one row added by its card (a wish moved to the books too)
        Changed,   // one row changed by its card
        Lent,      // one book lent or given back
        Returned,
        Completed, // one book completed by the batch lookup
        Deleted,   // one row gone
        Imported,  // the books of an import (ids: every one kept, none when nothing was kept)
        Reread,    // many rows changed at once (ids empty): the data sets read their tables again
    };
    EKind kind = EKind::Changed;
    std::vector<qint64> ids;
};

// What the history row of an event says. The texts are made by the functions of HistoryEvent.
struct SHistoryEvent
{
    QString operation;
    QString comment;
    // Set: book_str_id as given (the batch lookup names the book found); else name + "; " +
    // author of the book row after the write.
    std::optional<QString> bookStrId;
    // What the book's signal says of the write.
    SRowsChange::EKind kind = SRowsChange::EKind::Changed;
};

// The one table of history events.
namespace HistoryEvent {
// "Добавление", no comment: a new card saved.
SHistoryEvent CardAdded();
// "Изменение", editComment + ":" + "[caption]" for each changed column, nothing between them.
SHistoryEvent CardChanged(const QString& editComment, const QStringList& changedCaptions);
// "Удаление", no comment: the book row is gone, the row holds no book values.
SHistoryEvent CardDeleted();
// "Изменение", HistoryText::Lent (ops/HistoryText.h, where its readers find it too).
SHistoryEvent BookLent(const QString& reader, const QString& dateShown);
// "Изменение", HistoryText::Returned.
SHistoryEvent BookReturned(const QString& place, const QString& previousReader);
// "Изменение", "Автопоиск описания в интернете"; book_str_id from the record found.
SHistoryEvent BatchCompleted(const QString& foundName, const QString& foundAuthor);
// "Добавление", "Импорт из файла".
SHistoryEvent Imported();
}

// The data sets that show the tables; any may be null (then nothing is told).
struct SCatalogueDataSets
{
    ClientDataSet* books = nullptr;
    ClientDataSet* history = nullptr;
    ClientDataSet* readers = nullptr;
    ClientDataSet* wishList = nullptr;
    // After a change of the columns (user attributes) the data sets above are closed and opened
    // again, unless the owner does that on columnsChanged (the data module's ReopenDataSets).
    bool ownerReopensOnColumnsChanged = false;
};

// One object for the run, made by the data module; its signals tell what a committed write
// changed, after the data sets were told.
class CatalogueOperations : public QObject
{
    Q_OBJECT
public:
    explicit CatalogueOperations(SqlConnection& con, SCatalogueDataSets sets = {}, QObject* parent = nullptr);
    // The connection the operations write through, and the wish list's data set (null: none).
    SqlConnection& Connection() const { return m_con; }
    ClientDataSet* WishListData() const { return m_sets.wishList; }

    // --- Books with their history row ---
    // Inserts a book and its history row (the same values; a null value is left out). An "id"
    // among the values is used as the new id, else the insert gives it. Returns the id. The
    // books data set gets the row and makes it current; the history data set gets its row.
    qint64 AddBook(const BookValues& values, const SHistoryEvent& event = HistoryEvent::CardAdded());
    // Updates the given columns of book id and writes the history row with the same columns
    // (or with historyValues when given). Card changes, lending, return, batch completion.
    void ChangeBook(qint64 id, const BookValues& values, const SHistoryEvent& event,
                    const BookValues* historyValues = nullptr);
    // ChangeBook for values found in a store (batch completion): a text is bound as it stands,
    // whatever the column's kind ("-" in a number column stays "-"); bytes stay bytes.
    void ChangeBookWithFoundTexts(qint64 id, const BookValues& values, const SHistoryEvent& event);
    // Deletes book id (its earlier history stays) and writes the "Удаление" row.
    void DeleteBook(qint64 id);
    // A wish becomes a book: the book and its history row are added and the wish row goes,
    // all together. Returns the new book id.
    qint64 MoveWishToBooks(qint64 wishId, const BookValues& values);

    // Import of many books: one transaction, a savepoint per book. The values are the file's
    // texts and are stored as text, unconverted. Each statement is prepared once per session
    // (per set of columns). A failing book is rolled back alone (AddBook throws, the session
    // stays usable) unless SQLite rolled the whole transaction back (a full disk): then nothing
    // of the import is left and Count() is 0. Commit keeps every book added so far; the
    // destructor without Commit drops them all. The data sets are refreshed once, at Commit.
    class ImportSession
    {
    public:
        explicit ImportSession(CatalogueOperations& ops);
        ~ImportSession();
        ImportSession(const ImportSession&) = delete;
        ImportSession& operator=(const ImportSession&) = delete;
        // Adds one book with the "Импорт из файла" history row; returns the new id.
        qint64 AddBook(const BookValues& values);
        // The same, keeping the values it is given rather than a copy of them.
        qint64 AddBook(BookValues&& values);
        // Books the import holds now: after a whole rollback or a failed Commit, 0.
        int Count() const { return m_count; }
        // Commits what the session holds. When SQLite has already rolled the transaction back
        // it does nothing more (Count() is 0) and does not throw.
        void Commit();

    private:
        struct Statements;
        Statements& StatementsFor(const BookValues& values);
        Statements& StatementsOf(const BookValues& values);
        // Writes the book and its history row; throws on an error, the statements reset.
        qint64 Insert(const BookValues& values);
        void Run(sqlite3_stmt* st);

        CatalogueOperations& m_ops;
        Transaction m_tr;
        int m_count = 0;
        bool m_done = false;
        std::vector<qint64> m_ids; // the books kept so far, for the signal
        struct Cache;
        std::unique_ptr<Cache> m_cache;
    };

    // --- Readers (no history) ---
    qint64 AddReader(const BookValues& values);
    void ChangeReader(qint64 id, const BookValues& values);
    void DeleteReader(qint64 id);

    // The first book (or reader) of an empty table: a placeholder row in the table (and the
    // history) lets the data sets open over rows and the views build their columns; then it
    // goes again. All in one transaction, so no empty row can be left behind.
    void PrimeEmptyTable(bool readers, qint64 id);

    // --- Wish list (no history) ---
    // Adds a wish; texts are bound as they stand (values found in a store), bytes stay bytes.
    // The wish list data set gets the row. Returns the new id.
    qint64 AddWish(const BookValues& values);
    void ChangeWishComment(qint64 id, const QString& comment);
    void DeleteWish(qint64 id);

    // --- User attributes (columns user_fieldN of books and h_books) ---
    // Takes the next number from params "last_user_field_id", adds the column with sqlType to
    // both tables and their field catalogue rows (visible, order 10000). Returns the column name.
    QString AddUserAttribute(const QString& caption, int fieldType, const QString& sqlType);
    // Removes a user_fieldN column from both tables with its field catalogue rows.
    void DeleteUserAttribute(const QString& column);
    // Replaces one value of a list attribute in every book and history row (an empty oldValue
    // matches null and empty). Returns the number of books changed.
    int ReplaceAttributeValue(const QString& column, const QString& oldValue, const QString& newValue);

    // The history row's date_create text for now.
    static QString EventDateText();

signals:
    // Books (and their history rows) were written; the data sets already show them.
    void booksChanged(const SRowsChange& change);
    // Readers were written; the readers' data set already shows them.
    void readersChanged(const SRowsChange& change);
    // A wish was added, changed or removed (it is no longer in the data set then); the data set
    // already shows it.
    void wishListChanged(qint64 wishId);
    // Columns were added or removed (the data sets are open again when this comes).
    void columnsChanged();

private:
    struct TableInfo
    {
        QString name;
        std::vector<SqlColumnInfo> columns;
        int Column(const QString& field) const; // -1 if none; case-insensitive
    };
    friend class ImportSession;
    qint64 InsertRow(const QString& table, const BookValues& values, bool skipNulls);
    // The value bound for column c of table t: as its kind holds it (checked), or a text as it
    // stands while found texts are written.
    QVariant BoundValue(const TableInfo& t, int c, const QVariant& value) const;
    void UpdateRow(const QString& table, qint64 id, const BookValues& values);
    qint64 InsertHistory(qint64 bookId, const BookValues& values, const SHistoryEvent& event);
    QString BookStrId(qint64 id);
    const TableInfo& Table(const QString& table);
    void Told(ClientDataSet* ds, qint64 rowid, bool makeCurrent);
    // Many rows changed: the books and history data sets read their tables again.
    void BooksReread(SRowsChange change);
    void SchemaChanged();

    SqlConnection& m_con;
    SCatalogueDataSets m_sets;
    std::deque<TableInfo> m_tables;
    // Inside an import session: the data sets are told once, at its Commit.
    bool m_deferTelling = false;
    // Found values (the batch, the wish list) are bound as their texts; every other write refuses
    // a value that its column's kind cannot hold.
    bool m_bindTexts = false;

public:
    CatalogueOperations(const CatalogueOperations&) = delete;
    CatalogueOperations& operator=(const CatalogueOperations&) = delete;
};
