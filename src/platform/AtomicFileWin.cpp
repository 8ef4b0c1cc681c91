#include "platform/AtomicFile.h"

#include "platform/SystemError.h"
#include "platform/TemporaryName.h"
#include "platform/TreeRemoval.h"
#include "platform/WinFiles.h"

#include <QFileInfo>

namespace vrx {

using namespace win;

namespace {

HANDLE AsHandle(NativeHandle handle) {
    return reinterpret_cast<HANDLE>(handle);
}

struct Closer {
    HANDLE Handle;
    ~Closer() { CloseHandle(Handle); }
};

// Writes all of piece at offset (or at the file pointer when offset is negative).
DWORD WriteAll(HANDLE file, QByteArrayView piece, qint64 offset = -1) {
    const char *data = piece.data();
    qsizetype left = piece.size();
    while (left > 0) {
        const DWORD chunk = DWORD(std::min<qsizetype>(left, 64 * 1024 * 1024));
        DWORD written = 0;
        OVERLAPPED at{};
        if (offset >= 0) {
            at.Offset = DWORD(quint64(offset));
            at.OffsetHigh = DWORD(quint64(offset) >> 32);
        }
        if (!WriteFile(file, data, chunk, &written, offset >= 0 ? &at : nullptr)) {
            return GetLastError();
        }
        if (written == 0) {
            return ERROR_WRITE_FAULT;
        }
        data += written;
        left -= written;
        if (offset >= 0) {
            offset += written;
        }
    }
    return 0;
}

DWORD SetSize(HANDLE file, qint64 size) {
    FILE_END_OF_FILE_INFO end{};
    end.EndOfFile.QuadPart = size;
    return SetFileInformationByHandle(file, FileEndOfFileInfo, &end, sizeof end) ? 0
                                                                                 : GetLastError();
}

DWORD MoveToEnd(HANDLE file, qint64 &size) {
    LARGE_INTEGER zero{}, position{};
    if (!SetFilePointerEx(file, zero, &position, FILE_END)) {
        return GetLastError();
    }
    size = position.QuadPart;
    return 0;
}

// The last resort for a file in a folder that takes no new names: its own bytes are
// overwritten. The new size is reserved first, so a full disk fails before anything changes.
Status RewriteInPlace(const Folder &folder, const QByteArray &name, const QByteArray &content) {
    const Opened file =
        OpenRelative(AsHandle(folder.Handle()), Wide(name), GENERIC_WRITE, FILE_SHARE_READ,
                     FILE_OPEN, FILE_NON_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT);
    if (!file.IsOpen()) {
        return Failure{SystemMessage(int(file.Error))};
    }
    const Closer closer{file.Handle};
    // Bytes written into a file with another name would change that other file too.
    const EntryInfo opened = Describe(file.Handle);
    if (!opened.IsFile()) {
        return Failure{SystemMessage(ERROR_CANT_RESOLVE_FILENAME)};
    }
    if (opened.Links != 1) {
        return Failure{SystemMessage(ERROR_INVALID_PARAMETER)};
    }
    qint64 size = 0;
    if (const DWORD error = MoveToEnd(file.Handle, size)) {
        return Failure{SystemMessage(int(error))};
    }
    if (content.size() > size) {
        if (const DWORD error = SetSize(file.Handle, content.size())) {
            return Failure{SystemMessage(int(error))};
        }
    }
    if (const DWORD error = WriteAll(file.Handle, content, 0)) {
        return Failure{SystemMessage(int(error))};
    }
    if (const DWORD error = SetSize(file.Handle, content.size())) {
        return Failure{SystemMessage(int(error))};
    }
    if (!FlushFileBuffers(file.Handle)) {
        return Failure{SystemMessage(int(GetLastError()))};
    }
    return {};
}

} // namespace

AtomicFile::AtomicFile(const Folder &folder, const QByteArray &name)
    : Parent(folder.Duplicate()), Name(name) {}

AtomicFile::~AtomicFile() {
    Discard();
}

Status AtomicFile::Open() {
    Discard();
    // Windows has no anonymous files: always a named one, which a later start recognises.
    // Nobody else may open it while it is written, so no second writer can share it.
    DWORD error = ERROR_ALREADY_EXISTS;
    for (int attempt = 0; attempt < TemporaryNameAttempts && Fd == NoHandle; ++attempt) {
        const QByteArray name = RandomTemporaryName();
        const Opened file = OpenRelative(AsHandle(Parent.Handle()), Wide(name),
                                         GENERIC_READ | GENERIC_WRITE | DELETE, 0, FILE_CREATE,
                                         FILE_NON_DIRECTORY_FILE);
        error = file.Error;
        if (file.IsOpen()) {
            Fd = reinterpret_cast<NativeHandle>(file.Handle);
            TemporaryName = name;
        } else if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) {
            break;
        }
    }
    if (Fd == NoHandle) {
        LastOpenError = int(error);
        return Failure{SystemMessage(LastOpenError)};
    }
    LastOpenError = 0;
    Written = 0;
    return {};
}

namespace {

bool IsOwnPartial(const EntryInfo &entry, qint64 largest) {
    return entry.IsFile() && entry.Links == 1 && (largest < 0 || entry.Size <= largest);
}

} // namespace

Status AtomicFile::OpenNamed(const QByteArray &temporaryName, qint64 largest) {
    Discard();
    const EntryInfo planted = Parent.Lookup(temporaryName);
    if (planted.Exists() && !IsOwnPartial(planted, largest)) {
        // Not what an earlier attempt leaves: writing there could reach a file elsewhere, and
        // reading it could take minutes.
        const int removed = planted.IsDirectory() ? RemoveTree(Parent, temporaryName, true, true)
                                                  : Parent.RemoveFile(temporaryName);
        if (removed != 0) {
            LastOpenError = removed;
            return Failure{SystemMessage(removed)};
        }
    }
    // Shared with nobody: another launcher writing the same file holds it, and its bytes are
    // its own.
    const Opened file = OpenRelative(AsHandle(Parent.Handle()), Wide(temporaryName),
                                     GENERIC_READ | GENERIC_WRITE | DELETE, 0, FILE_OPEN_IF,
                                     FILE_NON_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT);
    if (!file.IsOpen()) {
        LastOpenError = int(file.Error);
        return Failure{SystemMessage(LastOpenError)};
    }
    // Only a plain file of its own: never written through a link or into a file that has
    // another name elsewhere.
    const EntryInfo opened = Describe(file.Handle);
    if (!IsOwnPartial(opened, largest)) {
        CloseHandle(file.Handle);
        LastOpenError = ERROR_INVALID_PARAMETER;
        return Failure{SystemMessage(LastOpenError)};
    }
    LastOpenError = 0;
    Fd = reinterpret_cast<NativeHandle>(file.Handle);
    TemporaryName = temporaryName;
    if (const DWORD error = MoveToEnd(file.Handle, Written)) {
        return Fail(int(error));
    }
    return {};
}

int AtomicFile::ReadBack(const std::function<void(QByteArrayView)> &feed) const {
    QByteArray buffer(256 * 1024, Qt::Uninitialized);
    for (qint64 offset = 0; offset < Written;) {
        OVERLAPPED at{};
        at.Offset = DWORD(quint64(offset));
        at.OffsetHigh = DWORD(quint64(offset) >> 32);
        DWORD count = 0;
        if (!ReadFile(AsHandle(Fd), buffer.data(), DWORD(buffer.size()), &count, &at)) {
            return int(GetLastError());
        }
        if (count == 0) {
            return ERROR_HANDLE_EOF;
        }
        feed(QByteArrayView(buffer.constData(), count));
        offset += count;
    }
    return 0;
}

Status AtomicFile::Truncate() {
    if (Fd == NoHandle) {
        return Failure{SystemMessage(ERROR_INVALID_HANDLE)};
    }
    LARGE_INTEGER zero{};
    if (const DWORD error = SetSize(AsHandle(Fd), 0)) {
        return Fail(int(error));
    }
    if (!SetFilePointerEx(AsHandle(Fd), zero, nullptr, FILE_BEGIN)) {
        return Fail(int(GetLastError()));
    }
    Written = 0;
    return {};
}

void AtomicFile::Keep() {
    if (Fd != NoHandle) {
        CloseHandle(AsHandle(Fd));
        Fd = NoHandle;
    }
    TemporaryName.clear();
}

Status AtomicFile::Write(QByteArrayView piece) {
    if (Fd == NoHandle) {
        return Failure{SystemMessage(ERROR_INVALID_HANDLE)};
    }
    if (const DWORD error = WriteAll(AsHandle(Fd), piece)) {
        return Fail(int(error));
    }
    Written += piece.size();
    return {};
}

Status AtomicFile::Sync() {
    if (Fd == NoHandle) {
        return Failure{SystemMessage(ERROR_INVALID_HANDLE)};
    }
    if (!FlushFileBuffers(AsHandle(Fd))) {
        return Fail(int(GetLastError()));
    }
    return {};
}

Status AtomicFile::GiveName() {
    return {}; // the file has had its name from the start
}

Status AtomicFile::Commit(const Folder &into, bool durable) {
    if (Fd == NoHandle) {
        return Failure{SystemMessage(ERROR_INVALID_HANDLE)};
    }
    // No user may make a whole volume durable later on Windows, so every file is flushed
    // before it takes the target's name, whatever the caller plans.
    (void)durable;
    if (Status failure = Sync(); !failure) {
        return failure;
    }
    if (&into != &Parent && !Parent.IsSameFolder(into)) {
        Discard();
        return Failure{QStringLiteral("The folder was replaced while the file was written")};
    }
    // The rename goes through the handle that wrote the bytes, so the file that takes the
    // target's name is this one, whatever happened to the temporary name meanwhile. A
    // read-only target or a folder refuses it, as MoveFileExW would.
    if (const DWORD error = RenameOpened(AsHandle(Fd), AsHandle(into.Handle()), Wide(Name), true)) {
        return Fail(int(error));
    }
    TemporaryName.clear();
    // NTFS commits its journal up to this point when a file on the volume is flushed, the
    // rename included: the write-through that MoveFileExW's flag asks for.
    const bool flushed = FlushFileBuffers(AsHandle(Fd));
    const DWORD error = flushed ? 0 : GetLastError();
    CloseHandle(AsHandle(Fd));
    Fd = NoHandle;
    if (error != 0) {
        return Failure{SystemMessage(int(error))};
    }
    return {};
}

Status AtomicFile::Fail(int error) {
    Discard();
    return Failure{SystemMessage(error)};
}

void AtomicFile::Discard() {
    if (Fd != NoHandle) {
        // Removed through its own handle: only this file, whatever its name holds now.
        if (!TemporaryName.isEmpty()) {
            DeleteOpened(AsHandle(Fd));
        }
        CloseHandle(AsHandle(Fd));
        Fd = NoHandle;
    } else if (!TemporaryName.isEmpty()) {
        Parent.RemoveFile(TemporaryName);
    }
    TemporaryName.clear();
}

int ReplacementRefused(const Folder &folder, const QByteArray &name) {
    return ReplacementRefused(folder, name, folder.Lookup(name));
}

int ReplacementRefused(const Folder &, const QByteArray &, const EntryInfo &existing) {
    if (!existing.Exists()) {
        return 0;
    }
    if (existing.IsDirectory()) {
        return SystemCode::IsFolder;
    }
    return existing.IsReadOnlyFile() ? ERROR_ACCESS_DENIED : 0;
}

Status WriteFileSafely(const QString &path, const QByteArray &content, bool followLink) {
    QString target = path;
    // A settings file kept elsewhere and linked in is written where it really lies.
    if (const QFileInfo info(path);
        followLink && info.isSymLink() && !info.canonicalFilePath().isEmpty()) {
        target = info.canonicalFilePath();
    }
    target.replace(u'/', u'\\');
    const qsizetype cut = target.lastIndexOf(u'\\');
    const QString folderPath = cut < 0 ? QStringLiteral(".") : target.left(cut + 1);
    const QByteArray name = NativeName(cut < 0 ? target : target.mid(cut + 1));

    int error = 0;
    const Folder folder = Folder::Open(folderPath, &error);
    if (!folder.IsOpen()) {
        return Failure{SystemMessage(error)};
    }
    if (const int refused = ReplacementRefused(folder, name)) {
        return Failure{SystemMessage(refused)};
    }
    const EntryInfo existing = folder.Lookup(name);

    AtomicFile file(folder, name);
    if (Status failure = file.Open(); !failure) {
        if (existing.IsFile() && file.OpenError() == ERROR_ACCESS_DENIED) {
            return RewriteInPlace(folder, name, content);
        }
        return failure;
    }
    if (Status failure = file.Write(content); !failure) {
        return failure;
    }
    return file.Commit(true);
}

} // namespace vrx
