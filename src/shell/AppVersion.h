#pragma once
// The program's version and its code on the update server, for the data module, the update
// check and the main window alike.
extern const char* const APP_VERSION; // "1.18"
extern const char* const APP_CODE;    // "2"
