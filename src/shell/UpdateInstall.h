#pragma once
// Checking and installing a downloaded update archive so that the program folder always keeps
// a program that starts.
//
// A signature covers what the reply claims, not only the archive's bytes: the channel (the
// reply's section), the version offered and the archive's SHA-256 (SignedText). An archive
// signed for one channel or version therefore cannot be offered again as another.
//
// The archive is verified (signature, entries, what the channel may carry) before anything is
// touched and unpacked into a staging folder. A journal then lists every file; each old file is
// kept by a hard link (or a copy) and the new one renamed over it, so no name is ever missing.
// A failure or an error rolls everything back; an installation cut off (the process killed) is
// rolled back by Recover at the next start. A program or parser installation whose files are all
// in place commits its journal: from then on Recover completes it by setting upd_reg in
// params.ini, so that a finished installation always shows its history at the next start.
#include <QByteArray>
#include <QString>

#include <exception>
#include <functional>

namespace UpdateInstall {

enum class Channel { Program, Parser, Data };
// The reply's section of a channel: "Update3", "Update2", "Update11".
QString SectionOf(Channel channel);

// What the signature of an archive covers.
QByteArray SignedText(const QString& section, int ver, const QByteArray& archiveSha256);
// SHA-256 of a file read in pieces; empty when it cannot be read.
QByteArray FileSha256(const QString& path);

enum class Verdict { Ok, NoArchive, BadSignature, BadArchive };

struct Plan {
    Channel channel = Channel::Data;
    int ver = 0;                 // the version the reply offers (signed with the archive)
    QString zipPath;
    QString programDir;          // with a trailing '/'
    QString programFile;         // the program's file name; only a program archive may hold it
    QString expectedFile;        // entry that replaces targetOfExpected (empty: none)
    QString targetOfExpected;    // where that entry goes
    QString setAsideTo;          // where the old targetOfExpected is kept (empty: nothing set aside)
    bool makeExecutable = false; // the expected file is the program
};

// The plan of a data update of number ver in programDir (the archive upd/update1.zip).
Plan DataPlan(const QString& programDir, int ver);

// signatureBase64: the Ed25519 signature of SignedText from the reply, checked against the
// system setting update_signing_key. Then the entries: safe names, and only what the channel
// may carry (a data archive only the folders data and info; no archive the catalogue or the
// settings; only the program archive the program, only the parser archive Parser.dll).
Verdict VerifyArchive(const Plan& plan, const QString& signatureBase64, QString* why = nullptr);

enum class Result { Ok, UnpackFailed, SetAsideFailed, Abandoned };

// Unpacks a verified archive. On UnpackFailed and SetAsideFailed every file is as it was
// before; an exception is passed on after the same roll-back. After a program or parser
// installation (Ok) the committed journal stays until Finish.
Result Install(const Plan& plan, QString* why = nullptr);

// Called once the caller has saved upd_reg=1 itself: the committed journal goes.
void Finish(const QString& programDir);

// A thrown error as the user sees it: the Russian sentence first, the error's own text after it.
QString ErrorMessage(const QString& sentence, const std::exception& e);

// At start: rolls back an installation that was cut off, or completes a committed one (upd_reg
// set in params.ini). True when there was one.
bool Recover(const QString& programDir);

// Most bytes an archive may unpack to (default 512 MiB); the tests lower it.
void SetSizeLimit(qint64 bytes);
// Test seam: called at each step of Install with its name ("staged", "journal", "kept:NAME",
// "placed:NAME"); true abandons the installation right there, as if the process had died.
void SetStopPoint(std::function<bool(const QString& step)> stop);

}
