#pragma once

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

// Why a configured public key cannot be used ("no update key configured", "malformed update
// key"), or nothing when it can.
std::optional<QString> UpdateKeyProblem(const QString &publicKeyBase64);

// Verifies a signature over everything handed to Update.
class SignatureCheck {
public:
    SignatureCheck();
    ~SignatureCheck();
    SignatureCheck(const SignatureCheck &) = delete;
    SignatureCheck &operator=(const SignatureCheck &) = delete;

    void Update(QByteArrayView piece);

    // Gives nothing when the signature is valid under the public key, otherwise the reason
    // (no key configured, malformed key or signature, mismatch, ...). Ends the check.
    std::optional<QString> Verify(const QByteArray &signatureText, const QString &publicKeyBase64);

private:
    struct HashState;
    std::unique_ptr<HashState> Hash;
};

// The same check over a file's bytes.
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
