/*
 * Expands the PARAM table a second time into an array in the enum's order, so an enum value
 * indexes its own section, key and default. Reads hand the default text to the in-memory INI,
 * converted to the asked type. Writes change only memory until UpdateFile.
 */
#include "shell/ProgramParams.h"

namespace {

struct Entry {
    const char* section;
    const char* key;
    const char* def;
};

const Entry kParams[] = {
#define PARAM(id, section, key, def) {section, key, def},
#include "shell/ProgramParamsTable.h"
#undef PARAM
};

const Entry& Of(ProgramParam p)
{
    // Correct only because kParams and ProgramParam are built from the same table in the same
    // order.
    return kParams[int(p)];
}

}

ProgramParams::ProgramParams(const QString& fileName) : m_ini(fileName) {}

QString ProgramParams::Section(ProgramParam p)
{
    return QString::fromLatin1(Of(p).section);
}

QString ProgramParams::Key(ProgramParam p)
{
    return QString::fromLatin1(Of(p).key);
}

QString ProgramParams::Default(ProgramParam p)
{
    return QString::fromLatin1(Of(p).def);
}

QString ProgramParams::ReadText(ProgramParam p) const
{
    return m_ini.ReadString(Section(p), Key(p), Default(p));
}

int ProgramParams::ReadInt(ProgramParam p) const
{
    // An empty default, as last_update has, converts to 0.
    return m_ini.ReadInteger(Section(p), Key(p), Default(p).toInt());
}

bool ProgramParams::ReadBool(ProgramParam p) const
{
    // A boolean default is integer text: "1" gives true, while "0", empty or non-numeric text
    // gives false.
    return m_ini.ReadBool(Section(p), Key(p), Default(p).toInt() != 0);
}

bool ProgramParams::Exists(ProgramParam p) const
{
    return m_ini.ValueExists(Section(p), Key(p));
}

void ProgramParams::WriteText(ProgramParam p, const QString& value)
{
    m_ini.WriteString(Section(p), Key(p), value);
}

void ProgramParams::WriteInt(ProgramParam p, int value)
{
    m_ini.WriteInteger(Section(p), Key(p), value);
}

void ProgramParams::WriteBool(ProgramParam p, bool value)
{
    m_ini.WriteBool(Section(p), Key(p), value);
}
