#include "platform/TreeRemoval.h"

#include "platform/PathDelim.h"
#include "platform/WinFiles.h"

#include <cerrno>
#include <vector>

namespace vrx {

using namespace win;

namespace {

HANDLE AsHandle(NativeHandle handle) {
    return reinterpret_cast<HANDLE>(handle);
}

struct Entry {
    std::wstring Name;
    DWORD Attributes = 0;
    DWORD ReparseTag = 0;

    bool IsLink() const {
        // Wine lists a POSIX symbolic link as a reparse point without a tag.
        return (Attributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
               (ReparseTag == 0 || IsReparseTagNameSurrogate(ReparseTag));
    }
    bool IsDirectory() const { return (Attributes & FILE_ATTRIBUTE_DIRECTORY) && !IsLink(); }
    // Walked into only when nothing but the folder attribute stands in the way; a read-only or
    // system folder carries more than the plain directory attribute and fails.
    bool IsPlainDirectory() const {
        return IsDirectory() && !(Attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_SYSTEM));
    }
    bool IsFile() const { return !(Attributes & FILE_ATTRIBUTE_DIRECTORY) && !IsLink(); }
};

// The folder's entries, read through its handle: listed first, then acted on, so removals
// do not disturb the listing.
std::vector<Entry> List(HANDLE folder, DWORD &error) {
    std::vector<Entry> entries;
    std::vector<BYTE> buffer(64 * 1024);
    FILE_INFO_BY_HANDLE_CLASS type = FileIdBothDirectoryRestartInfo;
    error = 0;
    for (;;) {
        if (!GetFileInformationByHandleEx(folder, type, buffer.data(), DWORD(buffer.size()))) {
            const DWORD code = GetLastError();
            if (code != ERROR_NO_MORE_FILES) {
                error = code;
            }
            return entries;
        }
        type = FileIdBothDirectoryInfo;
        for (const BYTE *at = buffer.data();;) {
            const auto *info = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO *>(at);
            Entry entry;
            entry.Name.assign(info->FileName, info->FileNameLength / sizeof(wchar_t));
            entry.Attributes = info->FileAttributes;
            // For a reparse point the listing gives its tag where the extended attributes'
            // size would be.
            entry.ReparseTag =
                (info->FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ? info->EaSize : 0;
            if (entry.Name != L"." && entry.Name != L"..") {
                entries.push_back(std::move(entry));
            }
            if (info->NextEntryOffset == 0) {
                break;
            }
            at += info->NextEntryOffset;
        }
    }
}

Opened OpenListing(HANDLE parent, const std::wstring &name) {
    return OpenRelative(parent, name, FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES, ShareAll,
                        FILE_OPEN, FILE_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT);
}

DWORD RemoveOne(HANDLE folder, const Entry &entry) {
    if (entry.IsFile() && (entry.Attributes & FILE_ATTRIBUTE_READONLY)) {
        return ERROR_ACCESS_DENIED; // the read-only file stops the walk
    }
    if (entry.IsDirectory()) {
        return ERROR_ACCESS_DENIED; // a folder that is not plain fails, as it should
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

DWORD RemoveContents(HANDLE folder, bool stopOnError);

// Empties the folder `name` inside parent and then removes it.
DWORD RemoveFolder(HANDLE parent, const std::wstring &name, bool stopOnError) {
    const Opened folder =
        OpenRelative(parent, name, FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | DELETE, ShareAll,
                     FILE_OPEN, FILE_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT);
    if (!folder.IsOpen()) {
        return folder.Error;
    }
    // Swapped for a link since it was listed: removed as the link it now is, never walked.
    DWORD code =
        Describe(folder.Handle).IsDirectory() ? RemoveContents(folder.Handle, stopOnError) : 0;
    if (code == 0) {
        code = DeleteOpened(folder.Handle);
    }
    CloseHandle(folder.Handle);
    return code;
}

DWORD RemoveContents(HANDLE folder, bool stopOnError) {
    DWORD code = 0;
    DWORD listError = 0;
    const std::vector<Entry> entries = List(folder, listError);
    if (listError != 0) {
        return listError;
    }
    for (const Entry &entry : entries) {
        code = entry.IsPlainDirectory() ? RemoveFolder(folder, entry.Name, stopOnError)
                                        : RemoveOne(folder, entry);
        if (code != 0 && stopOnError) {
            return code;
        }
    }
    return code;
}

// Deep enough for any installation, and a bound on the folders held open at once.
constexpr int MaxWalkDepth = 64;

void RemoveMatching(HANDLE folder, bool (*matches)(const QByteArray &), int depth) {
    DWORD listError = 0;
    for (const Entry &entry : List(folder, listError)) {
        if (entry.IsDirectory() && depth < MaxWalkDepth) {
            const Opened child = OpenListing(folder, entry.Name);
            if (child.IsOpen()) {
                if (Describe(child.Handle).IsDirectory()) {
                    RemoveMatching(child.Handle, matches, depth + 1);
                }
                CloseHandle(child.Handle);
            }
        } else if (entry.IsFile() && matches(Narrow(entry.Name.data(), entry.Name.size()))) {
            RemoveOne(folder, entry);
        }
    }
}

} // namespace

void RemoveFilesNamed(const Folder &root, bool (*matches)(const QByteArray &name)) {
    if (root.IsOpen()) {
        RemoveMatching(AsHandle(root.Handle()), matches, 0);
    }
}

int RemoveTree(const Folder &parent, const QByteArray &name, bool stopOnError, bool removeRoot) {
    const EntryInfo entry = parent.Lookup(name);
    if (!entry.Exists()) {
        return entry.Error;
    }
    if (!entry.IsDirectory()) {
        return ERROR_DIRECTORY;
    }
    if (removeRoot) {
        return int(RemoveFolder(AsHandle(parent.Handle()), Wide(name), stopOnError));
    }
    const Opened folder = OpenListing(AsHandle(parent.Handle()), Wide(name));
    if (!folder.IsOpen()) {
        return int(folder.Error);
    }
    const DWORD code = Describe(folder.Handle).IsDirectory()
                           ? RemoveContents(folder.Handle, stopOnError)
                           : DWORD(ERROR_DIRECTORY);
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
