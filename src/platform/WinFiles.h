#pragma once

// Shared by the Windows half of the platform layer only: names as the system takes them, and
// files opened relative to an open folder, so that what a name inside the folder means is
// decided by that folder and never by a path that could change meanwhile.

#include "platform/Folder.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <winternl.h>

#include <QByteArray>
#include <QString>

#include <string>
#include <vector>

namespace vrx::win {

// Names travel through the layers as bytes: here the UTF-16 of the system, written as UTF-8
// (a lone surrogate, which NTFS allows, as the three bytes UTF-8 would give it), so every name
// the system hands out goes back to it unchanged and never meets the ANSI code page.
std::wstring Wide(const QByteArray &native);
std::wstring Wide(const QString &text);
QByteArray Narrow(const wchar_t *text, size_t length);

// 0 when name can stand as one entry of a folder for every Windows program; otherwise
// ERROR_INVALID_NAME. Refused: separators, stream and drive colons, wildcards, control
// characters, "." and "..", a trailing dot or blank (Windows programs drop them, so such a
// file would answer to another name), and the device names (CON, NUL, COM1, ...).
DWORD CheckSingleName(const std::wstring &name);

struct Opened {
    HANDLE Handle = INVALID_HANDLE_VALUE;
    DWORD Error = 0;
    bool IsOpen() const { return Handle != INVALID_HANDLE_VALUE; }
};

// Whether name in folder is a link that opening it would follow all the same (POSIX
// symbolic links as Wine shows them). Always false on Windows itself.
bool IsUnseenLink(HANDLE folder, const std::wstring &name);

// NtCreateFile on a single name relative to the open folder. The name is checked first. With
// FILE_OPEN_REPARSE_POINT it opens the entry itself or nothing: a link the system would
// follow regardless is refused (ERROR_CANT_RESOLVE_FILENAME).
// options are NtCreateFile's; FILE_SYNCHRONOUS_IO_NONALERT and SYNCHRONIZE are always added.
Opened OpenRelative(HANDLE folder, const std::wstring &name, ACCESS_MASK access, ULONG share,
                    ULONG disposition, ULONG options, ULONG attributes = FILE_ATTRIBUTE_NORMAL);

inline constexpr ULONG ShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// What an open handle is. A reparse point that stands for another name (a symbolic link, a
// junction, a mounted volume's folder) is a link; other reparse points (a cloud placeholder,
// a deduplicated file) are the file or folder they hold.
EntryInfo Describe(HANDLE handle);

// One entry as a folder listing describes it, without opening it.
struct ListedEntry {
    std::wstring Name;
    DWORD Attributes = 0;
    DWORD ReparseTag = 0;
    qint64 ModifiedMs = 0;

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

// The folder's entries ("." and ".." left out), read through its handle, which needs
// FILE_LIST_DIRECTORY. Listed first, then acted on, so removals do not disturb the listing.
std::vector<ListedEntry> ListFolder(HANDLE folder, DWORD &error);

// Whether name in folder is a volume's mount point: the folder where another volume is
// mounted, which to the system is a link like a junction, only to a whole volume.
bool IsVolumeMountPoint(HANDLE folder, const std::wstring &name);

// Renames the file behind handle (opened with DELETE) to name inside folder; links too.
DWORD RenameOpened(HANDLE handle, HANDLE folder, const std::wstring &name, bool replace);
// A second name for the file behind handle, inside folder.
DWORD LinkOpened(HANDLE handle, HANDLE folder, const std::wstring &name);
// Deletes the entry behind handle (opened with DELETE): a link itself, never its target. Uses
// POSIX semantics where the system has them, so the name is gone at once even while someone
// else still holds the file open.
DWORD DeleteOpened(HANDLE handle);

// The path of an open file or folder as the system names it now, without the "\\?\" prefix.
std::wstring FinalPath(HANDLE handle);

// A path as CreateFileW takes it, long ones included.
std::wstring ExtendedPath(const QString &path);

DWORD NtError(NTSTATUS status);

// A file time as the platform layer hands times around: milliseconds since 1970 (UTC).
qint64 MillisecondsSince1970(const FILETIME &time);

} // namespace vrx::win
