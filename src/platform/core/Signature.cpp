/*
 * Wraps Ed25519 verification and signing around libcrypto, reached through a table of function
 * pointers that Lib fills once, on first use. ReadKey and ReadPrivateKey turn key text into an
 * EVP_PKEY, which each public function frees before it returns, and every digest context made here
 * is freed in the same call. When the library or any one symbol is missing, every public function
 * returns false or an empty value.
 */
#include "platform/core/Signature.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include "platform/core/LoadedLibrary.h"

#include <mutex>

namespace {

// libcrypto, loaded by the first signature instead of with the program: its relocations are a
// noticeable part of every start, also of one that never checks an update.
struct Crypto
{
    decltype(&::BIO_new_mem_buf) BIO_new_mem_buf = nullptr;
    decltype(&::PEM_read_bio_PUBKEY) PEM_read_bio_PUBKEY = nullptr;
    decltype(&::BIO_free) BIO_free = nullptr;
    decltype(&::EVP_PKEY_new_raw_public_key) EVP_PKEY_new_raw_public_key = nullptr;
    decltype(&::d2i_PUBKEY) d2i_PUBKEY = nullptr;
    decltype(&::EVP_PKEY_get_id) EVP_PKEY_get_id = nullptr;
    decltype(&::EVP_MD_CTX_new) EVP_MD_CTX_new = nullptr;
    decltype(&::EVP_DigestVerifyInit) EVP_DigestVerifyInit = nullptr;
    decltype(&::EVP_DigestVerify) EVP_DigestVerify = nullptr;
    decltype(&::EVP_MD_CTX_free) EVP_MD_CTX_free = nullptr;
    decltype(&::EVP_PKEY_free) EVP_PKEY_free = nullptr;
    decltype(&::PEM_read_bio_PrivateKey) PEM_read_bio_PrivateKey = nullptr;
    decltype(&::EVP_DigestSignInit) EVP_DigestSignInit = nullptr;
    decltype(&::EVP_DigestSign) EVP_DigestSign = nullptr;
    decltype(&::EVP_PKEY_Q_keygen) EVP_PKEY_Q_keygen = nullptr;
    decltype(&::BIO_new) BIO_new = nullptr;
    decltype(&::BIO_s_mem) BIO_s_mem = nullptr;
    decltype(&::PEM_write_bio_PrivateKey) PEM_write_bio_PrivateKey = nullptr;
    decltype(&::BIO_ctrl) BIO_ctrl = nullptr;
    decltype(&::EVP_PKEY_get_raw_public_key) EVP_PKEY_get_raw_public_key = nullptr;
};

// The table, or nullptr when libcrypto cannot be loaded: then nothing verifies and nothing is signed.
const Crypto* Lib()
{
    // The table, the flag and the once_flag are function statics, so concurrent first calls bind
    // the symbols exactly once and later calls only read them.
    static Crypto c;
    static bool ok = false;
    static std::once_flag once;
    std::call_once(once, [] {
        // Never closed: keys and contexts may outlive any one call's scope.
        void* lib = LoadedLibrary::Open("libcrypto.so.3", "libcrypto", nullptr);
        const LoadedLibrary::Binder bind(lib, "libcrypto", nullptr);
        // The chain stops at the first missing symbol and leaves ok false, so a partly bound table
        // is never handed out.
        ok = lib
            && bind("BIO_new_mem_buf", c.BIO_new_mem_buf)
            && bind("PEM_read_bio_PUBKEY", c.PEM_read_bio_PUBKEY)
            && bind("BIO_free", c.BIO_free)
            && bind("EVP_PKEY_new_raw_public_key", c.EVP_PKEY_new_raw_public_key)
            && bind("d2i_PUBKEY", c.d2i_PUBKEY)
            && bind("EVP_PKEY_get_id", c.EVP_PKEY_get_id)
            && bind("EVP_MD_CTX_new", c.EVP_MD_CTX_new)
            && bind("EVP_DigestVerifyInit", c.EVP_DigestVerifyInit)
            && bind("EVP_DigestVerify", c.EVP_DigestVerify)
            && bind("EVP_MD_CTX_free", c.EVP_MD_CTX_free)
            && bind("EVP_PKEY_free", c.EVP_PKEY_free)
            && bind("PEM_read_bio_PrivateKey", c.PEM_read_bio_PrivateKey)
            && bind("EVP_DigestSignInit", c.EVP_DigestSignInit)
            && bind("EVP_DigestSign", c.EVP_DigestSign)
            && bind("EVP_PKEY_Q_keygen", c.EVP_PKEY_Q_keygen)
            && bind("BIO_new", c.BIO_new)
            && bind("BIO_s_mem", c.BIO_s_mem)
            && bind("PEM_write_bio_PrivateKey", c.PEM_write_bio_PrivateKey)
            && bind("BIO_ctrl", c.BIO_ctrl)
            && bind("EVP_PKEY_get_raw_public_key", c.EVP_PKEY_get_raw_public_key);
    });
    return ok ? &c : nullptr;
}

}

namespace Signature {

namespace {

// Returns a key the caller must free with EVP_PKEY_free, or nullptr.
EVP_PKEY* ReadKey(const QString& text)
{
    const Crypto* c = Lib();
    if (!c)
        return nullptr;
    // Surrounding whitespace is dropped first; Latin-1 is enough for PEM and base64 text.
    const QByteArray t = text.trimmed().toLatin1();
    if (t.isEmpty())
        return nullptr;
    if (t.startsWith("-----BEGIN")) {
        BIO* bio = c->BIO_new_mem_buf(t.constData(), int(t.size()));
        EVP_PKEY* key = bio ? c->PEM_read_bio_PUBKEY(bio, nullptr, nullptr, nullptr) : nullptr;
        c->BIO_free(bio);
        return key;
    }
    // Strict base64: any invalid character makes decoding fail and the key unreadable, instead of
    // being skipped.
    const auto decoded = QByteArray::fromBase64Encoding(t, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return nullptr;
    const QByteArray& raw = *decoded;
    // Exactly 32 bytes is taken as a raw Ed25519 public key. Any other length is parsed as a DER
    // SubjectPublicKeyInfo, such as the 44-byte DER form of an Ed25519 key.
    if (raw.size() == 32)
        return c->EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                           reinterpret_cast<const unsigned char*>(raw.constData()), size_t(raw.size()));
    const unsigned char* p = reinterpret_cast<const unsigned char*>(raw.constData());
    return c->d2i_PUBKEY(nullptr, &p, long(raw.size()));
}

}

bool VerifyEd25519(const QByteArray& data, const QByteArray& signature, const QString& publicKey)
{
    const Crypto* c = Lib();
    if (!c)
        return false;
    // The length check comes first, so a signature of the wrong size never gets as far as parsing
    // the key.
    if (signature.size() != 64)
        return false;
    EVP_PKEY* key = ReadKey(publicKey);
    if (!key)
        return false;
    bool ok = false;
    if (c->EVP_PKEY_id(key) == EVP_PKEY_ED25519) {
        EVP_MD_CTX* ctx = c->EVP_MD_CTX_new();
        // Ed25519 takes no separate digest, so the digest argument is null and the one-shot
        // EVP_DigestVerify runs over the whole data; only a return of 1 counts as valid.
        if (ctx && c->EVP_DigestVerifyInit(ctx, nullptr, nullptr, nullptr, key) == 1)
            ok = c->EVP_DigestVerify(ctx, reinterpret_cast<const unsigned char*>(signature.constData()), size_t(signature.size()),
                                  reinterpret_cast<const unsigned char*>(data.constData()), size_t(data.size())) == 1;
        c->EVP_MD_CTX_free(ctx);
    }
    c->EVP_PKEY_free(key);
    return ok;
}

bool VerifyEd25519Base64(const QByteArray& data, const QString& signatureBase64, const QString& publicKey)
{
    const auto sig = QByteArray::fromBase64Encoding(signatureBase64.trimmed().toLatin1(),
                                                    QByteArray::AbortOnBase64DecodingErrors);
    // Bad base64 gives false before the key is read.
    return sig && VerifyEd25519(data, *sig, publicKey);
}

namespace {

EVP_PKEY* ReadPrivateKey(const QByteArray& pem)
{
    const Crypto* c = Lib();
    if (!c)
        return nullptr;
    BIO* bio = c->BIO_new_mem_buf(pem.constData(), int(pem.size()));
    EVP_PKEY* key = bio ? c->PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr) : nullptr;
    c->BIO_free(bio);
    if (key && c->EVP_PKEY_id(key) != EVP_PKEY_ED25519) {
        c->EVP_PKEY_free(key);
        key = nullptr;
    }
    return key;
}

}

QByteArray SignEd25519(const QByteArray& data, const QByteArray& privateKeyPem)
{
    const Crypto* c = Lib();
    if (!c)
        return QByteArray();
    EVP_PKEY* key = ReadPrivateKey(privateKeyPem);
    if (!key)
        return QByteArray();
    // An Ed25519 signature is 64 bytes; len passes the buffer size in and the written length out.
    unsigned char sig[64];
    size_t len = sizeof sig;
    bool ok = false;
    EVP_MD_CTX* ctx = c->EVP_MD_CTX_new();
    if (ctx && c->EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, key) == 1)
        ok = c->EVP_DigestSign(ctx, sig, &len, reinterpret_cast<const unsigned char*>(data.constData()), size_t(data.size())) == 1;
    c->EVP_MD_CTX_free(ctx);
    c->EVP_PKEY_free(key);
    // Any failure after the key is read gives an empty array, and the context and key are freed
    // either way.
    return ok ? QByteArray(reinterpret_cast<const char*>(sig), int(len)) : QByteArray();
}

QByteArray NewEd25519KeyPem()
{
    const Crypto* c = Lib();
    if (!c)
        return QByteArray();
    EVP_PKEY* key = c->EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
    if (!key)
        return QByteArray();
    QByteArray out;
    BIO* bio = c->BIO_new(c->BIO_s_mem());
    // The null cipher and password arguments write the private key unencrypted.
    if (bio && c->PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr) == 1) {
        char* p = nullptr;
        const long n = c->BIO_get_mem_data(bio, &p);
        out = QByteArray(p, int(n));
    }
    c->BIO_free(bio);
    c->EVP_PKEY_free(key);
    return out;
}

QString PublicKeyBase64(const QByteArray& privateKeyPem)
{
    const Crypto* c = Lib();
    if (!c)
        return QString();
    EVP_PKEY* key = ReadPrivateKey(privateKeyPem);
    if (!key)
        return QString();
    // len goes in as 32 and comes back as the key length; 32 raw bytes encode to 44 base64
    // characters.
    unsigned char raw[32];
    size_t len = sizeof raw;
    const bool ok = c->EVP_PKEY_get_raw_public_key(key, raw, &len) == 1;
    c->EVP_PKEY_free(key);
    return ok ? QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(raw), int(len)).toBase64()) : QString();
}

}
