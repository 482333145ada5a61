#pragma once
// Archives and signatures made at test time: ZIP files through libzip (hostile entries
// included) and an Ed25519 key pair through OpenSSL.
#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <QTemporaryDir>

#include <openssl/evp.h>
#include <sys/stat.h>
#include <zip.h>

namespace TestArchives {

struct Entry {
    QString name;
    QByteArray data;
    // Unix mode with the file type; 0: none stored (a plain file or, by its name, a folder).
    unsigned mode = S_IFREG | 0644;
    bool store = true; // no compression (so tests can damage the data at a known place)
};

inline Entry File(const QString& name, const QByteArray& data) { return Entry{name, data, S_IFREG | 0644, true}; }
inline Entry Link(const QString& name, const QByteArray& target) { return Entry{name, target, S_IFLNK | 0777, true}; }

inline QByteArray MakeZip(const QList<Entry>& entries)
{
    QTemporaryDir tmp;
    const QByteArray path = QFile::encodeName(tmp.filePath("a.zip"));
    int err = 0;
    zip_t* za = zip_open(path.constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!za)
        return QByteArray();
    for (const Entry& e : entries) {
        const QByteArray name = e.name.toUtf8();
        zip_int64_t idx = -1;
        if (e.name.endsWith('/')) {
            idx = zip_dir_add(za, name.constData(), ZIP_FL_ENC_UTF_8);
        } else {
            // libzip copies nothing until close: keep the bytes alive in the source.
            void* copy = malloc(size_t(qMax<qsizetype>(1, e.data.size())));
            memcpy(copy, e.data.constData(), size_t(e.data.size()));
            zip_source_t* src = zip_source_buffer(za, copy, zip_uint64_t(e.data.size()), 1);
            idx = zip_file_add(za, name.constData(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
            if (idx >= 0 && e.store)
                zip_set_file_compression(za, zip_uint64_t(idx), ZIP_CM_STORE, 0);
        }
        if (idx >= 0 && e.mode != 0)
            zip_file_set_external_attributes(za, zip_uint64_t(idx), 0, ZIP_OPSYS_UNIX, zip_uint32_t(e.mode) << 16);
    }
    if (zip_close(za) != 0)
        return QByteArray();
    QFile f(QString::fromLocal8Bit(path));
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// Flips one byte of the stored data of an entry (found by its content) so its CRC fails.
inline QByteArray Damage(QByteArray zip, const QByteArray& content)
{
    const qsizetype at = zip.indexOf(content);
    if (at >= 0)
        zip[at + content.size() / 2] = char(zip[at + content.size() / 2] ^ 0x55);
    return zip;
}

class KeyPair
{
public:
    KeyPair() : m_key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519")) {}
    ~KeyPair() { EVP_PKEY_free(m_key); }
    KeyPair(const KeyPair&) = delete;
    KeyPair& operator=(const KeyPair&) = delete;

    // Base64 of the 32 raw public key bytes (the form of the update_signing_key setting).
    QString PublicBase64() const
    {
        unsigned char raw[32];
        size_t len = sizeof raw;
        EVP_PKEY_get_raw_public_key(m_key, raw, &len);
        return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(raw), int(len)).toBase64());
    }
    QByteArray Sign(const QByteArray& data) const
    {
        unsigned char sig[64];
        size_t len = sizeof sig;
        EVP_MD_CTX* ctx = EVP_MD_CTX_new();
        EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, m_key);
        EVP_DigestSign(ctx, sig, &len, reinterpret_cast<const unsigned char*>(data.constData()), size_t(data.size()));
        EVP_MD_CTX_free(ctx);
        return QByteArray(reinterpret_cast<const char*>(sig), int(len));
    }
    QString SignBase64(const QByteArray& data) const { return QString::fromLatin1(Sign(data).toBase64()); }

private:
    EVP_PKEY* m_key;
};

}
