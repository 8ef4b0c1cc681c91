#pragma once

#include "platform/Folder.h"

#include <QByteArray>
#include <QString>

namespace vrx {

// Removes what lies in the folder `name` inside `parent`, and the folder itself when
// removeRoot. The walk never follows a symbolic link: a link is removed as an entry. It never
// crosses into another mount: a folder mounted there (even the same disk mounted a second
// time) fails with EXDEV, as does `name` itself when it is one. An entry
// that is not a plain folder (a read-only file, a folder its owner may not change) fails.
// With stopOnError the walk ends at the first failure and leaves the rest; without it, the
// outcome follows the last entry handled. Gives 0, or the error code of the last failing call.
int RemoveTree(const Folder &parent, const QByteArray &name, bool stopOnError, bool removeRoot);

// Walks the whole tree below root without following links or entering another mount, and
// removes every regular file whose name matches. Nothing is reported: what cannot be removed
// is left for the next walk.
void RemoveFilesNamed(const Folder &root, bool (*matches)(const QByteArray &name));
// The same, only for files last changed before modifiedBeforeMs (milliseconds since 1970, UTC).
void RemoveFilesNamed(const Folder &root, bool (*matches)(const QByteArray &name),
                      qint64 modifiedBeforeMs);

// The same for a path ending with the delimiter. A path that is not a folder itself (a link
// to one included) gives false. True when everything asked for was removed; errno then holds
// the code of the failing call.
bool DeleteTree(const QString &path, bool StopOnError, bool RemoveRoot);

} // namespace vrx
