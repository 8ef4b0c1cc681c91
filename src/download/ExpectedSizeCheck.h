#pragma once

#include "download/DownloadCheck.h"

namespace vrx {

// The size the manifest declares for a file. A body that runs past it is cut off at once, so
// an endless answer costs nothing; one that ends short, or an answer that declares another
// length, is not the file the manifest means.
class ExpectedSizeCheck : public DownloadCheck {
public:
    ExpectedSizeCheck(qint64 expected, QString name) : Expected(expected), Name(std::move(name)) {}

    void Begin(qint64 declaredSize) override {
        Received = 0;
        Lie = declaredSize >= 0 && declaredSize != Expected;
    }

    bool Feed(QByteArrayView piece) override {
        Received += piece.size();
        return !Lie && Received <= Expected;
    }

    Status Verdict(qint64) override {
        if (!Lie && Received == Expected) {
            return {};
        }
        return Failure{QStringLiteral("Error: Checksum mismatch: ") + Name};
    }

private:
    qint64 Expected;
    QString Name;
    qint64 Received = 0;
    bool Lie = false;
};

} // namespace vrx
