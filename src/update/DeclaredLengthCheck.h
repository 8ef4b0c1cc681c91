#pragma once

#include "update/DownloadCheck.h"

namespace vrx {

// A body that ends before its declared length was cut off on the way: a dropped connection,
// not a file.
class DeclaredLengthCheck : public DownloadCheck {
public:
    void Begin(qint64 declaredSize) override { Declared = declaredSize; }

    std::optional<QString> Verdict(qint64 bodySize) override {
        if (const std::optional<QString> reason = CutShort(Declared, bodySize)) {
            return QStringLiteral("Error: Update server not available. (") + *reason + u')';
        }
        return std::nullopt;
    }

    // Why a body of bodySize bytes is not the whole of what was declared (-1: nothing was).
    static std::optional<QString> CutShort(qint64 declared, qint64 bodySize) {
        if (declared < 0 || bodySize == declared) {
            return std::nullopt;
        }
        return QStringLiteral("The connection closed after %1 of %2 bytes")
            .arg(bodySize)
            .arg(declared);
    }

private:
    qint64 Declared = -1;
};

} // namespace vrx
