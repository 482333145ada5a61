/*
 * Opens a path read-only and runs fsync on it, for a file's data or a folder's entries.
 */
#include "platform/core/FileSync.h"

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <unistd.h>

bool SyncToDisk(const QString& path, bool folder)
{
    // With O_DIRECTORY the open fails when the path is not a folder.
    const int fd = ::open(QFile::encodeName(path).constData(), folder ? (O_RDONLY | O_DIRECTORY) : O_RDONLY);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

bool SyncFolderOf(const QString& path)
{
    return SyncToDisk(QFileInfo(path).absolutePath(), true);
}
