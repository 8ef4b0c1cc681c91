#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <sys/stat.h>

namespace vrx {

// The file-system name of a path, for the system calls whose error codes the log reports.
inline QByteArray NativePath(const QString &path) {
    return QFile::encodeName(path);
}

// A file without its owner's write permission stands for a read-only file, which the
// manifests' platform never deletes. Root ignores the bit, so it has to be tested by hand.
inline bool IsReadOnlyFile(const struct stat &info) {
    return S_ISREG(info.st_mode) && (info.st_mode & S_IWUSR) == 0;
}

} // namespace vrx
