#include "Unit_helper.h"
