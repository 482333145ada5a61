#include "shell/UpdateInstall.h"

#include "platform/core/Errors.h"
#include "platform/core/FileSync.h"
#include "shell/ProgramParams.h"
#include "shell/ProgramProcess.h"
#include "platform/core/Signature.h"
#include "platform/core/SystemSettings.h"
#include "platform/core/ZipArchive.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace UpdateInstall {

namespace {

qint64 g_sizeLimit = 512LL * 1024 * 1024;
std::function<bool(const QString&)> g_stop;

// Thrown by a stop point: the installation ends where it stands, with no clean-up.
struct Abandon {};

void StopPoint(const QString& step)
{
    if (g_stop && g_stop(step))
        throw Abandon{};
}

void Say(QString* why, const QString& text)
{
    if (why)
        *why = text;
}

bool RemoveTree(const QString& path)
{
    return !QFileInfo::exists(path) || QDir(path).removeRecursively();
}

bool Exists(const QString& path)
{
    const QFileInfo fi(path);
    return fi.exists() || fi.isSymLink();
}

// rename(2): replaces an existing target in one step.
bool RenameOver(const QString& from, const QString& to)
{
    return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

// A second name for the old file (a copy with its mode where links are not possible).
bool Keep(const QString& target, const QString& backup)
{
    QFile::remove(backup);
    if (!QDir().mkpath(QFileInfo(backup).path()))
        return false;
    if (::link(QFile::encodeName(target).constData(), QFile::encodeName(backup).constData()) != 0 &&
        !QFile::copy(target, backup))
        return false;
    SyncToDisk(backup, false);
    SyncFolderOf(backup);
    return true;
}

QString JournalPath(const QString& dir)
{
    return dir + "upd/install.journal";
}

// One file of an installation, paths relative to the program folder.
struct Step {
    bool hadOld = false;
    QString target;
    QString backup;
    QString staged;
};

// The line that commits an installation: every file is in place and upd_reg is to be set.
const QByteArray kDone = "done";

bool WriteJournal(const QString& dir, const std::vector<Step>& steps, bool done = false)
{
    QByteArray text = "shelfora-install 1\n";
    for (const Step& s : steps)
        text += (s.hadOld ? "1\t" : "0\t") + s.target.toUtf8() + '\t' + s.backup.toUtf8() + '\t' + s.staged.toUtf8() + '\n';
    if (done)
        text += kDone + '\n';
    const QString path = JournalPath(dir);
    const QString tmp = path + ".tmp";
    QFile f(tmp);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(text) != text.size() || !f.flush())
        return false;
    ::fsync(f.handle());
    f.close();
    if (!RenameOver(tmp, path))
        return false;
    SyncFolderOf(path);
    return true;
}

bool ReadJournal(const QString& dir, std::vector<Step>& steps, bool& done)
{
    done = false;
    QFile f(JournalPath(dir));
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QList<QByteArray> lines = f.readAll().split('\n');
    if (lines.isEmpty() || lines[0] != "shelfora-install 1")
        return false;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        if (lines[i] == kDone) {
            done = true;
            continue;
        }
        const QList<QByteArray> p = lines[i].split('\t');
        if (p.size() != 4)
            continue;
        steps.push_back(Step{p[0] == "1", QString::fromUtf8(p[1]), QString::fromUtf8(p[2]), QString::fromUtf8(p[3])});
    }
    return true;
}

// A journal path: relative to the program folder, or absolute (a program started from elsewhere).
QString Abs(const QString& dir, const QString& path)
{
    return QDir::isAbsolutePath(path) ? path : dir + path;
}

// Puts every old file back, newest step first. False when a file could not go back (the
// journal then stays, so that the next start tries again).
bool RollBack(const QString& dir, const std::vector<Step>& steps)
{
    bool ok = true;
    for (auto s = steps.rbegin(); s != steps.rend(); ++s) {
        const QString target = Abs(dir, s->target);
        if (s->hadOld) {
            // No second name yet: the old file was never touched.
            const QString backup = Abs(dir, s->backup);
            if (!Exists(backup))
                continue;
            if (!RenameOver(backup, target))
                ok = false;
            // Both names of one file: rename leaves them both.
            else if (Exists(backup))
                QFile::remove(backup);
            SyncFolderOf(target);
        } else if (!Exists(Abs(dir, s->staged)) && Exists(target)) {
            if (!QFile::remove(target))
                ok = false;
            SyncFolderOf(target);
        }
    }
    return ok;
}

void CleanUp(const QString& dir)
{
    QFile::remove(JournalPath(dir));
    SyncFolderOf(JournalPath(dir));
    RemoveTree(dir + "upd/staging");
    RemoveTree(dir + "upd/rollback");
}

// The program and the parser library are news for the user: the next start shows the history.
bool MarksInstalled(const Plan& plan)
{
    return plan.channel != Channel::Data;
}

// upd_reg=1 in params.ini as it stands on disk; false when it cannot be written.
bool MarkInstalled(const QString& dir)
{
    try {
        ProgramParams params(dir + "params.ini");
        params.WriteInt(ProgramParam::UpdReg, 1);
        params.UpdateFile();
        return true;
    } catch (const EPlatformError&) {
        return false;
    }
}

bool SameName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Why an entry may not be in an archive of this plan; empty when it may.
QString RefusalOf(const Plan& plan, const QString& name)
{
    const QString top = name.section(QLatin1Char('/'), 0, 0);
    const bool isTopFile = !name.contains(QLatin1Char('/'));
    if (plan.channel == Channel::Data) {
        if (isTopFile || !(SameName(top, "data") || SameName(top, "info")))
            return QStringLiteral("A data update may hold only the folders data and info: ") + name;
        return QString();
    }
    if (!isTopFile)
        return QString();
    if (top.startsWith(QLatin1String("main.sflr"), Qt::CaseInsensitive) || SameName(top, "params.ini") ||
        SameName(top, "system.ini"))
        return QStringLiteral("An update may not replace the catalogue or the settings: ") + name;
    if (!plan.programFile.isEmpty() && SameName(top, plan.programFile) && plan.channel != Channel::Program)
        return QStringLiteral("Only a program update may replace the program: ") + name;
    if (SameName(top, "Parser.dll") && plan.channel != Channel::Parser)
        return QStringLiteral("Only a parser update may replace Parser.dll: ") + name;
    return QString();
}

}

QString SectionOf(Channel channel)
{
    switch (channel) {
    case Channel::Program:
        return QStringLiteral("Update3");
    case Channel::Parser:
        return QStringLiteral("Update2");
    case Channel::Data:
        break;
    }
    return QStringLiteral("Update11");
}

QByteArray SignedText(const QString& section, int ver, const QByteArray& archiveSha256)
{
    return "Shelfora update\nchannel=" + section.toUtf8() + "\nver=" + QByteArray::number(ver) +
           "\nsha256=" + archiveSha256.toHex() + "\n";
}

QByteArray FileSha256(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&f))
        return QByteArray();
    return hash.result();
}

Plan DataPlan(const QString& programDir, int ver)
{
    Plan plan;
    plan.channel = Channel::Data;
    plan.ver = ver;
    plan.zipPath = programDir + "upd/update1.zip";
    plan.programDir = programDir;
    plan.programFile = QFileInfo(OwnExecutablePath()).fileName();
    return plan;
}

void SetSizeLimit(qint64 bytes)
{
    g_sizeLimit = bytes > 0 ? bytes : 512LL * 1024 * 1024;
}

void SetStopPoint(std::function<bool(const QString&)> stop)
{
    g_stop = std::move(stop);
}

Verdict VerifyArchive(const Plan& plan, const QString& signatureBase64, QString* why)
{
    const QByteArray sha = FileSha256(plan.zipPath);
    if (sha.isEmpty()) {
        Say(why, QStringLiteral("Cannot read ") + plan.zipPath);
        return Verdict::NoArchive;
    }
    if (signatureBase64.trimmed().isEmpty()) {
        Say(why, QStringLiteral("The archive has no signature"));
        return Verdict::BadSignature;
    }
    if (!Signature::VerifyEd25519Base64(SignedText(SectionOf(plan.channel), plan.ver, sha), signatureBase64,
                                        SystemSettings::Get(SystemSetting::UpdateSigningKey))) {
        Say(why, QStringLiteral("The archive's signature does not verify"));
        return Verdict::BadSignature;
    }
    ZipArchive zip;
    if (!zip.Open(plan.zipPath) || !zip.CheckEntries()) {
        Say(why, zip.ErrorText());
        return Verdict::BadArchive;
    }
    for (const ZipArchive::Entry& e : zip.Entries()) {
        const QString refusal = RefusalOf(plan, e.name);
        if (!refusal.isEmpty()) {
            Say(why, refusal);
            return Verdict::BadArchive;
        }
        if (e.name.contains(QLatin1Char('\t')) || e.name.contains(QLatin1Char('\n')) || e.name.contains(QLatin1Char('\r'))) {
            Say(why, QStringLiteral("Unsafe entry name: ") + e.name);
            return Verdict::BadArchive;
        }
    }
    if (!plan.expectedFile.isEmpty() && !zip.HasFile(plan.expectedFile)) {
        Say(why, QStringLiteral("The archive lacks ") + plan.expectedFile);
        return Verdict::BadArchive;
    }
    return Verdict::Ok;
}

QString ErrorMessage(const QString& sentence, const std::exception& e)
{
    const auto* pe = dynamic_cast<const EPlatformError*>(&e);
    return sentence + QLatin1Char('\n') + (pe ? pe->Message() : QString::fromUtf8(e.what()));
}

bool Recover(const QString& programDir)
{
    if (!QFileInfo::exists(JournalPath(programDir))) {
        // Without a journal nothing outside the staging folder was touched.
        RemoveTree(programDir + "upd/staging");
        QFile::remove(JournalPath(programDir) + ".tmp");
        return false;
    }
    std::vector<Step> steps;
    bool done = false;
    if (!ReadJournal(programDir, steps, done))
        return true;
    // A committed installation is finished, not undone: only its mark may be missing. The
    // journal stays while the mark cannot be written, so that the next start tries again.
    if (done ? MarkInstalled(programDir) : RollBack(programDir, steps))
        CleanUp(programDir);
    return true;
}

void Finish(const QString& programDir)
{
    QFile::remove(JournalPath(programDir));
    SyncFolderOf(JournalPath(programDir));
}

Result Install(const Plan& plan, QString* why)
{
    const QString dir = plan.programDir;
    const QString staging = dir + "upd/staging/";
    const QString rollback = dir + "upd/rollback/";
    // An earlier installation that could not be rolled back keeps its old files in
    // upd/rollback: nothing new goes in over them.
    Recover(dir);
    if (QFileInfo::exists(JournalPath(dir))) {
        Say(why, QStringLiteral("An earlier installation could not be rolled back: ") + JournalPath(dir));
        return Result::UnpackFailed;
    }
    // Recover has emptied the staging folder; a cut-off clean-up may have left the rollback one.
    RemoveTree(rollback);

    std::vector<Step> steps;
    bool journalled = false;
    try {
        {
            ZipArchive zip;
            zip.SetSizeLimit(g_sizeLimit);
            if (!zip.Open(plan.zipPath) || !zip.ExtractAll(staging)) {
                Say(why, zip.ErrorText());
                RemoveTree(staging);
                return Result::UnpackFailed;
            }
        }

        // The staged files, the one that replaces the running program first, each on disk
        // before any old file is touched.
        QStringList files;
        QStringList folders{staging};
        QDirIterator it(staging, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (it.fileInfo().isDir())
                folders << path;
            else
                files << path.mid(staging.size());
        }
        if (!plan.expectedFile.isEmpty()) {
            if (!files.contains(plan.expectedFile)) {
                Say(why, QStringLiteral("The archive lacks ") + plan.expectedFile);
                RemoveTree(staging);
                return Result::UnpackFailed;
            }
            files.removeAll(plan.expectedFile);
            files.prepend(plan.expectedFile);
            if (plan.makeExecutable) {
                const QString path = staging + plan.expectedFile;
                QFile::setPermissions(path, QFile::permissions(path) | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther |
                                                QFile::ReadGroup | QFile::ReadOther);
            }
        }
        for (const QString& rel : files)
            SyncToDisk(staging + rel, false);
        for (const QString& folder : folders)
            SyncToDisk(folder, true);
        StopPoint("staged");

        const QString upd = QStringLiteral("upd/");
        for (const QString& rel : files) {
            Step s;
            s.staged = upd + "staging/" + rel;
            const bool expected = rel == plan.expectedFile;
            const QString target = expected ? plan.targetOfExpected : dir + rel;
            s.target = target.startsWith(dir) ? target.mid(dir.size()) : target;
            const QFileInfo ti(target);
            if (ti.isDir() && !ti.isSymLink()) {
                Say(why, QStringLiteral("A folder stands where the file goes: ") + target);
                RemoveTree(staging);
                return Result::UnpackFailed;
            }
            s.hadOld = Exists(target);
            if (expected && !plan.setAsideTo.isEmpty()) {
                if (!s.hadOld) {
                    Say(why, QStringLiteral("Cannot set aside ") + target);
                    RemoveTree(staging);
                    return Result::SetAsideFailed;
                }
                s.backup = plan.setAsideTo.startsWith(dir) ? plan.setAsideTo.mid(dir.size()) : plan.setAsideTo;
                // An older file set aside by an earlier update goes now, before the journal.
                QFile::remove(plan.setAsideTo);
            } else if (s.hadOld) {
                s.backup = upd + "rollback/" + rel;
            }
            steps.push_back(s);
        }
        QDir().mkpath(dir + "upd");
        if (!WriteJournal(dir, steps)) {
            Say(why, QStringLiteral("Cannot write ") + JournalPath(dir));
            RemoveTree(staging);
            QFile::remove(JournalPath(dir) + ".tmp");
            return Result::UnpackFailed;
        }
        journalled = true;
        StopPoint("journal");

        for (size_t i = 0; i < steps.size(); ++i) {
            const Step& s = steps[i];
            const QString rel = files[qsizetype(i)];
            const QString target = Abs(dir, s.target);
            if (s.hadOld) {
                if (!Keep(target, Abs(dir, s.backup))) {
                    const bool first = i == 0 && !plan.setAsideTo.isEmpty();
                    Say(why, (first ? QStringLiteral("Cannot set aside ") : QStringLiteral("Cannot keep ")) + target);
                    if (RollBack(dir, steps))
                        CleanUp(dir);
                    return first ? Result::SetAsideFailed : Result::UnpackFailed;
                }
                StopPoint("kept:" + rel);
            }
            if (!QDir().mkpath(QFileInfo(target).path()) || !RenameOver(Abs(dir, s.staged), target)) {
                Say(why, QStringLiteral("Cannot put in place ") + target);
                if (RollBack(dir, steps))
                    CleanUp(dir);
                return Result::UnpackFailed;
            }
            SyncFolderOf(target);
            StopPoint("placed:" + rel);
        }
        if (MarksInstalled(plan)) {
            // The commit: from here on a start completes the installation instead of undoing it.
            if (!WriteJournal(dir, steps, true)) {
                Say(why, QStringLiteral("Cannot write ") + JournalPath(dir));
                QFile::remove(JournalPath(dir) + ".tmp");
                if (RollBack(dir, steps))
                    CleanUp(dir);
                return Result::UnpackFailed;
            }
            // The old program stays set aside; the other old files go. The journal stays until
            // the caller has saved upd_reg (Finish).
            RemoveTree(staging);
            RemoveTree(rollback);
            return Result::Ok;
        }
        // The old program stays set aside; the other old files go.
        CleanUp(dir);
        return Result::Ok;
    } catch (const Abandon&) {
        return Result::Abandoned;
    } catch (...) {
        if (!journalled || RollBack(dir, steps))
            CleanUp(dir);
        throw;
    }
}

}
