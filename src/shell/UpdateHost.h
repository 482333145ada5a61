#pragma once
// What the update worker and the readme window need of the data module: params.ini, its save,
// the program folder and version. The data module is the host while it lives, so that the
// update units need no data module.
#include <QString>

class ProgramParams;

class UpdateHost
{
public:
    // The data module; null before and after it.
    static UpdateHost* Current();

    virtual ProgramParams& Params() = 0;
    // Writes data/params.ini; a failure is shown and gives false.
    virtual bool SaveParams() = 0;
    virtual QString ProgramDir() const = 0;
    virtual QString ProgramVersion() const = 0;

protected:
    ~UpdateHost() = default;
};
