#include "platform/AtomicFile.h"

#include "platform/PathDelim.h"
#include "platform/SystemError.h"
#include "platform/TemporaryName.h"
#include "platform/TreeRemoval.h"

#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vrx {

namespace {

constexpr int NameAttempts = TemporaryNameAttempts;

// The modes a new file gets when no old one hands its own on; the umask still applies.
constexpr mode_t NewFileMode = 0666;

bool IsTemporaryFileUnsupported(int error) {
    return error == EOPNOTSUPP || error == EISDIR || error == EINVAL || error == ENOENT;
}

int WriteAll(int fd, QByteArrayView piece, qint64 offset = -1) {
    const char *data = piece.data();
    qsizetype left = piece.size();
    while (left > 0) {
        const ssize_t written =
            offset < 0 ? ::write(fd, data, size_t(left)) : ::pwrite(fd, data, size_t(left), offset);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        data += written;
        left -= written;
        if (offset >= 0) {
            offset += written;
        }
    }
    return 0;
}

int SyncFolder(const Folder &folder) {
    // An O_PATH handle cannot be synced itself.
    const int fd = ::openat(folder.Handle(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return errno;
    }
    const int code = ::fsync(fd) == 0 || errno == EINVAL ? 0 : errno;
    ::close(fd);
    return code;
}

// The last resort for a file in a folder that takes no new names: its own bytes are
// overwritten. The new size is reserved first, so a full disk fails before anything changes.
Status RewriteInPlace(const Folder &folder, const QByteArray &name, const QByteArray &content) {
    const int fd =
        ::openat(folder.Handle(), name.constData(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return Failure{SystemMessage(errno)};
    }
    const auto fail = [fd](int error) {
        ::close(fd);
        return Status(Failure{SystemMessage(error)});
    };
    // Bytes written into a file with another name would change that other file too, and a
    // special file is no file to write at all.
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        return fail(errno);
    }
    if (!S_ISREG(info.st_mode) || info.st_nlink != 1) {
        return fail(EINVAL);
    }
    if (!content.isEmpty()) {
        const int reserved = ::posix_fallocate(fd, 0, content.size());
        if (reserved != 0 && reserved != EOPNOTSUPP && reserved != EINVAL) {
            return fail(reserved);
        }
    }
    if (const int error = WriteAll(fd, content, 0)) {
        return fail(error);
    }
    if (::ftruncate(fd, content.size()) != 0 || ::fdatasync(fd) != 0) {
        return fail(errno);
    }
    if (::close(fd) != 0) {
        return Failure{SystemMessage(errno)};
    }
    return {};
}

} // namespace

AtomicFile::AtomicFile(const Folder &folder, const QByteArray &name)
    : Parent(folder.Duplicate()), Name(name) {}

AtomicFile::~AtomicFile() {
    Discard();
}

Status AtomicFile::Open() {
    Discard();
    const EntryInfo old = Parent.Lookup(Name);
    const bool inherit = old.IsFile();
    const mode_t mode = inherit ? mode_t(old.Mode) : NewFileMode;

    Fd = ::openat(Parent.Handle(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
    if (Fd < 0 && IsTemporaryFileUnsupported(errno)) {
        // No anonymous files here: a named one, which a later start can still recognise.
        for (int attempt = 0; attempt < NameAttempts && Fd < 0; ++attempt) {
            TemporaryName = RandomTemporaryName();
            Fd = ::openat(Parent.Handle(), TemporaryName.constData(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
            if (Fd < 0 && errno != EEXIST) {
                break;
            }
        }
        if (Fd < 0) {
            TemporaryName.clear();
        }
    }
    if (Fd < 0) {
        LastOpenError = errno;
        return Failure{SystemMessage(LastOpenError)};
    }
    LastOpenError = 0;
    if (inherit && ::fchmod(Fd, mode) != 0) {
        return Fail(errno);
    }
    Written = 0;
    return {};
}

namespace {

bool IsOwnPartial(const EntryInfo &entry, qint64 largest) {
    return entry.IsFile() && entry.Links == 1 && (largest < 0 || entry.Size <= largest);
}

} // namespace

Status AtomicFile::OpenNamed(const QByteArray &temporaryName, qint64 largest) {
    Discard();
    const EntryInfo planted = Parent.Lookup(temporaryName);
    if (planted.Exists() && !IsOwnPartial(planted, largest)) {
        // Not what an earlier attempt leaves: writing there could reach a file elsewhere, and
        // reading it could take minutes or never end.
        const int removed = planted.IsDirectory() ? RemoveTree(Parent, temporaryName, true, true)
                                                  : Parent.RemoveFile(temporaryName);
        if (removed != 0) {
            LastOpenError = removed;
            return Failure{SystemMessage(removed)};
        }
    }
    const EntryInfo old = Parent.Lookup(Name);
    const mode_t mode = old.IsFile() ? mode_t(old.Mode) : NewFileMode;
    // Never blocks on a special file that took the name meanwhile; a plain file ignores it.
    const int fd = ::openat(Parent.Handle(), temporaryName.constData(),
                            O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, mode);
    if (fd < 0) {
        LastOpenError = errno;
        return Failure{SystemMessage(LastOpenError)};
    }
    struct stat info {};
    const bool plain = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_nlink == 1 &&
                       (largest < 0 || info.st_size <= largest);
    // Another launcher writing the same file holds it: its bytes are its own.
    const int held = plain ? ::flock(fd, LOCK_EX | LOCK_NB) : 0;
    if (!plain || held != 0) {
        LastOpenError = plain ? EBUSY : EINVAL;
        ::close(fd);
        return Failure{SystemMessage(LastOpenError)};
    }
    Fd = fd;
    LastOpenError = 0;
    TemporaryName = temporaryName;
    if (info.st_size > 0 && ::lseek(Fd, 0, SEEK_END) != info.st_size) {
        return Fail(errno);
    }
    Written = info.st_size;
    return {};
}

int AtomicFile::ReadBack(const std::function<void(QByteArrayView)> &feed) const {
    QByteArray buffer(256 * 1024, Qt::Uninitialized);
    for (off_t offset = 0; offset < Written;) {
        const ssize_t count = ::pread(Fd, buffer.data(), size_t(buffer.size()), offset);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            return count < 0 ? errno : EIO;
        }
        feed(QByteArrayView(buffer.constData(), count));
        offset += count;
    }
    return 0;
}

Status AtomicFile::Truncate() {
    if (Fd < 0) {
        return Failure{SystemMessage(EBADF)};
    }
    if (::ftruncate(Fd, 0) != 0 || ::lseek(Fd, 0, SEEK_SET) != 0) {
        return Fail(errno);
    }
    Written = 0;
    return {};
}

void AtomicFile::Keep() {
    if (Fd >= 0) {
        ::close(Fd);
        Fd = -1;
    }
    TemporaryName.clear();
}

Status AtomicFile::Write(QByteArrayView piece) {
    if (Fd < 0) {
        return Failure{SystemMessage(EBADF)};
    }
    if (const int error = WriteAll(Fd, piece)) {
        return Fail(error);
    }
    Written += piece.size();
    return {};
}

Status AtomicFile::Sync() {
    if (Fd < 0) {
        return Failure{SystemMessage(EBADF)};
    }
    if (::fdatasync(Fd) != 0) {
        return Fail(errno);
    }
    return {};
}

Status AtomicFile::GiveName() {
    if (!TemporaryName.isEmpty()) {
        return {};
    }
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(Fd);
    for (int attempt = 0; attempt < NameAttempts; ++attempt) {
        const QByteArray name = RandomTemporaryName();
        if (::linkat(AT_FDCWD, self.constData(), Parent.Handle(), name.constData(),
                     AT_SYMLINK_FOLLOW) == 0 ||
            ::linkat(Fd, "", Parent.Handle(), name.constData(), AT_EMPTY_PATH) == 0) {
            TemporaryName = name;
            return {};
        }
        if (errno != EEXIST) {
            return Fail(errno);
        }
    }
    return Fail(EEXIST);
}

Status AtomicFile::Commit(const Folder &into, bool durable) {
    if (Fd < 0) {
        return Failure{SystemMessage(EBADF)};
    }
    if (durable) {
        if (Status failure = Sync(); !failure) {
            return failure;
        }
    }
    if (&into != &Parent && !Parent.IsSameFolder(into)) {
        Discard();
        return Failure{QStringLiteral("The folder was replaced while the file was written")};
    }
    if (Status failure = GiveName(); !failure) {
        return failure;
    }
    const int fd = Fd;
    Fd = -1;
    if (::close(fd) != 0) {
        return Fail(errno);
    }
    if (const int error = Parent.MoveReplacing(TemporaryName, Parent, Name)) {
        return Fail(error);
    }
    TemporaryName.clear();
    if (durable) {
        if (const int error = SyncFolder(Parent)) {
            return Failure{SystemMessage(error)};
        }
    }
    return {};
}

Status AtomicFile::Fail(int error) {
    Discard();
    return Failure{SystemMessage(error)};
}

void AtomicFile::Discard() {
    if (Fd >= 0) {
        ::close(Fd);
        Fd = -1;
    }
    if (!TemporaryName.isEmpty()) {
        Parent.RemoveFile(TemporaryName);
        TemporaryName.clear();
    }
}

int ReplacementRefused(const Folder &folder, const QByteArray &name) {
    return ReplacementRefused(folder, name, folder.Lookup(name));
}

int ReplacementRefused(const Folder &folder, const QByteArray &name, const EntryInfo &existing) {
    if (!existing.Exists()) {
        return 0;
    }
    if (existing.IsDirectory()) {
        return EISDIR;
    }
    if (::faccessat(folder.Handle(), name.constData(), W_OK, AT_SYMLINK_NOFOLLOW) != 0) {
        // A read-only disk says so: the player may not look for the fault in the permissions.
        return errno == EROFS ? EROFS : EACCES;
    }
    return (existing.Mode & 0222) != 0 ? 0 : EACCES;
}

Status WriteFileSafely(const QString &path, const QByteArray &content, bool followLink) {
    QString target = path;
    // A settings file kept elsewhere and linked in is written where it really lies.
    if (const QFileInfo info(path);
        followLink && info.isSymLink() && !info.canonicalFilePath().isEmpty()) {
        target = info.canonicalFilePath();
    }
    const qsizetype cut = target.lastIndexOf(PathDelim);
    const QString folderPath = cut < 0 ? QStringLiteral(".") : target.left(cut + 1);
    const QByteArray name = NativeName(cut < 0 ? target : target.mid(cut + 1));

    int error = 0;
    const Folder folder = Folder::Open(folderPath, &error);
    if (!folder.IsOpen()) {
        return Failure{SystemMessage(error)};
    }
    if (const int refused = ReplacementRefused(folder, name)) {
        return Failure{SystemMessage(refused)};
    }
    const EntryInfo existing = folder.Lookup(name);

    AtomicFile file(folder, name);
    if (Status failure = file.Open(); !failure) {
        const int cause = file.OpenError();
        if (existing.IsFile() && (cause == EACCES || cause == EPERM || cause == EROFS)) {
            return RewriteInPlace(folder, name, content);
        }
        return failure;
    }
    if (Status failure = file.Write(content); !failure) {
        return failure;
    }
    return file.Commit(true);
}

} // namespace vrx
