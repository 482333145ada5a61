#pragma once
#include <QString>

// The values the program leaves to its installation: store hosts and link suffixes, the site,
// update and contact addresses, the CA bundle. Each has a compiled default; the file
// "system.ini" of the program folder (section [System]) overrides it, and tests set it directly.
// The keys and defaults are the one table in SystemSettingsTable.h.
enum class SystemSetting {
#define SETTING(id, key, def) id,
#include "platform/core/SystemSettingsTable.h"
#undef SETTING
};

namespace SystemSettings {
QString Get(SystemSetting key);
int GetInt(SystemSetting key);
// The key of a setting as system.ini names it.
QString KeyName(SystemSetting key);
// Overrides a value for the rest of the run (tests).
void Set(SystemSetting key, const QString& value);
// Forgets overrides and the file so the next Get reads the file again.
void Reset();
}
