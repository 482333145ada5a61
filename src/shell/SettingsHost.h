#pragma once
// What the settings window needs of the data module: params.ini and its save, and the proxy the
// lookups go through. The data module is the host; the window is handed it at its making.
#include "engine/SearchSetup.h"

#include <QString>

class ProgramParams;

class SettingsHost
{
public:
    // Null before the data module has read params.ini.
    virtual ProgramParams* ParamsFile() = 0;
    // Writes data/params.ini; a failure is shown and gives false.
    virtual bool SaveParams() = 0;
    // The proxy of the lookups started from now on, and the engine's view of it.
    virtual void SetProxy(bool use, const QString& host, int port) = 0;
    virtual SEngineProxy EngineProxy() const = 0;

protected:
    ~SettingsHost() = default;
};

// The desktop's proxy (off, no host, port 80 when it cannot be read: then false).
bool GetSystemProxy(bool& enabled, QString& host, int& port);
// Splits a proxy text the way the Internet options give it ("host:port", perhaps with the scheme).
void ParseProxyText(const QString& text, QString& host, int& port);
