#pragma once

// Inside the platform layer only: how this system writes the paths that ResolveInside meets in
// a link's target. Each half (PathInsidePosix.cpp, PathInsideWin.cpp) states its system's
// facts; the walk itself is written once, in PathInside.cpp.

#include <QByteArray>

namespace vrx::paths {

// Whether c separates the parts of a link's target.
bool IsSeparator(char c);
// Whether a link's target names a place from the top of a file system rather than from the
// folder the link lies in.
bool IsAbsolute(const QByteArray &target);
// Whether the system takes two paths that differ only in letter case for one.
extern const bool IgnoreCase;
// How many links the system itself follows on one path.
extern const int MostLinks;

} // namespace vrx::paths
