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
    qint64 Scalar(const QString& sql)
    {
        SqlQuery q(&con);
        q.SetSQL(sql);
        q.Open();
        return q.Fields(0).AsInteger();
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

TEST_F(ClientDataSetTest, AppendApplyGetsAutoincrementId)
{
    ds.Open();
    Spy inserted(&ds, &ClientDataSet::rowInserted);
    ds.Append();
    EXPECT_EQ(ds.State(), ClientDataSet::DataSetState::Insert);
    ds.FieldByName("name").SetAsString("передумали");
    ds.Cancel();
    EXPECT_EQ(ds.RecordCount(), 3);
    EXPECT_EQ(ds.ChangeCount(), 0);

    ds.Append();
    ds.FieldByName("name").SetAsString("Новая");
    ds.FieldByName("pages").SetAsString("321");
    ds.FieldByName("auth_collection").SetAsString("False");
    ds.FieldByName("price").SetAsFloat(99.5);
    ds.Post();
    EXPECT_EQ(inserted.count(), 1);
    EXPECT_EQ(ds.RecordCount(), 4);
    EXPECT_EQ(ds.RecNo(), 3);
    EXPECT_EQ(ds.ChangeCount(), 1);
    EXPECT_TRUE(ds.FieldByName("id").IsNull());
    EXPECT_EQ(Scalar("SELECT count(*) FROM books"), 3);

    EXPECT_EQ(ds.ApplyUpdates(), 0);
    EXPECT_EQ(ds.ChangeCount(), 0);
    EXPECT_EQ(ds.FieldByName("id").AsInteger(), 4);
    EXPECT_EQ(ds.RowId(3), 4);
    EXPECT_EQ(ds.FieldByName("auth_collection").AsString(), "False");
    EXPECT_FALSE(ds.FieldByName("auth_collection").AsBoolean());
    EXPECT_EQ(Scalar("SELECT pages FROM books WHERE id = 4"), 321);
    EXPECT_EQ(Text("SELECT typeof(pages) FROM books WHERE id = 4"), "integer");
    EXPECT_EQ(Text("SELECT name FROM books WHERE id = 4"), "Новая");
}

TEST_F(ClientDataSetTest, EditWritesChangedFieldsOnlyAndDelete)
{
    ds.Open();
    ds.MoveTo(1);
    // Another writer changes a column this data set does not touch.
    con.ExecSQL("UPDATE books SET my_comment = 'чужое' WHERE id = 2");
    Spy changed(&ds, &ClientDataSet::rowChanged);
    ds.Edit();
    ds.FieldByName("name").SetAsString("Вторая, исправленная");
    EXPECT_EQ(ds.FieldByName("name").AsString(), "Вторая, исправленная");
    ds.FieldByName("pages").SetAsInteger(200); // same value: not a change
    ds.Post();
    EXPECT_EQ(changed.count(), 1);
    ds.ApplyUpdates();
    EXPECT_EQ(Text("SELECT name FROM books WHERE id = 2"), "Вторая, исправленная");
    EXPECT_EQ(Text("SELECT my_comment FROM books WHERE id = 2"), "чужое");
    EXPECT_EQ(ds.FieldByName("my_comment").AsString(), "чужое"); // read back after the write

    // Posting without a change logs nothing.
    ds.Edit();
    ds.FieldByName("name").SetAsString("Вторая, исправленная");
    ds.Post();
    EXPECT_EQ(ds.ChangeCount(), 0);

    // Setting a field outside edit mode is refused.
    EXPECT_THROW(ds.FieldByName("name").SetAsString("x"), ESqlError);

    Spy removed(&ds, &ClientDataSet::rowRemoved);
    ds.Locate("id", 1);
    ds.Delete();
    EXPECT_EQ(removed.count(), 1);
    EXPECT_EQ(ds.RecordCount(), 2);
    EXPECT_EQ(ds.FieldByName("id").AsInteger(), 2);
    ds.ApplyUpdates();
    EXPECT_EQ(Scalar("SELECT count(*) FROM books WHERE id = 1"), 0);
}

TEST_F(ClientDataSetTest, FailedApplyKeepsChangeLogAndDatabase)
{
    ds.Open();
    con.ExecSQL("CREATE TRIGGER no_bad BEFORE INSERT ON books WHEN NEW.name = 'плохая' "
                "BEGIN SELECT RAISE(ABORT, 'запрещено'); END");
    ds.MoveTo(0);
    ds.Edit();
    ds.FieldByName("name").SetAsString("Изменённая");
    ds.Post();
    ds.Append();
    ds.FieldByName("name").SetAsString("плохая");
    ds.Post();
    ASSERT_EQ(ds.ChangeCount(), 2);
    try {
        ds.ApplyUpdates();
        FAIL() << "applied";
    } catch (const ESqlError& e) {
        EXPECT_TRUE(e.Message().contains("запрещено")) << e.what();
    }
    EXPECT_EQ(ds.ChangeCount(), 2);
    EXPECT_FALSE(con.InTransaction());
    EXPECT_EQ(Text("SELECT name FROM books WHERE id = 1"), "Первая"); // the update went back too
    EXPECT_EQ(Scalar("SELECT count(*) FROM books"), 3);
    EXPECT_EQ(ds.RecordCount(), 4);

    // Fix the bad row and apply again: everything arrives.
    ds.Last();
    ds.Edit();
    ds.FieldByName("name").SetAsString("хорошая");
    ds.Post();
    ds.ApplyUpdates();
    EXPECT_EQ(ds.ChangeCount(), 0);
    EXPECT_EQ(Text("SELECT name FROM books WHERE id = 1"), "Изменённая");
    EXPECT_EQ(Text("SELECT name FROM books WHERE id = 4"), "хорошая");
}

TEST_F(ClientDataSetTest, CancelUpdatesRestoresRows)
{
    ds.Open();
    ds.MoveTo(0);
    ds.Edit();
    ds.FieldByName("name").SetAsString("изменено");
    ds.Post();
    ds.MoveTo(1);
    ds.Delete();
    ds.Append();
    ds.FieldByName("name").SetAsString("новая");
    ds.Post();
    ASSERT_EQ(ds.ChangeCount(), 3);
    ds.CancelUpdates();
    EXPECT_EQ(ds.ChangeCount(), 0);
    ASSERT_EQ(ds.RecordCount(), 3);
    QStringList names;
    for (int r = 0; r < ds.RecordCount(); ++r)
        names << ds.Value(r, ds.FieldIndex("name")).toString();
    EXPECT_EQ(names, QStringList({"Первая", "Вторая", "Третья"}));
}

TEST_F(ClientDataSetTest, ApplyInsideCallersTransaction)
{
    ds.Open();
    {
        Transaction tr(con);
        ds.Append();
        ds.FieldByName("name").SetAsString("в транзакции");
        ds.Post();
        ds.ApplyUpdates();
        EXPECT_TRUE(con.InTransaction());
        // the caller gives up
    }
    EXPECT_EQ(Scalar("SELECT count(*) FROM books"), 3);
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

    ds.Edit();
    ds.FieldByName("name").SetAsString("x");
    ds.Post();
    EXPECT_THROW(ds.Refresh(), ESqlError) << "changes wait to be applied";
}

TEST_F(ClientDataSetTest, BlobRoundTrip)
{
    QByteArray picture(70000, '\0');
    for (int i = 0; i < picture.size(); ++i)
        picture[i] = char(i * 7);
    ds.Open();
    ds.MoveTo(0);
    ds.Edit();
    ds.FieldByName("cover").SetAsBytes(picture);
    ds.Post();
    ds.ApplyUpdates();
    ds.Close();
    ds.Open();
    EXPECT_EQ(ds.FieldByName("cover").AsBytes(), picture);
    EXPECT_TRUE(ds.Fields(ds.FieldIndex("cover")).AsVariant().metaType().id() == QMetaType::QByteArray);
    EXPECT_TRUE(ds.Value(1, ds.FieldIndex("cover")).isNull() || !ds.Value(1, ds.FieldIndex("cover")).isValid());
}

TEST_F(ClientDataSetTest, TextColumnsKeepDigitsAndNumberLikeText)
{
    // Written through the data set.
    ds.Open();
    ds.Append();
    ds.FieldByName("isbn").SetAsString("0062703218");
    ds.FieldByName("name").SetAsString("007");
    ds.FieldByName("author").SetAsString("1e5");
    ds.FieldByName("place_storage").SetAsString("0012");
    ds.Post();
    ds.ApplyUpdates();
    // Written by a statement with bound values.
    con.ExecSQL("INSERT INTO books (isbn, name, author) VALUES (:isbn, :name, :author)",
        {{"isbn", QString("0062703218")}, {"name", QString("007")}, {"author", QString("1e5")}});
    ds.Close();
    ds.Open();
    for (qint64 id : {4, 5}) {
        ASSERT_TRUE(ds.Locate("id", id));
        EXPECT_EQ(ds.FieldByName("isbn").AsString(), "0062703218") << id;
        EXPECT_EQ(ds.FieldByName("name").AsString(), "007") << id;
        EXPECT_EQ(ds.FieldByName("author").AsString(), "1e5") << id;
        EXPECT_EQ(Text("SELECT typeof(isbn) FROM books WHERE id = :id", {{"id", id}}), "text");
    }
    ds.Locate("id", 4);
    EXPECT_EQ(ds.FieldByName("place_storage").AsString(), "0012");
}

TEST_F(ClientDataSetTest, MemoColumnsWorkWithSqliteAffinity)
{
    // SQLite gives a column declared MEMO numeric affinity: text that looks like a number is
    // stored as a number ("0062703218" becomes 62703218). The data set still reads such a
    // column as text, so only what SQLite itself converted differs; this is why the catalogue
    // declares its text columns TEXT.
    con.ExecSQL("CREATE TABLE old_books (id INTEGER PRIMARY KEY AUTOINCREMENT, isbn MEMO, name MEMO)");
    ClientDataSet old;
    old.SetConnection(&con);
    old.SetTableName("old_books");
    old.Open();
    EXPECT_EQ(old.FieldKindAt(1), FieldKind::Memo);
    old.Append();
    old.FieldByName("isbn").SetAsString("0062703218");
    old.FieldByName("name").SetAsString("Война и мир");
    old.Post();
    old.ApplyUpdates();
    EXPECT_EQ(old.FieldByName("id").AsInteger(), 1);
    EXPECT_EQ(old.FieldByName("isbn").AsString(), "62703218"); // SQLite's conversion
    EXPECT_EQ(old.FieldByName("isbn").AsVariant().metaType().id(), QMetaType::QString);
    EXPECT_EQ(old.FieldByName("name").AsString(), "Война и мир");
}

TEST_F(ClientDataSetTest, EditOfEmptyTableAppends)
{
    con.ExecSQL("DELETE FROM books");
    ds.Open();
    EXPECT_EQ(ds.RecNo(), -1);
    EXPECT_TRUE(ds.Eof());
    EXPECT_TRUE(ds.FieldByName("name").IsNull());
    EXPECT_THROW(ds.Delete(), ESqlError);
    ds.Edit();
    EXPECT_EQ(ds.State(), ClientDataSet::DataSetState::Insert);
    ds.FieldByName("name").SetAsString("первая книга");
    ds.Post();
    ds.ApplyUpdates();
    EXPECT_EQ(ds.RecNo(), 0);
    EXPECT_EQ(ds.FieldByName("id").AsInteger(), 4);
}

TEST_F(ClientDataSetTest, ValueOfTheWrongKindIsRefusedWithAMessage)
{
    ds.Open();
    ds.Edit();
    struct Case { const char* field; QString value; bool refused; const char* words; };
    const std::vector<Case> cases = {
        {"pages", "-", true, "не является целым числом"},
        {"pages", "сто", true, "не является целым числом"},
        {"price", ".", true, "не является числом"},
        {"date_return", "завтра", true, "не является датой и временем"},
        {"auth_collection", "может быть", true, "Да/Нет"},
        {"pages", "120", false, ""},
        {"pages", "", false, ""},
        {"price", "12,5", false, ""},
        {"date_return", "20.12.2026", false, ""},
        {"date_return", "20.12.2026 9:05:00", false, ""},
        {"date_return", "", false, ""},
        {"auth_collection", "True", false, ""},
        {"name", "завтра", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " = " + c.value.toStdString());
        const QVariant before = ds.FieldByName(c.field).AsVariant();
        try {
            ds.FieldByName(c.field).SetAsString(c.value);
            EXPECT_FALSE(c.refused);
        } catch (const ESqlError& e) {
            EXPECT_TRUE(c.refused);
            const QString msg = QString::fromUtf8(e.what());
            EXPECT_TRUE(msg.contains(c.value)) << msg.toStdString();
            EXPECT_TRUE(msg.contains(c.field)) << msg.toStdString();
            EXPECT_TRUE(msg.contains(QString::fromUtf8(c.words))) << msg.toStdString();
            EXPECT_EQ(ds.FieldByName(c.field).AsVariant(), before); // the field keeps its value
        }
    }
    ds.Cancel();
}
