#include "platform/core/AppPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace AppPaths {

QString ProgramDir()
{
    QString d = qEnvironmentVariable("SHELFORA_HOME");
    if (d.isEmpty())
        d = QCoreApplication::applicationDirPath();
    d = QDir::cleanPath(d);
    if (!d.endsWith('/'))
        d += '/';
    return d;
}

namespace {

// A folder of this user alone: made with mode 0700, or already there as a real folder (not a
// link) owned by this user with no rights for others.
bool PrivateFolder(const QString& path)
{
    const QByteArray p = QFile::encodeName(path);
    if (::mkdir(p.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat st;
    if (::lstat(p.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
        return false;
    if ((st.st_mode & 077) != 0 && ::chmod(p.constData(), 0700) != 0)
        return false;
    return true;
}

}

QString RuntimeDir()
{
    QString d = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (d.isEmpty() || !QDir(d).exists()) {
        // Never a folder shared by all users: one user's leftover lock there would stop every
        // other user's start.
        const QString uid = QString::number(::getuid());
        d = QDir::tempPath() + QStringLiteral("/shelfora-") + uid;
        if (!PrivateFolder(d)) {
            d = QDir::homePath() + QStringLiteral("/.cache");
            QDir().mkpath(d);
            d += QStringLiteral("/shelfora-runtime-") + uid;
            PrivateFolder(d);
        }
    }
    if (!d.endsWith('/'))
        d += '/';
    return d;
}

}
