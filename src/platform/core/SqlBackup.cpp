#include "SqlBackup.h"

#include "Errors.h"
#include "SqlConnection.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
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

void SqlBackupTo(SqlConnection& source, const QString& targetPath)
{
    source.CheckConnected();
    if (SameFile(source.Path(), targetPath))
        throw EFileError(QStringLiteral("Нельзя сохранить копию в открытый файл '") + targetPath + "'");
    const QFileInfo target(targetPath);
    if (!QDir().mkpath(target.absolutePath()))
        throw EFileError(QStringLiteral("Не удалось создать папку '") + target.absolutePath() + "'");

    QString tmpPath;
    {
        QTemporaryFile tmp(target.absolutePath() + '/' + target.fileName() + QStringLiteral(".XXXXXX.tmp"));
        tmp.setAutoRemove(false);
        if (!tmp.open())
            throw EFileError(QStringLiteral("Не удалось создать файл в папке '") + target.absolutePath() + "': " + tmp.errorString());
        tmpPath = tmp.fileName();
    }
    auto fail = [&](const QString& msg) {
        QFile::remove(tmpPath);
        QFile::remove(tmpPath + "-journal");
        throw ESqlError(msg);
    };

    sqlite3* dest = nullptr;
    if (sqlite3_open_v2(tmpPath.toUtf8().constData(), &dest, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        const QString msg = dest ? QString::fromUtf8(sqlite3_errmsg(dest)) : QStringLiteral("out of memory");
        sqlite3_close_v2(dest);
        fail(msg);
    }
    sqlite3_backup* b = sqlite3_backup_init(dest, "main", source.Handle(), "main");
    if (!b) {
        const QString msg = QString::fromUtf8(sqlite3_errmsg(dest));
        sqlite3_close_v2(dest);
        fail(msg);
    }
    // The whole file in one step; a writer in another connection may hold the file for a moment.
    int rc = SQLITE_OK;
    for (int attempt = 0; attempt < 200; ++attempt) {
        rc = sqlite3_backup_step(b, -1);
        if (rc != SQLITE_BUSY && rc != SQLITE_LOCKED)
            break;
        sqlite3_sleep(25);
    }
    sqlite3_backup_finish(b);
    if (rc != SQLITE_DONE) {
        const QString msg = QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_close_v2(dest);
        fail(msg);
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
