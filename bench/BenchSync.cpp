/*
 * Makes files and folders durable through fsync and syncfs, and lays out single files.
 * SyncEachFile() does the files first and the folder last, and an empty list of names syncs the
 * folder alone.
 */
#include "BenchSync.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <unistd.h>

namespace vrx::bench {

namespace {

bool SyncPath(const QString &path, int flags) {
    // A read-only descriptor is enough for fsync on Linux, and O_CLOEXEC keeps it out of child
    // processes.
    const int fd = ::open(QFile::encodeName(path).constData(), flags | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const bool synced = ::fsync(fd) == 0;
    // close() stands first so that the descriptor is released even when the fsync failed.
    return ::close(fd) == 0 && synced;
}

} // namespace

bool SyncEachFile(const QString &folder, const QStringList &names) {
    for (const QString &name : names) {
        if (!SyncPath(folder + u'/' + name, O_RDONLY)) {
            return false;
        }
    }
    return SyncPath(folder, O_RDONLY | O_DIRECTORY);
}

bool SyncFileSystem(const QString &folder) {
    const int fd =
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const bool synced = ::syncfs(fd) == 0;
    return ::close(fd) == 0 && synced;
}

bool LayOutFile(const QString &path, const QByteArray &bytes) {
    // Everything before the last slash is the folder: "/a/b/c.bin" needs "/a/b".
    QDir().mkpath(path.left(path.lastIndexOf(u'/')));
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace vrx::bench
