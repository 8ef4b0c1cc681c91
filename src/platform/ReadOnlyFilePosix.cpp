#include "platform/ReadOnlyFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace vrx {

namespace {

constexpr size_t PieceSize = 256 * 1024;

} // namespace

ReadOnlyFile::ReadOnlyFile(const Folder &folder, const QByteArray &name, int *error)
    : Fd(::openat(folder.Handle(), name.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC)) {
    if (error) {
        *error = Fd < 0 ? errno : 0;
    }
}

ReadOnlyFile::~ReadOnlyFile() {
    if (Fd >= 0) {
        ::close(Fd);
    }
}

ReadOnlyFile::ReadOnlyFile(ReadOnlyFile &&other) noexcept : Fd(std::exchange(other.Fd, -1)) {}

ReadOnlyFile &ReadOnlyFile::operator=(ReadOnlyFile &&other) noexcept {
    if (this != &other) {
        if (Fd >= 0) {
            ::close(Fd);
        }
        Fd = std::exchange(other.Fd, -1);
    }
    return *this;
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

int ReadOnlyFile::ReadAll(const std::function<void(QByteArrayView)> &feed) const {
    if (Fd < 0) {
        return EBADF;
    }
    std::vector<char> buffer(PieceSize);
    off_t offset = 0;
    for (;;) {
        const ssize_t count = ::pread(Fd, buffer.data(), buffer.size(), offset);
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        if (count == 0) {
            return 0;
        }
        feed(QByteArrayView(buffer.data(), count));
        offset += count;
    }
}

} // namespace vrx
