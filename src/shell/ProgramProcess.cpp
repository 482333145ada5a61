#include "shell/ProgramProcess.h"

#include <QCoreApplication>

#include <cerrno>

NamedMutex::Handle g_hUnicMutex = nullptr;

namespace {
QString g_strOwnPath;
}

QString OwnExecutablePath()
{
    return g_strOwnPath.isEmpty() ? QCoreApplication::applicationFilePath() : g_strOwnPath;
}

void SetOwnExecutablePath(const QString& path)
{
    g_strOwnPath = path;
}

int ReleaseUnicMutex()
{
    // The system's numbers for the two ways a release fails: no handle, not the owner.
    int error = 0;
    if (!g_hUnicMutex)
        error = EBADF;
    else if (!NamedMutex::Release(g_hUnicMutex))
        error = EPERM;
    NamedMutex::Close(g_hUnicMutex);
    g_hUnicMutex = nullptr;
    return error;
}
