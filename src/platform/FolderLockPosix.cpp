#include "platform/FolderLock.h"

#include "platform/Folder.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace vrx {

FolderLock::~FolderLock() {
    Unlock();
}

void FolderLock::Unlock() {
    if (Fd >= 0) {
        ::close(Fd);
        Fd = -1;
    }
}

bool FolderLock::TryLock(const QString &folder) {
    return Take(folder, false);
}

bool FolderLock::Lock(const QString &folder) {
    return Take(folder, true);
}

bool FolderLock::Take(const QString &folder, bool wait) {
    if (Fd >= 0) {
        return true;
    }
    const int fd = ::open(NativeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    int result = 0;
    do {
        result = ::flock(fd, wait ? LOCK_EX : LOCK_EX | LOCK_NB);
    } while (result != 0 && wait && errno == EINTR);
    if (result != 0) {
        ::close(fd);
        return false;
    }
    Fd = fd;
    return true;
}

} // namespace vrx
