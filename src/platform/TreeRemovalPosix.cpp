#include "platform/TreeRemoval.h"

#include "platform/PathDelim.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace vrx {

namespace {

// A folder is walked into only when it is a real directory that its owner may change; any
// other folder counts as one that carries more than the plain directory attribute.
bool IsPlainDirectory(const struct stat &info) {
    return S_ISDIR(info.st_mode) && (info.st_mode & S_IWUSR) != 0;
}

// Which mount an entry belongs to. A folder mounted a second time (a bind mount) lies on the
// same device as its new parent, so the device alone cannot tell; the mount's own number can.
struct MountIdentity {
    unsigned long long MountId = 0;
    unsigned Major = 0;
    unsigned Minor = 0;
    bool Known = false;
    bool IsMountRoot = false;

    bool operator==(const MountIdentity &other) const {
        return MountId == other.MountId && Major == other.Major && Minor == other.Minor;
    }
};

MountIdentity MountOf(int folder, const char *name) {
    struct statx info {};
    MountIdentity identity;
    if (::statx(folder, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT | (*name ? 0 : AT_EMPTY_PATH),
                STATX_MNT_ID, &info) != 0) {
        return identity;
    }
    identity.Known = true;
    identity.Major = info.stx_dev_major;
    identity.Minor = info.stx_dev_minor;
    identity.MountId = (info.stx_mask & STATX_MNT_ID) ? info.stx_mnt_id : 0;
    // A mount's root is a mount point even where the system gives no number.
    identity.IsMountRoot = (info.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) &&
                           (info.stx_attributes & STATX_ATTR_MOUNT_ROOT);
    return identity;
}

// True when the folder `name` inside `folder` lies on another mount than the walk's: the walk
// never goes there, and a removal fails there as at a folder it may not change.
bool CrossesMount(int folder, const char *name, const MountIdentity &walk) {
    const MountIdentity entry = MountOf(folder, name);
    return walk.Known && (!entry.Known || entry.IsMountRoot || !(entry == walk));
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

int RemoveEntry(int folder, const char *name, const MountIdentity &walk) {
    struct stat info {};
    if (::fstatat(folder, name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
        return errno;
    }
    if (S_ISDIR(info.st_mode) && CrossesMount(folder, name, walk)) {
        return EXDEV;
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

int RemoveContents(int folder, bool stopOnError, const MountIdentity &walk);

int RemoveFolder(int parent, const char *name, int folder, bool stopOnError,
                 const MountIdentity &walk) {
    int code = RemoveContents(folder, stopOnError, walk);
    ::close(folder);
    if (code == 0 && ::unlinkat(parent, name, AT_REMOVEDIR) != 0) {
        code = errno;
    }
    return code;
}

int RemoveContents(int folder, bool stopOnError, const MountIdentity &walk) {
    int code = 0;
    Listing listing(folder);
    while (const dirent *entry = listing.Next()) {
        const char *name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) {
            continue;
        }
        code = RemoveEntry(folder, name, walk);
        if (code < 0) {
            code = RemoveFolder(folder, name, -code - 1, stopOnError, walk);
        }
        if (code != 0 && stopOnError) {
            return code;
        }
    }
    return code;
}

// Deep enough for any installation, and a bound on the folders held open at once.
constexpr int MaxWalkDepth = 64;

bool ModifiedBefore(int folder, const char *name, qint64 beforeMs) {
    if (beforeMs == std::numeric_limits<qint64>::max()) {
        return true;
    }
    struct stat info {};
    if (::fstatat(folder, name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
        return false;
    }
    const qint64 modifiedMs = qint64(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1000000;
    return modifiedMs < beforeMs;
}

void RemoveMatching(int folder, bool (*matches)(const QByteArray &), int depth,
                    const MountIdentity &walk, qint64 beforeMs) {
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
        if (type == DT_DIR && depth < MaxWalkDepth && !CrossesMount(folder, name, walk)) {
            const int child = ::openat(folder, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (child >= 0) {
                RemoveMatching(child, matches, depth + 1, walk, beforeMs);
                ::close(child);
            }
        } else if (type == DT_REG && matches(QByteArray(name)) &&
                   ModifiedBefore(folder, name, beforeMs)) {
            ::unlinkat(folder, name, 0);
        }
    }
}

} // namespace

void RemoveFilesNamed(const Folder &root, bool (*matches)(const QByteArray &name)) {
    RemoveFilesNamed(root, matches, std::numeric_limits<qint64>::max());
}

void RemoveFilesNamed(const Folder &root, bool (*matches)(const QByteArray &name),
                      qint64 modifiedBeforeMs) {
    if (root.IsOpen()) {
        RemoveMatching(root.Handle(), matches, 0, MountOf(root.Handle(), ""), modifiedBeforeMs);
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
    // The tree is removed on the mount its parent lies on, never on one mounted below it.
    const MountIdentity walk = MountOf(parent.Handle(), "");
    if (CrossesMount(parent.Handle(), name.constData(), walk)) {
        return EXDEV;
    }
    const int folder =
        ::openat(parent.Handle(), name.constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0) {
        return errno;
    }
    if (removeRoot) {
        return RemoveFolder(parent.Handle(), name.constData(), folder, stopOnError, walk);
    }
    const int code = RemoveContents(folder, stopOnError, walk);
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
