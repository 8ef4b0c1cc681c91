#include "platform/PathDelim.h"
#include "platform/PosixFiles.h"
#include "update/UpdateActions.h"

#include <cerrno>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vrx {

namespace {

// The system's error code must still name the failing call when the caller reads it,
// so whatever runs after that call (closing the listing) must not leave its own.
class ErrnoKeeper {
public:
    ErrnoKeeper() : Saved(errno) {}
    ~ErrnoKeeper() { errno = Saved; }

private:
    int Saved;
};

// A read-only file cannot be deleted, and the walk stops at it.
bool DeleteEntry(const QString &full, const struct stat &info) {
    if (IsReadOnlyFile(info)) {
        errno = EACCES;
        return false;
    }
    // A directory that is not plain (see below) lands here too and fails, as it should.
    return ::unlink(NativePath(full).constData()) == 0;
}

// A folder is walked into only when it is a real directory (never a symbolic link) that
// its owner may change; any other folder counts as one that carries more than the plain
// directory attribute and fails as an entry.
bool IsPlainDirectory(const struct stat &info) {
    return S_ISDIR(info.st_mode) && (info.st_mode & S_IWUSR) != 0;
}

} // namespace

bool DeleteTree(const QString &path, bool StopOnError, bool RemoveRoot) {
    const QString folder = IncludeTrailingDelim(path);
    QString withoutDelim = folder;
    withoutDelim.chop(1);
    // lstat of the name without its trailing delimiter: with the delimiter the system
    // would follow a link and the walk would empty a folder outside the tree.
    struct stat rootInfo {};
    if (::lstat(NativePath(withoutDelim.isEmpty() ? folder : withoutDelim).constData(),
                &rootInfo) != 0) {
        return false;
    }
    if (!S_ISDIR(rootInfo.st_mode)) {
        errno = ENOTDIR;
        return false;
    }

    bool result = true;
    if (DIR *listing = ::opendir(NativePath(folder).constData())) {
        while (const dirent *entry = ::readdir(listing)) {
            const QString name = QFile::decodeName(entry->d_name);
            if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) {
                continue;
            }
            const QString full = folder + name;
            struct stat info {};
            if (::lstat(NativePath(full).constData(), &info) != 0) {
                result = false;
            } else if (IsPlainDirectory(info)) {
                result = DeleteTree(full + PathDelim, StopOnError, true);
            } else {
                result = DeleteEntry(full, info);
            }
            if (!result && StopOnError) {
                const ErrnoKeeper keep;
                ::closedir(listing);
                return false;
            }
        }
        const ErrnoKeeper keep;
        ::closedir(listing);
    }
    if (result && RemoveRoot && ::rmdir(NativePath(folder).constData()) != 0) {
        result = false;
    }
    return result;
}

} // namespace vrx
