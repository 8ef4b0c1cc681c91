#include "platform/FolderLock.h"

#include "platform/Folder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace vrx {

FolderLock::~FolderLock() {
    if (Fd >= 0) {
        ::close(Fd);
    }
}

bool FolderLock::TryLock(const QString &folder) {
    if (Fd >= 0) {
        return true;
    }
    const int fd = ::open(NativeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    Fd = fd;
    return true;
}

} // namespace vrx
