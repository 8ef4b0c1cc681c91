#include "platform/DiskState.h"

#include "platform/SystemError.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace vrx {

Status SyncFolder(const Folder &folder) {
    // fsync needs a descriptor that is really open, which a path handle is not.
    const int fd = ::openat(folder.Handle(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return Failure{SystemMessage(errno)};
    }
    // File systems that cannot sync a folder say EINVAL; their entries are written with the files.
    const int code = ::fsync(fd) == 0 || errno == EINVAL ? 0 : errno;
    ::close(fd);
    if (code != 0) {
        return Failure{SystemMessage(code)};
    }
    return {};
}

std::optional<DiskSpace> SpaceOf(NativeHandle file) {
    struct statvfs info {};
    if (::fstatvfs(int(file), &info) != 0) {
        return std::nullopt;
    }
    DiskSpace space;
    space.Available = qint64(info.f_bavail) * qint64(info.f_frsize);
    space.Total = qint64(info.f_blocks) * qint64(info.f_frsize);
    return space;
}

} // namespace vrx
