#include "platform/core/Signature.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

namespace Signature {

namespace {

EVP_PKEY* ReadKey(const QString& text)
{
    const QByteArray t = text.trimmed().toLatin1();
    if (t.isEmpty())
        return nullptr;
    if (t.startsWith("-----BEGIN")) {
        BIO* bio = BIO_new_mem_buf(t.constData(), int(t.size()));
        EVP_PKEY* key = bio ? PEM_read_bio_PUBKEY(bio, nullptr, nullptr, nullptr) : nullptr;
        BIO_free(bio);
        return key;
    }
    const auto decoded = QByteArray::fromBase64Encoding(t, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return nullptr;
    const QByteArray& raw = *decoded;
    if (raw.size() == 32)
        return EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                           reinterpret_cast<const unsigned char*>(raw.constData()), size_t(raw.size()));
    const unsigned char* p = reinterpret_cast<const unsigned char*>(raw.constData());
    return d2i_PUBKEY(nullptr, &p, long(raw.size()));
}

}

bool VerifyEd25519(const QByteArray& data, const QByteArray& signature, const QString& publicKey)
{
    if (signature.size() != 64)
        return false;
    EVP_PKEY* key = ReadKey(publicKey);
    if (!key)
        return false;
    bool ok = false;
    if (EVP_PKEY_id(key) == EVP_PKEY_ED25519) {
        EVP_MD_CTX* ctx = EVP_MD_CTX_new();
        if (ctx && EVP_DigestVerifyInit(ctx, nullptr, nullptr, nullptr, key) == 1)
            ok = EVP_DigestVerify(ctx, reinterpret_cast<const unsigned char*>(signature.constData()), size_t(signature.size()),
                                  reinterpret_cast<const unsigned char*>(data.constData()), size_t(data.size())) == 1;
        EVP_MD_CTX_free(ctx);
    }
    EVP_PKEY_free(key);
    return ok;
}

bool VerifyEd25519Base64(const QByteArray& data, const QString& signatureBase64, const QString& publicKey)
{
    const auto sig = QByteArray::fromBase64Encoding(signatureBase64.trimmed().toLatin1(),
                                                    QByteArray::AbortOnBase64DecodingErrors);
    return sig && VerifyEd25519(data, *sig, publicKey);
}

namespace {

EVP_PKEY* ReadPrivateKey(const QByteArray& pem)
{
    BIO* bio = BIO_new_mem_buf(pem.constData(), int(pem.size()));
    EVP_PKEY* key = bio ? PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr) : nullptr;
    BIO_free(bio);
    if (key && EVP_PKEY_id(key) != EVP_PKEY_ED25519) {
        EVP_PKEY_free(key);
        key = nullptr;
    }
    return key;
}

}

QByteArray SignEd25519(const QByteArray& data, const QByteArray& privateKeyPem)
{
    EVP_PKEY* key = ReadPrivateKey(privateKeyPem);
    if (!key)
        return QByteArray();
    unsigned char sig[64];
    size_t len = sizeof sig;
    bool ok = false;
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    if (ctx && EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, key) == 1)
        ok = EVP_DigestSign(ctx, sig, &len, reinterpret_cast<const unsigned char*>(data.constData()), size_t(data.size())) == 1;
    EVP_MD_CTX_free(ctx);
    EVP_PKEY_free(key);
    return ok ? QByteArray(reinterpret_cast<const char*>(sig), int(len)) : QByteArray();
}

QByteArray NewEd25519KeyPem()
{
    EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
    if (!key)
        return QByteArray();
    QByteArray out;
    BIO* bio = BIO_new(BIO_s_mem());
    if (bio && PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr) == 1) {
        char* p = nullptr;
        const long n = BIO_get_mem_data(bio, &p);
        out = QByteArray(p, int(n));
    }
    BIO_free(bio);
    EVP_PKEY_free(key);
    return out;
}

QString PublicKeyBase64(const QByteArray& privateKeyPem)
{
    EVP_PKEY* key = ReadPrivateKey(privateKeyPem);
    if (!key)
        return QString();
    unsigned char raw[32];
    size_t len = sizeof raw;
    const bool ok = EVP_PKEY_get_raw_public_key(key, raw, &len) == 1;
    EVP_PKEY_free(key);
    return ok ? QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(raw), int(len)).toBase64()) : QString();
}

}
