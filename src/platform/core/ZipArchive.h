#pragma once
// Reading and unpacking ZIP archives (over libzip) for downloaded updates.
//
// An archive is checked before anything is unpacked: every entry must have a relative name of
// '/'-separated parts (no leading '/', no drive letter, no '.', '..' or empty part, no
// backslash), must be a regular file or a folder (no links, devices or pipes), must not be
// encrypted and must not repeat another entry's name. ExtractAll unpacks only a checked archive.
#include <QByteArray>
#include <QList>
#include <QString>

class ZipArchive
{
public:
    struct Entry {
        QString name;        // as stored ("info/page.rtf", "data/")
        bool isDir = false;
        bool isRegular = false;
        bool isLink = false;
        bool encrypted = false;
        quint64 size = 0;    // uncompressed
    };

    ZipArchive();
    ~ZipArchive();
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;

    // Opens an archive file read-only and reads its directory; false (ErrorText) when it is
    // missing or not a ZIP archive.
    bool Open(const QString& path);
    void Close();
    bool IsOpen() const;
    QString ErrorText() const;

    const QList<Entry>& Entries() const;
    // The checks above; false with the first offending entry in ErrorText().
    bool CheckEntries();
    // A regular file entry of exactly this name.
    bool HasFile(const QString& name) const;
    // The bytes of one file entry; false when it is missing or cannot be read (CRC error).
    bool ReadFile(const QString& name, QByteArray& out);
    // Checks the entries, then writes every entry below folder (made when missing), files with
    // mode 0644, each streamed to disk. On failure the folder may hold part of the archive:
    // callers unpack into a staging folder of their own and remove it.
    bool ExtractAll(const QString& folder);
    // Most bytes ExtractAll writes in all (the sizes the directory claims and the bytes that
    // really come out alike); more fails the extraction. Default 512 MiB.
    void SetSizeLimit(qint64 bytes);

    // The name rule of CheckEntries for one name (exposed for tests).
    static bool IsSafeName(const QString& name);

private:
    struct Impl;
    Impl* d;
};
