// Loaded into a launcher process with LD_PRELOAD by the tests that play an unlucky machine, and
// never linked into anything else. Driven by environment variables:
//   VRX_SHIM_NO_TMPFILE=1             the file system offers no anonymous temporary files;
//   VRX_SHIM_STOP_AFTER_RENAME_TO=x   the process stops itself right after renaming a file to a
//                                     name ending in "/x" or equal to "x", so the test can kill
//                                     it at exactly that point;
//   VRX_SHIM_SYNCFS_FAILS=1           making a file system durable reports a write error the
//                                     system had deferred (EIO), as a failing disk would.
//                                     With the value "first", only the process's first call.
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

int syncfs(int fd) {
    // "first": only the process's first call fails, any other value: every call.
    static std::atomic<int> calls{0};
    const char *fails = getenv("VRX_SHIM_SYNCFS_FAILS");
    if (fails && (strcmp(fails, "first") != 0 || calls.fetch_add(1) == 0)) {
        errno = EIO;
        return -1;
    }
    using SyncFs = int (*)(int);
    return reinterpret_cast<SyncFs>(dlsym(RTLD_NEXT, "syncfs"))(fd);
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
