#pragma once
#include "NamedMutex.h"

// Held by the main thread for the whole run; the restart commands release, close and null it.
extern NamedMutex::Handle g_hUnicMutex;

// The program's start-up, message loop and shut-down. Always returns 0.
int WinMain(int& argc, char** argv);

// Releases and closes the single-instance mutex before a restart.
void ReleaseUnicMutex();
