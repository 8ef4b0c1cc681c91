#include "platform/PathInsideCalls.h"

namespace vrx::paths {

// A link's target is written the system's way, and Windows takes either slash.
bool IsSeparator(char c) {
    return c == '\\' || c == '/';
}

// "C:\\x", "\\server\\share", or "\\x" (rooted on the current drive): anything but a path
// relative to the link's own folder.
bool IsAbsolute(const QByteArray &target) {
    return target.startsWith('\\') || target.startsWith('/') ||
           (target.size() >= 2 && target[1] == ':');
}

// Names on Windows match whatever their case.
const bool IgnoreCase = true;
// As the system allows for one path.
const int MostLinks = 63;

} // namespace vrx::paths
