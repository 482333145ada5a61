#include "platform/core/Shell.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

namespace Shell {

namespace {
OpenHook g_open;
StartHook g_start;

bool IsContentsSpec(const QString& s)
{
    return s.endsWith(QLatin1String("/*")) || s.endsWith(QLatin1String("\\*"));
}

QString Clean(const QString& p)
{
    QString s = p;
    s.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return QDir::cleanPath(s);
}

// Compares absolute paths on a '/' boundary, so "/a/b/c" is inside "/a/b" but "/a/bc" is not; a
// path counts as inside itself.
bool IsInside(const QString& inner, const QString& outer)
{
    const QString a = QFileInfo(inner).absoluteFilePath();
    const QString b = QFileInfo(outer).absoluteFilePath();
    return a == b || a.startsWith(b + QLatin1Char('/'));
}

bool CopyFileOver(const QString& from, const QString& to)
{
    QFileInfo fi(from), ti(to);
    if (ti.exists() && fi.canonicalFilePath() == ti.canonicalFilePath())
        return true; // onto itself: nothing to do, and removing it first would lose it
    if (ti.isDir())
        return false;
    // A read-only target is made owner-writable before removal, and a symbolic link is removed
    // itself rather than written through, since QFile::copy will not replace an existing file.
    if (ti.exists() || ti.isSymLink()) {
        QFile::setPermissions(to, QFile::permissions(to) | QFileDevice::WriteOwner);
        if (!QFile::remove(to))
            return false;
    }
    return QFile::copy(from, to);
}

bool CopyDirContents(const QString& from, const QString& to)
{
    if (!QDir().mkpath(to))
        return false;
    QDir src(from);
    const QFileInfoList entries =
        src.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    bool ok = true;
    for (const QFileInfo& e : entries) {
        const QString target = to + QLatin1Char('/') + e.fileName();
        if (e.isDir() && !e.isSymLink())
            ok = CopyDirContents(e.absoluteFilePath(), target) && ok;
        else
            ok = CopyFileOver(e.absoluteFilePath(), target) && ok;
    }
    return ok;
}
} // namespace

// Codes: 1 for an empty argument, 2 for a missing source, 3 for a copy into itself, 4 for a failed
// folder creation or copy.
int CopyFiles(const QString& source, const QString& destination)
{
    if (source.isEmpty() || destination.isEmpty())
        return 1;
    const QString dest = Clean(destination);
    if (IsContentsSpec(source)) {
        const QString dir = Clean(source.left(source.size() - 2));
        if (!QFileInfo(dir).isDir())
            return 2;
        if (IsInside(dest, dir) && QFileInfo(dest).absoluteFilePath() != QFileInfo(dir).absoluteFilePath())
            return 3; // into a folder of its own: would never end
        // Copying a folder's contents onto that same folder has nothing to do and counts as
        // success.
        if (QFileInfo(dest).absoluteFilePath() == QFileInfo(dir).absoluteFilePath())
            return 0;
        return CopyDirContents(dir, dest) ? 0 : 4;
    }
    const QString src = Clean(source);
    QFileInfo si(src);
    if (!si.exists())
        return 2;
    QString target = dest;
    // An existing folder as destination receives the item under its own name: copying "x/f.txt" to
    // an existing "y" writes "y/f.txt".
    if (QFileInfo(dest).isDir())
        target = dest + QLatin1Char('/') + si.fileName();
    if (si.isDir()) {
        if (IsInside(target, src))
            return 3;
        return CopyDirContents(src, target) ? 0 : 4;
    }
    const QString parent = QFileInfo(target).absolutePath();
    if (!QDir().mkpath(parent))
        return 4;
    return CopyFileOver(src, target) ? 0 : 4;
}

int DeleteFiles(const QString& path)
{
    if (path.trimmed().isEmpty())
        return 1;
    if (IsContentsSpec(path)) {
        const QString dir = Clean(path.left(path.size() - 2));
        QFileInfo di(dir);
        if (!di.isDir() || di.isRoot())
            return 2;
        QDir d(dir);
        bool ok = true;
        for (const QFileInfo& e : d.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)) {
            if (e.isDir() && !e.isSymLink())
                ok = QDir(e.absoluteFilePath()).removeRecursively() && ok;
            else
                ok = QFile::remove(e.absoluteFilePath()) && ok;
        }
        return ok ? 0 : 4;
    }
    const QString p = Clean(path);
    QFileInfo fi(p);
    // A dangling symlink reports exists() as false, so the isSymLink test keeps it deletable; a
    // symlink to a folder is removed as a link, not followed.
    if (!fi.exists() && !fi.isSymLink())
        return 2;
    if (fi.isDir() && !fi.isSymLink()) {
        if (fi.isRoot())
            return 3;
        return QDir(p).removeRecursively() ? 0 : 4;
    }
    return QFile::remove(p) ? 0 : 4;
}

bool Open(const QString& urlOrPath)
{
    if (g_open)
        return g_open(urlOrPath);
    if (urlOrPath.trimmed().isEmpty())
        return false;
    return QProcess::startDetached(QStringLiteral("xdg-open"), {urlOrPath});
}

bool StartProgram(const QString& path, const QStringList& args)
{
    if (g_start)
        return g_start(path, args);
    return QProcess::startDetached(path, args);
}

OpenHook SetOpenHook(OpenHook hook)
{
    OpenHook prev = std::move(g_open);
    g_open = std::move(hook);
    return prev;
}

StartHook SetStartHook(StartHook hook)
{
    StartHook prev = std::move(g_start);
    g_start = std::move(hook);
    return prev;
}

Recorder::Recorder()
{
    // The lambdas capture this, so the Recorder must outlive every call they catch. The destructor
    // puts back the hooks it replaced, which lets nested Recorders unwind in reverse order.
    m_prevOpen = SetOpenHook([this](const QString& t) {
        opened << t;
        return true;
    });
    m_prevStart = SetStartHook([this](const QString& p, const QStringList&) {
        started << p;
        return true;
    });
}

Recorder::~Recorder()
{
    SetOpenHook(m_prevOpen);
    SetStartHook(m_prevStart);
}

} // namespace Shell
