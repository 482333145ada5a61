#pragma once
// The shell's "open" and its silent file operations.
#include <QString>
#include <QStringList>
#include <functional>

namespace Shell {

// Copies silently, overwriting without a question and creating folders as needed.
// "dir/*" copies the contents of dir (recursively) into destination; a file or folder is
// copied into destination when that is an existing folder, else onto it.
// 0 on success, nonzero on any failure (missing source, unwritable target, copy into itself).
int CopyFiles(const QString& source, const QString& destination);
// Deletes a file, or a folder with its contents ("dir/*": only the contents). 0 on success.
int DeleteFiles(const QString& path);

// Opens a document, folder or web address with the desktop's handler.
bool Open(const QString& urlOrPath);
// Starts a program detached (the restart commands).
bool StartProgram(const QString& path, const QStringList& args = QStringList());

// Replaceable for tests; an empty function restores the default (xdg-open / QProcess).
using OpenHook = std::function<bool(const QString& target)>;
using StartHook = std::function<bool(const QString& path, const QStringList& args)>;
OpenHook SetOpenHook(OpenHook hook);
StartHook SetStartHook(StartHook hook);

// Test helper: records every Open and StartProgram for its lifetime instead of running them.
class Recorder {
public:
    Recorder();
    ~Recorder();
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;
    QStringList opened;
    QStringList started; // program paths
private:
    OpenHook m_prevOpen;
    StartHook m_prevStart;
};

} // namespace Shell
