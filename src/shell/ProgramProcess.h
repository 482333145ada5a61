#pragma once
// What the running process holds for its restart: the single-instance mutex and the program
// file it was started from. The start-up sets them; the update installs and the restart read
// them, so that they need no start-up.
#include "platform/core/NamedMutex.h"

#include <QString>

// Held by the main thread for the whole run; the restart commands release, close and null it.
extern NamedMutex::Handle g_hUnicMutex;

// Releases and closes the single-instance mutex before a restart (the handle is null
// afterwards in any case). 0, or the system's error number when the release failed.
int ReleaseUnicMutex();

// The program file this process was started from, taken at start-up (a program update moves
// the running file aside; the restart must start the new file at the old place). Before
// start-up: the running executable.
QString OwnExecutablePath();
void SetOwnExecutablePath(const QString& path);
