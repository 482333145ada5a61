#include "platform/core/ClientDataSet.h"
#include "TestEnv.h"
#include <QFile>
#include <QScopeGuard>
#include <QStringDecoder>
#include <atomic>
#include <string>
#include <thread>
#include <gtest/gtest.h>

namespace {
// Counts emissions of a signal (QtTest is not linked into these tests).
struct Spy
{
    template <typename Signal>
    Spy(ClientDataSet* ds, Signal sig)
    {
        QObject::connect(ds, sig, [this](auto...) { ++n; });
    }
    int count() const { return n; }
    int n = 0;
};

class ClientDataSetTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        con.Open(TestEnv::Home() + ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".sflr", false);
        con.ExecSQL("CREATE TABLE books (id INTEGER PRIMARY KEY AUTOINCREMENT, cover IMAGE, name TEXT, author TEXT,"
                    " isbn TEXT, place_storage CHAR, date_return DATETIME, auth_collection BOOL, pages INTEGER,"
                    " price FLOAT, my_comment MEMO)");
        con.ExecSQL("INSERT INTO books (name, author, pages) VALUES ('Первая', 'Автор А', 100);"
                    "INSERT INTO books (name, author, pages) VALUES ('Вторая', 'автор б', 200);"
                    "INSERT INTO books (name, author, pages) VALUES ('Третья', 'Автор В', 300);");
        ds.SetConnection(&con);
        ds.SetTableName("books");
    }
    QString Text(const QString& sql, const QVariantMap& params = {})
    {
        SqlQuery q(&con);
        q.SetSQL(sql);
        for (auto it = params.begin(); it != params.end(); ++it)
            q.Bind(it.key(), it.value());
        q.Open();
        return q.Fields(0).AsString();
    }
    SqlConnection con;
    ClientDataSet ds;
};
}

TEST(FieldKinds, FromDeclaredType)
{
    struct Case { const char* decl; FieldKind kind; } cases[] = {
        {"INTEGER", FieldKind::Integer}, {"int", FieldKind::Integer}, {"FLOAT", FieldKind::Float},
        {"REAL", FieldKind::Float}, {"DOUBLE", FieldKind::Float}, {"NUMERIC(10,2)", FieldKind::Float},
        {"BOOL", FieldKind::Boolean}, {"BOOLEAN", FieldKind::Boolean}, {"DATETIME", FieldKind::DateTime},
        {"DATE", FieldKind::DateTime}, {"IMAGE", FieldKind::Blob}, {"BLOB", FieldKind::Blob},
        {"MEMO", FieldKind::Memo}, {"TEXT", FieldKind::Memo}, {"CHAR", FieldKind::String},
        {"VARCHAR(20)", FieldKind::String}, {"", FieldKind::String}};
    for (const auto& c : cases)
        EXPECT_EQ(FieldKindFromDeclaredType(c.decl), c.kind) << c.decl;
}

TEST_F(ClientDataSetTest, OpenReadsFieldsAndRows)
{
    Spy reset(&ds, &ClientDataSet::resetDone);
    ds.Open();
    EXPECT_TRUE(ds.Active());
    EXPECT_EQ(reset.count(), 1);
    EXPECT_EQ(ds.FieldCount(), 11);
    EXPECT_EQ(ds.FieldIndex("NAME"), 2);
    EXPECT_EQ(ds.FieldIndex("nope"), -1);
    EXPECT_EQ(ds.FieldKindAt(ds.FieldIndex("my_comment")), FieldKind::Memo);
    EXPECT_EQ(ds.FieldKindAt(ds.FieldIndex("name")), FieldKind::Memo);
    EXPECT_EQ(ds.RecordCount(), 3);
    EXPECT_EQ(ds.RecNo(), 0);
    EXPECT_EQ(ds.FieldByName("name").AsString(), "Первая");
    EXPECT_EQ(ds.FieldByName("pages").AsInteger(), 100);
    EXPECT_TRUE(ds.FieldByName("price").IsNull());
    EXPECT_EQ(ds.Value(2, 2).toString(), "Третья");
    EXPECT_EQ(ds.RowId(2), 3);
    EXPECT_THROW(ds.FieldByName("nope"), ESqlError);

    QStringList seen;
    for (ds.First(); !ds.Eof(); ds.Next())
        seen << ds.FieldByName("name").AsString();
    EXPECT_EQ(seen, QStringList({"Первая", "Вторая", "Третья"}));
    ds.Last();
    EXPECT_EQ(ds.RecNo(), 2);
    ds.Prior();
    EXPECT_EQ(ds.RecNo(), 1);

    ds.Close();
    EXPECT_FALSE(ds.Active());
    EXPECT_EQ(ds.RecordCount(), 0);
    EXPECT_EQ(ds.RecNo(), -1);
}

TEST_F(ClientDataSetTest, OpenOfMissingTableFails)
{
    ds.SetTableName("no_such");
    EXPECT_THROW(ds.Open(), ESqlError);
    EXPECT_FALSE(ds.Active());
}

// A data set asked to open with no catalogue says so in Russian, as a statement does.
TEST(ClientDataSetWithoutCatalogue, OpenSaysWhyInRussian)
{
    for (bool withConnection : {false, true}) {
        SqlConnection closed;
        ClientDataSet ds;
        if (withConnection)
            ds.SetConnection(&closed);
        ds.SetTableName("books");
        try {
            ds.Open();
            ADD_FAILURE() << "opened without a catalogue";
        } catch (const ESqlError& e) {
            EXPECT_EQ(e.Message(), SqlConnection::NotOpenText()) << withConnection;
        }
        EXPECT_FALSE(ds.Active());
    }
}

TEST_F(ClientDataSetTest, LocateByTextAndNumber)
{
    ds.Open();
    EXPECT_TRUE(ds.Locate("author", "автор б"));
    EXPECT_EQ(ds.RecNo(), 1);
    EXPECT_FALSE(ds.Locate("author", "АВТОР В"));
    EXPECT_EQ(ds.RecNo(), 1);
    EXPECT_TRUE(ds.Locate("author", "АВТОР В", true));
    EXPECT_EQ(ds.RecNo(), 2);
    EXPECT_TRUE(ds.Locate("id", 1));
    EXPECT_EQ(ds.RecNo(), 0);
    EXPECT_TRUE(ds.Locate("id", QString("2")));
    EXPECT_EQ(ds.RecNo(), 1);
    EXPECT_FALSE(ds.Locate("id", 99));
}

TEST_F(ClientDataSetTest, RefreshKeepsCurrentRecord)
{
    ds.Open();
    ds.Locate("id", 3);
    con.ExecSQL("DELETE FROM books WHERE id = 1; INSERT INTO books (name) VALUES ('Снаружи')");
    Spy reset(&ds, &ClientDataSet::resetDone);
    ds.Refresh();
    EXPECT_EQ(reset.count(), 1);
    EXPECT_EQ(ds.RecordCount(), 3);
    EXPECT_EQ(ds.FieldByName("id").AsInteger(), 3);
    EXPECT_EQ(ds.RecNo(), 1);
}

TEST_F(ClientDataSetTest, RefreshRecordTakesOverAChangedANewAndAGoneRow)
{
    ds.Open();
    ds.MoveTo(2);
    Spy changed(&ds, &ClientDataSet::rowChanged);
    Spy inserted(&ds, &ClientDataSet::rowInserted);
    Spy removed(&ds, &ClientDataSet::rowRemoved);
    con.ExecSQL("UPDATE books SET name = 'Вторая, исправленная' WHERE id = 2;"
                "INSERT INTO books (name) VALUES ('Четвёртая'); DELETE FROM books WHERE id = 1");
    ds.RefreshRecord(2);
    EXPECT_EQ(ds.Value(1, ds.FieldIndex("name")).toString(), "Вторая, исправленная");
    ds.RefreshRecord(4, true);
    EXPECT_EQ(ds.RecordCount(), 4);
    EXPECT_EQ(ds.FieldByName("name").AsString(), "Четвёртая");
    ds.Locate("id", 3);
    ds.RefreshRecord(1);
    EXPECT_EQ(ds.RecordCount(), 3);
    EXPECT_EQ(ds.FieldByName("id").AsInteger(), 3); // the current record stays current
    EXPECT_EQ(ds.RowOfRowId(1), -1);
    EXPECT_EQ(ds.RowOfRowId(4), 2);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(inserted.count(), 1);
    EXPECT_EQ(removed.count(), 1);
}

TEST_F(ClientDataSetTest, BlobRoundTrip)
{
    QByteArray picture(70000, '\0');
    for (int i = 0; i < picture.size(); ++i)
        picture[i] = char(i * 7);
    con.ExecSQL("UPDATE books SET cover = :cover WHERE id = 1", {{"cover", picture}});
    ds.Open();
    EXPECT_EQ(ds.FieldByName("cover").AsBytes(), picture);
    EXPECT_TRUE(ds.Fields(ds.FieldIndex("cover")).AsVariant().metaType().id() == QMetaType::QByteArray);
    EXPECT_TRUE(ds.Value(1, ds.FieldIndex("cover")).isNull() || !ds.Value(1, ds.FieldIndex("cover")).isValid());
}

TEST_F(ClientDataSetTest, TextColumnsKeepDigitsAndNumberLikeText)
{
    con.ExecSQL("INSERT INTO books (isbn, name, author, place_storage) VALUES (:isbn, :name, :author, :place)",
        {{"isbn", QString("0062703218")}, {"name", QString("007")}, {"author", QString("1e5")},
         {"place", QString("0012")}});
    ds.Open();
    ASSERT_TRUE(ds.Locate("id", 4));
    EXPECT_EQ(ds.FieldByName("isbn").AsString(), "0062703218");
    EXPECT_EQ(ds.FieldByName("name").AsString(), "007");
    EXPECT_EQ(ds.FieldByName("author").AsString(), "1e5");
    EXPECT_EQ(ds.FieldByName("place_storage").AsString(), "0012");
    EXPECT_EQ(Text("SELECT typeof(isbn) FROM books WHERE id = 4"), "text");
}

TEST_F(ClientDataSetTest, MemoColumnsWorkWithSqliteAffinity)
{
    // SQLite gives a column declared MEMO numeric affinity: text that looks like a number is
    // stored as a number ("0062703218" becomes 62703218). The data set still reads such a
    // column as text, so only what SQLite itself converted differs; this is why the catalogue
    // declares its text columns TEXT.
    con.ExecSQL("CREATE TABLE old_books (id INTEGER PRIMARY KEY AUTOINCREMENT, isbn MEMO, name MEMO)");
    con.ExecSQL("INSERT INTO old_books (isbn, name) VALUES (:isbn, :name)",
        {{"isbn", QString("0062703218")}, {"name", QString("Война и мир")}});
    ClientDataSet old;
    old.SetConnection(&con);
    old.SetTableName("old_books");
    old.Open();
    EXPECT_EQ(old.FieldKindAt(1), FieldKind::Memo);
    EXPECT_EQ(old.FieldByName("id").AsInteger(), 1);
    EXPECT_EQ(old.FieldByName("isbn").AsString(), "62703218"); // SQLite's conversion
    EXPECT_EQ(old.FieldByName("isbn").AsVariant().metaType().id(), QMetaType::QString);
    EXPECT_EQ(old.FieldByName("name").AsString(), "Война и мир");
}

TEST_F(ClientDataSetTest, EmptyTableHasNoCurrentRecord)
{
    con.ExecSQL("DELETE FROM books");
    ds.Open();
    EXPECT_EQ(ds.RecNo(), -1);
    EXPECT_TRUE(ds.Eof());
    EXPECT_TRUE(ds.FieldByName("name").IsNull());
}

TEST(FieldKinds, ValueOfTheWrongKindIsRefusedWithAMessage)
{
    struct Case { FieldKind kind; QString value; bool refused; const char* words; };
    const std::vector<Case> cases = {
        {FieldKind::Integer, "-", true, "не является целым числом"},
        {FieldKind::Integer, "сто", true, "не является целым числом"},
        {FieldKind::Float, ".", true, "не является числом"},
        {FieldKind::DateTime, "завтра", true, "не является датой и временем"},
        {FieldKind::Boolean, "может быть", true, "Да/Нет"},
        {FieldKind::Integer, "120", false, ""},
        {FieldKind::Integer, "", false, ""},
        {FieldKind::Float, "12,5", false, ""},
        {FieldKind::DateTime, "20.12.2026", false, ""},
        {FieldKind::DateTime, "20.12.2026 9:05:00", false, ""},
        {FieldKind::DateTime, "", false, ""},
        {FieldKind::Boolean, "True", false, ""},
        {FieldKind::Memo, "завтра", false, ""},
    };
    const QString field = QStringLiteral("поле_x");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.toStdString());
        try {
            CheckValueOfKind(c.kind, c.value, FieldValueOfKind(c.kind, c.value), field);
            EXPECT_FALSE(c.refused);
        } catch (const ESqlError& e) {
            EXPECT_TRUE(c.refused);
            const QString msg = QString::fromUtf8(e.what());
            EXPECT_TRUE(msg.contains(c.value)) << msg.toStdString();
            EXPECT_TRUE(msg.contains(field)) << msg.toStdString();
            EXPECT_TRUE(msg.contains(QString::fromUtf8(c.words))) << msg.toStdString();
        }
    }
}

TEST_F(ClientDataSetTest, ValuesKeepTheKindSqliteGaveThem)
{
    // Each row's value of a column, as written, and what the data set gives back.
    struct Case { const char* column; QVariant stored; QMetaType::Type type; QVariant read; };
    const QString bom = QString(QChar(0xFEFF)) + "Ёж";
    const std::vector<Case> cases = {
        {"pages", qint64(1) << 40, QMetaType::LongLong, qint64(1) << 40},
        {"pages", 2.5, QMetaType::Double, 2.5},
        {"pages", QString("сто"), QMetaType::QString, QString("сто")},
        {"price", qint64(7), QMetaType::Double, 7.0},
        {"auth_collection", QString("TRUE"), QMetaType::Bool, true},
        {"auth_collection", qint64(0), QMetaType::Bool, false},
        {"auth_collection", QString("да"), QMetaType::QString, QString("да")},
        {"name", QString(""), QMetaType::QString, QString("")},
        {"name", bom, QMetaType::QString, bom},
        {"name", QString("x").repeated(300000), QMetaType::QString, QString("x").repeated(300000)},
        {"name", QString("я").repeated(70000), QMetaType::QString, QString("я").repeated(70000)},
        {"cover", QByteArray("\0\1\2", 3), QMetaType::QByteArray, QByteArray("\0\1\2", 3)},
    };
    con.ExecSQL("DELETE FROM books");
    for (const Case& c : cases)
        con.ExecSQL(QString("INSERT INTO books (%1) VALUES (:v)").arg(c.column), {{"v", c.stored}});
    ds.Open();
    ASSERT_EQ(ds.RecordCount(), int(cases.size()));
    for (int r = 0; r < ds.RecordCount(); ++r) {
        SCOPED_TRACE(r);
        const Case& c = cases[size_t(r)];
        const QVariant v = ds.Value(r, ds.FieldIndex(c.column));
        EXPECT_EQ(v.metaType().id(), int(c.type));
        EXPECT_TRUE(v == c.read);
        EXPECT_FALSE(v.isNull());
        EXPECT_TRUE(ds.Value(r, ds.FieldIndex("my_comment")).isNull());
    }
    EXPECT_TRUE(ds.Locate("name", bom));
    EXPECT_EQ(ds.RecNo(), 8);
    EXPECT_TRUE(ds.Locate("name", QString("")));
    EXPECT_EQ(ds.RecNo(), 7);
}

TEST_F(ClientDataSetTest, ManyRowsOfRepeatedAndUniqueTextsReadBack)
{
    // Enough text to fill several storage blocks; places repeat, comments do not.
    const QString place[] = {"Шкаф 1", "Шкаф 2", "Полка"};
    auto comment = [](int i) { return QString("Аннотация %1 ").arg(i).repeated(20); };
    {
        Transaction t(con);
        for (int i = 0; i < 6000; ++i)
            con.ExecSQL("INSERT INTO books (name, place_storage, my_comment) VALUES (:n, :p, :c)",
                {{"n", QString("Книга")}, {"p", place[i % 3]}, {"c", comment(i)}});
        t.Commit();
    }
    con.ExecSQL("UPDATE books SET cover = :c WHERE id = 5000", {{"c", QByteArray(100, 'j')}});
    ds.Open();
    ASSERT_EQ(ds.RecordCount(), 6003);
    const int cPlace = ds.FieldIndex("place_storage"), cComment = ds.FieldIndex("my_comment");
    for (int r = 3; r < ds.RecordCount(); ++r) {
        ASSERT_EQ(ds.Value(r, cPlace).toString(), place[(r - 3) % 3]) << r;
        ASSERT_EQ(ds.Value(r, cComment).toString(), comment(r - 3)) << r;
    }
    ASSERT_TRUE(ds.Locate("my_comment", comment(5990)));
    EXPECT_EQ(ds.RecNo(), 5993);

    con.ExecSQL("UPDATE books SET place_storage = 'Коробка', cover = NULL WHERE id = 5000");
    ds.RefreshRecord(5000);
    const int row = ds.RowOfRowId(5000);
    EXPECT_EQ(ds.Value(row, cPlace).toString(), "Коробка");
    EXPECT_TRUE(ds.Value(row, ds.FieldIndex("cover")).isNull());
    EXPECT_EQ(ds.Value(row, cComment).toString(), comment(4996));
    EXPECT_EQ(ds.Value(row + 1, cPlace).toString(), place[(row + 1 - 3) % 3]);
}

// A table of tens of megabytes, held in large pages that grow as the rows come: every value
// reads back after the first read, a second read, a row appended and a close and open.
TEST_F(ClientDataSetTest, ATableOfManyMegabytesReadsBackWhole)
{
    const int n = 60000;
    con.ExecSQL("WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < :n) "
                "INSERT INTO books (name, pages, price, my_comment) SELECT 'Книга ' || i, i, i / 4.0, "
                "printf('Заметка %d: %s', i, substr('абвгдеёжзийклмнопрстуфхцчшщъыьэюя', 1 + i % 30)) FROM k",
                {{"n", n}});
    auto comment = [](int i) {
        return QString("Заметка %1: %2").arg(i).arg(QString("абвгдеёжзийклмнопрстуфхцчшщъыьэюя").mid(i % 30));
    };
    const int cName = 2, cPages = 8, cPrice = 9, cComment = 10;
    auto check = [&](const char* when) {
        ASSERT_EQ(ds.RecordCount(), n + 3) << when;
        for (int r = 3; r < n + 3; ++r) {
            const int i = r - 2;
            QStringView t;
            ASSERT_TRUE(ds.TextAt(r, cName, t)) << when << r;
            ASSERT_EQ(t, QString("Книга %1").arg(i)) << when << r;
            ASSERT_EQ(ds.Value(r, cComment).toString(), comment(i)) << when << r;
            ASSERT_EQ(ds.Value(r, cPages).toLongLong(), i) << when << r;
            ASSERT_EQ(ds.Value(r, cPrice).toDouble(), i / 4.0) << when << r;
            ASSERT_EQ(ds.RowId(r), r + 1) << when << r;
        }
    };
    ds.Open();
    ASSERT_EQ(ds.FieldIndex("my_comment"), cComment);
    check("open");
    ds.Refresh();
    check("refresh");
    con.ExecSQL("INSERT INTO books (name, my_comment) VALUES ('Последняя', 'в конце')");
    ds.RefreshRecord(n + 4);
    EXPECT_EQ(ds.Value(n + 3, cName).toString(), "Последняя");
    EXPECT_EQ(ds.Value(n + 3, cComment).toString(), "в конце");
    EXPECT_EQ(ds.Value(n + 2, cComment).toString(), comment(n));
    ds.Close();
    EXPECT_EQ(ds.RecordCount(), 0);
    con.ExecSQL("DELETE FROM books WHERE id = :id", {{"id", n + 4}});
    ds.Open();
    check("open again");
}

// The views without a copy agree with Value: texts give their characters, numbers their value,
// and every other cell (null, yes/no, bytes) leaves them to Value.
TEST_F(ClientDataSetTest, TextAndNumberViewsAgreeWithTheValue)
{
    con.ExecSQL("DELETE FROM books");
    con.ExecSQL("INSERT INTO books (name, pages, price, auth_collection, cover, my_comment) VALUES"
                " ('Ёлка', 12, 2.5, 'True', x'0102', ''),"
                " (NULL, 'двенадцать', '', 1, NULL, '0062703218')");
    ds.Open();
    struct Case { int row; const char* field; bool text; bool number; };
    const Case cases[] = {
        {0, "name", true, false},        {0, "pages", false, true},  {0, "price", false, true},
        {0, "auth_collection", false, false}, {0, "cover", false, false}, {0, "my_comment", true, false},
        {1, "name", false, false},       {1, "pages", true, false},  {1, "price", true, false},
        {1, "auth_collection", false, false}, {1, "cover", false, false}, {1, "my_comment", true, false},
    };
    for (const Case& c : cases) {
        const int col = ds.FieldIndex(c.field);
        const QVariant v = ds.Value(c.row, col);
        QStringView t;
        double d = -1;
        EXPECT_EQ(ds.TextAt(c.row, col, t), c.text) << c.row << c.field;
        EXPECT_EQ(ds.NumberAt(c.row, col, d), c.number) << c.row << c.field;
        if (c.text) {
            EXPECT_EQ(t.toString(), v.toString()) << c.row << c.field;
        }
        if (c.number) {
            EXPECT_EQ(d, v.toDouble()) << c.row << c.field;
        }
    }
}

TEST_F(ClientDataSetTest, ALeadingByteOrderMarkIsPartOfTheStoredText)
{
    // A value stored as text reads back as it was written, through a query and through the
    // data set alike, short or long.
    const QString bom(QChar(0xFEFF));
    const QString values[] = {bom + "Война и мир", bom + "ascii", bom, bom + QString(200000, QChar(u'ж'))};
    for (const QString& v : values) {
        SCOPED_TRACE(v.size());
        con.ExecSQL("DELETE FROM books WHERE id > 3");
        con.ExecSQL("INSERT INTO books (id, name) VALUES (4, :name)", {{"name", v}});
        ASSERT_EQ(Text("SELECT typeof(name) FROM books WHERE id = 4"), "text");
        EXPECT_EQ(Text("SELECT hex(substr(name, 1, 1)) FROM books WHERE id = 4"), "EFBBBF");
        EXPECT_EQ(Text("SELECT name FROM books WHERE id = 4"), v);
        ClientDataSet read;
        read.SetConnection(&con);
        read.SetTableName("books");
        read.Open();
        ASSERT_TRUE(read.Locate("id", 4));
        EXPECT_EQ(read.FieldByName("name").AsString(), v);
    }
}

// Texts read back as Qt's decoder reads their bytes: every character of one to four bytes, a
// leading byte-order mark, and broken sequences (cut, overlong, surrogates, stray bytes).
TEST_F(ClientDataSetTest, TextsOfEveryUtf8FormReadAsQtDecodesThem)
{
    std::vector<QByteArray> texts;
    QString run;
    for (char32_t u = 1; u < 0x110000; ++u) {
        if (u >= 0xD800 && u <= 0xDFFF)
            continue;
        run += QString::fromUcs4(&u, 1);
        if (run.size() >= 4000) {
            texts.push_back(run.toUtf8());
            run.clear();
        }
    }
    texts.push_back(run.toUtf8());
    for (const char* broken : {"\xEF\xBB\xBF" "начало", "\xD0", "а\xD0", "\xC0\x80", "\xC1\xBF", "\xE0\x80\x80",
                               "\xE0\xA0", "\xED\xA0\x80", "\xED\xBF\xBF", "\xEE\x80", "\xE2\x80\x94\x80", "\xF0\x9F\x98",
                               "\xF4\x90\x80\x80", "\xF5\x80\x80\x80", "\xFF", "\x80книга", "кни\xBFга", "\xE1\xC0\x80"})
        texts.push_back(QByteArray(broken));
    {
        Transaction t(con);
        con.ExecSQL("DELETE FROM books");
        for (const QByteArray& b : texts)
            con.ExecSQL("INSERT INTO books (name) VALUES (CAST(:t AS TEXT))", {{"t", b}});
        t.Commit();
    }
    ds.Open();
    ASSERT_EQ(ds.RecordCount(), int(texts.size()));
    const int col = ds.FieldIndex("name");
    for (int r = 0; r < ds.RecordCount(); ++r) {
        QStringDecoder dec(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
        const QString expected = dec.decode(texts[size_t(r)]);
        EXPECT_EQ(ds.Value(r, col).toString(), expected) << r << " " << texts[size_t(r)].toHex().left(40).constData();
    }
}

namespace {
// Every cell of two data sets over the same table, compared as Value gives them.
void ExpectSameRows(ClientDataSet& a, ClientDataSet& b, const char* when)
{
    ASSERT_EQ(a.RecordCount(), b.RecordCount()) << when;
    ASSERT_EQ(a.FieldCount(), b.FieldCount()) << when;
    for (int r = 0; r < a.RecordCount(); ++r) {
        ASSERT_EQ(a.RowId(r), b.RowId(r)) << when << " row " << r;
        for (int c = 0; c < a.FieldCount(); ++c) {
            const QVariant x = a.Value(r, c), y = b.Value(r, c);
            ASSERT_EQ(x.isNull(), y.isNull()) << when << " row " << r << " col " << c;
            ASSERT_EQ(x.typeId(), y.typeId()) << when << " row " << r << " col " << c;
            ASSERT_EQ(x, y) << when << " row " << r << " col " << c;
        }
    }
}

// d over the books table of con.
void OnBooks(ClientDataSet& d, SqlConnection& con)
{
    d.SetConnection(&con);
    d.SetTableName("books");
}

// A row added after the read, read into both as RefreshRecord reads it: both agree again.
void ExpectARowReadAfterAgrees(SqlConnection& con, ClientDataSet& a, ClientDataSet& b, const char* name, const char* comment)
{
    con.ExecSQL("INSERT INTO books (name, place_storage, my_comment) VALUES (:n, 'Полка 1', :c)",
                {{"n", QString::fromUtf8(name)}, {"c", QString::fromUtf8(comment)}});
    const qint64 id = con.LastInsertRowId();
    a.RefreshRecord(id);
    b.RefreshRecord(id);
    ExpectSameRows(a, b, "a row read after");
}

// Rows of every kind of cell: nulls, pictures, texts repeated down a column and unique ones,
// texts too long for a cell, ids with a gap and one far past the others.
void FillMixedRows(SqlConnection& con, int n)
{
    con.ExecSQL("WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < :n) "
                "INSERT INTO books (name, author, place_storage, pages, price, auth_collection, cover, my_comment) "
                "SELECT 'Книга ' || i, CASE WHEN i % 7 = 0 THEN NULL ELSE 'Автор ' || (i % 50) END, "
                "'Полка ' || (i % 3), i, i / 8.0, CASE WHEN i % 2 = 0 THEN 'True' ELSE 'False' END, "
                "CASE WHEN i % 5000 = 0 THEN randomblob(64) END, "
                "CASE WHEN i % 20000 = 0 THEN printf('%.*c', 140000, 'ж') ELSE 'Заметка ' || i END FROM k",
                {{"n", n}});
    con.ExecSQL("DELETE FROM books WHERE id BETWEEN 30000 AND 34000");
    con.ExecSQL("INSERT INTO books (id, name, my_comment) VALUES (5000000, 'Далеко', 'после пропуска')");
}
}

// A large table read in rowid ranges side by side holds what one statement reads, cell for cell,
// and stays a whole store: a row read after it, a refresh, and a reopen agree too.
TEST_F(ClientDataSetTest, ATableReadInRangesHoldsWhatOneStatementReads)
{
    if (std::thread::hardware_concurrency() < 2)
        GTEST_SKIP() << "one core: the ranges are not read";
    FillMixedRows(con, 90000);
    ClientDataSet plain;
    OnBooks(plain, con);
    plain.Open();
    ASSERT_EQ(plain.LastReadParts(), 1);
    ds.SetReadInParts(true);
    ds.Open();
    EXPECT_GT(ds.LastReadParts(), 1);
    ExpectSameRows(ds, plain, "open");

    ExpectARowReadAfterAgrees(con, ds, plain, "Новая", "после всех");

    ds.MoveTo(ds.RowOfRowId(4));
    con.ExecSQL("UPDATE books SET name = 'Изменена' WHERE id = 60000");
    ds.Refresh();
    plain.Refresh();
    EXPECT_GT(ds.LastReadParts(), 1);
    EXPECT_EQ(ds.RowId(ds.RecNo()), 4);
    ExpectSameRows(ds, plain, "refresh");

    ds.Close();
    ds.Open();
    ExpectSameRows(ds, plain, "open again");
}

// Every range of a table without gaps holds pictures, texts too long for a cell and repeated
// texts of its own: joined, the ranges hold what one statement reads, and a row read after the
// join goes on in the last range's text block.
TEST_F(ClientDataSetTest, RangesWithPicturesAndLongTextsOfTheirOwnJoinCellForCell)
{
    if (std::thread::hardware_concurrency() < 2)
        GTEST_SKIP() << "one core: the ranges are not read";
    con.ExecSQL("WITH RECURSIVE k(i) AS (SELECT 4 UNION ALL SELECT i + 1 FROM k WHERE i < 80000) "
                "INSERT INTO books (id, name, place_storage, cover, my_comment) "
                "SELECT i, 'Книга ' || i, 'Полка ' || (i % 3), CASE WHEN i % 3001 = 0 THEN randomblob(16 + i % 7) END, "
                "CASE WHEN i % 9001 = 0 THEN printf('%.*c', 140000, 'щ') || i ELSE 'Заметка ' || i END FROM k");
    ClientDataSet plain;
    OnBooks(plain, con);
    plain.Open();
    ds.SetReadInParts(true);
    ds.Open();
    EXPECT_GT(ds.LastReadParts(), 1);
    ExpectSameRows(ds, plain, "open");
    ExpectARowReadAfterAgrees(con, ds, plain, "После", "последняя");
}

// Short memory at any step of a read in ranges (a range on the caller's thread or a worker's, a
// worker that cannot be started, the join of the ranges) leaves the rows to one statement: Open,
// a read begun ahead and Refresh all hold what one statement reads. Without the fault the ranges
// are read again.
TEST_F(ClientDataSetTest, AFailedRangedReadFallsBackToOneStatement)
{
    if (std::thread::hardware_concurrency() < 2)
        GTEST_SKIP() << "one core: the ranges are not read";
    FillMixedRows(con, 60000);
    ClientDataSet plain;
    OnBooks(plain, con);
    plain.Open();
    using Fault = ClientDataSet::RangedReadFault;
    const auto noFault = qScopeGuard([] { ClientDataSet::SetRangedReadFault(Fault::None); });
    const struct
    {
        Fault fault;
        const char* what;
    } cases[] = {{Fault::Start, "the start"},
                 {Fault::CallersRange, "the caller's range"},
                 {Fault::WorkersRange, "a worker's range"},
                 {Fault::WorkerStart, "a worker's start"},
                 {Fault::Join, "the join"}};
    for (const auto& c : cases) {
        ClientDataSet::SetRangedReadFault(c.fault);
        for (const bool begun : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (begun ? ", begun ahead" : ", at Open"));
            ClientDataSet d;
            OnBooks(d, con);
            d.SetReadInParts(true);
            if (begun)
                d.BeginOpen();
            ASSERT_NO_THROW(d.Open());
            EXPECT_EQ(d.LastReadParts(), 1);
            ExpectSameRows(d, plain, "open");
            if (begun)
                continue;
            ASSERT_NO_THROW(d.Refresh());
            EXPECT_EQ(d.LastReadParts(), 1);
            ExpectSameRows(d, plain, "refresh");
        }
    }
    ClientDataSet::SetRangedReadFault(Fault::None);
    ds.SetReadInParts(true);
    ds.Open();
    EXPECT_GT(ds.LastReadParts(), 1);
    ExpectSameRows(ds, plain, "without the fault");
}

// When the read in one statement fails too, short of memory, Open says so in the user's words,
// begun ahead or not, and leaves the data set closed; a Refresh keeps the rows it had.
TEST_F(ClientDataSetTest, AFailedRangedReadAndOneStatementSayMemoryIsShort)
{
    FillMixedRows(con, 60000);
    using Fault = ClientDataSet::RangedReadFault;
    const auto noFault = qScopeGuard([] { ClientDataSet::SetRangedReadFault(Fault::None); });
    ds.SetReadInParts(true);
    ds.Open();
    const int rows = ds.RecordCount();
    ClientDataSet::SetRangedReadFault(Fault::OneStatement);
    for (const bool begun : {false, true}) {
        SCOPED_TRACE(begun ? "begun ahead" : "at Open");
        ClientDataSet d;
        OnBooks(d, con);
        d.SetReadInParts(true);
        if (begun)
            d.BeginOpen();
        try {
            d.Open();
            ADD_FAILURE() << "no memory, no rows";
        } catch (const ESqlError& e) {
            EXPECT_EQ(e.Message(), QString("Недостаточно памяти для чтения таблицы 'books'"));
        }
        EXPECT_FALSE(d.Active());
    }
    EXPECT_THROW(ds.Refresh(), ESqlError);
    EXPECT_EQ(ds.RecordCount(), rows);
    ClientDataSet::SetRangedReadFault(Fault::None);
    ds.Refresh();
    EXPECT_EQ(ds.RecordCount(), rows);
}

// A read begun before Open is what Open reads, told once and only at Open, in ranges where the
// table is large; dropped, it leaves the data set closed for a fresh Open. A table that is not
// there fails at Open as a plain Open fails, and a data set may go while its read is going.
TEST_F(ClientDataSetTest, AReadBegunBeforeOpenIsWhatOpenReads)
{
    FillMixedRows(con, 60000);
    ClientDataSet plain;
    OnBooks(plain, con);
    plain.Open();
    ds.SetReadInParts(true);
    Spy resets(&ds, &ClientDataSet::resetDone);
    ds.BeginOpen();
    ds.BeginOpen(); // once is enough
    EXPECT_FALSE(ds.Active());
    EXPECT_EQ(resets.count(), 0);
    ds.Open();
    EXPECT_EQ(resets.count(), 1);
    if (std::thread::hardware_concurrency() >= 2) {
        EXPECT_GT(ds.LastReadParts(), 1);
    }
    ExpectSameRows(ds, plain, "begun before");

    ds.Close();
    ds.BeginOpen();
    ds.Close();
    EXPECT_FALSE(ds.Active());
    ds.Open();
    ExpectSameRows(ds, plain, "dropped, then opened");

    // As at start: two reads on one connection side by side, taken in either order.
    ClientDataSet second;
    OnBooks(second, con);
    second.SetReadInParts(true);
    ds.Close();
    ds.BeginOpen();
    second.BeginOpen();
    second.Open();
    ds.Open();
    ExpectSameRows(ds, plain, "side by side, first");
    ExpectSameRows(second, plain, "side by side, second");

    ClientDataSet missing;
    missing.SetConnection(&con);
    missing.SetTableName("no_such_table");
    missing.BeginOpen();
    try {
        missing.Open();
        ADD_FAILURE() << "no table, no rows";
    } catch (const ESqlError& e) {
        EXPECT_EQ(e.Message(), QString("no such table: no_such_table"));
    }
    EXPECT_FALSE(missing.Active());
    {
        ClientDataSet going;
        OnBooks(going, con);
        going.SetReadInParts(true);
        going.BeginOpen();
    }
}

// Where other connections would not see the same rows the table is read in one statement: rows
// written in an open transaction, a file in WAL mode; a small table is not worth the ranges.
TEST_F(ClientDataSetTest, RowsOnlyThisConnectionSeesAreReadInOneStatement)
{
    FillMixedRows(con, 60000);
    ds.SetReadInParts(true);
    ds.Open();
    const int before = ds.RecordCount();
    {
        Transaction tr(con);
        con.ExecSQL("INSERT INTO books (name) VALUES ('Еще не сохранена')");
        ds.Refresh();
        EXPECT_EQ(ds.LastReadParts(), 1);
        ASSERT_EQ(ds.RecordCount(), before + 1);
        EXPECT_EQ(ds.Value(before, 2).toString(), "Еще не сохранена");
        tr.Rollback();
    }
    ds.Refresh();
    EXPECT_EQ(ds.RecordCount(), before);

    con.ExecSQL("PRAGMA journal_mode=WAL");
    ds.Refresh();
    EXPECT_EQ(ds.LastReadParts(), 1);
    EXPECT_EQ(ds.RecordCount(), before);
    con.ExecSQL("PRAGMA journal_mode=DELETE");

    con.ExecSQL("DELETE FROM books WHERE id > 20");
    ds.Refresh();
    EXPECT_EQ(ds.LastReadParts(), 1);
    EXPECT_EQ(ds.RecordCount(), 20);
}

// Another connection commits a change of every row again and again while the table is read in
// ranges: each read shows one state of the file, never the ranges of two commits.
TEST_F(ClientDataSetTest, ARangedReadNeverMixesTwoCommitsOfAnotherWriter)
{
    if (std::thread::hardware_concurrency() < 2)
        GTEST_SKIP() << "one core: the ranges are not read";
    FillMixedRows(con, 60000);
    ds.SetReadInParts(true);
    std::atomic<bool> stop{false}, writerEnded{false};
    std::atomic<int> commits{0};
    std::thread writer([&] {
        try {
            SqlConnection w;
            w.Open(con.Path(), true);
            for (int k = 1; !stop; ++k) {
                try {
                    w.ExecSQL("UPDATE books SET pages = :k", {{"k", k}});
                    ++commits;
                } catch (const EPlatformError&) {
                    // busy past its wait: the next round tries again
                }
            }
        } catch (const EPlatformError&) {
        }
        writerEnded = true;
    });
    // The writer stops and is joined however the rounds end.
    struct Stopper
    {
        std::atomic<bool>& stop;
        std::thread& writer;
        ~Stopper()
        {
            stop = true;
            writer.join();
        }
    } stopper{stop, writer};
    // Before the first commit the rows hold pages of their own.
    while (commits == 0 && !writerEnded)
        std::this_thread::yield();
    ASSERT_GT(commits.load(), 0);
    // A read whose workers meet the writer's commit is read in one statement instead; on a busy
    // machine that can be most of them, so the rounds go on until a few were read in ranges.
    int ranged = 0;
    for (int round = 0; round < 12 || (ranged < 2 && round < 120); ++round) {
        try {
            if (ds.Active())
                ds.Refresh();
            else
                ds.Open();
        } catch (const ESqlError& e) {
            // The writer held the file past the wait: no read this round.
            ASSERT_TRUE(QString::fromUtf8(e.what()).contains(QLatin1String("locked"))) << e.what();
            continue;
        }
        ranged += ds.LastReadParts() > 1;
        const int col = ds.FieldIndex("pages");
        const QVariant first = ds.Value(0, col);
        for (int r = 1; r < ds.RecordCount(); ++r) {
            if (ds.Value(r, col) != first) {
                ADD_FAILURE() << "round " << round << ": row " << r << " holds " << ds.Value(r, col).toString().toStdString()
                              << ", the first " << first.toString().toStdString();
                break;
            }
        }
    }
    EXPECT_GT(ranged, 0);
}

// The workers open the file by its name: once another file stands there (the catalogue renamed
// away and a copy put in its place while the program has it open) the rows are the open file's.
TEST_F(ClientDataSetTest, RangesAreNotReadFromAnotherFileAtTheCataloguesName)
{
    FillMixedRows(con, 60000);
    ds.SetReadInParts(true);
    ds.Open();
    const int rows = ds.RecordCount();
    const QString path = con.Path(), moved = path + ".moved";
    QFile::remove(moved);
    ASSERT_TRUE(QFile::rename(path, moved));
    {
        SqlConnection other;
        other.Open(path, false);
        other.ExecSQL("CREATE TABLE books (id INTEGER PRIMARY KEY AUTOINCREMENT, cover IMAGE, name TEXT, author TEXT,"
                      " isbn TEXT, place_storage CHAR, date_return DATETIME, auth_collection BOOL, pages INTEGER,"
                      " price FLOAT, my_comment MEMO)");
        other.ExecSQL("WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < 70000) "
                      "INSERT INTO books (name) SELECT 'Чужая ' || i FROM k");
    }
    ds.Refresh();
    EXPECT_EQ(ds.LastReadParts(), 1);
    ASSERT_EQ(ds.RecordCount(), rows);
    EXPECT_EQ(ds.Value(rows - 1, 2).toString(), "Далеко");
    QFile::remove(path);
    QFile::rename(moved, path);
}

namespace {
// Rows added on the data set's own connection, as an import adds them: repeated and unique texts,
// nulls, pictures and a text too long for a cell.
void AddRows(SqlConnection& con, int n)
{
    con.ExecSQL("WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < :n) "
                "INSERT INTO books (name, author, place_storage, pages, cover, my_comment) "
                "SELECT 'Новая ' || i, CASE WHEN i % 9 = 0 THEN NULL ELSE 'Автор ' || (i % 40) END, "
                "'Полка ' || (i % 4), i, CASE WHEN i % 7000 = 0 THEN randomblob(32) END, "
                "CASE WHEN i = 3 THEN printf('%.*c', 140000, 'ы') ELSE 'Заметка ' || i END FROM k",
                {{"n", n}});
}
}

// After rows were added on its own connection, the data set holds what a fresh read holds,
// whether the new rows are many (read in ranges) or few, and keeps its current record; a row
// changed and told before is kept as told.
TEST_F(ClientDataSetTest, NewRowsReadAfterAnAdditionHoldWhatAFreshReadHolds)
{
    FillMixedRows(con, 20000);
    ds.SetReadInParts(true);
    ds.Open();
    ds.MoveTo(ds.RowOfRowId(17));
    con.ExecSQL("UPDATE books SET name = 'Изменена' WHERE id = 100");
    ds.RefreshRecord(100);
    Spy resets(&ds, &ClientDataSet::resetDone);
    for (const int n : {50000, 5}) {
        AddRows(con, n);
        ds.RefreshNewRows();
        ClientDataSet fresh;
        OnBooks(fresh, con);
        fresh.Open();
        ExpectSameRows(ds, fresh, n > 5 ? "many new rows" : "a few new rows");
        EXPECT_EQ(ds.RowId(ds.RecNo()), 17);
        if (n > 5 && std::thread::hardware_concurrency() >= 2) {
            EXPECT_GT(ds.LastReadParts(), 1);
        }
    }
    EXPECT_EQ(resets.count(), 2);
}

// What another connection commits (a second program on the file) may change any row, and a
// column added changes every row: then the rows are read whole. A table gone fails the read
// and leaves the rows as they were.
TEST_F(ClientDataSetTest, NewRowsAreReadWholeAfterAnotherWriterOrAChangeOfColumns)
{
    ds.Open();
    {
        SqlConnection other;
        other.Open(con.Path(), false);
        other.ExecSQL("UPDATE books SET name = 'Чужая правка' WHERE name = 'Первая'");
    }
    AddRows(con, 2);
    ds.RefreshNewRows();
    ASSERT_EQ(ds.RecordCount(), 5);
    EXPECT_EQ(ds.Value(0, ds.FieldIndex("name")).toString(), "Чужая правка");

    con.ExecSQL("ALTER TABLE books ADD COLUMN shelf_note TEXT");
    con.ExecSQL("UPDATE books SET shelf_note = 'есть'");
    AddRows(con, 1);
    ds.RefreshNewRows();
    ASSERT_GE(ds.FieldIndex("shelf_note"), 0);
    EXPECT_EQ(ds.Value(0, ds.FieldIndex("shelf_note")).toString(), "есть");
    EXPECT_EQ(ds.RecordCount(), 6);

    con.ExecSQL("ALTER TABLE books RENAME TO books_gone");
    EXPECT_THROW(ds.RefreshNewRows(), ESqlError);
    EXPECT_EQ(ds.RecordCount(), 6);
    EXPECT_EQ(ds.Value(5, ds.FieldIndex("name")).toString(), "Новая 1");
}
