#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstring>
#include <stdexcept>
#include <vector>

#ifdef Q_OS_WIN
#include <windows.h>
#include <winioctl.h>
#endif

namespace vrx::test {

void WriteFile(const QString &path, const QByteArray &content) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(content) != content.size()) {
        throw std::runtime_error("cannot write fixture " + path.toStdString());
    }
}

QByteArray ReadFile(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return file.readAll();
}

#ifdef Q_OS_WIN
namespace {

// A junction, the folder link any user may make.
QString MakeJunction(const QString &target, const QString &link) {
    if (!QDir().mkdir(link)) {
        return QStringLiteral("cannot create ") + link;
    }
    const HANDLE handle = CreateFileW(
        QDir::toNativeSeparators(link).toStdWString().c_str(), GENERIC_WRITE, 0, nullptr,
        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return QStringLiteral("cannot open ") + link;
    }
    const std::wstring substitute =
        L"\\??\\" + QDir::toNativeSeparators(QDir(target).absolutePath()).toStdWString();
    const std::wstring print = QDir::toNativeSeparators(QDir(target).absolutePath()).toStdWString();
    // A junction's reparse data: tag, sizes, then both names, each ended by a zero.
    std::vector<BYTE> data(16 + (substitute.size() + print.size() + 2) * sizeof(wchar_t));
    auto put16 = [&data](size_t at, size_t value) {
        data[at] = BYTE(value & 0xFF);
        data[at + 1] = BYTE(value >> 8);
    };
    const DWORD tag = IO_REPARSE_TAG_MOUNT_POINT;
    std::memcpy(data.data(), &tag, 4);
    put16(4, data.size() - 8);
    put16(8, 0);
    put16(10, substitute.size() * sizeof(wchar_t));
    put16(12, (substitute.size() + 1) * sizeof(wchar_t));
    put16(14, print.size() * sizeof(wchar_t));
    std::memcpy(data.data() + 16, substitute.c_str(), (substitute.size() + 1) * sizeof(wchar_t));
    std::memcpy(data.data() + 16 + (substitute.size() + 1) * sizeof(wchar_t), print.c_str(),
                (print.size() + 1) * sizeof(wchar_t));
    DWORD returned = 0;
    const bool made = DeviceIoControl(handle, FSCTL_SET_REPARSE_POINT, data.data(),
                                      DWORD(data.size()), nullptr, 0, &returned, nullptr);
    CloseHandle(handle);
    if (!made) {
        QDir().rmdir(link);
        return QStringLiteral("this system makes no junctions (error %1)").arg(GetLastError());
    }
    return QString();
}

// Wine makes its links as the build machine's symbolic links, which its programs see as the
// file or folder they point to: such a link proves nothing about links, so it goes again.
QString NotAReparsePoint(const QString &link) {
    const std::wstring native = QDir::toNativeSeparators(link).toStdWString();
    const DWORD attributes = GetFileAttributesW(native.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        return QString();
    }
    // Which of the two it is may not be known: a link to nothing has no attributes under Wine.
    if (!DeleteFileW(native.c_str())) {
        RemoveDirectoryW(native.c_str());
    }
    return QStringLiteral("this system's links look like their targets to its programs");
}

} // namespace
#endif

QString MakeLink(const QString &target, const QString &link) {
#ifdef Q_OS_WIN
    if (QFileInfo(target).isDir()) {
        if (const QString why = MakeJunction(target, link); !why.isEmpty()) {
            return why;
        }
    } else if (!CreateSymbolicLinkW(
                   reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(link).utf16()),
                   reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(target).utf16()),
                   SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE)) {
        return QStringLiteral("this system makes no symbolic links here (error %1)")
            .arg(GetLastError());
    }
    return NotAReparsePoint(link);
#else
    return QFile::link(target, link) ? QString() : QStringLiteral("cannot link ") + link;
#endif
}

QString NoFolderLinks() {
    const QTemporaryDir probe;
    return MakeLink(probe.path(), probe.filePath(QStringLiteral("link")));
}

bool UnderWine() {
#ifdef Q_OS_WIN
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
#else
    return false;
#endif
}

} // namespace vrx::test
