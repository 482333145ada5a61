// Compiled with the lookup windows' include directories: must not find the main window.
#include "catalogue/Unit_frmMain.h"
