#pragma once

#include "platform/Result.h"

#include <QByteArray>
#include <QLatin1String>
#include <QString>
#include <QStringView>

namespace vrx {

// A publisher's ed25519 public key, decoded and checked once, where it is configured; whatever
// holds one can verify with it without looking at its text again.
class PublicKey {
public:
    // The key from its base64 text (surrounding white space allowed); fails with "no update key
    // configured" for an empty text and "malformed update key" for anything but 32 bytes.
    static Result<PublicKey> Decode(const QString &base64);

    // The public half of a secret key as keygen writes it (base64 of the 32-byte seed and the
    // 32-byte public key); fails for anything else.
    static Result<PublicKey> OfSecretKey(const QByteArray &secretKeyBase64);

    const QByteArray &Bytes() const { return KeyBytes; }

    // The key's short name: the first 8 bytes of the SHA-256 of its 32 bytes, as 16 lowercase
    // hex digits. It tells a publisher and a player which key is meant; it proves nothing (the
    // signature does).
    QString Id() const;
    // Whether the text has the form of an id. Whatever else a manifest names is neither shown
    // nor compared.
    static bool IsId(QStringView text);

private:
    explicit PublicKey(QByteArray bytes) : KeyBytes(std::move(bytes)) {}

    QByteArray KeyBytes;
};

// A signed manifest names the key that signed it by its id, in this attribute of its root.
// Launchers that know nothing of it pass over it as over any root attribute they do not read.
inline constexpr QLatin1String KeyIdAttribute("keyid");

// What the launcher believes, settled once at start-up. A launcher built for servers that do
// not sign takes manifests, files and new launchers as they come while no key is configured;
// every other launcher holds them to the publisher's key.
class UpdateTrust {
public:
    static UpdateTrust FromKeyText(const QString &base64, bool allowUnsigned);

    // False only for a build for servers that do not sign, without a key.
    bool RequiresSignatures() const { return Required; }
    // The key to verify with, or why no key can be used; checks fail with that reason.
    const Result<PublicKey> &Key() const { return Anchor; }

private:
    UpdateTrust(bool required, Result<PublicKey> key)
        : Required(required), Anchor(std::move(key)) {}

    bool Required;
    Result<PublicKey> Anchor;
};

} // namespace vrx
