// Loaded into a launcher process with LD_PRELOAD by the tests that play an unlucky machine, and
// never linked into anything else. Driven by environment variables:
//   VRX_SHIM_NO_TMPFILE=1             the file system offers no anonymous temporary files;
//   VRX_SHIM_STOP_AFTER_RENAME_TO=x   the process stops itself right after renaming a file to a
//                                     name ending in "/x" or equal to "x", so the test can kill
//                                     it at exactly that point;
//   VRX_SHIM_FDATASYNC_FAILS=1        making a file's bytes durable reports a write error the
//                                     system had deferred (EIO), as a failing disk would.
//                                     With the value "first", only the process's first call;
//                                     with "worker", only calls off the process's main thread;
//   VRX_SHIM_FSYNC_FAILS=1            the same for a whole file or a folder (fsync).
#include <atomic>

#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

using OpenAt = int (*)(int, const char *, int, ...);
using RenameAt = int (*)(int, const char *, int, const char *);

bool IsTemporaryFileRequest(int flags) {
    return (flags & O_TMPFILE) == O_TMPFILE;
}

int ForwardOpenAt(const char *symbol, int dirfd, const char *path, int flags, mode_t mode) {
    if (IsTemporaryFileRequest(flags) && getenv("VRX_SHIM_NO_TMPFILE")) {
        errno = EOPNOTSUPP;
        return -1;
    }
    const auto real = reinterpret_cast<OpenAt>(dlsym(RTLD_NEXT, symbol));
    return real(dirfd, path, flags, mode);
}

mode_t ModeArgument(int flags, va_list arguments) {
    return (flags & O_CREAT) || IsTemporaryFileRequest(flags) ? va_arg(arguments, mode_t) : 0;
}

using Sync = int (*)(int);

// "first": only the process's first call fails, "worker": every call made off the main thread,
// any other value: every call.
bool SyncFails(const char *variable, std::atomic<int> &calls) {
    const char *fails = getenv(variable);
    if (!fails) {
        return false;
    }
    if (strcmp(fails, "worker") == 0) {
        return gettid() != getpid();
    }
    return strcmp(fails, "first") != 0 || calls.fetch_add(1) == 0;
}

bool NamesStopPoint(const char *path) {
    const char *stop = getenv("VRX_SHIM_STOP_AFTER_RENAME_TO");
    if (!stop || !*stop) {
        return false;
    }
    const char *slash = strrchr(path, '/');
    return strcmp(slash ? slash + 1 : path, stop) == 0;
}

} // namespace

extern "C" {

int openat(int dirfd, const char *path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = ModeArgument(flags, arguments);
    va_end(arguments);
    return ForwardOpenAt("openat", dirfd, path, flags, mode);
}

int openat64(int dirfd, const char *path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = ModeArgument(flags, arguments);
    va_end(arguments);
    return ForwardOpenAt("openat64", dirfd, path, flags, mode);
}

int fdatasync(int fd) {
    static std::atomic<int> calls{0};
    if (SyncFails("VRX_SHIM_FDATASYNC_FAILS", calls)) {
        errno = EIO;
        return -1;
    }
    return reinterpret_cast<Sync>(dlsym(RTLD_NEXT, "fdatasync"))(fd);
}

int fsync(int fd) {
    static std::atomic<int> calls{0};
    if (SyncFails("VRX_SHIM_FSYNC_FAILS", calls)) {
        errno = EIO;
        return -1;
    }
    return reinterpret_cast<Sync>(dlsym(RTLD_NEXT, "fsync"))(fd);
}

int renameat(int olddirfd, const char *oldpath, int newdirfd, const char *newpath) {
    const auto real = reinterpret_cast<RenameAt>(dlsym(RTLD_NEXT, "renameat"));
    const int result = real(olddirfd, oldpath, newdirfd, newpath);
    if (result == 0 && NamesStopPoint(newpath)) {
        raise(SIGSTOP);
    }
    return result;
}

} // extern "C"
