/*
 * Defines the two version strings the header declares.
 */
#include "shell/AppVersion.h"

const char* const APP_VERSION = "1.18";
const char* const APP_CODE = "2";
