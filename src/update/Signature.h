#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace vrx {

// Detached ed25519 signatures of published launcher builds. A signature file holds the
// 64-byte signature in base64 (surrounding white space allowed); keys are base64 too.

// Gives nothing when the file's bytes carry a valid signature under the public key,
// otherwise the reason (no key configured, malformed key or signature, mismatch, ...).
std::optional<QString> VerifyFileSignature(const QString &filePath, const QByteArray &signatureText,
                                           const QString &publicKeyBase64);

struct SigningKeyPair {
    QByteArray PublicKeyBase64;
    QByteArray SecretKeyBase64;
};

// A fresh key pair; both parts empty when the system offers no randomness.
SigningKeyPair GenerateSigningKeyPair();

// Base64 signature of the file's bytes; empty when the file or the key cannot be used.
QByteArray SignFile(const QString &filePath, const QByteArray &secretKeyBase64);

} // namespace vrx
