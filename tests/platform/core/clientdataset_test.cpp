#include "ClientDataSet.h"
#include "TestEnv.h"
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
