/*
 * Reads zip archives through libzip, which is loaded when an archive is first opened. Open() reads
 * every entry's name, size, encryption and file type once into a list, and every later lookup goes
 * through that list by index. CheckEntries() rejects unsafe names, links, encrypted entries and
 * repeats. ExtractAll() runs it, then checks the declared sizes against the size limit, and only
 * then writes. ExtractAll() and ReadFile() both read data through Pump, which enforces a byte
 * budget and the declared size. Each failure leaves its text in the archive's error.
 */
#include "platform/core/ZipArchive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include "platform/core/LoadedLibrary.h"
#include <sys/stat.h>
#include <zip.h>

#include <mutex>

namespace {

// libzip, loaded by the first archive opened instead of with the program: it brings libcrypto,
// whose relocations are a noticeable part of every start, also of one that opens no archive.
struct ZipLibrary
{
    // Each pointer is bound by LoadZip and called only through Zip().
    decltype(&::zip_discard) zip_discard = nullptr;
    decltype(&::zip_error_fini) zip_error_fini = nullptr;
    decltype(&::zip_error_init_with_code) zip_error_init_with_code = nullptr;
    decltype(&::zip_error_strerror) zip_error_strerror = nullptr;
    decltype(&::zip_fclose) zip_fclose = nullptr;
    decltype(&::zip_file_get_external_attributes) zip_file_get_external_attributes = nullptr;
    decltype(&::zip_file_strerror) zip_file_strerror = nullptr;
    decltype(&::zip_fopen_index) zip_fopen_index = nullptr;
    decltype(&::zip_fread) zip_fread = nullptr;
    decltype(&::zip_get_num_entries) zip_get_num_entries = nullptr;
    decltype(&::zip_open) zip_open = nullptr;
    decltype(&::zip_stat_index) zip_stat_index = nullptr;
    decltype(&::zip_stat_init) zip_stat_init = nullptr;
    decltype(&::zip_strerror) zip_strerror = nullptr;
};

// Filled once by LoadZip; g_zipError keeps the load failure, which each failing Open copies.
ZipLibrary g_zip;
QString g_zipError;

// Loaded once; false with the cause in g_zipError when it cannot be.
bool LoadZip()
{
    // call_once makes concurrent first opens load the library once; a failed load is not retried,
    // and every later call returns false.
    static bool ok = false;
    static std::once_flag once;
    std::call_once(once, [] {
        // Never closed: an archive may stay open until the process ends.
        void* lib = LoadedLibrary::Open("libzip.so.4", "libzip", &g_zipError);
        if (!lib)
            return;
        const LoadedLibrary::Binder bind(lib, "libzip", &g_zipError);
        ZipLibrary& z = g_zip;
        // && stops at the first symbol that cannot be bound, leaving ok false.
        ok = bind("zip_discard", z.zip_discard)
            && bind("zip_error_fini", z.zip_error_fini)
            && bind("zip_error_init_with_code", z.zip_error_init_with_code)
            && bind("zip_error_strerror", z.zip_error_strerror)
            && bind("zip_fclose", z.zip_fclose)
            && bind("zip_file_get_external_attributes", z.zip_file_get_external_attributes)
            && bind("zip_file_strerror", z.zip_file_strerror)
            && bind("zip_fopen_index", z.zip_fopen_index)
            && bind("zip_fread", z.zip_fread)
            && bind("zip_get_num_entries", z.zip_get_num_entries)
            && bind("zip_open", z.zip_open)
            && bind("zip_stat_index", z.zip_stat_index)
            && bind("zip_stat_init", z.zip_stat_init)
            && bind("zip_strerror", z.zip_strerror);
    });
    return ok;
}

// The table; only used once an archive is open, which needed it loaded.
const ZipLibrary& Zip()
{
    return g_zip;
}

}

struct ZipArchive::Impl {
    zip_t* za = nullptr;
    QList<Entry> entries;
    QString error;
    // Default 512 MiB: the bound on all bytes ExtractAll unpacks, and on a single entry read by
    // ReadFile.
    qint64 sizeLimit = 512LL * 1024 * 1024;

    void Close()
    {
        if (za)
            Zip().zip_discard(za);
        za = nullptr;
        entries.clear();
    }

    // Exact-name linear search returning the first match. Its position equals libzip's index
    // because Open appends entries in index order.
    zip_int64_t IndexOf(const QString& name) const
    {
        for (int i = 0; i < entries.size(); ++i)
            if (entries[i].name == name)
                return i;
        return -1;
    }

    // Hands one entry's bytes to sink in pieces, never more than budget bytes (taken off it);
    // damaged data, a CRC mismatch or a short entry fail.
    template <typename Sink>
    bool Pump(zip_int64_t index, qint64& budget, Sink&& sink)
    {
        const Entry& e = entries[int(index)];
        zip_file_t* f = Zip().zip_fopen_index(za, zip_uint64_t(index), 0);
        if (!f) {
            error = QString::fromUtf8(Zip().zip_strerror(za));
            return false;
        }
        char buf[65536];
        quint64 written = 0;
        bool ok = true;
        for (;;) {
            const zip_int64_t n = Zip().zip_fread(f, buf, sizeof buf);
            if (n < 0) {
                error = QString::fromUtf8(Zip().zip_file_strerror(f));
                ok = false;
                break;
            }
            if (n == 0)
                break;
            // Checked before the sink, so no chunk beyond the budget is written: with 100 bytes
            // left, a 65536-byte chunk fails.
            if (n > budget) {
                error = QStringLiteral("The archive unpacks to more than %1 bytes").arg(sizeLimit);
                ok = false;
                break;
            }
            if (!sink(buf, n)) {
                ok = false;
                break;
            }
            budget -= n;
            written += quint64(n);
        }
        Zip().zip_fclose(f);
        // The total must equal the size stat reported. Fewer bytes fail here; with the default
        // ExtractAll budget, more bytes than the budget fail in the loop above.
        if (ok && written != e.size) {
            error = QStringLiteral("Short entry: ") + e.name;
            ok = false;
        }
        return ok;
    }

    // Copies one entry into out, never more than budget bytes (taken off it).
    bool Stream(zip_int64_t index, QFile& out, qint64& budget)
    {
        return Pump(index, budget, [&](const char* buf, zip_int64_t n) {
            if (out.write(buf, n) == n)
                return true;
            error = QStringLiteral("Cannot write ") + out.fileName() + QStringLiteral(": ") + out.errorString();
            return false;
        });
    }

    // One entry into memory, bounded by the same size limit as an extraction.
    bool Read(zip_int64_t index, QByteArray& out)
    {
        QByteArray data;
        // The reservation is capped at 64 MiB (or the limit if smaller): an entry declaring 1 GiB
        // reserves 64 MiB, and the data then grows as read.
        data.reserve(qsizetype(qMin<quint64>(entries[int(index)].size, quint64(qMin<qint64>(sizeLimit, 64LL * 1024 * 1024)))));
        qint64 budget = sizeLimit;
        const bool ok = Pump(index, budget, [&](const char* buf, zip_int64_t n) {
            data.append(buf, qsizetype(n));
            return true;
        });
        // out is replaced only on success.
        if (ok)
            out = data;
        return ok;
    }
};

ZipArchive::ZipArchive() : d(new Impl) {}

// A negative limit becomes 0, allowing only empty entries.
void ZipArchive::SetSizeLimit(qint64 bytes) { d->sizeLimit = qMax<qint64>(0, bytes); }

ZipArchive::~ZipArchive()
{
    d->Close();
    delete d;
}

bool ZipArchive::Open(const QString& path)
{
    // Reopening closes any archive already open and forgets the old error.
    d->Close();
    d->error.clear();
    if (!LoadZip()) {
        d->error = g_zipError;
        return false;
    }
    int err = 0;
    d->za = Zip().zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &err);
    if (!d->za) {
        // zip_open reports only a code; a zip_error_t turns it into text.
        zip_error_t ze;
        Zip().zip_error_init_with_code(&ze, err);
        d->error = QString::fromUtf8(Zip().zip_error_strerror(&ze));
        Zip().zip_error_fini(&ze);
        return false;
    }
    const zip_int64_t n = Zip().zip_get_num_entries(d->za, 0);
    for (zip_int64_t i = 0; i < n; ++i) {
        zip_stat_t st;
        Zip().zip_stat_init(&st);
        // One unreadable entry fails the whole open and leaves no archive open.
        if (Zip().zip_stat_index(d->za, zip_uint64_t(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME)) {
            d->error = QString::fromUtf8(Zip().zip_strerror(d->za));
            d->Close();
            return false;
        }
        Entry e;
        e.name = QString::fromUtf8(st.name);
        // A size libzip does not report is taken as 0.
        e.size = (st.valid & ZIP_STAT_SIZE) ? quint64(st.size) : 0;
        e.encrypted = (st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE;
        e.isDir = e.name.endsWith(QLatin1Char('/'));
        e.isRegular = !e.isDir;
        zip_uint8_t opsys = 0;
        zip_uint32_t attr = 0;
        if (Zip().zip_file_get_external_attributes(d->za, zip_uint64_t(i), 0, &opsys, &attr) == 0 && opsys == ZIP_OPSYS_UNIX) {
            // A Unix entry keeps its st_mode in the high 16 bits of the external attributes.
            const mode_t mode = mode_t(attr >> 16);
            const mode_t type = mode & S_IFMT;
            // Archivers that store no file type leave 0: the name tells.
            if (type != 0) {
                e.isLink = type == S_IFLNK;
                e.isDir = type == S_IFDIR;
                e.isRegular = type == S_IFREG;
                // A type that disagrees with the trailing slash makes the entry neither file nor
                // folder, which CheckEntries rejects.
                if (e.isDir != e.name.endsWith(QLatin1Char('/')))
                    e.isRegular = e.isDir = false;
            }
        }
        d->entries << e;
    }
    return true;
}

void ZipArchive::Close() { d->Close(); }
bool ZipArchive::IsOpen() const { return d->za != nullptr; }
QString ZipArchive::ErrorText() const { return d->error; }
const QList<ZipArchive::Entry>& ZipArchive::Entries() const { return d->entries; }

bool ZipArchive::IsSafeName(const QString& name)
{
    // Empty names, absolute ones, backslashes and embedded NULs are rejected outright.
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) ||
        name.contains(QChar(0)))
        return false;
    // "C:..." is absolute on the systems the archives may come from.
    if (name.size() >= 2 && name[1] == QLatin1Char(':'))
        return false;
    // One trailing slash is dropped, so "dir/" passes while "a//b", "a/./b" and "../x" have an
    // empty, "." or ".." part and fail.
    QString body = name;
    if (body.endsWith(QLatin1Char('/')))
        body.chop(1);
    for (const QString& part : body.split(QLatin1Char('/'))) {
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String(".."))
            return false;
    }
    return true;
}

bool ZipArchive::CheckEntries()
{
    if (!d->za) {
        d->error = QStringLiteral("No archive open");
        return false;
    }
    // Keys lose their trailing slash, so "a" and "a/" count as the same entry.
    QSet<QString> seen;
    for (const Entry& e : d->entries) {
        QString key = e.name;
        if (key.endsWith(QLatin1Char('/')))
            key.chop(1);
        if (!IsSafeName(e.name)) {
            d->error = QStringLiteral("Unsafe entry name: ") + e.name;
            return false;
        }
        if (e.isLink || (!e.isRegular && !e.isDir)) {
            d->error = QStringLiteral("Entry is not a regular file or folder: ") + e.name;
            return false;
        }
        if (e.encrypted) {
            d->error = QStringLiteral("Encrypted entry: ") + e.name;
            return false;
        }
        if (seen.contains(key)) {
            d->error = QStringLiteral("Repeated entry: ") + e.name;
            return false;
        }
        seen.insert(key);
    }
    return true;
}

bool ZipArchive::HasFile(const QString& name) const
{
    const zip_int64_t i = d->IndexOf(name);
    // Links do not count as files, even if also marked regular.
    return i >= 0 && d->entries[int(i)].isRegular && !d->entries[int(i)].isLink;
}

bool ZipArchive::ReadFile(const QString& name, QByteArray& out)
{
    const zip_int64_t i = d->IndexOf(name);
    // This check does not run CheckEntries; with no archive open, the message is the same as for a
    // missing name.
    if (!d->za || i < 0 || !d->entries[int(i)].isRegular) {
        d->error = QStringLiteral("No such file in the archive: ") + name;
        return false;
    }
    return d->Read(i, out);
}

bool ZipArchive::ExtractAll(const QString& folder)
{
    if (!CheckEntries())
        return false;
    QString base = folder;
    if (!base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
    // The first pass adds up the declared sizes before anything is created. With a limit of 100,
    // entries of 60 and 50 fail on the second, and nothing is written. The budget is then reset
    // for the streaming pass, which counts the bytes actually read.
    qint64 budget = d->sizeLimit;
    for (const Entry& e : d->entries) {
        if (e.size > quint64(budget)) {
            d->error = QStringLiteral("The archive unpacks to more than %1 bytes").arg(d->sizeLimit);
            return false;
        }
        budget -= qint64(e.size);
    }
    budget = d->sizeLimit;
    if (!QDir().mkpath(base)) {
        d->error = QStringLiteral("Cannot make the folder ") + base;
        return false;
    }
    for (int i = 0; i < d->entries.size(); ++i) {
        const Entry& e = d->entries[i];
        // Joining is bounded to the folder because CheckEntries rejected absolute names and "." or
        // ".." parts.
        const QString target = base + e.name;
        if (e.isDir) {
            if (!QDir().mkpath(target)) {
                d->error = QStringLiteral("Cannot make the folder ") + target;
                return false;
            }
            continue;
        }
        // The parent folder is made too, since an archive may list a file without its folders.
        if (!QDir().mkpath(QFileInfo(target).path())) {
            d->error = QStringLiteral("Cannot make the folder of ") + target;
            return false;
        }
        QFile out(target);
        // Existing files of the same name are overwritten.
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            d->error = QStringLiteral("Cannot write ") + target + QStringLiteral(": ") + out.errorString();
            return false;
        }
        if (!d->Stream(i, out, budget))
            return false;
        if (!out.flush()) {
            d->error = QStringLiteral("Cannot write ") + target + QStringLiteral(": ") + out.errorString();
            return false;
        }
        out.close();
        // Every extracted file gets owner read/write and read for group and others, whatever mode
        // the archive stored.
        out.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    }
    return true;
}
