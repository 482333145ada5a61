#pragma once
#include <QString>

namespace AppPaths {
// The program folder with a trailing '/': SHELFORA_HOME if set, else the executable's folder.
QString ProgramDir();
// The folder for lock files: $XDG_RUNTIME_DIR, else a folder of this user alone
// (<temp>/shelfora-<uid>, mode 0700).
QString RuntimeDir();
}
