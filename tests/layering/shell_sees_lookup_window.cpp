// Compiled with the shell's include directories: must not find a lookup window.
#include "Unit_frmAddBookMaster.h"
