#pragma once

#include "download/DownloadCheck.h"
#include "trust/ParallelSha256.h"
#include "trust/Sha256.h"

#include <QByteArray>

#include <memory>

namespace vrx {

// The SHA-256 the manifest declares for a file, computed as the body streams, so the check
// costs no second pass over what was written. A large body is hashed on a second core.
class DigestCheck : public DownloadCheck {
public:
    DigestCheck(QByteArray expected, QString name, qint64 expectedSize)
        : Expected(std::move(expected)), Name(std::move(name)), ExpectedSize(expectedSize) {}

    void Begin(qint64) override {
        Small.reset();
        Large.reset();
        if (ExpectedSize >= ParallelFrom) {
            Large = std::make_unique<ParallelSha256>();
        } else {
            Small = std::make_unique<Sha256>();
        }
    }

    bool Feed(QByteArrayView piece) override {
        if (Large) {
            Large->Update(piece);
        } else if (Small) {
            Small->Update(piece);
        }
        return true;
    }

    Status Verdict(qint64) override {
        const QByteArray digest = Large ? Large->Final() : Small ? Small->Final() : QByteArray();
        if (!digest.isEmpty() && digest == Expected) {
            return {};
        }
        return Failure{QStringLiteral("Error: Checksum mismatch: ") + Name};
    }

private:
    // Below this a second thread costs more than it saves.
    static constexpr qint64 ParallelFrom = 4 * 1024 * 1024;

    QByteArray Expected;
    QString Name;
    qint64 ExpectedSize;
    std::unique_ptr<Sha256> Small;
    std::unique_ptr<ParallelSha256> Large;
};

} // namespace vrx
