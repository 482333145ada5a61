#pragma once
// Consistent copies of SQLite databases through SQLite's online backup.
#include "Errors.h"

#include <QString>

class SqlConnection;

// A copy of an open database written to a temporary name beside the target and then renamed over
// it, so the target is either the old file or a whole new copy. The new file's mode follows the
// umask. Throws ESqlError (ESqlBusyError while another connection holds the source locked) or
// EFileError; a failed copy leaves the target untouched.
void SqlBackupTo(SqlConnection& source, const QString& targetPath);

// Puts the whole content of source into the file that target is connected to, through SQLite, so
// that other programs that have the file open see a database replaced under their locks and
// never a file renamed under them. Throws ESqlBusyError when another connection keeps the file
// locked past the wait; on any failure the target keeps its former content.
void SqlCopyInto(SqlConnection& source, SqlConnection& target);

// True when both names lead to the same file (or the same place when it does not exist yet).
bool SameFile(const QString& a, const QString& b);
