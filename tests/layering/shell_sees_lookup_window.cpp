// Compiled with the shell's include directories: must not find a lookup window.
#include "lookup/Unit_frmAddBookMaster.h"
