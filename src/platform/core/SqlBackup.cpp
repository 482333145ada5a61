#include "SqlBackup.h"

#include "Errors.h"
#include "SqlConnection.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <cstdio>
#include <sqlite3.h>

namespace {
QString Canonical(const QString& path)
{
    const QFileInfo fi(path);
    const QString c = fi.canonicalFilePath();
    if (!c.isEmpty())
        return c;
    const QString dir = QFileInfo(fi.absolutePath()).canonicalFilePath();
    return (dir.isEmpty() ? fi.absolutePath() : dir) + '/' + fi.fileName();
}
}

bool SameFile(const QString& a, const QString& b)
{
    return Canonical(a) == Canonical(b);
}

namespace {
// The online backup of source's main database onto dest's; false when SQLite gave up, with rc.
int CopyPages(sqlite3* dest, sqlite3* source)
{
    sqlite3_backup* b = sqlite3_backup_init(dest, "main", source, "main");
    if (!b)
        return sqlite3_errcode(dest) == SQLITE_OK ? SQLITE_ERROR : sqlite3_errcode(dest);
    // The whole file in one step; another connection may hold the file for a moment.
    int rc = SQLITE_OK;
    for (int attempt = 0; attempt < 200; ++attempt) {
        rc = sqlite3_backup_step(b, -1);
        if (rc != SQLITE_BUSY && rc != SQLITE_LOCKED)
            break;
        sqlite3_sleep(25);
    }
    const int finishRc = sqlite3_backup_finish(b);
    if (rc == SQLITE_DONE && finishRc != SQLITE_OK)
        rc = finishRc;
    return rc;
}

QString CopyError(sqlite3* dest, int rc)
{
    const QString own = QString::fromUtf8(sqlite3_errmsg(dest));
    const QString generic = QString::fromUtf8(sqlite3_errstr(rc));
    return own.isEmpty() || own == QLatin1String("not an error") ? generic : own;
}

// A new empty file beside target; its mode is what open() gives under the umask (a temporary
// file's 0600 would stay with the copy).
QString NewFileBeside(const QFileInfo& target)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString name = target.absolutePath() + '/' + target.fileName() + QStringLiteral(".%1.tmp")
                                 .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
        QFile f(name);
        if (f.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return name;
        if (QFileInfo::exists(name))
            continue;
        throw EFileError(QStringLiteral("Не удалось создать файл в папке '") + target.absolutePath() + "': " + f.errorString());
    }
    throw EFileError(QStringLiteral("Не удалось создать файл в папке '") + target.absolutePath() + "'");
}
}

void SqlBackupTo(SqlConnection& source, const QString& targetPath)
{
    source.CheckConnected();
    if (SameFile(source.Path(), targetPath))
        throw EFileError(QStringLiteral("Нельзя сохранить копию в открытый файл '") + targetPath + "'");
    const QFileInfo target(targetPath);
    if (!QDir().mkpath(target.absolutePath()))
        throw EFileError(QStringLiteral("Не удалось создать папку '") + target.absolutePath() + "'");

    const QString tmpPath = NewFileBeside(target);
    auto fail = [&](const QString& msg, int rc = SQLITE_ERROR) {
        QFile::remove(tmpPath);
        QFile::remove(tmpPath + "-journal");
        if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED)
            throw ESqlBusyError(msg);
        throw ESqlError(msg);
    };

    sqlite3* dest = nullptr;
    if (sqlite3_open_v2(tmpPath.toUtf8().constData(), &dest, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        const QString msg = dest ? QString::fromUtf8(sqlite3_errmsg(dest)) : QStringLiteral("out of memory");
        sqlite3_close_v2(dest);
        fail(msg);
    }
    const int rc = CopyPages(dest, source.Handle());
    if (rc != SQLITE_DONE) {
        const QString msg = CopyError(dest, rc);
        sqlite3_close_v2(dest);
        fail(msg, rc);
    }
    const int closeRc = sqlite3_close_v2(dest);
    if (closeRc != SQLITE_OK)
        fail(QString::fromUtf8(sqlite3_errstr(closeRc)));
    // rename() replaces the target in one step.
    if (std::rename(QFile::encodeName(tmpPath).constData(), QFile::encodeName(target.absoluteFilePath()).constData()) != 0) {
        QFile::remove(tmpPath);
        throw EFileError(QStringLiteral("Не удалось записать файл '") + targetPath + "'");
    }
}

void SqlCopyInto(SqlConnection& source, SqlConnection& target)
{
    source.CheckConnected();
    target.CheckConnected();
    if (target.InTransaction())
        throw ESqlError(QStringLiteral("The target connection is inside a transaction"));
    // The backup writes the target in one transaction of its own: all pages or none. The wait
    // for another writer is the copy loop's alone (the connection's own wait would repeat on
    // every attempt).
    sqlite3_busy_timeout(target.Handle(), 0);
    const int rc = CopyPages(target.Handle(), source.Handle());
    sqlite3_busy_timeout(target.Handle(), 5000);
    if (rc == SQLITE_DONE)
        return;
    const QString msg = CopyError(target.Handle(), rc);
    if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED)
        throw ESqlBusyError(msg);
    throw ESqlError(msg);
}
