#pragma once

#include <QString>

#include <optional>

namespace vrx {

// The manifest comes over plain HTTP, so whoever sits on the wire writes its paths. These
// checks keep every path an update action builds inside the folder the section applies to.

// A folder or file name of the manifest, relative to an action's folder, with "\" turned
// into "/". Nothing when it could leave that folder: an absolute path, a drive letter, or
// any ".." segment (even one that would come back down: the system resolves "link/.."
// through the link's target, so a lexical check could not tell where it leads).
std::optional<QString> ManifestRelativePath(const QString &text);

// True when the server folder of a "file" element stays below the update path: no ".."
// segment, no leading separator, no scheme.
bool IsSafeUrlPath(const QString &text);

// Where path really lies: the canonical form of its nearest existing ancestor (symbolic
// links resolved) followed by the parts that do not exist yet. With followLast false the
// last part is kept as it is, for calls that act on a link itself rather than its target.
// Empty when an existing part cannot be resolved (a dangling link, a loop).
QString ResolvedLocation(const QString &path, bool followLast);

// True when path, resolved as above, is the folder base or lies below it.
bool LiesWithin(const QString &base, const QString &path, bool followLast);

} // namespace vrx
