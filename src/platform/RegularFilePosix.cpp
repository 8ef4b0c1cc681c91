#include "platform/RegularFile.h"

#include "platform/Folder.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vrx {

namespace {

bool IsSpecial(const struct stat &info) {
    return !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode);
}

FileContent Failed(int error) {
    FileContent content;
    content.Result = FileContent::Kind::Failed;
    content.Error = error;
    return content;
}

} // namespace

FileContent ReadRegularFile(const QString &path) {
    const QByteArray native = NativeName(path);
    struct stat info {};
    if (::stat(native.constData(), &info) != 0) {
        return errno == ENOENT || errno == ENOTDIR ? FileContent() : Failed(errno);
    }
    FileContent content;
    if (IsSpecial(info)) {
        content.Result = FileContent::Kind::Special;
        return content;
    }
    // Without waiting, should a special file have taken the name since.
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return Failed(errno);
    }
    if (::fstat(fd, &info) != 0) {
        const int error = errno;
        ::close(fd);
        return Failed(error);
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        if (S_ISDIR(info.st_mode)) {
            return Failed(EISDIR);
        }
        content.Result = FileContent::Kind::Special;
        return content;
    }
    content.Opened = true;
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            content.Result = FileContent::Kind::Failed;
            content.Error = errno;
            content.Bytes.clear();
            ::close(fd);
            return content;
        }
        if (count == 0) {
            break;
        }
        content.Bytes.append(buffer, count);
    }
    ::close(fd);
    content.Result = FileContent::Kind::Read;
    return content;
}

bool IsSpecialFile(const QString &path) {
    struct stat info {};
    return ::stat(NativeName(path).constData(), &info) == 0 && IsSpecial(info);
}

QString LinkedPath(const QString &path) {
    const QByteArray native = NativeName(path);
    struct stat info {};
    if (::lstat(native.constData(), &info) != 0 || !S_ISLNK(info.st_mode)) {
        return {};
    }
    char *resolved = ::realpath(native.constData(), nullptr);
    if (!resolved) {
        return {};
    }
    const QString real = DecodedName(QByteArray(resolved));
    ::free(resolved);
    return real;
}

} // namespace vrx
