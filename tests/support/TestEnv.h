#pragma once
#include <QString>

// Each test process runs in a program folder and a runtime folder of its own.
namespace TestEnv {
// Creates fresh temporary folders and points SHELFORA_HOME / XDG_RUNTIME_DIR at them.
void Init();
// The program folder of this test process (with a trailing '/').
QString Home();
// The folder holding the built program files (build/dist), with a trailing '/'.
QString DistDir();
// Copies the shipped program folder (build/dist, without the executable) into Home().
void CopyDistToHome();
// Writes a file below Home(), creating folders; returns its full path.
QString WriteFile(const QString& relPath, const QByteArray& bytes);
}
