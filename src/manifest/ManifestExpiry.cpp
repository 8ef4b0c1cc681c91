#include "manifest/ManifestExpiry.h"

namespace vrx {

bool IsExpired(const QString &expires, const QDateTime &now) {
    if (expires.isEmpty()) {
        return false;
    }
    QDateTime until = QDateTime::fromString(expires.trimmed(), Qt::ISODateWithMs);
    if (!until.isValid()) {
        return true;
    }
    if (until.timeSpec() == Qt::LocalTime) {
        until.setTimeSpec(Qt::UTC); // written without a zone: meant as UTC
    }
    return until <= now;
}

} // namespace vrx
