#include "platform/TreeRemovalCalls.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vrx::trees {

namespace {

int Fd(NativeHandle handle) {
    return int(handle);
}

// Which mount an entry belongs to. A folder mounted a second time (a bind mount) lies on the
// same device as its new parent, so the device alone cannot tell; the mount's own number can.
struct MountIdentity {
    Mount Of;
    bool IsMountRoot = false;
};

MountIdentity MountAt(int folder, const char *name) {
    struct statx info {};
    MountIdentity identity;
    if (::statx(folder, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT | (*name ? 0 : AT_EMPTY_PATH),
                STATX_MNT_ID, &info) != 0) {
        return identity;
    }
    identity.Of.Known = true;
    identity.Of.Device = (quint64(info.stx_dev_major) << 32) | info.stx_dev_minor;
    identity.Of.Id = (info.stx_mask & STATX_MNT_ID) ? info.stx_mnt_id : 0;
    // A mount's root is a mount point even where the system gives no number.
    identity.IsMountRoot = (info.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) &&
                           (info.stx_attributes & STATX_ATTR_MOUNT_ROOT);
    return identity;
}

EntryInfo::Kind KindOf(unsigned char type) {
    switch (type) {
    case DT_DIR:
        return EntryInfo::Kind::Directory;
    case DT_REG:
        return EntryInfo::Kind::File;
    case DT_LNK:
        return EntryInfo::Kind::Link;
    case DT_UNKNOWN:
        return EntryInfo::Kind::Missing;
    default:
        return EntryInfo::Kind::Other;
    }
}

} // namespace

Mount MountOf(NativeHandle folder) {
    return MountAt(Fd(folder), "").Of;
}

int ForEach(NativeHandle folder, const std::function<bool(Listed &)> &each) {
    const int fd = ::openat(Fd(folder), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR *listing = fd >= 0 ? ::fdopendir(fd) : nullptr;
    if (!listing) {
        const int error = errno;
        if (fd >= 0) {
            ::close(fd);
        }
        return error;
    }
    // Read as it is acted on: removing entries meanwhile never disturbs a listing here.
    while (const dirent *found = ::readdir(listing)) {
        if (std::strcmp(found->d_name, ".") == 0 || std::strcmp(found->d_name, "..") == 0) {
            continue;
        }
        Listed entry;
        entry.Name = QByteArray(found->d_name);
        entry.Type = KindOf(found->d_type);
        if (!each(entry)) {
            break;
        }
    }
    ::closedir(listing);
    return 0;
}

int Describe(NativeHandle folder, Listed &entry) {
    if (entry.Described) {
        return 0;
    }
    struct stat info {};
    if (::fstatat(Fd(folder), entry.Name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        return errno;
    }
    entry.Type = S_ISDIR(info.st_mode)   ? EntryInfo::Kind::Directory
                 : S_ISREG(info.st_mode) ? EntryInfo::Kind::File
                 : S_ISLNK(info.st_mode) ? EntryInfo::Kind::Link
                                         : EntryInfo::Kind::Other;
    // The owner's write permission stands for the marks Windows sets on a folder or file.
    const bool ownerWritable = (info.st_mode & S_IWUSR) != 0;
    entry.Plain = S_ISDIR(info.st_mode) && ownerWritable;
    entry.ReadOnly = S_ISREG(info.st_mode) && !ownerWritable;
    entry.ModifiedMs = qint64(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1000000;
    entry.Described = true;
    return 0;
}

bool LeavesMount(NativeHandle folder, const Listed &entry, const Mount &walk) {
    // Another mount shows as a folder.
    if (entry.Type != EntryInfo::Kind::Directory || !walk.Known) {
        return false;
    }
    const MountIdentity at = MountAt(Fd(folder), entry.Name.constData());
    return !at.Of.Known || at.IsMountRoot || at.Of.Id != walk.Id || at.Of.Device != walk.Device;
}

NativeHandle OpenFolder(NativeHandle folder, const QByteArray &name, bool, int *error) {
    const int fd =
        ::openat(Fd(folder), name.constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    *error = fd < 0 ? errno : 0;
    return fd < 0 ? NoHandle : NativeHandle(fd);
}

OpenedAs Check(NativeHandle, const Mount &) {
    // The open took a folder and no link, and the name told the mount before it.
    return OpenedAs::Walk;
}

void Close(NativeHandle folder) {
    ::close(Fd(folder));
}

int RemoveEntry(NativeHandle folder, const Listed &entry) {
    return ::unlinkat(Fd(folder), entry.Name.constData(), 0) == 0 ? 0 : errno;
}

int RemoveEmptyFolder(NativeHandle parent, const QByteArray &name, NativeHandle) {
    return ::unlinkat(Fd(parent), name.constData(), AT_REMOVEDIR) == 0 ? 0 : errno;
}

void KeepError(int code) {
    errno = code;
}

} // namespace vrx::trees
