// Compiled with the shell's include directories: must not find the main window.
#include "Unit_frmMain.h"
