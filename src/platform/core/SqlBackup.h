#pragma once
// A consistent copy of an open SQLite database (SQLite's online backup), written to a temporary
// name beside the target and then renamed over it, so the target is either the old file or a
// whole new copy. Throws ESqlError or EFileError; a failed copy leaves the target untouched.
#include <QString>

class SqlConnection;

void SqlBackupTo(SqlConnection& source, const QString& targetPath);

// True when both names lead to the same file (or the same place when it does not exist yet).
bool SameFile(const QString& a, const QString& b);
