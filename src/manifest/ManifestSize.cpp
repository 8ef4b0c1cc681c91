/*
 * Parses a byte count from decimal text, refusing any character outside 0 to 9.
 */
#include "manifest/ManifestSize.h"

namespace vrx {

std::optional<qint64> ManifestSize(const QString &text) {
    // Eighteen nines fit a qint64, so the loop cannot overflow.
    if (text.isEmpty() || text.size() > 18) {
        return std::nullopt;
    }
    qint64 value = 0;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9') {
            return std::nullopt;
        }
        value = value * 10 + (c.unicode() - u'0');
    }
    return value;
}

} // namespace vrx
