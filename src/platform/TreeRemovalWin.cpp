#include "platform/TreeRemoval.h"

#include "platform/PathDelim.h"
#include "platform/WinFiles.h"

#include <cerrno>
#include <limits>
#include <vector>

namespace vrx {

using namespace win;

namespace {

HANDLE AsHandle(NativeHandle handle) {
    return reinterpret_cast<HANDLE>(handle);
}

Opened OpenListing(HANDLE parent, const std::wstring &name) {
    return OpenRelative(parent, name, FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES, ShareAll,
                        FILE_OPEN, FILE_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT);
}

// The volume a walk stays on. On Windows another volume appears in a folder only through a
// mount point, which is a link and never walked through; a folder that lies on another volume
// all the same is not entered either.
using Volume = quint64;

bool OnVolume(HANDLE folder, Volume walk) {
    const EntryInfo self = Describe(folder);
    return self.Exists() && self.Device == walk;
}

bool IsMountedVolume(HANDLE folder, const ListedEntry &entry) {
    return (entry.Attributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
           entry.ReparseTag == IO_REPARSE_TAG_MOUNT_POINT && IsVolumeMountPoint(folder, entry.Name);
}

DWORD RemoveOne(HANDLE folder, const ListedEntry &entry) {
    if (entry.IsFile() && (entry.Attributes & FILE_ATTRIBUTE_READONLY)) {
        return ERROR_ACCESS_DENIED; // the read-only file stops the walk
    }
    if (entry.IsDirectory()) {
        return ERROR_ACCESS_DENIED; // a folder that is not plain fails, as it should
    }
    // Where another volume is mounted, the removal fails as at a folder it may not change.
    if (IsMountedVolume(folder, entry)) {
        return ERROR_NOT_SAME_DEVICE;
    }
    const Opened opened = OpenRelative(folder, entry.Name, DELETE | FILE_READ_ATTRIBUTES, ShareAll,
                                       FILE_OPEN, FILE_OPEN_REPARSE_POINT);
    if (!opened.IsOpen()) {
        return opened.Error;
    }
    const DWORD code = DeleteOpened(opened.Handle);
    CloseHandle(opened.Handle);
    return code;
}

DWORD RemoveContents(HANDLE folder, bool stopOnError, Volume walk);

// Empties the folder `name` inside parent and then removes it.
DWORD RemoveFolder(HANDLE parent, const std::wstring &name, bool stopOnError, Volume walk) {
    const Opened folder =
        OpenRelative(parent, name, FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | DELETE, ShareAll,
                     FILE_OPEN, FILE_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT);
    if (!folder.IsOpen()) {
        return folder.Error;
    }
    DWORD code = 0;
    const EntryInfo self = Describe(folder.Handle);
    if (self.IsDirectory() && self.Device != walk) {
        code = ERROR_NOT_SAME_DEVICE;
    } else if (self.IsDirectory()) {
        code = RemoveContents(folder.Handle, stopOnError, walk);
    }
    // Swapped for a link since it was listed: removed as the link it now is, never walked.
    if (code == 0) {
        code = DeleteOpened(folder.Handle);
    }
    CloseHandle(folder.Handle);
    return code;
}

DWORD RemoveContents(HANDLE folder, bool stopOnError, Volume walk) {
    DWORD code = 0;
    DWORD listError = 0;
    const std::vector<ListedEntry> entries = ListFolder(folder, listError);
    if (listError != 0) {
        return listError;
    }
    for (const ListedEntry &entry : entries) {
        code = entry.IsPlainDirectory() ? RemoveFolder(folder, entry.Name, stopOnError, walk)
                                        : RemoveOne(folder, entry);
        if (code != 0 && stopOnError) {
            return code;
        }
    }
    return code;
}

// Deep enough for any installation, and a bound on the folders held open at once.
constexpr int MaxWalkDepth = 64;

void RemoveMatching(HANDLE folder, bool (*matches)(const QByteArray &), int depth, Volume walk,
                    qint64 beforeMs) {
    DWORD listError = 0;
    for (const ListedEntry &entry : ListFolder(folder, listError)) {
        if (entry.IsDirectory() && depth < MaxWalkDepth) {
            const Opened child = OpenListing(folder, entry.Name);
            if (child.IsOpen()) {
                if (Describe(child.Handle).IsDirectory() && OnVolume(child.Handle, walk)) {
                    RemoveMatching(child.Handle, matches, depth + 1, walk, beforeMs);
                }
                CloseHandle(child.Handle);
            }
        } else if (entry.IsFile() && matches(Narrow(entry.Name.data(), entry.Name.size())) &&
                   (beforeMs == std::numeric_limits<qint64>::max() ||
                    entry.ModifiedMs < beforeMs)) {
            RemoveOne(folder, entry);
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
        RemoveMatching(AsHandle(root.Handle()), matches, 0, root.Identity().Device,
                       modifiedBeforeMs);
    }
}

int RemoveTree(const Folder &parent, const QByteArray &name, bool stopOnError, bool removeRoot) {
    // The tree is removed on the volume its parent lies on, never on one mounted below it.
    if (IsVolumeMountPoint(AsHandle(parent.Handle()), Wide(name))) {
        return ERROR_NOT_SAME_DEVICE;
    }
    const EntryInfo entry = parent.Lookup(name);
    if (!entry.Exists()) {
        return entry.Error;
    }
    if (!entry.IsDirectory()) {
        return ERROR_DIRECTORY;
    }
    const Volume walk = parent.Identity().Device;
    if (removeRoot) {
        return int(RemoveFolder(AsHandle(parent.Handle()), Wide(name), stopOnError, walk));
    }
    const Opened folder = OpenListing(AsHandle(parent.Handle()), Wide(name));
    if (!folder.IsOpen()) {
        return int(folder.Error);
    }
    const EntryInfo self = Describe(folder.Handle);
    const DWORD code = !self.IsDirectory()   ? DWORD(ERROR_DIRECTORY)
                       : self.Device != walk ? DWORD(ERROR_NOT_SAME_DEVICE)
                                             : RemoveContents(folder.Handle, stopOnError, walk);
    CloseHandle(folder.Handle);
    return int(code);
}

bool DeleteTree(const QString &path, bool StopOnError, bool RemoveRoot) {
    QString withoutDelim = IncludeTrailingDelim(QString(path).replace(u'/', PathDelim));
    withoutDelim.chop(1);
    const qsizetype cut = withoutDelim.lastIndexOf(PathDelim);
    const QString parentPath = cut < 0 ? QStringLiteral(".") : withoutDelim.left(cut + 1);
    const QByteArray name = NativeName(cut < 0 ? withoutDelim : withoutDelim.mid(cut + 1));
    int error = 0;
    const Folder parent = Folder::Open(parentPath, &error);
    const int code = parent.IsOpen() ? RemoveTree(parent, name, StopOnError, RemoveRoot) : error;
    if (code != 0) {
        errno = code;
        SetLastError(DWORD(code));
        return false;
    }
    return true;
}

} // namespace vrx
