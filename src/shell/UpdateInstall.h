#pragma once
// Checking and installing a downloaded update archive so that the program folder always keeps
// a program that starts: the archive is verified (signature, entries, the file it must carry)
// before anything is touched, unpacked into a staging folder, and only then is the old file set
// aside and the new files moved in; any failure moves everything back.
#include <QString>

namespace UpdateInstall {

enum class Verdict { Ok, NoArchive, BadSignature, BadArchive };

// signatureBase64: the Ed25519 signature of the archive bytes from the update reply, checked
// against the system setting update_signing_key. expectedFile: a regular file the archive must
// hold (empty: none).
Verdict VerifyArchive(const QString& zipPath, const QString& signatureBase64, const QString& expectedFile,
                      QString* why = nullptr);

struct Plan {
    QString zipPath;
    QString programDir;        // with a trailing '/'
    QString expectedFile;      // entry that replaces targetOfExpected (empty: none)
    QString targetOfExpected;  // where that entry goes (the running program's own path)
    QString setAsideTo;        // where the old targetOfExpected is kept (empty: nothing set aside)
    bool makeExecutable = false;
};

enum class Result { Ok, UnpackFailed, SetAsideFailed };

// Unpacks a verified archive. Entries go below programDir, expectedFile goes to
// targetOfExpected. On UnpackFailed and SetAsideFailed every file is as it was before.
Result Install(const Plan& plan, QString* why = nullptr);

}
