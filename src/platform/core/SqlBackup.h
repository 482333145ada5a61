#pragma once
// Consistent copies of SQLite databases through SQLite's online backup.
#include "platform/core/Errors.h"

#include <QString>

class SqlConnection;
struct sqlite3_backup;

// A copy of an open database written to a temporary name beside the target, synced, and then
// renamed over it, so the target is either the old file or a whole new copy, also after a power
// cut. The new file's mode follows the umask. Throws ESqlError (ESqlBusyError while another
// connection holds the source locked) or EFileError; a failed copy leaves the target untouched.
void SqlBackupTo(SqlConnection& source, const QString& targetPath);

// Removes from folder the copies SqlBackupTo and KeepFormer began and left unfinished (the
// program was killed or lost power in the middle): files named as they name a copy, the target's
// name followed by ".", eight lower-case hex digits and ".tmp" (only of targetName when it is
// given), that hold an SQLite file's beginning and that no running copy, of this program or
// another, holds; with what SQLite left beside them ("-journal"). Nothing else is touched.
// Returns how many copies it removed.
int RemoveAbandonedCopies(const QString& folder, const QString& targetName = QString());

// Puts the whole content of source into the file that target is connected to, through SQLite, so
// that other programs that have the file open see a database replaced under their locks and
// never a file renamed under them. Throws ESqlBusyError when another connection keeps the file
// locked past the wait; on any failure the target keeps its former content.
void SqlCopyInto(SqlConnection& source, SqlConnection& target);

// SqlCopyInto in steps, with target's write lock held from Lock() to the end: its former content
// can be kept first (KeepFormer) and nothing another program commits falls between the kept
// copy and the new content. Each step throws as SqlCopyInto does; a copy that is not finished
// leaves the target as it was and releases the lock when the object goes.
class SqlLockedCopy
{
public:
    SqlLockedCopy(SqlConnection& source, SqlConnection& target);
    ~SqlLockedCopy();
    SqlLockedCopy(const SqlLockedCopy&) = delete;
    SqlLockedCopy& operator=(const SqlLockedCopy&) = delete;

    // Waits a bounded time for target's write lock. Refuses a source whose page size a target in
    // WAL mode cannot take, saying so.
    void Lock();
    // Writes target's content as it stands under the lock to keptPath, as SqlBackupTo does.
    void KeepFormer(const QString& keptPath);
    // Copies source into target and releases the lock.
    void Finish();
    // Leaves the target as it was and releases the lock; before the target's connection closes.
    void Cancel();

private:
    [[noreturn]] void Fail(int rc);
    SqlConnection& m_source;
    SqlConnection& m_target;
    sqlite3_backup* m_backup = nullptr;
};

// True when both names lead to the same file (or the same place when it does not exist yet).
bool SameFile(const QString& a, const QString& b);
