#include "platform/RegularFile.h"

#include "platform/WinFiles.h"

#include <QFileInfo>

namespace vrx {

using namespace win;

namespace {

struct Closer {
    HANDLE Handle;
    ~Closer() { CloseHandle(Handle); }
};

FileContent Failed(DWORD error) {
    FileContent content;
    content.Result = FileContent::Kind::Failed;
    content.Error = int(error);
    return content;
}

bool IsMissing(DWORD error) {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

// The path opened for access, links followed, a folder included; others may go on using it.
HANDLE OpenPath(const QString &path, DWORD access) {
    return CreateFileW(ExtendedPath(path).c_str(), access, ShareAll, nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// A device ("CON", "COM1", a pipe) answers to a path as a file does; only a file or folder on a
// disk is what the launcher reads.
bool IsSpecial(HANDLE handle) {
    return GetFileType(handle) != FILE_TYPE_DISK;
}

} // namespace

FileContent ReadRegularFile(const QString &path) {
    {
        // Told apart by its attributes alone, before anything is read from it.
        const HANDLE probe = OpenPath(path, FILE_READ_ATTRIBUTES);
        if (probe == INVALID_HANDLE_VALUE) {
            const DWORD error = GetLastError();
            return IsMissing(error) ? FileContent() : Failed(error);
        }
        const Closer closer{probe};
        if (IsSpecial(probe)) {
            FileContent content;
            content.Result = FileContent::Kind::Special;
            return content;
        }
    }
    const HANDLE file = OpenPath(path, GENERIC_READ);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        return IsMissing(error) ? FileContent() : Failed(error);
    }
    const Closer closer{file};
    FileContent content;
    if (IsSpecial(file)) {
        content.Result = FileContent::Kind::Special;
        return content;
    }
    if (Describe(file).IsDirectory()) {
        return Failed(ERROR_DIRECTORY);
    }
    content.Opened = true;
    static constexpr DWORD Chunk = 64 * 1024;
    char buffer[Chunk];
    for (;;) {
        DWORD count = 0;
        if (!ReadFile(file, buffer, Chunk, &count, nullptr)) {
            content.Result = FileContent::Kind::Failed;
            content.Error = int(GetLastError());
            content.Bytes.clear();
            return content;
        }
        if (count == 0) {
            break;
        }
        content.Bytes.append(buffer, qsizetype(count));
    }
    content.Result = FileContent::Kind::Read;
    return content;
}

bool IsSpecialFile(const QString &path) {
    const HANDLE probe = OpenPath(path, FILE_READ_ATTRIBUTES);
    if (probe == INVALID_HANDLE_VALUE) {
        return false;
    }
    const Closer closer{probe};
    return IsSpecial(probe);
}

QString LinkedPath(const QString &path) {
    // Paths are UTF-16 here, which Qt's own file names keep exactly.
    const QFileInfo info(path);
    return info.isSymLink() ? info.canonicalFilePath() : QString();
}

} // namespace vrx
