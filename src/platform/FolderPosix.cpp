#include "platform/Folder.h"

#include "platform/FolderCalls.h"

#include "platform/ByteText.h"
#include "platform/PosixFiles.h"

#include <QList>

#include <cerrno>
#include <climits>
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace vrx {

EntryInfo posix::Describe(const struct stat &info) {
    EntryInfo entry;
    if (S_ISREG(info.st_mode)) {
        entry.Type = EntryInfo::Kind::File;
    } else if (S_ISDIR(info.st_mode)) {
        entry.Type = EntryInfo::Kind::Directory;
    } else if (S_ISLNK(info.st_mode)) {
        entry.Type = EntryInfo::Kind::Link;
    } else {
        entry.Type = EntryInfo::Kind::Other;
    }
    entry.OwnerWritable = (info.st_mode & S_IWUSR) != 0;
    entry.Mode = info.st_mode & 07777;
    entry.Device = info.st_dev;
    entry.Inode = info.st_ino;
    entry.Size = info.st_size;
    entry.Links = unsigned(info.st_nlink);
    entry.ModifiedMs = qint64(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1000000;
    return entry;
}

namespace {

using posix::Describe;

int Result(int returned) {
    return returned == 0 ? 0 : errno;
}

} // namespace

QByteArray NativeName(const QString &name) {
    return BytesFromText(name);
}

QString DecodedName(const QByteArray &name) {
    return TextFromBytes(name);
}

void folders::CloseHandle(NativeHandle handle) {
    ::close(int(handle));
}

Folder Folder::Open(const QString &path, int *error) {
    const QByteArray native = NativeName(path);
    const int fd = ::open(native.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        if (error) {
            *error = errno;
        }
        return {};
    }
    if (error) {
        *error = 0;
    }
    return Folder(fd);
}

Folder Folder::Duplicate() const {
    return Folder(Fd >= 0 ? ::fcntl(Fd, F_DUPFD_CLOEXEC, 0) : -1).WithKeyOf(*this);
}

QByteArray Folder::RealPath() const {
    // The system keeps the path of every open descriptor up to date, renames included.
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(Fd);
    QByteArray path(PATH_MAX, Qt::Uninitialized);
    const ssize_t size = ::readlink(self.constData(), path.data(), path.size());
    if (Fd < 0 || size <= 0 || size >= path.size() || path[0] != '/') {
        return {};
    }
    path.truncate(size);
    return path;
}

EntryInfo Folder::Identity() const {
    struct stat info {};
    if (::fstat(Fd, &info) != 0) {
        EntryInfo missing;
        missing.Error = errno;
        return missing;
    }
    return Describe(info);
}

namespace {

// The name with every ASCII letter's case swapped; empty when it holds no letter.
QByteArray SwappedCase(const QByteArray &name) {
    QByteArray swapped = name;
    bool changed = false;
    for (char &c : swapped) {
        if (c >= 'a' && c <= 'z') {
            c = char(c - 'a' + 'A');
            changed = true;
        } else if (c >= 'A' && c <= 'Z') {
            c = char(c - 'A' + 'a');
            changed = true;
        }
    }
    return changed ? swapped : QByteArray();
}

QList<QByteArray> ListEntries(int folderFd) {
    QList<QByteArray> names;
    const int fd = ::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR *listing = fd >= 0 ? ::fdopendir(fd) : nullptr;
    if (!listing) {
        if (fd >= 0) {
            ::close(fd);
        }
        return names;
    }
    while (const dirent *entry = ::readdir(listing)) {
        names.append(QByteArray(entry->d_name));
    }
    ::closedir(listing);
    return names;
}

} // namespace

QList<QByteArray> Folder::EntryNames() const {
    QList<QByteArray> names = ListEntries(Fd);
    names.removeAll(QByteArrayLiteral("."));
    names.removeAll(QByteArrayLiteral(".."));
    return names;
}

bool Folder::IgnoresCase() const {
    const QList<QByteArray> names = EntryNames();
    for (const QByteArray &name : names) {
        const QByteArray swapped = SwappedCase(name);
        if (!swapped.isEmpty() && !names.contains(swapped)) {
            return Lookup(swapped).Exists();
        }
    }
    const QByteArray probe = ".vrx-case-probe-" + QByteArray::number(::getpid());
    const int fd = ::openat(Fd, probe.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    ::close(fd);
    const bool ignores = Lookup(SwappedCase(probe)).Exists();
    ::unlinkat(Fd, probe.constData(), 0);
    return ignores;
}

EntryInfo Folder::Lookup(const QByteArray &name, bool followLink) const {
    struct stat info {};
    if (::fstatat(Fd, name.constData(), &info, followLink ? 0 : AT_SYMLINK_NOFOLLOW) != 0) {
        EntryInfo missing;
        missing.Error = errno;
        return missing;
    }
    return Describe(info);
}

Folder Folder::OpenChild(const QByteArray &name, int *error) const {
    const int fd = ::openat(Fd, name.constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (error) {
        *error = fd < 0 ? errno : 0;
    }
    return Folder(fd);
}

QByteArray Folder::ReadLink(const QByteArray &name, int *error) const {
    QByteArray target(PATH_MAX, Qt::Uninitialized);
    const ssize_t size = ::readlinkat(Fd, name.constData(), target.data(), target.size());
    if (size < 0 || size >= target.size()) {
        *error = size < 0 ? errno : ENAMETOOLONG;
        return {};
    }
    *error = 0;
    target.truncate(size);
    return target;
}

int Folder::CreateFolder(const QByteArray &name) const {
    return Result(::mkdirat(Fd, name.constData(), 0777));
}

int Folder::CreateEmptyFile(const QByteArray &name) const {
    const int file =
        ::openat(Fd, name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (file < 0) {
        return errno;
    }
    return Result(::close(file));
}

int Folder::RemoveFile(const QByteArray &name) const {
    return Result(::unlinkat(Fd, name.constData(), 0));
}

int Folder::RemoveEmptyFolder(const QByteArray &name) const {
    return Result(::unlinkat(Fd, name.constData(), AT_REMOVEDIR));
}

int Folder::MoveWithoutReplacing(const QByteArray &from, const Folder &target,
                                 const QByteArray &to) const {
    if (::renameat2(Fd, from.constData(), target.Fd, to.constData(), RENAME_NOREPLACE) == 0) {
        return 0;
    }
    if (errno != EINVAL && errno != ENOSYS) {
        return errno;
    }
    // File systems without the flag: look first, then rename (only this run writes here).
    if (target.Lookup(to).Exists()) {
        return EEXIST;
    }
    return Result(::renameat(Fd, from.constData(), target.Fd, to.constData()));
}

int Folder::MoveReplacing(const QByteArray &from, const Folder &target,
                          const QByteArray &to) const {
    return Result(::renameat(Fd, from.constData(), target.Fd, to.constData()));
}

int Folder::HardLink(const QByteArray &from, const QByteArray &to) const {
    return Result(::linkat(Fd, from.constData(), Fd, to.constData(), 0));
}

int Folder::SetPermissions(const QByteArray &name, unsigned mode) const {
    // An O_PATH handle cannot change modes itself; the name inside it can.
    return Result(::fchmodat(Fd, name.constData(), mode, 0));
}

} // namespace vrx
