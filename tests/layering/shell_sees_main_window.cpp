// Compiled with the shell's include directories: must not find the main window.
#include "catalogue/Unit_frmMain.h"
