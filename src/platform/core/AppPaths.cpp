#include "AppPaths.h"

#include <QCoreApplication>
#include <QDir>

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

QString RuntimeDir()
{
    QString d = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (d.isEmpty() || !QDir(d).exists())
        d = QStringLiteral("/tmp");
    if (!d.endsWith('/'))
        d += '/';
    return d;
}

}
