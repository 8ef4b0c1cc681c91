#pragma once

#include "update/DownloadCheck.h"
#include "update/Signature.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <variant>

namespace vrx {

// Code fetched over plain HTTP is never run unless its publisher signed it: a new launcher
// must carry a detached signature, published beside it, that verifies under the update key.
class LauncherSignatureCheck : public DownloadCheck {
public:
    // The signature file's text, or why it could not be had.
    using SignatureSource = std::function<std::variant<QByteArray, QString>()>;

    LauncherSignatureCheck(QString updateKey, SignatureSource fetchSignature)
        : UpdateKey(std::move(updateKey)), FetchSignature(std::move(fetchSignature)) {}

    bool Feed(QByteArrayView piece) override {
        Check.Update(piece);
        return true;
    }

    // Fetches the signature only when a usable key could verify it at all.
    std::optional<QString> Verdict(qint64 bodySize) override;

    // The signature that passed, so the bytes on disk can be held against it again.
    const QByteArray &Signature() const { return Verified; }

private:
    std::optional<QString> Reason();

    QString UpdateKey;
    SignatureSource FetchSignature;
    SignatureCheck Check;
    QByteArray Verified;
};

} // namespace vrx
