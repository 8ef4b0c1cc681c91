#pragma once

#include "download/DownloadCheck.h"

namespace vrx {

// A body that ends before its declared length was cut off on the way: a dropped connection,
// not a file.
class DeclaredLengthCheck : public DownloadCheck {
public:
    void Begin(qint64 declaredSize) override { Declared = declaredSize; }

    Status Verdict(qint64 bodySize) override {
        if (const Status whole = Whole(Declared, bodySize); !whole) {
            return Failure{QStringLiteral("Error: Update server not available. (") + whole.Error() +
                           u')'};
        }
        return {};
    }

    // Fails when a body of bodySize bytes is not the whole of what was declared (-1: nothing
    // was), saying why.
    static Status Whole(qint64 declared, qint64 bodySize) {
        if (declared < 0 || bodySize == declared) {
            return {};
        }
        return Failure{QStringLiteral("The connection closed after %1 of %2 bytes")
                           .arg(bodySize)
                           .arg(declared)};
    }

private:
    qint64 Declared = -1;
};

} // namespace vrx
