#pragma once

#include "platform/Result.h"

#include <QByteArray>
#include <QString>

namespace vrx {

// A publisher's ed25519 public key, decoded and checked once, where it is configured; whatever
// holds one can verify with it without looking at its text again.
class PublicKey {
public:
    // The key from its base64 text (surrounding white space allowed); fails with "no update key
    // configured" for an empty text and "malformed update key" for anything but 32 bytes.
    static Result<PublicKey> Decode(const QString &base64);

    const QByteArray &Bytes() const { return KeyBytes; }

private:
    explicit PublicKey(QByteArray bytes) : KeyBytes(std::move(bytes)) {}

    QByteArray KeyBytes;
};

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
