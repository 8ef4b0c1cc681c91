/*
 * Makes the POSIX calls an atomic replace is built from, each relative to an open folder handle. A
 * temporary file starts either without a name, and then needs GiveName before PutInPlace can
 * rename it, or with a name from the start. The rename goes by name and leaves the file handle
 * unused. Durability takes two steps: SyncData for the bytes, then SyncPlacement for the folder
 * entry that the rename changed.
 */
#include "platform/AtomicFileCalls.h"

#include "platform/PosixFiles.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vrx::files {

namespace {

int Fd(NativeHandle file) {
    return int(file);
}

// The open runs as an argument, just before this body, so errno is still its own. Success sets
// *error to 0, as errno may hold an older failure.
NativeHandle Opened(int fd, int *error) {
    *error = fd < 0 ? errno : 0;
    return fd < 0 ? NoHandle : NativeHandle(fd);
}

int Result(int returned) {
    return returned == 0 ? 0 : errno;
}

} // namespace

// These constants are visible to other sources only because the included header declares them
// extern first; a plain const here would be local to this one.
const bool HasModes = true;
const bool HasAnonymousFiles = true;
const bool RenamesOpenFiles = false;
const bool RemovesOpenFiles = false;

// O_EXCL must stay out of these flags: with O_TMPFILE it would forbid linking the file later, and
// GiveName would fail.
NativeHandle CreateAnonymous(const Folder &folder, unsigned mode, int *error, bool *unsupported) {
    // Readable too: a file rebuilt from a patch is written through a mapping, which needs both.
    const int fd = ::openat(Fd(folder.Handle()), ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode_t(mode));
    const NativeHandle file = Opened(fd, error);
    *unsupported = file == NoHandle && (*error == EOPNOTSUPP || *error == EISDIR ||
                                        *error == EINVAL || *error == ENOENT);
    return file;
}

NativeHandle CreateNamed(const Folder &folder, const QByteArray &name, unsigned mode, int *error) {
    return Opened(::openat(Fd(folder.Handle()), name.constData(),
                           O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode_t(mode)),
                  error);
}

bool NameTaken(int error) {
    return error == EEXIST;
}

NativeHandle OpenToResume(const Folder &folder, const QByteArray &name, unsigned mode, int *error) {
    // Never blocks on a special file that took the name meanwhile; a plain file ignores it.
    return Opened(::openat(Fd(folder.Handle()), name.constData(),
                           O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, mode_t(mode)),
                  error);
}

int HoldAlone(NativeHandle file) {
    return ::flock(Fd(file), LOCK_EX | LOCK_NB) == 0 ? 0 : EBUSY;
}

// Neither creates nor truncates: a missing file fails with ENOENT, and the old bytes stay until
// the caller writes, which leaves time to reserve space first.
NativeHandle OpenToRewrite(const Folder &folder, const QByteArray &name, int *error) {
    return Opened(::openat(Fd(folder.Handle()), name.constData(),
                           O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC),
                  error);
}

bool IsPermissionError(int error) {
    return error == EACCES || error == EPERM || error == EROFS;
}

int WriteRefusal(const Folder &folder, const QByteArray &name) {
    if (::faccessat(Fd(folder.Handle()), name.constData(), W_OK, AT_SYMLINK_NOFOLLOW) == 0) {
        return 0;
    }
    return errno == EROFS ? EROFS : EACCES;
}

EntryInfo Describe(NativeHandle file) {
    struct stat info {};
    if (::fstat(Fd(file), &info) != 0) {
        EntryInfo missing;
        missing.Error = errno;
        return missing;
    }
    return posix::Describe(info);
}

int SetMode(NativeHandle file, unsigned mode) {
    // The umask does not apply here: with umask 022 a file created as 0666 gets 0644, and this
    // call can still make it 0666.
    return Result(::fchmod(Fd(file), mode_t(mode)));
}

// A short write is a success: if the system takes 4 of 10 bytes, *written is 4 and the caller must
// pass the other 6 again.
int WriteSome(NativeHandle file, QByteArrayView piece, qint64 offset, qint64 *written) {
    for (;;) {
        const ssize_t count =
            offset < 0 ? ::write(Fd(file), piece.data(), size_t(piece.size()))
                       : ::pwrite(Fd(file), piece.data(), size_t(piece.size()), off_t(offset));
        if (count < 0 && errno == EINTR) {
            continue;
        }
        *written = count < 0 ? 0 : count;
        // Without this error, a caller looping until all is written would never end.
        if (count == 0 && !piece.isEmpty()) {
            return EIO;
        }
        return count < 0 ? errno : 0;
    }
}

int ReadAt(NativeHandle file, char *buffer, qint64 size, qint64 offset, qint64 *count) {
    for (;;) {
        const ssize_t read = ::pread(Fd(file), buffer, size_t(size), off_t(offset));
        if (read < 0 && errno == EINTR) {
            continue;
        }
        *count = read < 0 ? 0 : read;
        return read < 0 ? errno : 0;
    }
}

int SetSize(NativeHandle file, qint64 size) {
    // The file position stays where it was, so after emptying a file SeekToStart must come before
    // writing at the position, or a gap of zeros precedes the new bytes.
    return Result(::ftruncate(Fd(file), off_t(size)));
}

// Grows a file but never shrinks it: reserving 40 bytes in a file of 100 leaves 100.
// posix_fallocate returns its error code itself, so Result would not fit.
int Reserve(NativeHandle file, qint64 size) {
    if (size == 0) {
        return 0;
    }
    // File systems that cannot reserve space are written all the same.
    const int reserved = ::posix_fallocate(Fd(file), 0, off_t(size));
    return reserved == EOPNOTSUPP || reserved == EINVAL ? 0 : reserved;
}

int SeekToEnd(NativeHandle file, qint64 *size) {
    const off_t end = ::lseek(Fd(file), 0, SEEK_END);
    if (end < 0) {
        return errno;
    }
    *size = end;
    return 0;
}

int SeekToStart(NativeHandle file) {
    return ::lseek(Fd(file), 0, SEEK_SET) == 0 ? 0 : errno;
}

int SyncData(NativeHandle file) {
    return Result(::fdatasync(Fd(file)));
}

void StartWriteBack(NativeHandle file, qint64 offset, qint64 length) {
#ifdef __linux__
    (void)::sync_file_range(Fd(file), offset, length, SYNC_FILE_RANGE_WRITE);
#else
    (void)file;
    (void)offset;
    (void)length;
#endif
}

int Close(NativeHandle file) {
    return Result(::close(Fd(file)));
}

int GiveName(NativeHandle file, const Folder &folder, const QByteArray &name) {
    // The /proc entry is a link to the open file, and AT_SYMLINK_FOLLOW makes linkat name the file
    // behind it.
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(Fd(file));
    if (::linkat(AT_FDCWD, self.constData(), Fd(folder.Handle()), name.constData(),
                 AT_SYMLINK_FOLLOW) == 0 ||
        ::linkat(Fd(file), "", Fd(folder.Handle()), name.constData(), AT_EMPTY_PATH) == 0) {
        return 0;
    }
    return errno;
}

int PutInPlace(NativeHandle, const Folder &from, const QByteArray &temporaryName,
               const Folder &into, const QByteArray &name) {
    return from.MoveReplacing(temporaryName, into, name);
}

int SyncPlacement(NativeHandle, const Folder &folder) {
    // An O_PATH handle cannot be synced itself.
    const int fd = ::openat(Fd(folder.Handle()), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return errno;
    }
    // EINVAL means the file system cannot sync a folder, which counts as done. The code is kept
    // before close, which could change errno.
    const int code = ::fsync(fd) == 0 || errno == EINVAL ? 0 : errno;
    ::close(fd);
    return code;
}

void RemoveOpen(NativeHandle) {
    // Never asked: a file is removed by its name here (RemovesOpenFiles).
}

} // namespace vrx::files
