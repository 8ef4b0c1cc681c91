#include "platform/Folder.h"

namespace vrx {

bool SameName(const QByteArray &a, const QByteArray &b, bool ignoreCase) {
    if (a == b) {
        return true;
    }
    return ignoreCase && DecodedName(a).compare(DecodedName(b), Qt::CaseInsensitive) == 0;
}

} // namespace vrx
