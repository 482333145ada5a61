/*
 * Maps registry keys to sections of one INI file. Every call reads the file anew through a fresh
 * MemIniFile, and a writing call rewrites the whole file, so no state is kept between calls.
 */
#include "platform/core/Registry.h"

#include "platform/core/AppPaths.h"
#include "platform/core/Errors.h"
#include "platform/core/MemIniFile.h"

namespace Registry {

namespace {
// Turns '/' into '\' and strips leading and trailing separators, so "/Software/App/" and
// "Software\App" name the same section. A key made only of separators becomes empty and is
// refused.
QString Norm(const QString& key)
{
    QString k = key;
    k.replace(QLatin1Char('/'), QLatin1Char('\\'));
    while (k.startsWith(QLatin1Char('\\')))
        k.remove(0, 1);
    while (k.endsWith(QLatin1Char('\\')))
        k.chop(1);
    return k;
}
} // namespace

QString FileName() { return AppPaths::ProgramDir() + QStringLiteral("registry.ini"); }

bool KeyExists(const QString& key)
{
    const QString k = Norm(key);
    return !k.isEmpty() && MemIniFile(FileName()).SectionExists(k);
}

bool WriteString(const QString& key, const QString& name, const QString& value)
{
    const QString k = Norm(key);
    if (k.isEmpty() || name.isEmpty())
        return false;
    MemIniFile ini(FileName());
    if (!ini.SectionExists(k))
        return false;
    ini.WriteString(k, name, value);
    // A failed write shows up as an EPlatformError and becomes false.
    try {
        ini.UpdateFile();
    } catch (const EPlatformError&) {
        return false;
    }
    return true;
}

QString ReadString(const QString& key, const QString& name, const QString& def)
{
    return MemIniFile(FileName()).ReadString(Norm(key), name, def);
}

bool CreateKey(const QString& key)
{
    const QString k = Norm(key);
    if (k.isEmpty())
        return false;
    MemIniFile ini(FileName());
    if (ini.SectionExists(k))
        return true;
    // An empty section is kept by a placeholder value the readers never ask for.
    ini.WriteString(k, QStringLiteral("@"), QString());
    try {
        ini.UpdateFile();
    } catch (const EPlatformError&) {
        return false;
    }
    return true;
}

} // namespace Registry
