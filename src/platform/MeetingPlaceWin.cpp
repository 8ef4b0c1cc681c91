#include "platform/MeetingPlace.h"

#include "platform/SystemError.h"

#include <windows.h>

#include <sddl.h>
#include <shlobj.h>

namespace vrx::meeting {

namespace {

QString FromWide(const wchar_t *text) {
    return QString::fromWCharArray(text);
}

Status MakeFolder(const QString &path) {
    if (!CreateDirectoryW(reinterpret_cast<const wchar_t *>(path.utf16()), nullptr)) {
        const DWORD error = GetLastError();
        if (error != ERROR_ALREADY_EXISTS) {
            return Failure{QStringLiteral("%1 (%2)").arg(path, SystemMessage(int(error)))};
        }
    }
    const DWORD attributes = GetFileAttributesW(reinterpret_cast<const wchar_t *>(path.utf16()));
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY) ||
        (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        return Failure{path + QStringLiteral(" is not a folder")};
    }
    return {};
}

} // namespace

QByteArray UserIdentity() {
    // The user's security identifier: names can be reused, the identifier cannot.
    QByteArray identity = "user";
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
        return identity;
    }
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    QByteArray buffer(qsizetype(size), '\0');
    wchar_t *sid = nullptr;
    if (size > 0 && GetTokenInformation(token, TokenUser, buffer.data(), size, &size) &&
        ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER *>(buffer.data())->User.Sid, &sid)) {
        identity = FromWide(sid).toUtf8();
        LocalFree(sid);
    }
    CloseHandle(token);
    return identity;
}

Result<QString> PrivateFolder(const QString &name) {
    // The user's local application data: the user's profile, closed to other users. The
    // session's own setting comes first, as it does for every program of the user's.
    QString local = qEnvironmentVariable("LOCALAPPDATA");
    if (local.isEmpty()) {
        wchar_t *known = nullptr;
        if (FAILED(SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &known))) {
            return Failure{QStringLiteral("the user's local application data folder is unknown")};
        }
        local = FromWide(known);
        CoTaskMemFree(known);
    }
    const QString base = local + QStringLiteral("\\VRX Launcher");
    if (const Status made = MakeFolder(base); !made) {
        return Failure{made.Error()};
    }
    const QString folder = base + u'\\' + name;
    if (const Status made = MakeFolder(folder); !made) {
        return Failure{made.Error()};
    }
    return folder + u'\\';
}

QString ServerName(const QString &, const QString &key) {
    // Named pipes share one name space for the whole machine; the key holds the user's
    // identifier, and the pipe admits that user alone.
    return QStringLiteral("vrx-launcher-") + key;
}

} // namespace vrx::meeting
