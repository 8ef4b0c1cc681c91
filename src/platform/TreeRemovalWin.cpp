#include "platform/TreeRemovalCalls.h"

#include "platform/WinFiles.h"

#include <cerrno>
#include <vector>

namespace vrx::trees {

using namespace win;

namespace {

HANDLE AsHandle(NativeHandle handle) {
    return reinterpret_cast<HANDLE>(handle);
}

Listed FromListing(const ListedEntry &listed) {
    Listed entry;
    entry.Name = Narrow(listed.Name.data(), listed.Name.size());
    entry.Type = listed.IsLink()        ? EntryInfo::Kind::Link
                 : listed.IsDirectory() ? EntryInfo::Kind::Directory
                                        : EntryInfo::Kind::File;
    entry.Plain = listed.IsPlainDirectory();
    entry.ReadOnly = listed.IsFile() && (listed.Attributes & FILE_ATTRIBUTE_READONLY);
    entry.ModifiedMs = listed.ModifiedMs;
    entry.Tag = listed.ReparseTag;
    entry.Described = true;
    return entry;
}

} // namespace

Mount MountOf(NativeHandle folder) {
    // On Windows another volume appears in a folder only through a mount point, which is a
    // link and never walked through; a folder that lies on another volume all the same is
    // told apart once opened.
    const EntryInfo self = win::Describe(AsHandle(folder));
    Mount mount;
    mount.Known = self.Exists();
    mount.Device = self.Device;
    return mount;
}

int ForEach(NativeHandle folder, const std::function<bool(Listed &)> &each) {
    // Listed first, then acted on, so removals do not disturb the listing.
    DWORD error = 0;
    const std::vector<ListedEntry> listed = ListFolder(AsHandle(folder), error);
    if (error != 0) {
        return int(error);
    }
    for (const ListedEntry &found : listed) {
        Listed entry = FromListing(found);
        if (!each(entry)) {
            break;
        }
    }
    return 0;
}

int Describe(NativeHandle folder, Listed &entry) {
    if (entry.Described) {
        return 0;
    }
    const win::Opened opened =
        OpenRelative(AsHandle(folder), Wide(entry.Name), FILE_READ_ATTRIBUTES, ShareAll, FILE_OPEN,
                     FILE_OPEN_REPARSE_POINT);
    if (!opened.IsOpen()) {
        return int(opened.Error);
    }
    const EntryInfo info = win::Describe(opened.Handle);
    CloseHandle(opened.Handle);
    if (!info.Exists()) {
        return info.Error;
    }
    entry.Type = info.Type;
    entry.Plain = info.IsDirectory() && info.OwnerWritable;
    entry.ReadOnly = info.IsFile() && !info.OwnerWritable;
    entry.ModifiedMs = info.ModifiedMs;
    entry.Described = true;
    return 0;
}

bool LeavesMount(NativeHandle folder, const Listed &entry, const Mount &) {
    // Where another volume is mounted, the listing shows a link tagged as a mount point.
    return entry.Type == EntryInfo::Kind::Link &&
           (!entry.Described || entry.Tag == IO_REPARSE_TAG_MOUNT_POINT) &&
           IsVolumeMountPoint(AsHandle(folder), Wide(entry.Name));
}

NativeHandle OpenFolder(NativeHandle folder, const QByteArray &name, bool removal, int *error) {
    const ACCESS_MASK access =
        FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | (removal ? DELETE : ACCESS_MASK(0));
    const win::Opened opened =
        OpenRelative(AsHandle(folder), Wide(name), access, ShareAll, FILE_OPEN,
                     FILE_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT);
    *error = int(opened.Error);
    return opened.IsOpen() ? reinterpret_cast<NativeHandle>(opened.Handle) : NoHandle;
}

OpenedAs Check(NativeHandle opened, const Mount &walk) {
    const EntryInfo self = win::Describe(AsHandle(opened));
    if (!self.IsDirectory()) {
        return OpenedAs::NotFolder;
    }
    return self.Device == walk.Device ? OpenedAs::Walk : OpenedAs::OtherMount;
}

void Close(NativeHandle folder) {
    CloseHandle(AsHandle(folder));
}

int RemoveEntry(NativeHandle folder, const Listed &entry) {
    const win::Opened opened =
        OpenRelative(AsHandle(folder), Wide(entry.Name), DELETE | FILE_READ_ATTRIBUTES, ShareAll,
                     FILE_OPEN, FILE_OPEN_REPARSE_POINT);
    if (!opened.IsOpen()) {
        return int(opened.Error);
    }
    const DWORD code = DeleteOpened(opened.Handle);
    CloseHandle(opened.Handle);
    return int(code);
}

int RemoveEmptyFolder(NativeHandle, const QByteArray &, NativeHandle opened) {
    return int(DeleteOpened(AsHandle(opened)));
}

void KeepError(int code) {
    errno = code;
    SetLastError(DWORD(code));
}

} // namespace vrx::trees
