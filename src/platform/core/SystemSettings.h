#pragma once
#include <QString>

// The values the program leaves to its installation: store hosts and link suffixes, the site,
// update and contact addresses, the CA bundle. Each has a compiled default; the file
// "system.ini" of the program folder (section [System]) overrides it, and tests set it directly.
namespace SystemSettings {
QString Get(const QString& key);
int GetInt(const QString& key);
// Overrides a value for the rest of the run (tests).
void Set(const QString& key, const QString& value);
// Forgets overrides and the file so the next Get reads the file again.
void Reset();
}
