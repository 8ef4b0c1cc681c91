#pragma once

#include "platform/Folder.h"

#include <QByteArray>
#include <QString>

#include <initializer_list>
#include <limits>
#include <vector>

namespace vrx {

// Removes what lies in the folder `name` inside `parent`, and the folder itself when
// removeRoot. The walk never follows a symbolic link: a link is removed as an entry. It never
// crosses into another mount: a folder mounted there (even the same disk mounted a second
// time) fails with EXDEV, as does `name` itself when it is one. An entry
// that is not a plain folder (a read-only file, a folder its owner may not change) fails.
// With stopOnError the walk ends at the first failure and leaves the rest; without it, the
// outcome follows the last entry handled. Gives 0, or the error code of the last failing call.
int RemoveTree(const Folder &parent, const QByteArray &name, bool stopOnError, bool removeRoot);

// Files that RemoveFilesNamed takes away: those whose name matches, last changed before
// ModifiedBeforeMs (milliseconds since 1970, UTC; by default whenever).
struct FileRule {
    bool (*Matches)(const QByteArray &name) = nullptr;
    qint64 ModifiedBeforeMs = std::numeric_limits<qint64>::max();
};

// Walks the whole tree below root once, without following links or entering another mount,
// and removes every regular file that one of the rules takes. Nothing is reported: what cannot
// be removed is left for the next walk.
void RemoveFilesNamed(const Folder &root, std::initializer_list<FileRule> rules);

// The same for a path ending with the delimiter. A path that is not a folder itself (a link
// to one included) gives false. True when everything asked for was removed; errno then holds
// the code of the failing call.
bool DeleteTree(const QString &path, bool StopOnError, bool RemoveRoot);

} // namespace vrx
