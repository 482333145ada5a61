#include "platform/core/SqlBackup.h"
#include "platform/core/SqlConnection.h"
#include "TestEnv.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <unistd.h>
#include <gtest/gtest.h>

namespace {
QString NewDb(SqlConnection& con)
{
    const QString path = TestEnv::Home() + ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".db";
    con.Open(path, false);
    con.ExecSQL("CREATE TABLE t (id INTEGER PRIMARY KEY AUTOINCREMENT, isbn TEXT, n INTEGER, f FLOAT, b BLOB, m MEMO)");
    return path;
}

qint64 Count(SqlConnection& con, const QString& where = "1")
{
    SqlQuery q(&con);
    q.SetSQL("SELECT count(*) AS c FROM t WHERE " + where);
    q.Open();
    return q.FieldByName("c").AsInteger();
}
}

TEST(SqlConnection, MissingFileFailsAndIsNotCreated)
{
    SqlConnection con;
    const QString path = TestEnv::Home() + "missing.sflr";
    EXPECT_THROW(con.Open(path), ESqlError);
    EXPECT_FALSE(con.Connected());
    EXPECT_FALSE(QFile::exists(path));
}

TEST(SqlConnection, NonSqliteFileFailsAtOpen)
{
    SqlConnection con;
    const QString path = TestEnv::WriteFile("fake.sflr", QByteArray("This is not a database at all, just some text.\n").repeated(100));
    try {
        con.Open(path);
        FAIL() << "opened";
    } catch (const ESqlError& e) {
        EXPECT_FALSE(e.Message().isEmpty());
    }
    EXPECT_FALSE(con.Connected());
}

// Readers of one table on several connections must not wait on SQLite's global allocation
// counter: it is off before SQLite is first used, so nothing has been counted.
TEST(SqlConnection, SqliteCountsNoAllocations)
{
    SqlConnection con;
    NewDb(con);
    con.ExecSQL("INSERT INTO t (isbn, m) VALUES ('1', 'some text')");
    EXPECT_EQ(Count(con), 1);
    EXPECT_EQ(sqlite3_memory_used(), 0);
    EXPECT_EQ(sqlite3_memory_highwater(0), 0);
}

TEST(SqlConnection, NamedParamsBindTypesAsGiven)
{
    SqlConnection con;
    const QString path = NewDb(con);
    EXPECT_EQ(con.Path(), path);
    const QByteArray blob("\x00\x01\xFF\x7F", 4);
    EXPECT_EQ(con.ExecSQL("INSERT INTO t (isbn, n, f, b, m) VALUES (:isbn, :n, :f, :b, :m)",
                  {{"isbn", QString("0062703218")}, {":n", 42}, {"F", 2.5}, {"b", blob}, {"m", QVariant()}}),
        1);
    EXPECT_EQ(con.LastInsertRowId(), 1);

    SqlQuery q(&con);
    q.SetSQL("SELECT isbn, typeof(isbn) AS ti, n, typeof(n) AS tn, f, b, m FROM t WHERE id = :id");
    q.ParamByName("id").SetAsInteger(1);
    q.Open();
    ASSERT_FALSE(q.Eof());
    EXPECT_EQ(q.RecordCount(), 1);
    EXPECT_EQ(q.FieldByName("isbn").AsString(), "0062703218");
    EXPECT_EQ(q.FieldByName("ti").AsString(), "text");
    EXPECT_EQ(q.FieldByName("N").AsInteger(), 42);
    EXPECT_EQ(q.FieldByName("tn").AsString(), "integer");
    EXPECT_DOUBLE_EQ(q.FieldByName("f").AsFloat(), 2.5);
    EXPECT_EQ(q.FieldByName("b").AsBytes(), blob);
    EXPECT_TRUE(q.FieldByName("m").IsNull());
    EXPECT_THROW(q.FieldByName("nope"), ESqlError);
    try {
        q.FieldByName("nope");
    } catch (const ESqlError& e) {
        EXPECT_EQ(e.Message(), "Field 'nope' not found");
    }
    q.Next();
    EXPECT_TRUE(q.Eof());

    // A parameter without a value is an error, not a silent NULL.
    EXPECT_THROW(con.ExecSQL("UPDATE t SET n = :missing"), ESqlError);
    // A value is never spliced into the text.
    con.ExecSQL("INSERT INTO t (isbn) VALUES (:v)", {{"v", QString("x'); DROP TABLE t; --")}});
    EXPECT_EQ(Count(con), 2);
}

TEST(SqlConnection, ErrorsCarrySqliteText)
{
    SqlConnection con;
    NewDb(con);
    try {
        con.ExecSQL("SELECT * FROM no_such_table");
        FAIL();
    } catch (const ESqlError& e) {
        EXPECT_TRUE(e.Message().contains("no such table: no_such_table")) << e.what();
    }
}

TEST(SqlConnection, NestedTransactionsUseSavepoints)
{
    SqlConnection con;
    NewDb(con);
    con.BeginTransaction();
    con.ExecSQL("INSERT INTO t (n) VALUES (1)");
    {
        Transaction inner(con);
        con.ExecSQL("INSERT INTO t (n) VALUES (2)");
        EXPECT_EQ(con.TransactionDepth(), 2);
        // no Commit: rolled back to the savepoint only
    }
    EXPECT_TRUE(con.InTransaction());
    {
        Transaction inner(con);
        con.ExecSQL("INSERT INTO t (n) VALUES (3)");
        inner.Commit();
    }
    con.Commit();
    EXPECT_FALSE(con.InTransaction());
    EXPECT_EQ(Count(con), 2);
    EXPECT_EQ(Count(con, "n = 2"), 0);

    {
        Transaction outer(con);
        con.ExecSQL("INSERT INTO t (n) VALUES (4)");
        Transaction inner(con);
        con.ExecSQL("INSERT INTO t (n) VALUES (5)");
        inner.Commit();
        // outer not committed: both go
    }
    EXPECT_FALSE(con.InTransaction());
    EXPECT_EQ(Count(con), 2);

    // A failing statement inside a guarded block leaves the file as before.
    try {
        Transaction tr(con);
        con.ExecSQL("INSERT INTO t (n) VALUES (6)");
        con.ExecSQL("INSERT INTO t (id) VALUES (1)"); // duplicate key
        tr.Commit();
    } catch (const ESqlError&) {
    }
    EXPECT_EQ(Count(con), 2);
    EXPECT_THROW(con.Commit(), ESqlError);
}

TEST(SqlConnection, TableColumnsAndQuoting)
{
    SqlConnection con;
    NewDb(con);
    con.ExecSQL("CREATE TABLE \"we\"\"ird\" (\"a b\" VARCHAR, [c] DATETIME)");
    const auto cols = con.TableColumns("we\"ird");
    ASSERT_EQ(cols.size(), 2u);
    EXPECT_EQ(cols[0].name, "a b");
    EXPECT_EQ(cols[0].declaredType, "VARCHAR");
    EXPECT_EQ(cols[1].declaredType, "DATETIME");
    EXPECT_TRUE(con.TableColumns("absent").empty());
    EXPECT_TRUE(con.TableExists("T"));
    EXPECT_FALSE(con.TableExists("absent"));
    EXPECT_EQ(SqlConnection::QuoteIdentifier("a\"b"), "\"a\"\"b\"");
    EXPECT_EQ(con.TableColumns("t").at(0).primaryKey, 1);
}

TEST(SqlConnection, MultiStatementScriptAndReopen)
{
    SqlConnection con;
    const QString path = NewDb(con);
    EXPECT_EQ(con.ExecSQL("INSERT INTO t (n) VALUES (1); INSERT INTO t (n) VALUES (2);\n-- done\n"), 2);
    con.Close();
    EXPECT_FALSE(con.Connected());
    EXPECT_THROW(con.ExecSQL("SELECT 1"), ESqlError);
    con.Open(path);
    EXPECT_EQ(Count(con), 2);
    SqlQuery q(&con);
    q.SetSQL("SELECT seq FROM sqlite_sequence WHERE name = :name");
    q.Bind("name", QString("t"));
    q.Open();
    q.First();
    ASSERT_FALSE(q.Eof());
    EXPECT_EQ(q.FieldByName("seq").AsInteger(), 2);
}

// Between the kept copy and the new content no other connection can commit: its write waits for
// the lock, and a copy that is given up leaves the target as it was.
TEST(SqlLockedCopy, KeepsTheFormerContentUnderOneLock)
{
    for (const char* mode : {"DELETE", "WAL"}) {
        SCOPED_TRACE(mode);
        const QString dir = TestEnv::Home() + "locked_" + mode + "/";
        QDir(dir).removeRecursively();
        QDir().mkpath(dir);
        SqlConnection target, source, other;
        target.Open(dir + "target.db", false);
        target.ExecSQL(QString("PRAGMA journal_mode = ") + mode + "; CREATE TABLE t (x); INSERT INTO t VALUES (1);");
        source.Open(dir + "source.db", false);
        source.ExecSQL("CREATE TABLE s (y); INSERT INTO s VALUES (2);");
        other.Open(dir + "target.db", true);
        sqlite3_busy_timeout(other.Handle(), 0);
        auto otherWrites = [&] { return sqlite3_exec(other.Handle(), "INSERT INTO t VALUES (3)", nullptr, nullptr, nullptr); };
        auto tables = [](const QString& path) {
            SqlConnection con;
            con.Open(path, true);
            SqlQuery q(&con);
            q.SetSQL("SELECT group_concat(name) FROM sqlite_master");
            q.Open();
            return q.Fields(0).AsString();
        };
        {
            SqlLockedCopy copy(source, target);
            copy.Lock();
            EXPECT_EQ(otherWrites(), SQLITE_BUSY);
            copy.KeepFormer(dir + "kept1.db");
            EXPECT_EQ(otherWrites(), SQLITE_BUSY);
            copy.Cancel();
        }
        EXPECT_EQ(tables(dir + "kept1.db"), "t");
        EXPECT_EQ(tables(dir + "target.db"), "t");
        EXPECT_EQ(otherWrites(), SQLITE_OK);
        {
            SqlLockedCopy copy(source, target);
            copy.Lock();
            copy.KeepFormer(dir + "kept2.db");
            EXPECT_EQ(otherWrites(), SQLITE_BUSY);
            copy.Finish();
        }
        EXPECT_EQ(tables(dir + "target.db"), "s");
        SqlConnection kept;
        kept.Open(dir + "kept2.db", true);
        SqlQuery q(&kept);
        q.SetSQL("SELECT count(*) FROM t");
        q.Open();
        EXPECT_EQ(q.Fields(0).AsInteger(), 2);
        EXPECT_EQ(kept.QuickCheck(), "ok");
        // The other connection goes on in the same file and sees the new content.
        EXPECT_NE(otherWrites(), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(other.Handle(), "INSERT INTO s VALUES (4)", nullptr, nullptr, nullptr), SQLITE_OK);
    }
}

// The clean-up of copies a killed backup left takes only files of the exact name a copy gets
// (the target's name, eight lower-case hex digits, ".tmp") that hold an SQLite file's beginning
// or nothing yet, with what SQLite left beside them, and none that a writer holds locked; with a
// target's name, only that target's copies.
TEST(SqlBackup, AbandonedCopiesAreRemovedAndNothingElse)
{
    const QString dir = TestEnv::Home() + "abandoned/";
    QDir(dir).removeRecursively();
    QDir().mkpath(dir);
    QByteArray sqlite;
    {
        SqlConnection con;
        con.Open(dir + "source.db", false);
        con.ExecSQL("CREATE TABLE t (x); INSERT INTO t VALUES (1);");
    }
    {
        QFile f(dir + "source.db");
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        sqlite = f.readAll();
    }
    const QByteArray pageStart = sqlite.left(8192);
    struct Case
    {
        const char* name;
        QByteArray bytes;
        bool removed;
    } cases[] = {
        {"2024-03-05_14-07-09.sflr.0123abcd.tmp", pageStart, true},
        {"2024-03-05_14-07-09.sflr.0123abcd.tmp-journal", QByteArray(512, 'j'), true},
        {"main_2024-03-05_14-07-09.sflr.89abcdef.tmp", QByteArray(), true},        // only just made
        {"copy.db.00000000.tmp", QByteArray(4096, '\0') + pageStart, true},         // page 1 not yet written
        {"2024-03-05_14-07-09.sflr.0123ABCD.tmp", pageStart, false},
        {"2024-03-05_14-07-09.sflr.0123abc.tmp", pageStart, false},
        {"2024-03-05_14-07-09.sflr.0123abcd.tmp.old", pageStart, false},
        {"2024-03-05_14-07-09.sflr.tmp", pageStart, false},
        {".0123abcd.tmp", pageStart, false},
        {"notes.0123abcd.tmp", QByteArray("мои заметки\n"), false},
        {"held.sflr.fedcba98.tmp", pageStart, false},                              // a writer holds it
        {"orphan.sflr.11111111.tmp-journal", QByteArray(512, 'j'), false},         // no copy of its own
    };
    for (const Case& c : cases) {
        QFile f(dir + c.name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << c.name;
        f.write(c.bytes);
    }
    ASSERT_TRUE(QFile::link(dir + "source.db", dir + "link.sflr.22222222.tmp"));
    const int held = ::open(QFile::encodeName(dir + "held.sflr.fedcba98.tmp").constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);

    // A target's name: only its copies.
    EXPECT_EQ(RemoveAbandonedCopies(dir, "copy.db"), 1);
    EXPECT_FALSE(QFile::exists(dir + "copy.db.00000000.tmp"));
    EXPECT_TRUE(QFile::exists(dir + "main_2024-03-05_14-07-09.sflr.89abcdef.tmp"));

    EXPECT_EQ(RemoveAbandonedCopies(dir), 2);
    for (const Case& c : cases) {
        EXPECT_EQ(QFile::exists(dir + c.name), !c.removed) << c.name;
        if (!c.removed) {
            QFile f(dir + c.name);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << c.name;
            EXPECT_EQ(f.readAll(), c.bytes) << c.name;
        }
    }
    EXPECT_TRUE(QFileInfo(dir + "link.sflr.22222222.tmp").isSymLink());
    EXPECT_TRUE(QFile::exists(dir + "source.db"));

    // Once its writer is gone, the held copy is an abandoned one.
    ::close(held);
    EXPECT_EQ(RemoveAbandonedCopies(dir), 1);
    EXPECT_FALSE(QFile::exists(dir + "held.sflr.fedcba98.tmp"));
    EXPECT_EQ(RemoveAbandonedCopies(dir + "missing"), 0);
}

// A backup goes through a copy beside the target and leaves nothing but the target; a copy an
// earlier backup to the same name abandoned goes first.
TEST(SqlBackup, ABackupLeavesOnlyItsTargetAndTakesAnEarlierAbandonedCopy)
{
    SqlConnection con;
    NewDb(con);
    con.ExecSQL("INSERT INTO t (isbn) VALUES ('0062703218')");
    const QString dir = TestEnv::Home() + "backups/";
    QDir(dir).removeRecursively();
    QDir().mkpath(dir);
    {
        QFile f(dir + "b.sflr.0a0b0c0d.tmp");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    SqlBackupTo(con, dir + "b.sflr");
    EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Hidden), QStringList({"b.sflr"}));
    SqlConnection copy;
    copy.Open(dir + "b.sflr", true);
    EXPECT_EQ(Count(copy, "isbn = '0062703218'"), 1);
}
