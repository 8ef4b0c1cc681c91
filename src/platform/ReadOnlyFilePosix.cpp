#include "platform/ReadOnlyFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vrx {

ReadOnlyFile::ReadOnlyFile(const Folder &folder, const QByteArray &name, int *error)
    : Fd(::openat(folder.Handle(), name.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC)) {
    if (error) {
        *error = Fd < 0 ? errno : 0;
    }
}

EntryInfo ReadOnlyFile::Identity() const {
    EntryInfo entry;
    struct stat info {};
    if (Fd < 0 || ::fstat(Fd, &info) != 0) {
        entry.Error = Fd < 0 ? EBADF : errno;
        return entry;
    }
    entry.Type = S_ISREG(info.st_mode) ? EntryInfo::Kind::File : EntryInfo::Kind::Other;
    entry.OwnerWritable = (info.st_mode & S_IWUSR) != 0;
    entry.Mode = info.st_mode & 07777;
    entry.Device = info.st_dev;
    entry.Inode = info.st_ino;
    return entry;
}

} // namespace vrx
