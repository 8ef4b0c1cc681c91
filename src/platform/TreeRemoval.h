#pragma once

#include "platform/Folder.h"

#include <QByteArray>
#include <QString>

namespace vrx {

// Removes what lies in the folder `name` inside `parent`, and the folder itself when
// removeRoot. The walk never follows a symbolic link: a link is removed as an entry. An entry
// that is not a plain folder (a read-only file, a folder its owner may not change) fails.
// With stopOnError the walk ends at the first failure and leaves the rest; without it, the
// outcome follows the last entry handled. Gives 0, or the error code of the last failing call.
int RemoveTree(const Folder &parent, const QByteArray &name, bool stopOnError, bool removeRoot);

// Walks the whole tree below root without following links and removes every regular file whose
// name matches. Nothing is reported: what cannot be removed is left for the next walk.
void RemoveFilesNamed(const Folder &root, bool (*matches)(const QByteArray &name));

// The same for a path ending with the delimiter. A path that is not a folder itself (a link
// to one included) gives false. True when everything asked for was removed; errno then holds
// the code of the failing call.
bool DeleteTree(const QString &path, bool StopOnError, bool RemoveRoot);

} // namespace vrx
