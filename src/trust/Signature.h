#pragma once

#include "trust/PublicKey.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <memory>
#include <optional>

namespace vrx {

// Detached ed25519ph signatures (RFC 8032: ed25519 over the SHA-512 of the data) of published
// launcher builds. The pre-hash lets a download be checked as its bytes arrive, so a build is
// neither held in memory nor written twice. A signature file holds the 64-byte signature in
// base64 (surrounding white space allowed); keys are base64 too.

// Verifies a signature over everything handed to Update.
class SignatureCheck {
public:
    SignatureCheck();
    ~SignatureCheck();
    SignatureCheck(const SignatureCheck &) = delete;
    SignatureCheck &operator=(const SignatureCheck &) = delete;

    void Update(QByteArrayView piece);

    // Fails with the reason (malformed signature, mismatch, ...) unless the signature is valid
    // under the key. Ends the check.
    Status Verify(const QByteArray &signatureText, const PublicKey &key);

private:
    struct HashState;
    std::unique_ptr<HashState> Hash;
};

// Whether the text has the form of a signature: base64 of 64 bytes, nothing but white space
// around it. One that does and still fails was made with another key or over other bytes.
bool IsSignatureText(const QByteArray &signatureText);

// The same check over a file's bytes.
Status VerifyFileSignature(const QString &filePath, const QByteArray &signatureText,
                           const PublicKey &key);

// The same for the publisher's tool, which is handed keys as text: fails with why the file's
// signature does not verify under the base64 key (an unusable key included).
Status VerifyFileSignature(const QString &filePath, const QByteArray &signatureText,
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
