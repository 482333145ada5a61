#include "UpdateInstall.h"

#include "Signature.h"
#include "SystemSettings.h"
#include "ZipArchive.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <vector>

namespace UpdateInstall {

namespace {

void Say(QString* why, const QString& text)
{
    if (why)
        *why = text;
}

struct Move {
    QString target;
    QString backup;  // where the file that stood there went; empty: there was none
    bool placed = false;
};

bool RemoveTree(const QString& path)
{
    return !QFileInfo::exists(path) || QDir(path).removeRecursively();
}

}

Verdict VerifyArchive(const QString& zipPath, const QString& signatureBase64, const QString& expectedFile, QString* why)
{
    QFile f(zipPath);
    if (!f.open(QIODevice::ReadOnly)) {
        Say(why, QStringLiteral("Cannot read ") + zipPath);
        return Verdict::NoArchive;
    }
    const QByteArray bytes = f.readAll();
    f.close();
    if (signatureBase64.trimmed().isEmpty()) {
        Say(why, QStringLiteral("The archive has no signature"));
        return Verdict::BadSignature;
    }
    if (!Signature::VerifyEd25519Base64(bytes, signatureBase64, SystemSettings::Get(SystemSetting::UpdateSigningKey))) {
        Say(why, QStringLiteral("The archive's signature does not verify"));
        return Verdict::BadSignature;
    }
    ZipArchive zip;
    if (!zip.Open(zipPath) || !zip.CheckEntries()) {
        Say(why, zip.ErrorText());
        return Verdict::BadArchive;
    }
    if (!expectedFile.isEmpty() && !zip.HasFile(expectedFile)) {
        Say(why, QStringLiteral("The archive lacks ") + expectedFile);
        return Verdict::BadArchive;
    }
    return Verdict::Ok;
}

Result Install(const Plan& plan, QString* why)
{
    const QString staging = plan.programDir + "upd/staging/";
    const QString rollback = plan.programDir + "upd/rollback/";
    RemoveTree(staging);
    RemoveTree(rollback);

    {
        ZipArchive zip;
        if (!zip.Open(plan.zipPath) || !zip.ExtractAll(staging)) {
            Say(why, zip.ErrorText());
            RemoveTree(staging);
            return Result::UnpackFailed;
        }
    }

    // The staged files, the one that replaces the running program first.
    QStringList files;
    QDirIterator it(staging, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next().mid(staging.size());
    if (!plan.expectedFile.isEmpty()) {
        if (!files.contains(plan.expectedFile)) {
            Say(why, QStringLiteral("The archive lacks ") + plan.expectedFile);
            RemoveTree(staging);
            return Result::UnpackFailed;
        }
        files.removeAll(plan.expectedFile);
        files.prepend(plan.expectedFile);
    }

    bool setAside = false;
    if (!plan.setAsideTo.isEmpty()) {
        QDir().mkpath(QFileInfo(plan.setAsideTo).path());
        if (QFileInfo::exists(plan.setAsideTo))
            QFile::remove(plan.setAsideTo); // a failure shows in the rename below
        if (!QFile::rename(plan.targetOfExpected, plan.setAsideTo)) {
            Say(why, QStringLiteral("Cannot set aside ") + plan.targetOfExpected);
            RemoveTree(staging);
            return Result::SetAsideFailed;
        }
        setAside = true;
    }

    std::vector<Move> moves;
    QString failure;
    for (const QString& rel : files) {
        Move m;
        m.target = rel == plan.expectedFile ? plan.targetOfExpected : plan.programDir + rel;
        const QFileInfo ti(m.target);
        if (ti.exists() || ti.isSymLink()) {
            if (ti.isDir() && !ti.isSymLink()) {
                failure = QStringLiteral("A folder stands where the file goes: ") + m.target;
                break;
            }
            m.backup = rollback + rel;
            QDir().mkpath(QFileInfo(m.backup).path());
            if (!QFile::rename(m.target, m.backup)) {
                failure = QStringLiteral("Cannot move aside ") + m.target;
                break;
            }
        }
        moves.push_back(m);
        if (!QDir().mkpath(QFileInfo(m.target).path()) || !QFile::rename(staging + rel, m.target)) {
            failure = QStringLiteral("Cannot put in place ") + m.target;
            break;
        }
        moves.back().placed = true;
        if (plan.makeExecutable && rel == plan.expectedFile)
            QFile::setPermissions(m.target, QFile::permissions(m.target) | QFile::ExeOwner | QFile::ExeGroup |
                                                QFile::ExeOther | QFile::ReadGroup | QFile::ReadOther);
    }

    if (!failure.isEmpty()) {
        // Back to what was there, newest move first. A file that cannot go back stays in
        // upd/rollback rather than being lost.
        bool restored = true;
        for (auto m = moves.rbegin(); m != moves.rend(); ++m) {
            if (m->placed)
                QFile::remove(m->target);
            if (!m->backup.isEmpty() && !QFile::rename(m->backup, m->target))
                restored = false;
        }
        if (setAside && !QFile::rename(plan.setAsideTo, plan.targetOfExpected))
            restored = false;
        RemoveTree(staging);
        if (restored)
            RemoveTree(rollback);
        Say(why, failure);
        return Result::UnpackFailed;
    }
    RemoveTree(staging);
    RemoveTree(rollback);
    return Result::Ok;
}

}
