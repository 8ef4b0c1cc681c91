#pragma once

#include "download/DownloadCheck.h"
#include "trust/Signature.h"

#include <QByteArray>
#include <QString>

#include <functional>

namespace vrx {

// Code fetched over plain HTTP is never run unless its publisher signed it: a new launcher
// must carry a detached signature, published beside it, that verifies under the update key.
class LauncherSignatureCheck : public DownloadCheck {
public:
    // The signature file's text, or why it could not be had.
    using SignatureSource = std::function<Result<QByteArray>()>;

    LauncherSignatureCheck(Result<PublicKey> key, SignatureSource fetchSignature)
        : Key(std::move(key)), FetchSignature(std::move(fetchSignature)) {}

    bool Feed(QByteArrayView piece) override {
        Hash.Update(piece);
        return true;
    }

    // Fetches the signature only when a usable key could verify it at all.
    Status Verdict(qint64 bodySize) override;

    // The signature that passed, so the bytes on disk can be held against it again.
    const QByteArray &Signature() const { return Verified; }

private:
    Status Check();

    Result<PublicKey> Key;
    SignatureSource FetchSignature;
    SignatureCheck Hash;
    QByteArray Verified;
};

} // namespace vrx
