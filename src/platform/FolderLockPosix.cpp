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

FolderLock::Attempt FolderLock::TryTake(const QString &folder) {
    return Take(folder, false);
}

bool FolderLock::Lock(const QString &folder) {
    return Take(folder, true) == Attempt::Taken;
}

FolderLock::Attempt FolderLock::Take(const QString &folder, bool wait) {
    if (Fd >= 0) {
        return Attempt::Taken;
    }
    const int fd = ::open(NativeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return Attempt::Failed;
    }
    int result = 0;
    do {
        result = ::flock(fd, wait ? LOCK_EX : LOCK_EX | LOCK_NB);
    } while (result != 0 && wait && errno == EINTR);
    if (result != 0) {
        const int error = errno;
        ::close(fd);
        return error == EWOULDBLOCK ? Attempt::Busy : Attempt::Failed;
    }
    Fd = fd;
    return Attempt::Taken;
}

} // namespace vrx
