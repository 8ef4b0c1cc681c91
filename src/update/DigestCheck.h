#pragma once

#include "update/DownloadCheck.h"
#include "update/Sha256.h"

#include <QByteArray>

#include <memory>

namespace vrx {

// The SHA-256 the manifest declares for a file, computed as the body streams, so the check
// costs no second pass over what was written.
class DigestCheck : public DownloadCheck {
public:
    DigestCheck(QByteArray expected, QString name)
        : Expected(std::move(expected)), Name(std::move(name)) {}

    void Begin(qint64) override { Hash = std::make_unique<Sha256>(); }

    bool Feed(QByteArrayView piece) override {
        Hash->Update(piece);
        return true;
    }

    std::optional<QString> Verdict(qint64) override {
        if (Hash && Hash->Final() == Expected) {
            return std::nullopt;
        }
        return QStringLiteral("Error: Checksum mismatch: ") + Name;
    }

private:
    QByteArray Expected;
    QString Name;
    std::unique_ptr<Sha256> Hash = std::make_unique<Sha256>();
};

} // namespace vrx
