#pragma once
// Ed25519 signatures (OpenSSL) of downloaded files.
#include <QByteArray>
#include <QString>

namespace Signature {

// True when signature (64 bytes) is a valid Ed25519 signature of data under publicKey.
// The key is text: base64 of the 32 raw key bytes, base64 of a DER SubjectPublicKeyInfo, or a
// PEM "PUBLIC KEY" block. An empty or unreadable key verifies nothing.
bool VerifyEd25519(const QByteArray& data, const QByteArray& signature, const QString& publicKey);
// The same with the signature as base64 text (as update replies carry it).
bool VerifyEd25519Base64(const QByteArray& data, const QString& signatureBase64, const QString& publicKey);

// Signing, for the project's signing tool and the tests. privateKeyPem: a PEM "PRIVATE KEY"
// block of an Ed25519 key. Empty when the key is unreadable.
QByteArray SignEd25519(const QByteArray& data, const QByteArray& privateKeyPem);
// A new Ed25519 key as a PEM "PRIVATE KEY" block, and the public half of one as base64 of
// its 32 raw bytes (the form of the update_signing_key setting).
QByteArray NewEd25519KeyPem();
QString PublicKeyBase64(const QByteArray& privateKeyPem);

}
