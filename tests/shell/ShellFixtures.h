#pragma once
// Catalogue files made for the shell tests from the shipped SQL scripts.
#include "platform/core/SqlConnection.h"
#include "TestEnv.h"

#include <QFile>
#include <QProcess>
#include <unistd.h>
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

// Makes a file write-protected for this process while the guard lives; the mode bits do not stop
// root, so the file is then made immutable. ok is false when neither works here.
struct WriteProtected
{
    QString path;
    bool ok = false;
    explicit WriteProtected(const QString& p) : path(p)
    {
        QFile::setPermissions(p, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
        if (::access(QFile::encodeName(p).constData(), W_OK) == 0) {
            QProcess chattr;
            chattr.start("chattr", {"+i", p});
            chattr.waitForFinished();
        }
        ok = ::access(QFile::encodeName(p).constData(), W_OK) != 0;
    }
    ~WriteProtected()
    {
        QProcess chattr;
        chattr.start("chattr", {"-i", path});
        chattr.waitForFinished();
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    }
    WriteProtected(const WriteProtected&) = delete;
    WriteProtected& operator=(const WriteProtected&) = delete;
};

}
