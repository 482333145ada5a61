#include "platform/core/SqlBackup.h"

#include "platform/core/Errors.h"
#include "platform/core/FileSync.h"
#include "platform/core/Flock.h"
#include "platform/core/SqlConnection.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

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
constexpr int kLockAttempts = 200;
constexpr int kLockPauseMs = 25;
constexpr int kTargetBusyMs = 5000;

// One backup step; another connection may hold a file for a moment, so a busy answer is tried
// again for a bounded time (the connection's own wait would repeat on every attempt).
int Step(sqlite3_backup* b, int pages)
{
    int rc = SQLITE_OK;
    for (int attempt = 0; attempt < kLockAttempts; ++attempt) {
        rc = sqlite3_backup_step(b, pages);
        if (rc != SQLITE_BUSY && rc != SQLITE_LOCKED)
            break;
        sqlite3_sleep(kLockPauseMs);
    }
    return rc;
}

// The online backup of source's main database onto dest's: SQLITE_DONE, or why SQLite gave up.
int CopyPages(sqlite3* dest, sqlite3* source)
{
    sqlite3_backup* b = sqlite3_backup_init(dest, "main", source, "main");
    if (!b)
        return sqlite3_errcode(dest) == SQLITE_OK ? SQLITE_ERROR : sqlite3_errcode(dest);
    int rc = Step(b, -1);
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

[[noreturn]] void ThrowCopyError(const QString& msg, int rc)
{
    if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED)
        throw ESqlBusyError(msg);
    throw ESqlError(msg);
}

// The copy beside a target: the target's name, a dot, eight lower-case hex digits and ".tmp".
// Nothing else is taken for one.
const QRegularExpression& CopyNamePattern()
{
    static const QRegularExpression re(QStringLiteral("^(.+)\\.[0-9a-f]{8}\\.tmp$"));
    return re;
}

// What SQLite may have put beside a copy while it wrote it.
constexpr const char* kCompanions[] = {"-journal", "-wal", "-shm"};

// The companions first: a copy that is left always comes with its own, never the other way round.
void RemoveCopyFiles(const QString& path)
{
    for (const char* c : kCompanions)
        QFile::remove(path + QLatin1String(c));
    QFile::remove(path);
}

bool SameInode(int fd, const QByteArray& path)
{
    struct stat byFd{}, byName{};
    return ::fstat(fd, &byFd) == 0 && ::lstat(path.constData(), &byName) == 0 && byFd.st_dev == byName.st_dev &&
           byFd.st_ino == byName.st_ino;
}

// A copy being written: its file is held locked from its creation until it is renamed into place
// or removed, so that RemoveAbandonedCopies, in this program or another, can tell it from one
// that a killed program left. The lock goes with the process.
class CopyFile
{
public:
    CopyFile(const QString& path, int fd) : m_path(path), m_fd(fd) {}
    ~CopyFile() { ::close(m_fd); }
    CopyFile(const CopyFile&) = delete;
    CopyFile& operator=(const CopyFile&) = delete;
    const QString& Path() const { return m_path; }

private:
    QString m_path;
    int m_fd;
};

// A new empty file beside target, locked; its mode is what open() gives under the umask (a
// temporary file's 0600 would stay with the copy).
std::unique_ptr<CopyFile> NewFileBeside(const QFileInfo& target)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString name = target.absolutePath() + '/' + target.fileName() + QStringLiteral(".%1.tmp")
                                 .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
        const QByteArray path = QFile::encodeName(name);
        const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            throw EFileError(QStringLiteral("Не удалось создать файл в папке '") + target.absolutePath() + "': " +
                             QString::fromLocal8Bit(std::strerror(errno)));
        }
        // Between the creation and the lock another program's clean-up may have taken the file
        // for an abandoned one: the name must still be this file once it is locked. Where the
        // folder knows no locks the copy goes on unlocked, and the clean-up leaves it alone.
        if (FlockRetrying(fd, LOCK_EX) != 0 || SameInode(fd, path))
            return std::make_unique<CopyFile>(name, fd);
        ::close(fd);
    }
    throw EFileError(QStringLiteral("Не удалось создать файл в папке '") + target.absolutePath() + "'");
}

// Writes a new file at targetPath through fill (given an empty file beside it), syncs it, renames
// it into place and syncs the folder. A failure leaves targetPath as it was. Copies an earlier
// write to the same name abandoned go first.
template <class Fill>
void WriteInPlace(const QString& targetPath, Fill fill)
{
    const QFileInfo target(targetPath);
    if (!QDir().mkpath(target.absolutePath()))
        throw EFileError(QStringLiteral("Не удалось создать папку '") + target.absolutePath() + "'");
    RemoveAbandonedCopies(target.absolutePath(), target.fileName());
    const std::unique_ptr<CopyFile> tmp = NewFileBeside(target);
    const QString& tmpPath = tmp->Path();
    try {
        fill(tmpPath);
        // Without it a power cut after the rename may leave an empty file under the name.
        if (!SyncToDisk(tmpPath, false))
            throw EFileError(QStringLiteral("Не удалось записать файл '") + targetPath + "' на диск");
    } catch (...) {
        RemoveCopyFiles(tmpPath);
        throw;
    }
    // rename() replaces the target in one step.
    if (std::rename(QFile::encodeName(tmpPath).constData(), QFile::encodeName(target.absoluteFilePath()).constData()) != 0) {
        RemoveCopyFiles(tmpPath);
        throw EFileError(QStringLiteral("Не удалось записать файл '") + targetPath + "'");
    }
    SyncFolderOf(target.absoluteFilePath());
}

// The online backup of source into the empty file at path.
void BackupInto(const QString& path, sqlite3* source)
{
    sqlite3* dest = nullptr;
    if (sqlite3_open_v2(path.toUtf8().constData(), &dest, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        const QString msg = dest ? QString::fromUtf8(sqlite3_errmsg(dest)) : QStringLiteral("out of memory");
        sqlite3_close_v2(dest);
        throw ESqlError(msg);
    }
    const int rc = CopyPages(dest, source);
    if (rc != SQLITE_DONE) {
        const QString msg = CopyError(dest, rc);
        sqlite3_close_v2(dest);
        ThrowCopyError(msg, rc);
    }
    const int closeRc = sqlite3_close_v2(dest);
    if (closeRc != SQLITE_OK)
        throw ESqlError(QString::fromUtf8(sqlite3_errstr(closeRc)));
}

// The bytes of a database file read through the connection's own handle, in pieces. Another
// handle of this process on the file must not be closed: that would drop the connection's locks.
void CopyBytes(sqlite3_file* from, const QString& path)
{
    sqlite3_int64 size = 0;
    if (from->pMethods->xFileSize(from, &size) != SQLITE_OK)
        throw ESqlError(QStringLiteral("disk I/O error"));
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw EFileError(QStringLiteral("Не удалось записать файл '") + path + "': " + out.errorString());
    QByteArray buf(1 << 20, Qt::Uninitialized);
    for (sqlite3_int64 at = 0; at < size;) {
        const int n = int(qMin<sqlite3_int64>(buf.size(), size - at));
        if (from->pMethods->xRead(from, buf.data(), n, at) != SQLITE_OK)
            throw ESqlError(QStringLiteral("disk I/O error"));
        if (out.write(buf.constData(), n) != n)
            throw EFileError(QStringLiteral("Не удалось записать файл '") + path + "': " + out.errorString());
        at += n;
    }
    if (!out.flush())
        throw EFileError(QStringLiteral("Не удалось записать файл '") + path + "': " + out.errorString());
}

// A text value of a pragma, or an empty string.
QString Pragma(sqlite3* db, const char* sql)
{
    sqlite3_stmt* st = nullptr;
    QString v;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
        v = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    return v;
}
}

int RemoveAbandonedCopies(const QString& folder, const QString& targetName)
{
    static const QByteArray kSqliteHeader("SQLite format 3", 16);
    int removed = 0;
    const QDir dir(folder);
    const QStringList names = dir.entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks);
    for (const QString& name : names) {
        const QRegularExpressionMatch m = CopyNamePattern().match(name);
        if (!m.hasMatch() || (!targetName.isEmpty() && m.captured(1) != targetName))
            continue;
        const QString path = dir.absoluteFilePath(name);
        const QByteArray encoded = QFile::encodeName(path);
        const int fd = ::open(encoded.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0)
            continue;
        // A copy still being written is locked by its writer; a folder without locks says
        // nothing, and then nothing is removed.
        struct stat st{};
        bool abandoned = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && FlockRetrying(fd, LOCK_EX | LOCK_NB) == 0 &&
                         SameInode(fd, encoded);
        if (abandoned) {
            // Only a copy's beginning: an SQLite file's header, or the zeros of pages not yet written.
            char head[16] = {};
            const ssize_t n = ::pread(fd, head, sizeof head, 0);
            const QByteArray h(head, n > 0 ? int(n) : 0);
            abandoned = n >= 0 && (kSqliteHeader.startsWith(h) || h.count('\0') == h.size());
        }
        if (abandoned) {
            RemoveCopyFiles(path);
            ++removed;
        }
        ::close(fd); // after the removal: the lock keeps a new writer of the name waiting until then
    }
    return removed;
}

void SqlBackupTo(SqlConnection& source, const QString& targetPath)
{
    source.CheckConnected();
    if (SameFile(source.Path(), targetPath))
        throw EFileError(QStringLiteral("Нельзя сохранить копию в открытый файл '") + targetPath + "'");
    WriteInPlace(targetPath, [&](const QString& tmp) { BackupInto(tmp, source.Handle()); });
}

SqlLockedCopy::SqlLockedCopy(SqlConnection& source, SqlConnection& target) : m_source(source), m_target(target) {}

SqlLockedCopy::~SqlLockedCopy()
{
    Cancel();
}

void SqlLockedCopy::Cancel()
{
    if (!m_backup)
        return;
    sqlite3_backup_finish(std::exchange(m_backup, nullptr)); // rolls back the target's write transaction
    sqlite3_busy_timeout(m_target.Handle(), kTargetBusyMs);
}

void SqlLockedCopy::Fail(int rc)
{
    sqlite3_backup_finish(std::exchange(m_backup, nullptr));
    sqlite3_busy_timeout(m_target.Handle(), kTargetBusyMs);
    ThrowCopyError(CopyError(m_target.Handle(), rc), rc);
}

void SqlLockedCopy::Lock()
{
    m_source.CheckConnected();
    m_target.CheckConnected();
    if (m_target.InTransaction() || m_backup)
        throw ESqlError(QStringLiteral("The target connection is inside a transaction"));
    // The wait for another writer is Step's alone.
    sqlite3_busy_timeout(m_target.Handle(), 0);
    m_backup = sqlite3_backup_init(m_target.Handle(), "main", m_source.Handle(), "main");
    if (!m_backup) {
        const int rc = sqlite3_errcode(m_target.Handle());
        sqlite3_busy_timeout(m_target.Handle(), kTargetBusyMs);
        ThrowCopyError(CopyError(m_target.Handle(), rc == SQLITE_OK ? SQLITE_ERROR : rc), rc);
    }
    // A step of no pages opens the target's write transaction, which the backup keeps to its end.
    const int rc = Step(m_backup, 0);
    if (rc == SQLITE_OK)
        return;
    if (rc == SQLITE_READONLY) {
        sqlite3_backup_finish(std::exchange(m_backup, nullptr));
        sqlite3_busy_timeout(m_target.Handle(), kTargetBusyMs);
        // A file in WAL mode keeps its page size: SQLite refuses a source of another one.
        const QString from = Pragma(m_source.Handle(), "PRAGMA main.page_size");
        const QString to = Pragma(m_target.Handle(), "PRAGMA main.page_size");
        if (from != to && Pragma(m_target.Handle(), "PRAGMA main.journal_mode").compare(QLatin1String("wal"), Qt::CaseInsensitive) == 0)
            throw ESqlError(QStringLiteral("Размер страницы файла '") + m_source.Path() + "' (" + from +
                            QStringLiteral(" байт) отличается от размера страницы файла '") + m_target.Path() + "' (" + to +
                            QStringLiteral(" байт), а в режиме WAL размер страницы изменить нельзя."));
        ThrowCopyError(CopyError(m_target.Handle(), rc), rc);
    }
    Fail(rc);
}

void SqlLockedCopy::KeepFormer(const QString& keptPath)
{
    if (!m_backup)
        throw ESqlError(QStringLiteral("The target is not locked"));
    if (SameFile(m_target.Path(), keptPath))
        throw EFileError(QStringLiteral("Нельзя сохранить копию в открытый файл '") + keptPath + "'");
    sqlite3_file* file = nullptr;
    if (sqlite3_file_control(m_target.Handle(), "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file ||
        !file->pMethods)
        throw ESqlError(QStringLiteral("unable to open database file"));
    sqlite3_int64 size = 0;
    unsigned char header[100] = {};
    if (file->pMethods->xFileSize(file, &size) != SQLITE_OK ||
        (size >= 100 && file->pMethods->xRead(file, header, sizeof header, 0) != SQLITE_OK))
        throw ESqlError(QStringLiteral("disk I/O error"));
    // Byte 18 is 2 in WAL mode, where committed pages may still be in the -wal file: a reader
    // connection sees them, and the write lock keeps anything new out. In rollback mode the
    // backup's lock is exclusive, no reader gets in, and the file itself is the database.
    if (header[18] == 2) {
        sqlite3* reader = nullptr;
        if (sqlite3_open_v2(m_target.Path().toUtf8().constData(), &reader, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
            const QString msg = reader ? QString::fromUtf8(sqlite3_errmsg(reader)) : QStringLiteral("out of memory");
            sqlite3_close_v2(reader);
            throw ESqlError(msg);
        }
        try {
            WriteInPlace(keptPath, [&](const QString& tmp) { BackupInto(tmp, reader); });
        } catch (...) {
            sqlite3_close_v2(reader);
            throw;
        }
        sqlite3_close_v2(reader);
        return;
    }
    WriteInPlace(keptPath, [&](const QString& tmp) { CopyBytes(file, tmp); });
}

void SqlLockedCopy::Finish()
{
    if (!m_backup)
        throw ESqlError(QStringLiteral("The target is not locked"));
    // The target's pages go in one transaction of the backup's own: all of them or none.
    int rc = Step(m_backup, -1);
    if (rc != SQLITE_DONE)
        Fail(rc);
    const int finishRc = sqlite3_backup_finish(std::exchange(m_backup, nullptr));
    sqlite3_busy_timeout(m_target.Handle(), kTargetBusyMs);
    if (finishRc != SQLITE_OK)
        ThrowCopyError(CopyError(m_target.Handle(), finishRc), finishRc);
}

void SqlCopyInto(SqlConnection& source, SqlConnection& target)
{
    SqlLockedCopy copy(source, target);
    copy.Lock();
    copy.Finish();
}
