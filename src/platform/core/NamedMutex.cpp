/*
 * Implements the named mutex with three lock files per name in the runtime folder. "<name>.guard"
 * is held exclusively for the length of each Create, Open or Exists, so their check-then-act steps
 * never interleave across processes. Every open handle holds a shared lock on "<name>.exists", and
 * the owner holds an exclusive lock on "<name>.owner". A handle is a heap Mutex with both
 * descriptors and an owned flag; Create or Open makes it and only Close frees it.
 */
#include "platform/core/NamedMutex.h"
#include "platform/core/Flock.h"

#include <QCryptographicHash>

#include "platform/core/AppPaths.h"

#include <QByteArray>
#include <QFile>
#include <QDir>
#include <QThread>
#include <QElapsedTimer>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace NamedMutex {

struct Mutex {
    QString name;
    int existsFd = -1;
    int ownerFd = -1;
    bool owned = false;
};

namespace {

// Keeps ASCII letters, digits, '_' and '-' and turns every other character into '_', so "a/b" and
// "a:b" both become "a_b"; the digest suffix then keeps their files apart.
QString SafeName(const QString& name)
{
    QString out;
    for (QChar c : name)
        out += (c.isLetterOrNumber() && c.unicode() < 128) || c == QLatin1Char('_') || c == QLatin1Char('-')
                   ? c
                   : QLatin1Char('_');
    // Different names that map to the same text still get different files. The hash must be
    // the same in every process (qHash is seeded per process), so it is a digest of the name.
    const QByteArray digest = QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Sha1).toHex().left(16);
    return out + QLatin1Char('.') + QString::fromLatin1(digest);
}

QByteArray LockPath(const QString& name, const char* suffix)
{
    QString dir = AppPaths::RuntimeDir();
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    QDir().mkpath(dir);
    return QFile::encodeName(dir + QStringLiteral("shelfora-mutex-") + SafeName(name) + QLatin1String(suffix));
}

// Retries an open() that a signal interrupted. The file is created on first use with owner-only
// mode, and nothing here removes it, so later calls reuse it.
int OpenLockFile(const QByteArray& path)
{
    int fd;
    do {
        fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// Serialises create/open of one name across processes, so that "exists" and the
// ownership grant of a creator are one step.
class Guard {
public:
    explicit Guard(const QString& name)
    {
        m_fd = OpenLockFile(LockPath(name, ".guard"));
        if (m_fd >= 0 && FlockRetrying(m_fd, LOCK_EX) != 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~Guard()
    {
        if (m_fd >= 0)
            ::close(m_fd); // closing drops the lock
    }
    bool ok() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

// Called under the guard: is any shared lock on the existence file held (by any handle)?
bool ExistsLocked(const QString& name)
{
    int fd = OpenLockFile(LockPath(name, ".exists"));
    if (fd < 0)
        return false;
    // flock locks belong to the open file, so this fresh descriptor conflicts even with this
    // process's own handles: the exclusive try fails while any handle holds its shared lock.
    bool exists = FlockRetrying(fd, LOCK_EX | LOCK_NB) != 0;
    ::close(fd);
    return exists;
}

Handle MakeHandle(const QString& name)
{
    auto* m = new Mutex;
    m->name = name;
    m->existsFd = OpenLockFile(LockPath(name, ".exists"));
    m->ownerFd = OpenLockFile(LockPath(name, ".owner"));
    // Any failed step goes through Close, which releases nothing here (owned is still false) and
    // closes whichever descriptors did open.
    if (m->existsFd < 0 || m->ownerFd < 0 || FlockRetrying(m->existsFd, LOCK_SH) != 0) {
        Close(m);
        return nullptr;
    }
    return m;
}

} // namespace

Handle Create(const QString& name, bool initialOwner, bool* alreadyExisted)
{
    if (alreadyExisted)
        *alreadyExisted = false;
    Guard guard(name);
    if (!guard.ok())
        return nullptr;
    // Checked before MakeHandle, because afterwards this caller's own shared lock would always
    // make the name look existing.
    const bool existed = ExistsLocked(name);
    Handle h = MakeHandle(name);
    if (!h)
        return nullptr;
    if (alreadyExisted)
        *alreadyExisted = existed;
    if (initialOwner && !existed && FlockRetrying(h->ownerFd, LOCK_EX | LOCK_NB) == 0)
        h->owned = true;
    return h;
}

Handle Open(const QString& name)
{
    Guard guard(name);
    if (!guard.ok() || !ExistsLocked(name))
        return nullptr;
    return MakeHandle(name);
}

WaitResult Wait(Handle h, int timeoutMs)
{
    if (!h || h->ownerFd < 0)
        return WaitResult::Failed;
    if (h->owned)
        return WaitResult::Signalled;
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        if (FlockRetrying(h->ownerFd, LOCK_EX | LOCK_NB) == 0) {
            h->owned = true;
            return WaitResult::Signalled;
        }
        if (errno != EWOULDBLOCK)
            return WaitResult::Failed;
        // With timeoutMs 0 the first try runs, then elapsed 0 >= 0 gives Timeout, so it is a
        // single test. A negative value skips this check and polls every 10 ms with no end.
        if (timeoutMs >= 0 && timer.elapsed() >= timeoutMs)
            return WaitResult::Timeout;
        QThread::msleep(10);
    }
}

bool Release(Handle h)
{
    if (!h || !h->owned)
        return false;
    FlockRetrying(h->ownerFd, LOCK_UN);
    h->owned = false;
    return true;
}

bool Owns(Handle h) { return h && h->owned; }

void Close(Handle h)
{
    if (!h)
        return;
    Release(h);
    if (h->ownerFd >= 0)
        ::close(h->ownerFd);
    if (h->existsFd >= 0)
        ::close(h->existsFd);
    delete h;
}

bool Exists(const QString& name)
{
    Guard guard(name);
    return guard.ok() && ExistsLocked(name);
}

} // namespace NamedMutex
