#include "platform/PathInsideCalls.h"

namespace vrx::paths {

bool IsSeparator(char c) {
    return c == '/';
}

bool IsAbsolute(const QByteArray &target) {
    return target.startsWith('/');
}

const bool IgnoreCase = false;
const int MostLinks = 40;

} // namespace vrx::paths
