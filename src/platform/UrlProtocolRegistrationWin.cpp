#include "platform/UrlProtocolRegistration.h"

#include "platform/SystemError.h"
#include "platform/WinFiles.h"

#include <QDir>

namespace vrx {

namespace {

class Key {
public:
    ~Key() {
        if (Handle) {
            RegCloseKey(Handle);
        }
    }
    HKEY Handle = nullptr;
};

// The default (unnamed) value or a named one, as text; nothing when it is missing or no text.
std::optional<QString> ReadText(const QString &path, const wchar_t *name) {
    Key key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, path.toStdWString().c_str(), 0, KEY_QUERY_VALUE,
                      &key.Handle) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    DWORD type = 0;
    DWORD size = 0;
    if (RegQueryValueExW(key.Handle, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
        type != REG_SZ) {
        return std::nullopt;
    }
    std::wstring value(size / sizeof(wchar_t) + 1, L'\0');
    size = DWORD(value.size() * sizeof(wchar_t));
    if (RegQueryValueExW(key.Handle, name, nullptr, &type, reinterpret_cast<BYTE *>(value.data()),
                         &size) != ERROR_SUCCESS ||
        type != REG_SZ) {
        return std::nullopt;
    }
    value.resize(wcsnlen(value.c_str(), size / sizeof(wchar_t)));
    return QString::fromStdWString(value);
}

LSTATUS WriteText(const QString &path, const wchar_t *name, const QString &text) {
    Key key;
    LSTATUS status =
        RegCreateKeyExW(HKEY_CURRENT_USER, path.toStdWString().c_str(), 0, nullptr,
                        REG_OPTION_NON_VOLATILE, KEY_SET_VALUE, nullptr, &key.Handle, nullptr);
    if (status != ERROR_SUCCESS) {
        return status;
    }
    const std::wstring value = text.toStdWString();
    return RegSetValueExW(key.Handle, name, 0, REG_SZ,
                          reinterpret_cast<const BYTE *>(value.c_str()),
                          DWORD((value.size() + 1) * sizeof(wchar_t)));
}

} // namespace

const QString UrlProtocolRegistration::Scheme = QStringLiteral("vrx");

std::unique_ptr<LinkRegistration> LinkRegistrationForCurrentUser(const QString &launcherPath) {
    return std::make_unique<UrlProtocolRegistration>(launcherPath);
}

UrlProtocolRegistration::UrlProtocolRegistration(QString launcherPath, QString classesKey)
    : LauncherPath(QDir::toNativeSeparators(launcherPath)), ClassesKey(std::move(classesKey)) {}

QString UrlProtocolRegistration::OpenCommand(const QString &launcherPath) {
    QString path = QDir::toNativeSeparators(launcherPath);
    path.replace(u'%', QStringLiteral("%%"));
    return u'"' + path + QStringLiteral("\" ") + LinkSwitch + QStringLiteral(" %1");
}

QString UrlProtocolRegistration::IconLocation(const QString &launcherPath) {
    return u'"' + QDir::toNativeSeparators(launcherPath) + QStringLiteral("\",0");
}

Status UrlProtocolRegistration::Register() const {
    if (!QDir::isAbsolutePath(LauncherPath) || LauncherPath.contains(u'"')) {
        return Failure{QStringLiteral("The launcher's path cannot be named in a command")};
    }
    const QString scheme = ClassesKey + u'\\' + Scheme;
    const QString command = scheme + QStringLiteral("\\shell\\open\\command");
    const QString icon = scheme + QStringLiteral("\\DefaultIcon");
    const QString wanted = OpenCommand(LauncherPath);
    const auto failed = [&](const QString &key, LSTATUS status) {
        return Status(Failure{QStringLiteral("Unable to write HKEY_CURRENT_USER\\%1: %2")
                                  .arg(key, SystemMessage(int(status)))});
    };
    // Only a changed launcher path (or the form an earlier launcher wrote) is a reason to
    // write: what the player or another program set beside it stays, an icon they chose too.
    if (ReadText(command, nullptr) == wanted && ReadText(scheme, L"URL Protocol")) {
        if (!ReadText(icon, nullptr)) {
            if (const LSTATUS status = WriteText(icon, nullptr, IconLocation(LauncherPath))) {
                return failed(icon, status);
            }
        }
        return {};
    }
    if (const LSTATUS status = WriteText(scheme, nullptr, QStringLiteral("URL:VRX link"))) {
        return failed(scheme, status);
    }
    if (const LSTATUS status = WriteText(scheme, L"URL Protocol", QString())) {
        return failed(scheme, status);
    }
    if (const LSTATUS status = WriteText(icon, nullptr, IconLocation(LauncherPath))) {
        return failed(icon, status);
    }
    // The command last: a key that names this launcher is a complete one.
    if (const LSTATUS status = WriteText(command, nullptr, wanted)) {
        return failed(command, status);
    }
    return {};
}

} // namespace vrx
