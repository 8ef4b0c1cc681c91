#include "platform/TreeRemoval.h"

#include "platform/PathDelim.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vrx {

namespace {

// A folder is walked into only when it is a real directory that its owner may change; any
// other folder counts as one that carries more than the plain directory attribute.
bool IsPlainDirectory(const struct stat &info) {
    return S_ISDIR(info.st_mode) && (info.st_mode & S_IWUSR) != 0;
}

class Listing {
public:
    explicit Listing(int folder) {
        const int fd = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0) {
            Dir = ::fdopendir(fd);
            if (!Dir) {
                ::close(fd);
            }
        }
    }
    ~Listing() {
        if (Dir) {
            ::closedir(Dir);
        }
    }
    Listing(const Listing &) = delete;
    Listing &operator=(const Listing &) = delete;

    const dirent *Next() { return Dir ? ::readdir(Dir) : nullptr; }

private:
    DIR *Dir = nullptr;
};

int RemoveEntry(int folder, const char *name) {
    struct stat info {};
    if (::fstatat(folder, name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
        return errno;
    }
    if (IsPlainDirectory(info)) {
        const int child = ::openat(folder, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (child < 0) {
            return errno;
        }
        return -child - 1; // tells the caller to walk into it
    }
    if (S_ISREG(info.st_mode) && (info.st_mode & S_IWUSR) == 0) {
        return EACCES; // the read-only file stops the walk
    }
    // A folder that is not plain lands here too and fails, as it should.
    return ::unlinkat(folder, name, 0) == 0 ? 0 : errno;
}

int RemoveContents(int folder, bool stopOnError);

int RemoveFolder(int parent, const char *name, int folder, bool stopOnError) {
    int code = RemoveContents(folder, stopOnError);
    ::close(folder);
    if (code == 0 && ::unlinkat(parent, name, AT_REMOVEDIR) != 0) {
        code = errno;
    }
    return code;
}

int RemoveContents(int folder, bool stopOnError) {
    int code = 0;
    Listing listing(folder);
    while (const dirent *entry = listing.Next()) {
        const char *name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) {
            continue;
        }
        code = RemoveEntry(folder, name);
        if (code < 0) {
            code = RemoveFolder(folder, name, -code - 1, stopOnError);
        }
        if (code != 0 && stopOnError) {
            return code;
        }
    }
    return code;
}

// Deep enough for any installation, and a bound on the folders held open at once.
constexpr int MaxWalkDepth = 64;

void RemoveMatching(int folder, bool (*matches)(const QByteArray &), int depth) {
    Listing listing(folder);
    while (const dirent *entry = listing.Next()) {
        const char *name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) {
            continue;
        }
        unsigned char type = entry->d_type;
        if (type == DT_UNKNOWN) {
            struct stat info {};
            if (::fstatat(folder, name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
                continue;
            }
            type = S_ISDIR(info.st_mode) ? DT_DIR : S_ISREG(info.st_mode) ? DT_REG : DT_UNKNOWN;
        }
        if (type == DT_DIR && depth < MaxWalkDepth) {
            const int child = ::openat(folder, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (child >= 0) {
                RemoveMatching(child, matches, depth + 1);
                ::close(child);
            }
        } else if (type == DT_REG && matches(QByteArray(name))) {
            ::unlinkat(folder, name, 0);
        }
    }
}

} // namespace

void RemoveFilesNamed(const Folder &root, bool (*matches)(const QByteArray &name)) {
    if (root.IsOpen()) {
        RemoveMatching(root.Handle(), matches, 0);
    }
}

int RemoveTree(const Folder &parent, const QByteArray &name, bool stopOnError, bool removeRoot) {
    const EntryInfo entry = parent.Lookup(name);
    if (!entry.Exists()) {
        return entry.Error;
    }
    if (!entry.IsDirectory()) {
        return ENOTDIR;
    }
    const int folder =
        ::openat(parent.Handle(), name.constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0) {
        return errno;
    }
    if (removeRoot) {
        return RemoveFolder(parent.Handle(), name.constData(), folder, stopOnError);
    }
    const int code = RemoveContents(folder, stopOnError);
    ::close(folder);
    return code;
}

bool DeleteTree(const QString &path, bool StopOnError, bool RemoveRoot) {
    QString withoutDelim = IncludeTrailingDelim(path);
    withoutDelim.chop(1);
    const qsizetype cut = withoutDelim.lastIndexOf(PathDelim);
    const QString parentPath = cut < 0 ? QStringLiteral(".") : withoutDelim.left(cut + 1);
    const QByteArray name = NativeName(cut < 0 ? withoutDelim : withoutDelim.mid(cut + 1));
    int error = 0;
    const Folder parent = Folder::Open(parentPath, &error);
    int code = parent.IsOpen() ? RemoveTree(parent, name, StopOnError, RemoveRoot) : error;
    if (code != 0) {
        errno = code;
        return false;
    }
    return true;
}

} // namespace vrx
