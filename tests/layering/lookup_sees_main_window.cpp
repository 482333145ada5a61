// Compiled with the lookup windows' include directories: must not find the main window.
#include "Unit_frmMain.h"
