#pragma once
// Durability of files written before a rename: the data first, then the folder's names.
#include <QString>

// fsync of a file's data (folder false) or of a folder's entries (folder true); false when the
// path cannot be opened or the system reports the data was not written.
bool SyncToDisk(const QString& path, bool folder);

// The entries of the folder that holds path.
bool SyncFolderOf(const QString& path);
