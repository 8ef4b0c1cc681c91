#pragma once

#include "core/ModInfo.h"

#include <QString>

namespace vrx {

// The first ShortFieldLength characters of a value. Characters outside the basic plane
// count once and are kept whole, so a cut never leaves half a surrogate pair behind.
inline QString ShortField(const QString &value) {
    qsizetype end = 0;
    for (int kept = 0; kept < ShortFieldLength && end < value.size(); ++kept) {
        const bool pair = value.at(end).isHighSurrogate() && end + 1 < value.size() &&
                          value.at(end + 1).isLowSurrogate();
        end += pair ? 2 : 1;
    }
    return value.left(end);
}

} // namespace vrx
