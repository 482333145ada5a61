#include "TestEnv.h"

#include "platform/core/SystemSettings.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdlib>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <memory>

#ifndef SHELFORA_DIST_DIR_FALLBACK
#define SHELFORA_DIST_DIR_FALLBACK ""
#endif

namespace {
std::unique_ptr<QTemporaryDir> g_home;
std::unique_ptr<QTemporaryDir> g_runtime;
}

namespace TestEnv {

void Init()
{
    g_home = std::make_unique<QTemporaryDir>(QDir::tempPath() + "/shelfora-home-XXXXXX");
    g_runtime = std::make_unique<QTemporaryDir>(QDir::tempPath() + "/shelfora-run-XXXXXX");
    qputenv("SHELFORA_HOME", g_home->path().toUtf8());
    qputenv("XDG_RUNTIME_DIR", g_runtime->path().toUtf8());
    // Tests never reach the real update server; the update tests point it at the loopback server.
    SystemSettings::Set(SystemSetting::UpdateUrl, QString());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Nothing reaches the real stores: the bestseller search of every main window (and of the
    // program started by a test) asks a loopback port where nobody listens. Tests that need a
    // store point the setting at their fixture server.
    WriteFile("system.ini", "[System]\nstore_host_ozon=localhost:1\n");
}

QString Home()
{
    return g_home->path() + "/";
}

QString DistDir()
{
    QString d = qEnvironmentVariable("SHELFORA_TEST_DIST");
    if (d.isEmpty())
        d = QStringLiteral(SHELFORA_DIST_DIR_FALLBACK);
    if (!d.endsWith('/'))
        d += '/';
    return d;
}

void CopyDistToHome()
{
    const QString src = DistDir();
    QDirIterator it(src, QDir::Files | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString rel = path.mid(src.size());
        if (rel == "shelfora")
            continue;
        const QString dst = Home() + rel;
        QDir().mkpath(QFileInfo(dst).path());
        QFile::remove(dst);
        QFile::copy(path, dst);
        QFile(dst).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
    }
    // Tests start without the offer of the demonstration catalogue; the tests of the offer turn it on.
    QFile params(Home() + "params.ini");
    if (params.open(QIODevice::ReadOnly)) {
        QByteArray text = params.readAll();
        params.close();
        text.replace("show_demo_db=1", "show_demo_db=0");
        WriteFile("params.ini", text);
    }
}

QString WriteFile(const QString& relPath, const QByteArray& bytes)
{
    const QString path = Home() + relPath;
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(bytes);
    return path;
}


namespace {
// Sets or clears the immutable attribute; false when the file system or the rights refuse.
bool SetImmutable(const QString& path, bool on)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return done;
}

bool Writable(const QString& path)
{
    return ::access(QFile::encodeName(path).constData(), W_OK) == 0;
}
}

ClosedFolder::ClosedFolder(const QString& path) : m_path(path)
{
    QFile::setPermissions(path, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup
                                    | QFile::ReadOther | QFile::ExeOther);
    if (Writable(path))
        m_immutable = SetImmutable(path, true);
    // access() lets root pass an immutable folder; a probe file tells the truth.
    QFile probe(path + QStringLiteral("/.closed-folder-probe"));
    ok = !probe.open(QIODevice::WriteOnly);
    if (!ok)
        probe.remove();
}

ClosedFolder::~ClosedFolder()
{
    if (m_immutable)
        SetImmutable(m_path, false);
    QFile::setPermissions(m_path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                      | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
}
}
