#pragma once
#include "platform/core/NamedMutex.h"

#include <QString>

// Held by the main thread for the whole run; the restart commands release, close and null it.
extern NamedMutex::Handle g_hUnicMutex;

// The program's start-up, message loop and shut-down. Always returns 0.
int WinMain(int& argc, char** argv);

// Releases and closes the single-instance mutex before a restart (the handle is null
// afterwards in any case). 0, or the system's error number when the release failed.
int ReleaseUnicMutex();

// The single-instance guard: true when this copy may run (g_hUnicMutex then holds the mutex,
// or is null when no lock could be made at all); false after the second-copy path.
bool TakeSingleInstance();
// Decimal numbers with '.', the Russian locale for everything else.
void SetNumberFormat();

// The program file this process was started from, taken at start-up (a program update moves
// the running file aside; the restart must start the new file at the old place). Before
// start-up: the running executable.
QString OwnExecutablePath();
void SetOwnExecutablePath(const QString& path);
