#pragma once
// params.ini held in memory, read and written by key of the one table in ProgramParamsTable.h,
// so that a key and its default are spelt once. A missing key reads as the table's default.
#include "platform/core/MemIniFile.h"

#include <QString>

enum class ProgramParam {
#define PARAM(id, section, key, def) id,
#include "shell/ProgramParamsTable.h"
#undef PARAM
};

class ProgramParams
{
public:
    // Reads the file now; a missing or unreadable file gives the defaults.
    explicit ProgramParams(const QString& fileName);

    QString ReadText(ProgramParam p) const;
    // A value that is not an integer gives the default.
    int ReadInt(ProgramParam p) const;
    bool ReadBool(ProgramParam p) const;
    bool Exists(ProgramParam p) const;

    void WriteText(ProgramParam p, const QString& value);
    void WriteInt(ProgramParam p, int value);
    void WriteBool(ProgramParam p, bool value);

    // Writes the whole file back; throws EFileError when it cannot be written.
    void UpdateFile() const { m_ini.UpdateFile(); }
    const QString& FileName() const { return m_ini.FileName(); }

    static QString Section(ProgramParam p);
    static QString Key(ProgramParam p);
    static QString Default(ProgramParam p);

private:
    MemIniFile m_ini;
};
