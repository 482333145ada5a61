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

// Makes a folder closed to writing for this process while it lives: no file can be made,
// removed or renamed in it. The mode bits do not stop root, so the folder is then made
// immutable as well (what chattr +i does). ok is false when neither holds here.
class ClosedFolder
{
public:
    explicit ClosedFolder(const QString& path);
    ~ClosedFolder();
    ClosedFolder(const ClosedFolder&) = delete;
    ClosedFolder& operator=(const ClosedFolder&) = delete;
    bool ok = false;

private:
    QString m_path;
    bool m_immutable = false;
};
}
