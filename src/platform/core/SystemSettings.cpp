#include "SystemSettings.h"

#include "AppPaths.h"

#include <QFile>
#include <QHash>
#include <QMutex>
#include <QTextStream>

namespace {

struct Entry {
    const char* key;
    const char* value;
};

// The one table of defaults.
const Entry kDefaults[] = {
    {"store_host_ozon", "ozon.ru"},
    {"store_host_storeb", "storeb.ru"},
    {"store_host_storez", "storez.ru"},
    {"store_host_yakaboo", "yakaboo.ua"},
    {"store_suffix_ozon", "?partner=shelfora"},
    {"store_suffix_storeb", "?partner=shelfora"},
    {"store_suffix_storez", "?partner=shelfora"},
    {"store_suffix_yakaboo", "?partner=shelfora"},
    {"site_url", "http://shelfora.ru/"},
    {"update_url", "http://update.shelfora.ru/update.php"},
    {"contact_email", "support@shelfora.ru"},
    // Empty: the system's trusted roots.
    {"ca_bundle", ""},
    {"update_signing_key", ""},
};

QMutex g_mutex;
bool g_loaded = false;
QHash<QString, QString> g_values;

void LoadLocked()
{
    if (g_loaded)
        return;
    g_loaded = true;
    for (const Entry& e : kDefaults)
        g_values.insert(QString::fromLatin1(e.key), QString::fromUtf8(e.value));
    QFile f(AppPaths::ProgramDir() + "system.ini");
    if (!f.open(QIODevice::ReadOnly))
        return;
    QTextStream in(&f);
    bool inSection = false;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.startsWith('[')) {
            inSection = line.compare("[System]", Qt::CaseInsensitive) == 0;
            continue;
        }
        const int eq = line.indexOf('=');
        if (!inSection || eq <= 0 || line.startsWith(';'))
            continue;
        g_values.insert(line.left(eq).trimmed(), line.mid(eq + 1).trimmed());
    }
}

}

namespace SystemSettings {

QString Get(const QString& key)
{
    QMutexLocker lock(&g_mutex);
    LoadLocked();
    return g_values.value(key);
}

int GetInt(const QString& key)
{
    return Get(key).toInt();
}

void Set(const QString& key, const QString& value)
{
    QMutexLocker lock(&g_mutex);
    LoadLocked();
    g_values.insert(key, value);
}

void Reset()
{
    QMutexLocker lock(&g_mutex);
    g_loaded = false;
    g_values.clear();
}

}
