#pragma once

#include <QString>

#include <optional>

namespace vrx {

// The manifest comes over plain HTTP, so whoever sits on the wire writes its paths. These
// checks look at the text alone; where a path really leads is decided when it is resolved
// inside the section's folder.

// A folder or file name of the manifest, relative to an action's folder, with "\" turned
// into "/". Nothing when it could leave that folder: an absolute path, a drive letter, or
// any ".." segment (even one that would come back down: the system resolves "link/.."
// through the link's target, so a lexical check could not tell where it leads).
std::optional<QString> ManifestRelativePath(const QString &text);

// True when the server folder of a "file" element stays below the update path: no ".."
// segment, no leading separator, no scheme.
bool IsSafeUrlPath(const QString &text);

} // namespace vrx
