/*
 * Checks how catalogue files are versioned and upgraded by reading each SQLite file's structure
 * and comparing it. The helpers turn a file into sets of text rows: objects from sqlite_master,
 * columns with their declared types, and the rows of tables_fields and params. An upgraded older
 * file can then be compared set by set with the shipped catalogues. Other tests cover how
 * GetDatabaseVersion treats absent, non-numeric and unopenable input, what UpgradeDatabase writes
 * into rows and column types, and how a failed upgrade leaves the file's bytes alone while
 * recording one message. A ScriptedAnswers object is created before each upgrade so the dialogs it
 * raises can be counted and read back.
 */
#include "ShellFixtures.h"

#include "platform/core/ClientDataSet.h"
#include "platform/ui/Dialogs.h"
#include "shell/Unit_dmData.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <set>
#include <vector>

using namespace ShellFixtures;

namespace {

// Scans the table's column list for an exact, case-sensitive name match and returns that column's
// declared type. An unknown table or column gives a null QString, which never equals "TEXT", so
// the calling assertion fails instead of passing.
QString DeclaredType(SqlConnection& con, const QString& table, const QString& column)
{
    for (const SqlColumnInfo& c : con.TableColumns(table))
        if (c.name == column)
            return c.declaredType;
    return QString();
}

// Reads record 0, column 0 after First(). When there are no rows it returns an invalid QVariant,
// so toString() gives an empty string and toInt() gives zero.
QVariant Scalar(SqlConnection& con, const QString& sql)
{
    SqlQuery q(&con);
    q.SetSQL(sql);
    q.Open();
    q.First();
    return q.Eof() ? QVariant() : q.Value(0, 0);
}

// A catalogue's structure: its tables and indexes, each table's columns with their declared
// types, the rows of its field catalogue and of params.
struct Schema {
    // One "type|name|tbl_name" row per table and per index, for example "table|books|books".
    std::set<QString> objects;
    // Each entry is "table.column TYPE", plus " key" and " not null" when set. A change in type,
    // key or nullability alone therefore makes two schemas differ.
    std::set<QString> columns;
    // A multiset, so a catalogue row that an upgrade adds twice counts twice and fails the
    // equality instead of collapsing into one entry.
    std::multiset<QString> fields;
    // "name|value" rows, so a wrong value or an extra parameter shows up as a difference.
    std::set<QString> params;
};

// Walks the whole result with First/Next and joins each row's cells, read as text, with '|'. A
// NULL cell becomes empty text, so NULL and '' produce the same row string.
std::vector<QString> Rows(SqlConnection& con, const QString& sql)
{
    std::vector<QString> rows;
    SqlQuery q(&con);
    q.SetSQL(sql);
    q.Open();
    for (q.First(); !q.Eof(); q.Next()) {
        QStringList cells;
        for (int c = 0; c < q.FieldCount(); ++c)
            cells << q.Value(q.RecNo(), c).toString();
        rows.push_back(cells.join('|'));
    }
    return rows;
}

// Opens a connection of its own for each call, so what it reads is the file as stored on disk.
Schema SchemaOf(const QString& path)
{
    SqlConnection con;
    con.Open(path);
    Schema s;
    // SQLite names the indexes it makes for UNIQUE and PRIMARY KEY constraints itself, so they are
    // left out and only indexes created by name are compared.
    for (const QString& row : Rows(con, "SELECT type, name, tbl_name FROM sqlite_master WHERE name NOT LIKE 'sqlite_autoindex%'")) {
        s.objects.insert(row);
        // Only table rows get their columns listed; an index contributes just its object row.
        if (!row.startsWith("table|"))
            continue;
        // Takes the second '|' field, the name: "table|books|books" gives "books".
        const QString table = row.section('|', 1, 1);
        for (const SqlColumnInfo& c : con.TableColumns(table))
            s.columns.insert(table + "." + c.name + " " + c.declaredType + (c.primaryKey ? " key" : "") + (c.notNull ? " not null" : ""));
    }
    for (const QString& row : Rows(con, "SELECT table_name, field_name, field_caption, field_type, visible, order_num FROM tables_fields"))
        s.fields.insert(row);
    for (const QString& row : Rows(con, "SELECT name, value FROM params"))
        s.params.insert(row);
    return s;
}

}

// A new catalogue, as mkcatalogue makes the shipped ones, and a file of each older version once
// upgraded have the same structure. Version 0 is what the SQL scripts make (no params); a file
// that says it is at version 1 or 2 holds params with that row alone.
TEST(UpgradeDatabase, EveryOlderVersionEndsLikeANewCatalogue)
{
    const Schema shipped = SchemaOf(TestEnv::DistDir() + "main.sflr");
    // Guards against two unreadable or empty files giving equal empty schemas and passing the
    // comparisons below.
    ASSERT_FALSE(shipped.columns.empty());
    const Schema demo = SchemaOf(TestEnv::DistDir() + "backup/demo.sflr");
    EXPECT_EQ(demo.objects, shipped.objects);
    EXPECT_EQ(demo.columns, shipped.columns);
    EXPECT_EQ(demo.fields, shipped.fields);
    EXPECT_EQ(demo.params, shipped.params);
    // The shipped params must hold exactly one version row, and it must be the current version.
    EXPECT_EQ(shipped.params.count(QString("db_version|%1").arg(kCurrentDatabaseVersion)), 1u);
    for (int version = 0; version < kCurrentDatabaseVersion; ++version) {
        // One file per old version, named for example "v2.sflr", so the iterations do not share a
        // file.
        const QString path = MakeOldCatalogue(QString("v%1.sflr").arg(version));
        if (version > 0) {
            SqlConnection con;
            con.Open(path);
            // Bracketed names are SQLite identifier quoting. The table gets a single row, so the
            // file claims exactly this version.
            con.ExecSQL("CREATE TABLE [params] ([name] VARCHAR PRIMARY KEY, [value] VARCHAR)");
            con.ExecSQL("INSERT INTO params (name, value) VALUES ('db_version', :v)", {{"v", QString::number(version)}});
        }
        // Confirms the preparation took effect before the upgrade runs, so a later mismatch is
        // blamed on the upgrade.
        ASSERT_EQ(GetDatabaseVersion(path), version);
        Dialogs::ScriptedAnswers answers;
        // A return of 0 is success, as the failure test below expects 1. Streaming the version
        // labels which iteration failed.
        ASSERT_EQ(UpgradeDatabase(path), 0) << version;
        EXPECT_EQ(GetDatabaseVersion(path), kCurrentDatabaseVersion) << version;
        const Schema upgraded = SchemaOf(path);
        EXPECT_EQ(upgraded.objects, shipped.objects) << version;
        EXPECT_EQ(upgraded.columns, shipped.columns) << version;
        EXPECT_EQ(upgraded.fields, shipped.fields) << version;
        EXPECT_EQ(upgraded.params, shipped.params) << version;
    }
}

TEST(DatabaseVersion, MissingTableRowOrNumberGivesZero)
{
    const QString path = MakeOldCatalogue();
    // No params table reads as version 0.
    EXPECT_EQ(GetDatabaseVersion(path), 0);
    SqlConnection con;
    con.Open(path);
    con.ExecSQL("CREATE TABLE params (name VARCHAR PRIMARY KEY, value VARCHAR)");
    // A params table without a version row still reads 0.
    EXPECT_EQ(GetDatabaseVersion(path), 0);
    con.ExecSQL("INSERT INTO params VALUES ('db_version', 'three')");
    // Text that is not a number reads 0; only numeric text such as '3' gives its value.
    EXPECT_EQ(GetDatabaseVersion(path), 0);
    con.ExecSQL("UPDATE params SET value = '3' WHERE name = 'db_version'");
    EXPECT_EQ(GetDatabaseVersion(path), 3);
}

TEST(DatabaseVersion, UnopenableFileRaises)
{
    const QString path = TestEnv::WriteFile("junk.sflr", QByteArray("this is not a database at all, just text").repeated(50));
    // Both non-database text and a path that does not exist raise EPlatformError rather than
    // returning a version.
    EXPECT_THROW(GetDatabaseVersion(path), EPlatformError);
    EXPECT_THROW(GetDatabaseVersion(TestEnv::Home() + "absent.sflr"), EPlatformError);
    // Reading the version of an absent file must not leave a new file behind.
    EXPECT_FALSE(QFile::exists(TestEnv::Home() + "absent.sflr"));
}

TEST(UpgradeDatabase, BringsAnOlderFileToVersion3)
{
    const QString path = MakeOldCatalogue();
    {
        // The inner scope ends this connection before UpgradeDatabase opens the file.
        SqlConnection con;
        con.Open(path);
        con.ExecSQL("INSERT INTO books (name, price) VALUES ('priced', 12.5)");
        con.ExecSQL("INSERT INTO books (name) VALUES ('unpriced')");
        con.ExecSQL("INSERT INTO h_books (name, price, book_id) VALUES ('priced', 12.5, 1)");
    }
    Dialogs::ScriptedAnswers answers;
    ASSERT_EQ(UpgradeDatabase(path), 0);
    // A successful upgrade asks the user nothing.
    EXPECT_EQ(answers.Asked(), 0);
    EXPECT_EQ(GetDatabaseVersion(path), 3);

    SqlConnection con;
    con.Open(path);
    EXPECT_EQ(Scalar(con, "SELECT currency FROM books WHERE name = 'priced'").toString(), QString("руб"));
    // Only rows that had a price get a currency; an unpriced book keeps NULL.
    EXPECT_TRUE(Scalar(con, "SELECT currency FROM books WHERE name = 'unpriced'").isNull());
    EXPECT_EQ(Scalar(con, "SELECT currency FROM h_books WHERE name = 'priced'").toString(), QString("руб"));
    EXPECT_EQ(Scalar(con, "SELECT value FROM params WHERE name = 'last_user_field_id'").toString(), QString("200"));
    // Exactly two catalogue rows for url_description end with type 10.
    EXPECT_EQ(Scalar(con, "SELECT count(*) FROM tables_fields WHERE field_name = 'url_description' AND field_type = 10").toInt(), 2);
    EXPECT_EQ(Scalar(con, "SELECT count(*) FROM tables_fields WHERE field_name = 'price' AND field_caption <> 'Цена'").toInt(), 0);
    // Three currency rows with this caption, type, visibility and position must exist, matching
    // the three tables checked next.
    EXPECT_EQ(Scalar(con, "SELECT count(*) FROM tables_fields WHERE field_name = 'currency' AND field_caption = 'Валюта' "
                          "AND field_type = 7 AND visible = 1 AND order_num = 185")
                  .toInt(),
              3);
    for (const char* t : {"books", "h_books", "wish_list"})
        EXPECT_EQ(DeclaredType(con, t, "currency"), QString("TEXT")) << t;
    for (const char* c : {"name", "author", "isbn", "url_description", "my_comment"})
        EXPECT_EQ(DeclaredType(con, "wish_list", c), QString("TEXT")) << c;
}

TEST(UpgradeDatabase, FailureLeavesTheFileUnchangedAndSaysWhy)
{
    struct Case {
        // Used in the file name and in every failure message.
        const char* name;
        // SQL run on the fresh file before the failing upgrade, or nullptr for the case that
        // upgrades first.
        const char* prepare;
    };
    const Case cases[] = {
        // A version that is not a number: the upgrade is tried again and fails at the existing column.
        {"second upgrade", nullptr},
        // A file that has the attribute counter but no version cannot be upgraded.
        {"counter without version",
         "CREATE TABLE params (name VARCHAR PRIMARY KEY, value VARCHAR); INSERT INTO params VALUES ('last_user_field_id', '205')"},
    };
    for (const Case& c : cases) {
        // Blanks become underscores, for example "case_second_upgrade.sflr".
        const QString path = MakeOldCatalogue(QString("case_%1.sflr").arg(c.name).replace(' ', '_'));
        if (c.prepare) {
            SqlConnection con;
            con.Open(path);
            con.ExecSQL(c.prepare);
        } else {
            // Upgrades once, then breaks the version value. The second upgrade then reads version
            // 0 and runs again over columns that are already there.
            ASSERT_EQ(UpgradeDatabase(path), 0);
            SqlConnection con;
            con.Open(path);
            con.ExecSQL("UPDATE params SET value = 'x' WHERE name = 'db_version'");
        }
        // Byte snapshot taken before the failing call, so the comparison after it proves nothing
        // was partly written.
        const QByteArray before = FileBytes(path);
        // Clears earlier messages so Recorded() holds only what this upgrade reports.
        Dialogs::ClearRecorded();
        Dialogs::ScriptedAnswers answers;
        EXPECT_EQ(UpgradeDatabase(path), 1) << c.name;
        ASSERT_EQ(Dialogs::Recorded().size(), 1u) << c.name;
        EXPECT_TRUE(Dialogs::Recorded()[0].text.startsWith(QString("Ошибка обновления БД! '"))) << c.name;
        // The message must carry text after the fixed prefix and quote, not the prefix alone.
        EXPECT_GT(Dialogs::Recorded()[0].text.size(), QString("Ошибка обновления БД! '").size()) << c.name;
        EXPECT_EQ(FileBytes(path), before) << c.name;
        // The version stays 0 after the failure.
        EXPECT_EQ(GetDatabaseVersion(path), 0) << c.name;
    }
}

// With TEXT columns, SQLite stores number-like text such as '007', '1e5' and '0100' unchanged,
// rather than converting it as a numeric column affinity would.
TEST(TextAffinity, NumberLikeTextsKeepTheirExactForm)
{
    const QString path = MakeOldCatalogue();
    ASSERT_EQ(UpgradeDatabase(path), 0);
    SqlConnection con;
    con.Open(path);

    ClientDataSet books;
    books.SetConnection(&con);
    books.SetTableName("books");
    books.Open();
    // Takes the field kind from the opened data set, so StoredValueOfKind produces the stored form
    // that the data set itself uses for false.
    const FieldKind yesNo = books.FieldKindAt(books.FieldIndex("auth_collection"));
    con.ExecSQL("INSERT INTO books (isbn, name, author, place_storage, auth_collection) VALUES (:isbn, :name, :author, :place, :yes)",
                {{"isbn", QString("0062703218")}, {"name", QString("007")}, {"author", QString("1e5")},
                 {"place", QString("0100")}, {"yes", StoredValueOfKind(yesNo, false)}});

    con.ExecSQL("INSERT INTO h_books (isbn, name, author, book_id, book_str_id, operation) VALUES (:isbn, :name, :author, 1, :str, :op)",
                {{"isbn", QString("0062703218")}, {"name", QString("007")}, {"author", QString("1e5")},
                 {"str", QString("007; 1e5")}, {"op", QString("Добавление")}});
    con.ExecSQL("INSERT INTO wish_list (isbn, name, currency) VALUES (:isbn, :name, :cur)",
                {{"isbn", QString("0062703218")}, {"name", QString("007")}, {"cur", QString("1e5")}});

    EXPECT_EQ(Scalar(con, "SELECT isbn || '|' || name || '|' || author || '|' || place_storage FROM books").toString(),
              QString("0062703218|007|1e5|0100"));
    EXPECT_EQ(Scalar(con, "SELECT isbn || '|' || name || '|' || author || '|' || book_str_id FROM h_books").toString(),
              QString("0062703218|007|1e5|007; 1e5"));
    EXPECT_EQ(Scalar(con, "SELECT isbn || '|' || name || '|' || currency FROM wish_list").toString(), QString("0062703218|007|1e5"));
    // The stored type is text, not integer, so the leading zero of the ISBN survives.
    EXPECT_EQ(Scalar(con, "SELECT typeof(isbn) FROM books").toString(), QString("text"));
    // A yes/no value is stored as the text the catalogue files hold.
    EXPECT_EQ(Scalar(con, "SELECT auth_collection FROM books").toString(), QString("False"));

    // Re-reads the rows inserted through the connection after Open, so the values are checked
    // again through the data set.
    books.Refresh();
    books.First();
    EXPECT_EQ(books.FieldByName("isbn").AsString(), QString("0062703218"));
    EXPECT_EQ(books.FieldByName("name").AsString(), QString("007"));
    EXPECT_EQ(books.FieldByName("author").AsString(), QString("1e5"));
}

TEST(TextAffinity, AnOlderMemoCatalogueStillOpensAndIsNotRewritten)
{
    const QString path = MakeOldCatalogue("memo.sflr", true);
    ASSERT_EQ(UpgradeDatabase(path), 0);
    SqlConnection con;
    con.Open(path);
    // The upgrade keeps the MEMO declared type rather than rewriting the column.
    EXPECT_EQ(DeclaredType(con, "books", "isbn"), QString("MEMO"));
    ClientDataSet books;
    books.SetConnection(&con);
    books.SetTableName("books");
    books.Open();
    // The data set maps a MEMO column to the Memo kind and still inserts and reads rows through
    // it.
    EXPECT_EQ(books.FieldKindAt(books.FieldIndex("isbn")), FieldKind::Memo);
    con.ExecSQL("INSERT INTO books (name) VALUES (:name)", {{"name", QString("Война и мир")}});
    books.Refresh();
    EXPECT_EQ(books.RecordCount(), 1);
    EXPECT_EQ(books.FieldByName("name").AsString(), QString("Война и мир"));
}

TEST(ShippedCatalogues, AreAtVersion3WithTextColumnsAndIntact)
{
    const QString dist = TestEnv::DistDir();
    for (const char* rel : {"main.sflr", "backup/demo.sflr"}) {
        const QString path = dist + rel;
        ASSERT_TRUE(QFile::exists(path)) << rel;
        EXPECT_EQ(GetDatabaseVersion(path), 3) << rel;
        SqlConnection con;
        con.Open(path);
        // SQLite's integrity_check returns the single row "ok" when the file is sound.
        EXPECT_EQ(Scalar(con, "PRAGMA integrity_check").toString(), QString("ok")) << rel;
        for (const char* t : {"books", "h_books", "wish_list"})
            for (const char* c : {"name", "author", "isbn", "currency", "url_description"})
                EXPECT_EQ(DeclaredType(con, t, c), QString("TEXT")) << rel << " " << t << "." << c;
        EXPECT_EQ(DeclaredType(con, "readers", "fio"), QString("TEXT"));
        // Checks the field catalogue order: the lowest order_num for books is id, and for readers
        // it is fio.
        EXPECT_EQ(Scalar(con, "SELECT field_name FROM tables_fields WHERE table_name = 'books' ORDER BY order_num LIMIT 1").toString(),
                  QString("id"));
        EXPECT_EQ(Scalar(con, "SELECT field_name FROM tables_fields WHERE table_name = 'readers' ORDER BY order_num LIMIT 1").toString(),
                  QString("fio"));
    }
    SqlConnection demo;
    demo.Open(dist + "backup/demo.sflr");
    EXPECT_EQ(Scalar(demo, "SELECT count(*) FROM books").toInt(), 10);
    // Every demo book has a cover whose first two bytes, the first four hex digits, are FF D8.
    EXPECT_EQ(Scalar(demo, "SELECT count(*) FROM books WHERE cover IS NOT NULL AND substr(hex(cover), 1, 4) = 'FFD8'").toInt(), 10);
    EXPECT_EQ(Scalar(demo, "SELECT count(*) FROM books WHERE place_storage2 <> ''").toInt(), 1);
    EXPECT_GE(Scalar(demo, "SELECT count(*) FROM readers").toInt(), 2);
    SqlConnection main;
    main.Open(dist + "main.sflr");
    // The main catalogue ships with no books.
    EXPECT_EQ(Scalar(main, "SELECT count(*) FROM books").toInt(), 0);
}
