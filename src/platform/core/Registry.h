#pragma once
// Stand-in for the few registry values the program touches (the uninstall entry):
// keys are sections of the INI file program folder + "registry.ini", names are its keys.
// Key names compare case-insensitively, as in the registry.
#include <QString>

namespace Registry {

QString FileName();
bool KeyExists(const QString& key);
// Rewrites a value of an existing key; false (and nothing written) when the key is missing
// or the file cannot be written.
bool WriteString(const QString& key, const QString& name, const QString& value);
QString ReadString(const QString& key, const QString& name, const QString& def = QString());
// Makes the key (the installer's part; the program itself never calls it).
bool CreateKey(const QString& key);

} // namespace Registry
