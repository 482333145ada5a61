// The catalogue's writes without any window, on a catalogue made from the shipped SQL: every
// event of the history table, and a fault in a later statement of each operation leaving the file
// and the data sets as they were.
#include "ops/CatalogueOperations.h"

#include "platform/core/ClientDataSet.h"
#include "platform/core/Clock.h"
#include "platform/core/DateText.h"
#include "platform/core/Errors.h"
#include "platform/core/SqlConnection.h"
#include "TestEnv.h"
#include "ReadText.h"
#include "shell/Unit_dmData.h"

#include <QFile>
#include <QSignalSpy>
#include <functional>
#include <memory>
#include <ostream>
#include <gtest/gtest.h>

// GoogleTest calls a PrintTo overload for the value's type when it reports a failed comparison;
// this one writes a QString as its UTF-8 text, so a failed check on a Russian title shows the
// words instead of an object dump.
inline void PrintTo(const QString& s, std::ostream* os) { *os << s.toStdString(); }

namespace {

// Each test gets a new catalogue file built from the shipped schema, field and demo scripts, one
// fixture connection over it, and the four data sets that every CatalogueOperations object made
// here is given.
class CatalogueOperationsTest : public ::testing::Test
{
protected:
    // The steps run in a fixed order: fix the clock, make an empty file, build the schema, upgrade
    // it, load the demo rows, then open the fixture connection and the data sets on the finished
    // file.
    void SetUp() override
    {
        // Every date_create the operations write comes from this fixed moment, so the history
        // checks can compare it with kNow as plain text.
        Clock::SetFixed(QDateTime(QDate(2026, 3, 14), QTime(15, 9, 26)));
        m_path = TestEnv::Home() + "ops.sflr";
        // Removing any file left by an earlier run means the schema scripts always start from an
        // empty file.
        QFile::remove(m_path);
        const QString sql = QStringLiteral(SHELFORA_SOURCE_DIR) + "/dist/sql/";
        {
            // The inner braces close this connection before UpgradeDatabase works on the file by
            // its path.
            SqlConnection make;
            make.Open(m_path, false);
            make.ExecSQL(ReadText(sql + "01_schema.sql"));
            make.ExecSQL(ReadText(sql + "02_fields.sql"));
        }
        // ASSERT rather than EXPECT: with a failed upgrade the file has no usable schema, so the
        // test stops here.
        ASSERT_EQ(UpgradeDatabase(m_path), 0);
        {
            SqlConnection make;
            make.Open(m_path, true);
            make.ExecSQL(ReadText(sql + "demo/03_demo.sql"));
            // The lend case expects this reader's name in its history comment, and the wish tests
            // look up 'Желанная' by name.
            make.ExecSQL("INSERT INTO readers (fio) VALUES ('Иванов И. И.')");
            make.ExecSQL("INSERT INTO wish_list (name, author, isbn) VALUES ('Желанная', 'Автор Ж.', '0062703218')");
        }
        // The fixture connection opens only after both setup connections have closed, so the data
        // sets see the file in its final state.
        con.Open(m_path, true);
        books = Open("books");
        history = Open("h_books");
        readers = Open("readers");
        wish = Open("wish_list");
    }
    // The clock is given a default-constructed QDateTime in place of the moment fixed in SetUp.
    void TearDown() override { Clock::SetFixed(QDateTime()); }

    // Opens a data set over the whole named table through the fixture connection; the caller owns
    // it.
    std::unique_ptr<ClientDataSet> OpenDs(const char* table)
    {
        auto ds = std::make_unique<ClientDataSet>();
        ds->SetConnection(&con);
        ds->SetTableName(table);
        ds->Open();
        return ds;
    }
    // The fixture keeps ownership in m_owned and hands back a raw pointer, which stays valid when
    // the vector grows because only the unique_ptr moves, not the data set.
    ClientDataSet* Open(const char* table)
    {
        m_owned.push_back(OpenDs(table));
        return m_owned.back().get();
    }

    // Builds a new operations object over the same four data sets on each call; tests that need
    // one object across calls, for a session or for signal spies, keep it in a local.
    CatalogueOperations Ops()
    {
        SCatalogueDataSets s;
        s.books = books;
        s.history = history;
        s.readers = readers;
        s.wishList = wish;
        return CatalogueOperations(con, s);
    }

    // Reads the first column of the first row; an empty result gives an invalid QVariant, and
    // LastHistoryIsNull also treats an invalid value as a null column.
    QVariant Value(const QString& sql)
    {
        SqlQuery q(&con);
        q.SetSQL(sql);
        q.Open();
        q.First();
        return q.Eof() ? QVariant() : q.Fields(0).AsVariant();
    }
    // ORDER BY rowid DESC LIMIT 1 picks the history row inserted last, which is the one the
    // operation just wrote. The column name is quoted so user columns such as user_field201 work
    // too.
    QString LastHistory(const QString& column)
    {
        return Value("SELECT \"" + column + "\" FROM h_books ORDER BY rowid DESC LIMIT 1").toString();
    }
    bool LastHistoryIsNull(const QString& column)
    {
        return !Value("SELECT \"" + column + "\" FROM h_books ORDER BY rowid DESC LIMIT 1").isValid();
    }
    // The table name is pasted into the SQL, so it is only ever called with the fixed table names
    // below.
    int Count(const QString& table) { return Value("SELECT count(*) FROM " + table).toInt(); }

    // Everything the file holds, as text, to compare before and after a failed operation.
    QString Snapshot(bool withParams = true)
    {
        // Every row of each table, with its column count, goes into one string, so two snapshots
        // compare equal only if no row, value or column changed.
        QString out;
        // sqlite_sequence is included so that an insert whose counter advance was not taken back
        // shows up; tables_fields and params cover the attribute operations.
        for (const char* t : {"books", "h_books", "readers", "wish_list", "tables_fields", "params", "sqlite_sequence"}) {
            // params is skipped only for the attribute case, where a failed addition is allowed to
            // keep the number it took.
            if (!withParams && QString(t) == "params")
                continue;
            SqlQuery q(&con);
            // Ordering by rowid keeps the row order stable between two snapshots of the same data.
            q.SetSQL(QString("SELECT * FROM %1 ORDER BY rowid").arg(t));
            q.Open();
            // The column count in the header catches a column added or dropped even in a table
            // with no rows.
            out += QString("[%1] %2\n").arg(t, QString::number(q.FieldCount()));
            for (q.First(); !q.Eof(); q.Next()) {
                for (int i = 0; i < q.FieldCount(); ++i)
                    out += q.Fields(i).IsNull() ? QString("<null>|") : q.Fields(i).AsVariant().toString() + "|";
                out += "\n";
            }
        }
        return out;
    }
    // Four record counts plus the books field count, so a books data set reopened with a different
    // column list also changes the result.
    QString DataSetCounts()
    {
        return QString("%1 %2 %3 %4 %5")
            .arg(books->RecordCount())
            .arg(history->RecordCount())
            .arg(readers->RecordCount())
            .arg(wish->RecordCount())
            .arg(books->FieldCount());
    }

    QString m_path;
    SqlConnection con;
    // Owns every data set the fixture opens; the four pointers below point into it.
    std::vector<std::unique_ptr<ClientDataSet>> m_owned;
    ClientDataSet* books = nullptr;
    ClientDataSet* history = nullptr;
    ClientDataSet* readers = nullptr;
    ClientDataSet* wish = nullptr;
};

// The fixed SetUp clock in the text form that date_create holds.
const QString kNow = QStringLiteral("14.03.2026 15:09:26");

} // namespace

// A card with an explicit id: the book row, its addition history row and both data sets are
// checked.
TEST_F(CatalogueOperationsTest, NewCardWritesTheBookAndAnAdditionRow)
{
    const int before = books->RecordCount();
    // Values arrive as texts; "12.5" comes back as the number 12.5 from the price column, while
    // "False" stays a text in auth_collection.
    const qint64 id = Ops().AddBook({{"id", "77"},
                                     {"name", "Новая"},
                                     {"author", "Автор Н."},
                                     {"place_storage", "Шкаф 2"},
                                     {"auth_collection", "False"},
                                     {"price", "12.5"},
                                     {"isbn", "0062703218"}});
    // With an "id" entry the book takes that id, and AddBook returns it.
    EXPECT_EQ(id, 77);
    EXPECT_EQ(Value("SELECT isbn FROM books WHERE id = 77").toString(), "0062703218");
    EXPECT_EQ(Value("SELECT auth_collection FROM books WHERE id = 77").toString(), "False");
    EXPECT_EQ(Value("SELECT price FROM books WHERE id = 77").toDouble(), 12.5);
    EXPECT_EQ(LastHistory("operation"), "Добавление");
    EXPECT_EQ(LastHistory("operation_comment"), "");
    EXPECT_EQ(LastHistory("book_id"), "77");
    // book_str_id is the name, "; " and the author, here "Новая; Автор Н.".
    EXPECT_EQ(LastHistory("book_str_id"), "Новая; Автор Н.");
    EXPECT_EQ(LastHistory("date_create"), DateText::FormatDateTime(Clock::Now()));
    EXPECT_EQ(LastHistory("place_storage"), "Шкаф 2");
    EXPECT_EQ(LastHistory("auth_collection"), "False");
    // cover was not given, so the history row leaves it null.
    EXPECT_TRUE(LastHistoryIsNull("cover"));
    // The data sets hold the new rows; the new book is the current one.
    EXPECT_EQ(books->RecordCount(), before + 1);
    // After the addition, the new book is the current record of the books data set.
    EXPECT_EQ(books->FieldByName("id").AsInteger(), 77);
    EXPECT_EQ(books->FieldByName("name").AsString(), "Новая");
    EXPECT_EQ(history->RecordCount(), Count("h_books"));
    EXPECT_EQ(history->FieldByName("operation").AsString(), "Добавление");
}

// Without an "id" entry the id comes from the table's counter in sqlite_sequence: with seq 10 the
// book gets 11.
TEST_F(CatalogueOperationsTest, WithoutAnIdTheInsertGivesIt)
{
    const qint64 seq = Value("SELECT seq FROM sqlite_sequence WHERE name = 'books'").toLongLong();
    const qint64 id = Ops().AddBook({{"name", "Без номера"}, {"place_storage", "Шкаф"}});
    EXPECT_EQ(id, seq + 1);
    EXPECT_EQ(LastHistory("book_id"), QString::number(id));
    // With no author, book_str_id still ends in "; " with an empty author after it.
    EXPECT_EQ(LastHistory("book_str_id"), "Без номера; ");
}

// The change events: card change, lending, return and batch completion.
TEST_F(CatalogueOperationsTest, ChangeEventsWriteTheChangedColumnsAndTheirTexts)
{
    // strId is null when the expected text must be read back from the book after its change,
    // because the case does not touch name or author.
    struct Case
    {
        const char* what;
        BookValues values;
        SHistoryEvent event;
        const char* comment;
        const char* strId;
    };
    // A card change comment is the typed comment, ":" and each caption in brackets, so an empty
    // comment leaves a leading ":". A lending without a date gets the "(дата не указана)" text.
    const std::vector<Case> cases = {
        {"card", {{"name", "Мертвые души. Том 1"}, {"author", "Гоголь Н. В."}},
         HistoryEvent::CardChanged("", {"Название", "Автор"}), ":[Название][Автор]", "Мертвые души. Том 1; Гоголь Н. В."},
        {"card with comment", {{"price", "175"}}, HistoryEvent::CardChanged("опечатка", {"Цена"}), "опечатка:[Цена]", nullptr},
        {"lent", {{"place_storage2", "Иванов И. И."}, {"date_return", "01.04.2026"}},
         HistoryEvent::BookLent("Иванов И. И.", "01.04.2026"), "Книга отдана: Иванов И. И. до: 01.04.2026", nullptr},
        {"lent without date", {{"place_storage2", "Иванов И. И."}, {"date_return", ""}},
         HistoryEvent::BookLent("Иванов И. И.", ""), "Книга отдана: Иванов И. И. до: (дата не указана)", nullptr},
        {"returned", {{"place_storage2", ""}, {"date_return", ""}, {"place_storage", "Шкаф 3"}},
         HistoryEvent::BookReturned("Шкаф 3", "Иванов И. И."), "Книга возвращена в:Шкаф 3, от:Иванов И. И.", nullptr},
        {"batch", {{"annotation", "Найдено"}, {"pages", "320"}},
         HistoryEvent::BatchCompleted("Найденная", "Найденный А."), "Автопоиск описания в интернете", "Найденная; Найденный А."},
    };
    // All cases change book 5 in order, so the return case follows the lending case on the same
    // book.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int rows = Count("h_books");
        Ops().ChangeBook(5, c.values, c.event);
        // Each change writes exactly one history row.
        ASSERT_EQ(Count("h_books"), rows + 1);
        EXPECT_EQ(LastHistory("operation"), "Изменение");
        EXPECT_EQ(LastHistory("operation_comment"), c.comment);
        EXPECT_EQ(LastHistory("book_id"), "5");
        EXPECT_EQ(LastHistory("date_create"), kNow);
        // For the cases without strId, name and author are read from book 5 after its change, as
        // the history row should have them.
        const QString strId = c.strId ? QString(c.strId)
                                      : Value("SELECT name FROM books WHERE id = 5").toString() + "; "
                                            + Value("SELECT author FROM books WHERE id = 5").toString();
        EXPECT_EQ(LastHistory("book_str_id"), strId);
        // Every column a case writes must appear with the same value both in the book's row and in
        // its new history row.
        for (const auto& [field, value] : c.values) {
            EXPECT_EQ(Value("SELECT \"" + field + "\" FROM books WHERE id = 5").toString(), value.toString()) << field.toStdString();
            EXPECT_EQ(LastHistory(field), value.toString()) << field.toStdString();
        }
        // Columns the event did not write stay null in its row.
        if (c.values.front().first != "name") {
            EXPECT_TRUE(LastHistoryIsNull("name"));
        }
        EXPECT_TRUE(LastHistoryIsNull("cover"));
        // The data set shows the file's row.
        ASSERT_TRUE(books->Locate("id", 5));
        for (const auto& [field, value] : c.values)
            EXPECT_EQ(books->FieldByName(field).AsString(), value.toString());
        EXPECT_EQ(history->RecordCount(), Count("h_books"));
    }
}

// The optional fourth argument gives the history row its own values: the cover is in that row but
// not in the update, so it reaches h_books only.
TEST_F(CatalogueOperationsTest, TheBatchHistoryRowMayHoldOtherColumnsThanTheUpdate)
{
    const BookValues update{{"annotation", "Найдено"}};
    const BookValues row{{"annotation", "Найдено"}, {"cover", QByteArray("\xff\xd8pic", 5)}};
    Ops().ChangeBook(3, update, HistoryEvent::BatchCompleted("Н", "А"), &row);
    EXPECT_EQ(Value("SELECT cover FROM h_books ORDER BY rowid DESC LIMIT 1").toByteArray(), QByteArray("\xff\xd8pic", 5));
    // The book's cover must not be these bytes, which shows the update alone decided what went
    // into books.
    EXPECT_NE(Value("SELECT cover FROM books WHERE id = 3").toByteArray(), QByteArray("\xff\xd8pic", 5));
}

// Deleting a book removes only its books row; its earlier history stays and one new row records
// the deletion.
TEST_F(CatalogueOperationsTest, DeletionKeepsTheHistoryAndAddsARowWithOnlyTheFiveColumns)
{
    const int bookRows = Value("SELECT count(*) FROM h_books WHERE book_id = 7").toInt();
    const QString strId = Value("SELECT name FROM books WHERE id = 7").toString() + "; "
                          + Value("SELECT author FROM books WHERE id = 7").toString();
    ASSERT_TRUE(books->Locate("id", 7));
    // The position before the deletion is kept to check where the current record lands after it.
    const int at = books->RecNo();
    const int before = books->RecordCount();
    Ops().DeleteBook(7);
    EXPECT_EQ(Value("SELECT count(*) FROM books WHERE id = 7").toInt(), 0);
    EXPECT_EQ(Value("SELECT count(*) FROM h_books WHERE book_id = 7").toInt(), bookRows + 1);
    EXPECT_EQ(LastHistory("operation"), "Удаление");
    EXPECT_EQ(LastHistory("operation_comment"), "");
    EXPECT_EQ(LastHistory("book_str_id"), strId);
    EXPECT_EQ(LastHistory("date_create"), kNow);
    // The deletion row fills only the bookkeeping columns; every column of the book's data stays
    // null.
    for (const char* c : {"name", "author", "place_storage", "cover", "price", "auth_collection"})
        EXPECT_TRUE(LastHistoryIsNull(c)) << c;
    EXPECT_EQ(books->RecordCount(), before - 1);
    // The current record keeps its position, or moves to the new last row if the deleted book was
    // last: at position 9 of 10 rows it becomes min(9, 8) = 8.
    EXPECT_EQ(books->RecNo(), std::min(at, books->RecordCount() - 1));
    EXPECT_FALSE(books->Locate("id", 7));
}

// The trigger aborts only the history insert of the book named 'плохая', so that book fails after
// its books row was written and has to be taken back alone.
TEST_F(CatalogueOperationsTest, ImportAddsEveryBookWithItsRowAndDropsOnlyAFailingOne)
{
    con.ExecSQL("CREATE TRIGGER bad BEFORE INSERT ON h_books WHEN NEW.name = 'плохая' BEGIN SELECT RAISE(ABORT, 'bad'); END;");
    const int books0 = Count("books"), history0 = Count("h_books"), shown = books->RecordCount();
    CatalogueOperations ops = Ops();
    {
        // A session groups the additions; the data sets are told only when it commits.
        CatalogueOperations::ImportSession s(ops);
        const qint64 a = s.AddBook({{"name", "Первая"}, {"author", "А."}, {"place_storage", "Импорт"}});
        // The failing book's error reaches the caller as ESqlError while the session goes on.
        EXPECT_THROW(s.AddBook({{"name", "плохая"}, {"place_storage", "Импорт"}}), ESqlError);
        const qint64 b = s.AddBook({{"name", "Вторая"}, {"author", "Б."}, {"place_storage", "Импорт"}});
        EXPECT_GT(b, a);
        // Before Commit the books data set still shows the rows it had before the import.
        EXPECT_EQ(books->RecordCount(), shown); // told once, at the end
        s.Commit();
        // Count gives the books kept: three were tried and one failed.
        EXPECT_EQ(s.Count(), 2);
    }
    EXPECT_EQ(Count("books"), books0 + 2);
    EXPECT_EQ(Count("h_books"), history0 + 2);
    EXPECT_EQ(Value("SELECT count(*) FROM books WHERE name = 'плохая'").toInt(), 0);
    EXPECT_EQ(LastHistory("operation"), "Добавление");
    // Books added by an import carry "Импорт из файла" as their history comment.
    EXPECT_EQ(LastHistory("operation_comment"), "Импорт из файла");
    EXPECT_EQ(LastHistory("book_str_id"), "Вторая; Б.");
    EXPECT_EQ(LastHistory("place_storage"), "Импорт");
    EXPECT_EQ(books->RecordCount(), books0 + 2);
    EXPECT_EQ(history->RecordCount(), history0 + 2);
}

// An import writes every text byte for byte as UTF-8 gives it, in the book and in its history
// row, whatever came before it in the same column: a long text, then a short one, a character
// of four bytes, a lone surrogate, an empty and a null text, a number given as one.
TEST_F(CatalogueOperationsTest, ImportedTextsAreStoredByteForByte)
{
    // A lone high surrogate followed by an ordinary letter.
    const QString lone = QString(QChar(0xD800)) + "x";
    // The 300-character text comes before the 1-character one; the list also holds an empty and a
    // null QString and an integer.
    const std::vector<QVariant> names = {QString(300, QChar(0x0416)), QStringLiteral("Я"),
                                         QStringLiteral("Книга \U0001F4D6 ё"), lone, QString(""), QString(),
                                         QVariant(1984), QStringLiteral("plain")};
    CatalogueOperations ops = Ops();
    std::vector<qint64> ids;
    {
        CatalogueOperations::ImportSession s(ops);
        for (const QVariant& n : names)
            ids.push_back(s.AddBook({{"name", n}, {"author", QStringLiteral("Автор")}}));
        s.Commit();
    }
    for (size_t i = 0; i < names.size(); ++i) {
        // The expected bytes are the UTF-8 of each value's toString: the empty and null texts give
        // no bytes, and 1984 gives the four digit bytes.
        const QByteArray want = names[i].toString().toUtf8();
        const QString id = QString::number(ids[i]);
        // hex(CAST(... AS BLOB)) shows the stored bytes themselves, so any change of encoding or
        // any leftover bytes would show.
        EXPECT_EQ(Value("SELECT hex(CAST(name AS BLOB)) FROM books WHERE id = " + id).toString(),
                  QString::fromLatin1(want.toHex().toUpper())) << i;
        EXPECT_EQ(Value("SELECT hex(CAST(name AS BLOB)) FROM h_books WHERE book_id = " + id).toString(),
                  QString::fromLatin1(want.toHex().toUpper())) << i;
        // book_str_id must be the same name bytes followed by "; " and the author's bytes.
        EXPECT_EQ(Value("SELECT hex(CAST(book_str_id AS BLOB)) FROM h_books WHERE book_id = " + id).toString(),
                  QString::fromLatin1((want + "; " + QStringLiteral("Автор").toUtf8()).toHex().toUpper())) << i;
    }
}

// Far into a long import, past the books written in groups, a failing history row takes its
// book back and nothing else: every book before and after it stays with its row and its id.
TEST_F(CatalogueOperationsTest, AFailingBookFarIntoALongImportTakesOnlyItselfBack)
{
    // The same trigger as above, hit at position 300 of 400 books.
    con.ExecSQL("CREATE TRIGGER bad BEFORE INSERT ON h_books WHEN NEW.name = 'плохая' BEGIN SELECT RAISE(ABORT, 'bad'); END;");
    const int books0 = Count("books"), history0 = Count("h_books");
    constexpr int kBooks = 400, kBad = 300;
    CatalogueOperations ops = Ops();
    std::vector<qint64> ids;
    std::vector<SRowsChange> told;
    // Records each booksChanged record, to check that the import tells about the books once, at
    // its end.
    QObject::connect(&ops, &CatalogueOperations::booksChanged, [&](const SRowsChange& c) { told.push_back(c); });
    {
        CatalogueOperations::ImportSession s(ops);
        for (int i = 0; i < kBooks; ++i) {
            // Only even-numbered books get an author, so odd ones have a book_str_id ending in ";
            // ".
            BookValues v{{"name", i == kBad ? QString("плохая") : QString("книга %1").arg(i)}, {"place_storage", "Импорт"}};
            if (i % 2 == 0)
                v.emplace_back("author", QString("А%1").arg(i));
            if (i == kBad)
                EXPECT_THROW(s.AddBook(v), ESqlError);
            else
                ids.push_back(s.AddBook(v));
        }
        s.Commit();
        // 400 tried, one failed, 399 kept.
        EXPECT_EQ(s.Count(), kBooks - 1);
    }
    EXPECT_EQ(Count("books"), books0 + kBooks - 1);
    EXPECT_EQ(Count("h_books"), history0 + kBooks - 1);
    EXPECT_EQ(Value("SELECT count(*) FROM books WHERE name = 'плохая'").toInt(), 0);
    // The ids the session gave are the books' ids, one after the other.
    for (size_t i = 1; i < ids.size(); ++i)
        ASSERT_EQ(ids[i], ids[i - 1] + 1) << i;
    // The signal names the books kept, the ones written again after the failure included.
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].kind, SRowsChange::EKind::Imported);
    EXPECT_EQ(told[0].ids, ids);
    // Books after the failing one sit one place lower in ids: book 301 is ids[300], book 399 is
    // ids[398].
    for (int i : {0, 1, 299, 301, 399}) {
        const qint64 id = ids[size_t(i < kBad ? i : i - 1)];
        const QString where = " WHERE id = " + QString::number(id);
        EXPECT_EQ(Value("SELECT name FROM books" + where).toString(), QString("книга %1").arg(i));
        EXPECT_EQ(Value("SELECT book_str_id FROM h_books WHERE book_id = " + QString::number(id)).toString(),
                  i % 2 == 0 ? QString("книга %1; А%1").arg(i) : QString("книга %1; ").arg(i));
    }
}

// A session destroyed without Commit must leave every table, sqlite_sequence included, exactly as
// the snapshot had it.
TEST_F(CatalogueOperationsTest, AnImportLeftWithoutCommitWritesNothing)
{
    const QString before = Snapshot();
    CatalogueOperations ops = Ops();
    {
        CatalogueOperations::ImportSession s(ops);
        s.AddBook({{"name", "Первая"}, {"place_storage", "Импорт"}});
        s.AddBook({{"name", "Вторая"}, {"place_storage", "Импорт"}});
    }
    EXPECT_EQ(Snapshot(), before);
}

// Moving a wish adds a book with its addition history row and deletes the wish row, in one
// operation.
TEST_F(CatalogueOperationsTest, AWishBecomesABookAndLeavesTheList)
{
    const qint64 wishId = Value("SELECT id FROM wish_list WHERE name = 'Желанная'").toLongLong();
    const qint64 id = Ops().MoveWishToBooks(wishId, {{"name", "Желанная"}, {"author", "Автор Ж."}, {"place_storage", "Шкаф"}});
    EXPECT_EQ(Value("SELECT name FROM books WHERE id = " + QString::number(id)).toString(), "Желанная");
    EXPECT_EQ(Value("SELECT count(*) FROM wish_list WHERE id = " + QString::number(wishId)).toInt(), 0);
    EXPECT_EQ(LastHistory("operation"), "Добавление");
    EXPECT_EQ(LastHistory("book_str_id"), "Желанная; Автор Ж.");
    EXPECT_FALSE(wish->Locate("id", wishId));
    // The new book becomes the current record of the books data set.
    EXPECT_EQ(books->FieldByName("id").AsInteger(), id);
}

// Reader operations write the readers table and data set only; the history count stays the same
// throughout.
TEST_F(CatalogueOperationsTest, ReadersAreAddedChangedAndDeletedWithoutHistory)
{
    const int history0 = Count("h_books");
    CatalogueOperations ops = Ops();
    const qint64 id = ops.AddReader({{"fio", "Петров П. П."}, {"phone", "123"}});
    EXPECT_EQ(readers->FieldByName("fio").AsString(), "Петров П. П.");
    ops.ChangeReader(id, {{"phone", "456"}});
    EXPECT_EQ(Value("SELECT phone FROM readers WHERE id = " + QString::number(id)).toString(), "456");
    ASSERT_TRUE(readers->Locate("id", id));
    EXPECT_EQ(readers->FieldByName("phone").AsString(), "456");
    ops.DeleteReader(id);
    EXPECT_EQ(Value("SELECT count(*) FROM readers WHERE id = " + QString::number(id)).toInt(), 0);
    EXPECT_FALSE(readers->Locate("id", id));
    EXPECT_EQ(Count("h_books"), history0);
}

// The first book saved into an empty table is primed with a placeholder and its history row.
// Without the counter row of books (a file put together by hand, a restored one) the new book
// takes id 1 again, the id of a deleted book whose history stays: only the placeholder's own
// rows go, every row of the deleted book stays as it was, and the new book has its one row.
TEST_F(CatalogueOperationsTest, TheFirstBookOfAnEmptyTableLeavesTheHistoryOfAnOlderBookOfItsId)
{
    // Removing the books counter row as well makes the next id start again at 1.
    con.ExecSQL("DELETE FROM books");
    con.ExecSQL("DELETE FROM sqlite_sequence WHERE name = 'books'");
    // Three history rows for an old book with id 1, bound through :op, which must all survive the
    // new book's save.
    for (const char* operation : {"Добавление", "Изменение", "Удаление"})
        con.ExecSQL("INSERT INTO h_books (book_id, book_str_id, operation, name, date_create) "
                    "VALUES (1, 'Старая; Автор С.', :op, 'Старая', '01.02.2020')",
                    {{"op", QString::fromUtf8(operation)}});
    // The data sets are refreshed so that they see the empty books table and the added history
    // rows.
    books->Refresh();
    history->Refresh();
    ASSERT_TRUE(books->IsEmpty());
    // rowid is included, so a history row deleted and written again would not compare equal even
    // with the same values.
    auto historyRows = [&] {
        QStringList out;
        SqlQuery q(&con);
        q.SetSQL("SELECT rowid, book_id, book_str_id, operation, name, date_create FROM h_books ORDER BY rowid");
        q.Open();
        for (q.First(); !q.Eof(); q.Next()) {
            QStringList row;
            for (int i = 0; i < q.FieldCount(); ++i)
                row << (q.Fields(i).IsNull() ? QString("<null>") : q.Fields(i).AsString());
            out << row.join('|');
        }
        return out;
    };
    const QStringList before = historyRows();
    const int olderRows = Value("SELECT count(*) FROM h_books WHERE book_id = 1").toInt();
    // At least the three rows inserted above.
    ASSERT_GE(olderRows, 3);

    // As the card editor saves it: the next id is 1 when the counter has no row.
    ASSERT_FALSE(Value("SELECT seq FROM sqlite_sequence WHERE name = 'books'").isValid());
    CatalogueOperations ops = Ops();
    // Prepares the empty table the way the card editor does before its first save.
    ops.PrimeEmptyTable(false, 1);
    const qint64 id = ops.AddBook({{"id", "1"}, {"name", "Первая"}, {"author", "Автор П."}, {"place_storage", "Полка"}});
    EXPECT_EQ(id, 1);

    const QStringList after = historyRows();
    // Exactly one row more, and the earlier rows unchanged in order and content: the placeholder's
    // rows are gone and only the new book's addition remains.
    ASSERT_EQ(after.size(), before.size() + 1);
    EXPECT_EQ(after.mid(0, before.size()), before);
    EXPECT_EQ(Value("SELECT count(*) FROM h_books WHERE book_id = 1").toInt(), olderRows + 1);
    EXPECT_EQ(LastHistory("book_id"), "1");
    EXPECT_EQ(LastHistory("operation"), "Добавление");
    EXPECT_EQ(LastHistory("book_str_id"), "Первая; Автор П.");
    EXPECT_EQ(LastHistory("place_storage"), "Полка");
    EXPECT_EQ(Count("books"), 1);
    EXPECT_EQ(Value("SELECT name FROM books WHERE id = 1").toString(), "Первая");
    EXPECT_EQ(books->RecordCount(), 1);
    EXPECT_EQ(history->RecordCount(), after.size());
}

TEST_F(CatalogueOperationsTest, UserAttributesAreAddedFilledAndRemoved)
{
    CatalogueOperations ops = Ops();
    // The caption is trimmed; the column name comes from the number now stored in params as
    // last_user_field_id.
    const QString col = ops.AddUserAttribute("  Жанр  ", 7, "TEXT");
    EXPECT_EQ(col, "user_field201");
    EXPECT_EQ(Value("SELECT value FROM params WHERE name = 'last_user_field_id'").toString(), "201");
    // Two tables_fields rows for the new column, each with the trimmed caption, type 7, visible
    // and order 10000.
    EXPECT_EQ(Value("SELECT count(*) FROM tables_fields WHERE field_name = 'user_field201' AND field_caption = 'Жанр' "
                    "AND field_type = 7 AND visible = 1 AND order_num = 10000").toInt(), 2);
    // The column is in the books data set at once, which it would not be unless the data sets had
    // been reopened.
    EXPECT_GE(books->FieldIndex(col), 0); // the data sets were opened again
    ops.ChangeBook(2, {{col, "Роман"}}, HistoryEvent::CardChanged("", {"Жанр"}));
    ops.ChangeBook(3, {{col, "Роман"}}, HistoryEvent::CardChanged("", {"Жанр"}));
    // Two books carried "Роман", so two are replaced; their two history rows are updated as well.
    EXPECT_EQ(ops.ReplaceAttributeValue(col, "Роман", "Проза"), 2);
    EXPECT_EQ(Value("SELECT count(*) FROM h_books WHERE user_field201 = 'Проза'").toInt(), 2);
    ASSERT_TRUE(books->Locate("id", 2));
    EXPECT_EQ(books->FieldByName(col).AsString(), "Проза");
    // An empty old value matches every book without a value in the column: all books except the
    // two now holding "Проза".
    EXPECT_EQ(ops.ReplaceAttributeValue(col, "", "Нет"), Count("books") - 2);
    ops.DeleteUserAttribute(col);
    // The column is dropped from both books and h_books.
    for (const char* t : {"books", "h_books"})
        for (const SqlColumnInfo& c : con.TableColumns(t))
            EXPECT_NE(c.name, col) << t;
    EXPECT_EQ(Value("SELECT count(*) FROM tables_fields WHERE field_name = 'user_field201'").toInt(), 0);
    EXPECT_LT(books->FieldIndex(col), 0);
    // A built-in column cannot be removed as a user attribute.
    EXPECT_THROW(ops.DeleteUserAttribute("name"), ESqlError);
    // A type text carrying SQL is refused with ESqlError.
    EXPECT_THROW(ops.AddUserAttribute("x", 2, "TEXT); DROP TABLE books; --"), ESqlError);
}

// Values go into the SQL as bound parameters, so the text is stored exactly as given; a column
// name that is not a real column is refused.
TEST_F(CatalogueOperationsTest, ValuesAreBoundAndColumnNamesChecked)
{
    const QString hostile = "'); DROP TABLE books; --";
    Ops().ChangeBook(4, {{"name", hostile}}, HistoryEvent::CardChanged(hostile, {"Название"}));
    EXPECT_EQ(Value("SELECT name FROM books WHERE id = 4").toString(), hostile);
    EXPECT_EQ(LastHistory("operation_comment"), hostile + ":[Название]");
    const QString before = Snapshot();
    // A column name containing a quote is refused rather than pasted into the statement.
    EXPECT_THROW(Ops().ChangeBook(4, {{"name\" = 'x' --", "y"}}, HistoryEvent::CardChanged("", {})), ESqlError);
    // Changing a book id that does not exist throws too, and neither refusal writes anything.
    EXPECT_THROW(Ops().ChangeBook(999, {{"name", "y"}}, HistoryEvent::CardChanged("", {})), ESqlError);
    EXPECT_EQ(Snapshot(), before);
}

// A fault in a later statement of each operation: nothing of it reaches the file or the data sets.
TEST_F(CatalogueOperationsTest, AFaultInALaterStatementLeavesEverythingAsBefore)
{
    // Each case puts a trigger on a statement that runs after the operation's first one, so the
    // operation fails part way.
    struct Case
    {
        const char* what;
        const char* trigger;
        std::function<void(CatalogueOperations&)> run;
    };
    // The first wish row's id; both wish cases move it.
    const qint64 wishId = Value("SELECT id FROM wish_list").toLongLong();
    const std::vector<Case> cases = {
        {"add", "BEFORE INSERT ON h_books", [](CatalogueOperations& o) { o.AddBook({{"name", "Н"}, {"place_storage", "Ш"}}); }},
        {"change", "BEFORE INSERT ON h_books",
         [](CatalogueOperations& o) { o.ChangeBook(5, {{"name", "Н"}}, HistoryEvent::CardChanged("", {"Название"})); }},
        {"lend", "BEFORE INSERT ON h_books",
         [](CatalogueOperations& o) { o.ChangeBook(5, {{"place_storage2", "Иванов И. И."}}, HistoryEvent::BookLent("Иванов И. И.", "")); }},
        {"delete", "BEFORE INSERT ON h_books", [](CatalogueOperations& o) { o.DeleteBook(6); }},
        {"wish moved: history", "BEFORE INSERT ON h_books",
         [wishId](CatalogueOperations& o) { o.MoveWishToBooks(wishId, {{"name", "Желанная"}, {"place_storage", "Ш"}}); }},
        {"wish moved: wish row", "BEFORE DELETE ON wish_list",
         [wishId](CatalogueOperations& o) { o.MoveWishToBooks(wishId, {{"name", "Желанная"}, {"place_storage", "Ш"}}); }},
        {"import", "BEFORE INSERT ON h_books",
         [](CatalogueOperations& o) {
             // The failing book's error is caught inside the session so that Commit runs with
             // nothing left to commit.
             CatalogueOperations::ImportSession s(o);
             try {
                 s.AddBook({{"name", "И"}, {"place_storage", "Ш"}});
             } catch (const ESqlError&) {
             }
             s.Commit();
         }},
        {"attribute added", "BEFORE INSERT ON tables_fields",
         [](CatalogueOperations& o) { o.AddUserAttribute("Жанр", 7, "TEXT"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The trigger is always named fault, so the drop below removes it before the next case
        // creates its own.
        con.ExecSQL(QString("CREATE TRIGGER fault %1 BEGIN SELECT RAISE(ABORT, 'injected'); END;").arg(c.trigger));
        // A failed addition keeps the attribute number it took, so no number is given twice.
        const bool attribute = QString(c.what) == "attribute added";
        const int lastNumber = Value("SELECT value FROM params WHERE name = 'last_user_field_id'").toInt();
        // Taken with the trigger already in place; the attribute case leaves params out of it.
        const QString before = Snapshot(!attribute);
        const QString shown = DataSetCounts();
        // The current book's position must also survive the failure.
        const int cur = books->RecNo();
        CatalogueOperations ops = Ops();
        // The import case does not throw out of run, because the session itself catches the
        // failing book.
        if (QString(c.what) == "import")
            c.run(ops); // the failing book is dropped alone; the session itself commits nothing else
        else
            EXPECT_THROW(c.run(ops), ESqlError);
        con.ExecSQL("DROP TRIGGER fault");
        EXPECT_EQ(Snapshot(!attribute), before);
        // Only the attribute case moves the stored number, by exactly one.
        EXPECT_EQ(Value("SELECT value FROM params WHERE name = 'last_user_field_id'").toInt(), lastNumber + (attribute ? 1 : 0));
        EXPECT_EQ(DataSetCounts(), shown);
        EXPECT_EQ(books->RecNo(), cur);
        // No transaction may stay open after a failed operation, or later writes would join it.
        EXPECT_FALSE(con.InTransaction());
    }
}

// The attribute is added and book 2 given a value first, so the replacement has a row to update
// and the removal has a column to drop.
TEST_F(CatalogueOperationsTest, FaultsInTheAttributeStatementsLeaveTheSchemaAsBefore)
{
    CatalogueOperations ops = Ops();
    const QString col = ops.AddUserAttribute("Жанр", 7, "TEXT");
    ops.ChangeBook(2, {{col, "Роман"}}, HistoryEvent::CardChanged("", {"Жанр"}));
    struct Case
    {
        const char* what;
        const char* trigger;
        std::function<void()> run;
    };
    const std::vector<Case> cases = {
        {"value replaced", "BEFORE UPDATE ON h_books", [&] { ops.ReplaceAttributeValue(col, "Роман", "Проза"); }},
        {"attribute removed", "BEFORE DELETE ON tables_fields", [&] { ops.DeleteUserAttribute(col); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        con.ExecSQL(QString("CREATE TRIGGER fault %1 BEGIN SELECT RAISE(ABORT, 'injected'); END;").arg(c.trigger));
        // The snapshot's column counts make a dropped or re-added column show, since the schema
        // must also stay as it was.
        const QString before = Snapshot();
        const QString shown = DataSetCounts();
        EXPECT_THROW(c.run(), ESqlError);
        con.ExecSQL("DROP TRIGGER fault");
        EXPECT_EQ(Snapshot(), before);
        EXPECT_EQ(DataSetCounts(), shown);
    }
}

// A card write checks each value against its column's kind and refuses it, while an import stores
// the file's text unchecked.
TEST_F(CatalogueOperationsTest, CardWritesRefuseWrongKindsAndImportsStoreTheFilesText)
{
    const QString before = Snapshot();
    CatalogueOperations ops = Ops();
    struct Case { const char* column; const char* value; };
    // A dash for year, a lone dot for price and a word for date_return are each refused.
    for (const Case& c : std::vector<Case>{{"year", "-"}, {"price", "."}, {"date_return", "завтра"}}) {
        SCOPED_TRACE(c.column);
        try {
            ops.AddBook({{"name", "Новая"}, {"place_storage", "Шкаф"}, {c.column, c.value}}, HistoryEvent::CardAdded());
            ADD_FAILURE() << "accepted";
        } catch (const ESqlError& e) {
            // The error message names both the refused value and its column.
            EXPECT_TRUE(e.Message().contains(QString::fromUtf8(c.value))) << e.Message().toStdString();
            EXPECT_TRUE(e.Message().contains(c.column)) << e.Message().toStdString();
        }
        EXPECT_THROW(ops.ChangeBook(2, {{c.column, c.value}}, HistoryEvent::CardChanged("", {"x"})), ESqlError);
    }
    // Neither the refused additions nor the refused changes left anything behind.
    EXPECT_EQ(Snapshot(), before);

    // An import keeps what the file says, as it always did.
    {
        CatalogueOperations::ImportSession s(ops);
        // Through an import, "Да" and "к лету" are stored as they are, with no check of kind.
        s.AddBook({{"name", "Из файла"}, {"place_storage", "Импорт"}, {"auth_collection", "Да"}, {"date_return", "к лету"}});
        s.Commit();
    }
    EXPECT_EQ(Value("SELECT auth_collection FROM books WHERE name = 'Из файла'").toString(), "Да");
    EXPECT_EQ(Value("SELECT date_return FROM books WHERE name = 'Из файла'").toString(), "к лету");
}

// Each committed write announces what it changed, once; a failed one announces nothing.
TEST_F(CatalogueOperationsTest, WritesAnnounceWhatTheyChanged)
{
    // The data sets are given in the order books, history, readers, wish list.
    CatalogueOperations ops(con, {books, history, readers, wish});
    QSignalSpy bookSpy(&ops, &CatalogueOperations::booksChanged);
    QSignalSpy readerSpy(&ops, &CatalogueOperations::readersChanged);
    QSignalSpy wishSpy(&ops, &CatalogueOperations::wishListChanged);
    QSignalSpy columnSpy(&ops, &CatalogueOperations::columnsChanged);
    // Counts in the order books, readers, wish list, columns, as the expected strings below read.
    auto counts = [&] {
        return QString("%1 %2 %3 %4").arg(bookSpy.count()).arg(readerSpy.count()).arg(wishSpy.count()).arg(columnSpy.count());
    };
    auto reset = [&] {
        bookSpy.clear();
        readerSpy.clear();
        wishSpy.clear();
        columnSpy.clear();
    };
    const qint64 wishId = Value("SELECT id FROM wish_list WHERE name = 'Желанная'").toLongLong();
    qint64 book = 0;
    qint64 reader = 0;
    qint64 wish2 = 0;
    QString column;
    const struct
    {
        const char* what;
        std::function<void()> write;
        // Four signal counts in the order of counts().
        const char* expected; // books readers wish columns
        // Kind name and id count of the last books or readers record; stays empty for a case that
        // sends no such record.
        const char* change = ""; // the record the books or readers signal gave: kind and its ids' count
    } cases[] = {
        {"AddBook", [&] { book = ops.AddBook({{"name", "Новая"}}); }, "1 0 0 0", "Added 1"},
        {"ChangeBook", [&] { ops.ChangeBook(book, {{"author", "А."}}, HistoryEvent::CardChanged("", {"Автор"})); }, "1 0 0 0", "Changed 1"},
        {"ChangeBookWithFoundTexts", [&] { ops.ChangeBookWithFoundTexts(book, {{"author", "Б."}}, HistoryEvent::BatchCompleted("Новая", "Б.")); }, "1 0 0 0", "Completed 1"},
        {"DeleteBook", [&] { ops.DeleteBook(book); }, "1 0 0 0", "Deleted 1"},
        {"MoveWishToBooks", [&] { book = ops.MoveWishToBooks(wishId, {{"name", "Желанная"}}); }, "1 0 1 0", "Added 1"},
        {"Import", [&] {
             CatalogueOperations::ImportSession s(ops);
             book = s.AddBook({{"name", "Из файла"}});
             s.Commit();
         }, "1 0 0 0", "Imported 1"},
        {"AddWish", [&] { wish2 = ops.AddWish({{"name", "Ещё"}, {"pages", "-"}}); }, "0 0 1 0"},
        {"ChangeWishComment", [&] { ops.ChangeWishComment(wish2, "Подарок"); }, "0 0 1 0"},
        {"DeleteWish", [&] { ops.DeleteWish(wish2); }, "0 0 1 0"},
        {"AddReader", [&] { reader = ops.AddReader({{"fio", "Читатель"}}); }, "0 1 0 0", "Added 1"},
        {"ChangeReader", [&] { ops.ChangeReader(reader, {{"fio", "Другой"}}); }, "0 1 0 0", "Changed 1"},
        {"DeleteReader", [&] { ops.DeleteReader(reader); }, "0 1 0 0", "Deleted 1"},
        {"AddUserAttribute", [&] { column = ops.AddUserAttribute("Жанр", 7, "TEXT"); }, "0 0 0 1"},
        {"ReplaceAttributeValue", [&] { ops.ReplaceAttributeValue(column, "", "Проза"); }, "1 0 0 0", "Reread 0"},
        {"DeleteUserAttribute", [&] { ops.DeleteUserAttribute(column); }, "0 0 0 1"},
        {"a failed write", [&] { EXPECT_THROW(ops.ChangeBook(1, {{"no_such_column", "x"}}, HistoryEvent::CardChanged("", {})), std::exception); }, "0 0 0 0"},
    };
    // The last record, and the id it should name: the book or reader the case wrote.
    QString change;
    std::vector<qint64> ids;
    bool readerChange = false;
    auto take = [&](bool ofReaders, const SRowsChange& c) {
        static const char* const kinds[] = {"Added", "Changed", "Lent", "Returned", "Completed", "Deleted", "Imported", "Reread"};
        // The record is turned into text such as "Added 1": kind name, then the number of ids.
        change = QString("%1 %2").arg(kinds[int(c.kind)]).arg(c.ids.size());
        ids = c.ids;
        readerChange = ofReaders;
    };
    QObject::connect(&ops, &CatalogueOperations::booksChanged, [&](const SRowsChange& c) { take(false, c); });
    QObject::connect(&ops, &CatalogueOperations::readersChanged, [&](const SRowsChange& c) { take(true, c); });
    // The cases run in order and share book, reader, wish2 and column, so each case works on what
    // an earlier one wrote.
    for (const auto& c : cases) {
        reset();
        change.clear();
        ids.clear();
        c.write();
        EXPECT_EQ(counts(), c.expected) << c.what;
        EXPECT_EQ(change, c.change) << c.what;
        // Only a one-id record is checked against the book or reader the case wrote; "Reread 0"
        // and the wish cases have none.
        if (ids.size() == 1) {
            EXPECT_EQ(ids.front(), readerChange ? reader : book) << c.what;
        }
    }
    // The columns are new when the signal comes: the data sets were opened again before it.
    int fieldsSeen = -1;
    // The field count is read when the signal arrives, so it shows whether the data sets were
    // already reopened at that point.
    QObject::connect(&ops, &CatalogueOperations::columnsChanged, [&] { fieldsSeen = books->FieldCount(); });
    const int before = books->FieldCount();
    ops.AddUserAttribute("Оценка", 3, "INTEGER");
    // One new column, visible at the moment of the signal.
    EXPECT_EQ(fieldsSeen, before + 1);
}

// The data module's operations reopen its data sets on a change of columns, telling the stages
// in their order; the new column is there from the books stage on.
TEST_F(CatalogueOperationsTest, TheDataModuleTellsTheStagesOfReopeningInOrder)
{
    // The data module opens the same file that the fixture connection holds open.
    TdmData dm;
    ASSERT_TRUE(dm.OpenDatabase(m_path));
    QStringList stages;
    // Each stage signal appends its name with the books data set's field count at that moment, or
    // -1 if the set is not active.
    auto follow = [&](void (TdmData::*stage)(), const char* name) {
        QObject::connect(&dm, stage, [&stages, &dm, name] {
            stages << QString("%1:%2").arg(name).arg(dm.m_cdsBooks->Active() ? dm.m_cdsBooks->FieldCount() : -1);
        });
    };
    follow(&TdmData::reopenStarting, "starting");
    follow(&TdmData::booksReopened, "books");
    follow(&TdmData::historyReopened, "history");
    follow(&TdmData::readersReopened, "readers");
    follow(&TdmData::allReopened, "all");
    QSignalSpy columns(&dm.Operations(), &CatalogueOperations::columnsChanged);
    const int before = dm.m_cdsBooks->FieldCount();
    dm.Operations().AddUserAttribute("Жанр", 7, "TEXT");
    const QString b = QString::number(before), a = QString::number(before + 1);
    // Only "starting" sees the old field count; from the books stage on, every stage sees the one
    // extra column.
    EXPECT_EQ(stages, QStringList({"starting:" + b, "books:" + a, "history:" + a, "readers:" + a, "all:" + a}));
    // The operations object sends columnsChanged once for the whole reopening.
    EXPECT_EQ(columns.count(), 1);
}

// A wish keeps the found texts as they stand; its comment changes and it goes, the data set with it.
TEST_F(CatalogueOperationsTest, WishesAreAddedChangedAndDeleted)
{
    // The wish list stores the texts it is given as they stand, unlike a card write.
    CatalogueOperations ops(con, {books, history, readers, wish});
    const QByteArray cover("\x01\x02", 2);
    // "-" for pages is stored in the wish row where a book's year would refuse it, and the two
    // cover bytes come back unchanged.
    const qint64 id = ops.AddWish({{"cover", cover}, {"name", "Найденная"}, {"pages", "-"}, {"my_comment", ""}});
    EXPECT_EQ(Value("SELECT pages FROM wish_list WHERE id = " + QString::number(id)).toString(), "-");
    EXPECT_EQ(Value("SELECT cover FROM wish_list WHERE id = " + QString::number(id)).toByteArray(), cover);
    EXPECT_TRUE(wish->Locate("id", id));
    ops.ChangeWishComment(id, "Подарок");
    EXPECT_EQ(Value("SELECT my_comment FROM wish_list WHERE id = " + QString::number(id)).toString(), "Подарок");
    // Deleting the wish removes its row and its record in the wish data set.
    ops.DeleteWish(id);
    EXPECT_EQ(Value("SELECT count(*) FROM wish_list WHERE id = " + QString::number(id)).toInt(), 0);
    EXPECT_FALSE(wish->Locate("id", id));
}
