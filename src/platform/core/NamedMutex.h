#pragma once
// System-wide named mutexes for the single-instance start-up, modelled on flock():
// every process with a handle holds a shared lock on "<name>.exists", the owner holds an
// exclusive lock on "<name>.owner" (files in AppPaths::RuntimeDir()). Locks vanish with the
// process, so a copy that ended (or crashed) never leaves a mutex behind.
#include <QString>

namespace NamedMutex {

struct Mutex;
using Handle = Mutex*; // nullptr = no handle

enum class WaitResult { Signalled, Timeout, Failed };

// Creates or opens the mutex. *alreadyExisted tells whether another handle (of any
// process) was open. Ownership is granted only to a creator that made it (as on Windows):
// creation and the ownership grant are one step, so a racing opener never takes it first.
Handle Create(const QString& name, bool initialOwner, bool* alreadyExisted = nullptr);
// Opens an existing mutex; nullptr when no handle of it is open anywhere.
Handle Open(const QString& name);
// Takes ownership when nobody else owns it. timeoutMs 0 = just test; < 0 = wait forever.
WaitResult Wait(Handle h, int timeoutMs);
// Gives up ownership; false when this handle does not own it.
bool Release(Handle h);
// Releases (if owned) and closes the handle.
void Close(Handle h);
bool Owns(Handle h);
// True when some process has a handle of the mutex open.
bool Exists(const QString& name);

} // namespace NamedMutex
