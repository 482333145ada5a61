#include "platform/core/SystemSettings.h"

#include "platform/core/AppPaths.h"
#include "platform/core/MemIniFile.h"

#include <QMutex>
#include <array>

namespace {

struct Entry {
    const char* key;
    const char* value;
};

const Entry kDefaults[] = {
#define SETTING(id, key, def) {key, def},
#include "platform/core/SystemSettingsTable.h"
#undef SETTING
};
constexpr int kCount = int(sizeof(kDefaults) / sizeof(kDefaults[0]));

QMutex g_mutex;
bool g_loaded = false;
std::array<QString, kCount> g_values;

void LoadLocked()
{
    if (g_loaded)
        return;
    g_loaded = true;
    const MemIniFile ini(AppPaths::ProgramDir() + "system.ini");
    const QString section = QStringLiteral("System");
    for (int i = 0; i < kCount; ++i) {
        const QString key = QString::fromLatin1(kDefaults[i].key);
        g_values[i] = ini.ValueExists(section, key) ? ini.ReadString(section, key, QString()).trimmed()
                                                    : QString::fromUtf8(kDefaults[i].value);
    }
}

}

namespace SystemSettings {

QString Get(SystemSetting key)
{
    QMutexLocker lock(&g_mutex);
    LoadLocked();
    return g_values[int(key)];
}

int GetInt(SystemSetting key)
{
    return Get(key).toInt();
}

QString KeyName(SystemSetting key)
{
    return QString::fromLatin1(kDefaults[int(key)].key);
}

void Set(SystemSetting key, const QString& value)
{
    QMutexLocker lock(&g_mutex);
    LoadLocked();
    g_values[int(key)] = value;
}

void Reset()
{
    QMutexLocker lock(&g_mutex);
    g_loaded = false;
    for (QString& v : g_values)
        v.clear();
}

}
