#pragma once
#include "platform/core/NamedMutex.h"
#include "shell/ProgramProcess.h"

#include <QString>

// The program's start-up, message loop and shut-down. Always returns 0.
int WinMain(int& argc, char** argv);

// The single-instance guard: true when this copy may run (g_hUnicMutex then holds the mutex,
// or is null when no lock could be made at all); false after the second-copy path.
bool TakeSingleInstance();
// Decimal numbers with '.', the Russian locale for everything else.
void SetNumberFormat();
