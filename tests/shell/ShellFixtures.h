#pragma once
// Catalogue files made for the shell tests from the shipped SQL scripts.
#include "SqlConnection.h"
#include "TestEnv.h"

#include <QFile>
#include <QString>

namespace ShellFixtures {

inline QString ReadSource(const QString& rel)
{
    QFile f(QStringLiteral(SHELFORA_SOURCE_DIR) + "/" + rel);
    f.open(QIODevice::ReadOnly);
    return QString::fromUtf8(f.readAll());
}

// A catalogue as an older version left it: the base tables and the field catalogue, no params.
inline QString MakeOldCatalogue(const QString& rel = "main.sflr", bool memoColumns = false)
{
    const QString path = TestEnv::Home() + rel;
    QFile::remove(path);
    SqlConnection con;
    con.Open(path, false);
    QString schema = ReadSource("dist/sql/01_schema.sql");
    if (memoColumns)
        schema.replace(" TEXT", " MEMO");
    con.ExecSQL(schema);
    con.ExecSQL(ReadSource("dist/sql/02_fields.sql"));
    // Older files kept the store address as plain text (type 2).
    con.ExecSQL("UPDATE tables_fields SET field_type = 2 WHERE field_name = 'url_description'");
    return path;
}

inline QByteArray FileBytes(const QString& path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

}
