#include "platform/DesktopRegistration.h"

#include "platform/AtomicFile.h"
#include "platform/DesktopEntryText.h"
#include "platform/RegularFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace vrx {

namespace {

const QByteArray LinkMimeType = QByteArrayLiteral("x-scheme-handler/vrx");

// An XDG base folder: the variable when it holds an absolute path (relative ones are to be
// ignored), else its default below the home folder.
QString BaseFolder(const char *variable, const QString &belowHome) {
    const QString value = qEnvironmentVariable(variable);
    if (QDir::isAbsolutePath(value)) {
        return QDir::cleanPath(value);
    }
    const QString home = qEnvironmentVariable("HOME");
    return QDir::isAbsolutePath(home) ? QDir::cleanPath(home + belowHome) : QString();
}

// The file's bytes, empty when there is no file; the reason when it is there but cannot be
// read. A FIFO or device there is not opened at all: the start would wait on it.
Result<QByteArray> ReadIfPresent(const QString &path) {
    FileContent content = ReadRegularFile(path);
    switch (content.Result) {
    case FileContent::Kind::Read:
        return std::move(content.Bytes);
    case FileContent::Kind::Missing:
        return QByteArray();
    case FileContent::Kind::Special:
        return Failure{QStringLiteral("Not a regular file: ") + path};
    case FileContent::Kind::Failed:
        break;
    }
    return Failure{QStringLiteral("Unable to read ") + path};
}

// Links are replaced, never written through: the entries are the launcher's own, and a link
// planted at an entry's name must not lead its bytes into some other file.
Status WriteFailure(const QString &path, const QByteArray &content, bool followLink) {
    if (const Status written = WriteFileSafely(path, content, followLink); !written) {
        return Failure{QStringLiteral("Unable to write to %1: %2").arg(path, written.Error())};
    }
    return {};
}

} // namespace

// Reverse-DNS ids after the publisher's domain (vrx-game.net); the hyphen becomes an
// underscore, as desktop ids that may be used over D-Bus want it.
const QString DesktopRegistration::LinkEntryId = QStringLiteral("net.vrx_game.VRX.Connect.desktop");
const QString DesktopRegistration::MenuEntryId = QStringLiteral("net.vrx_game.VRX.desktop");
const QString DesktopRegistration::IconName = QStringLiteral("Launcher.svg");

DesktopRegistration::DesktopRegistration(QString launcherPath, QString dataHome, QString configHome)
    : LauncherPath(std::move(launcherPath)), DataHome(std::move(dataHome)),
      ConfigHome(std::move(configHome)) {}

DesktopRegistration DesktopRegistration::ForCurrentUser(const QString &launcherPath) {
    return DesktopRegistration(launcherPath,
                               BaseFolder("XDG_DATA_HOME", QStringLiteral("/.local/share")),
                               BaseFolder("XDG_CONFIG_HOME", QStringLiteral("/.config")));
}

QByteArray DesktopRegistration::EntryText(bool linkHandler) const {
    const QString folder = QFileInfo(LauncherPath).absolutePath();
    QString exec = DesktopExecWord(LauncherPath);
    if (linkHandler) {
        exec += QStringLiteral(" +connect %u");
    }
    QStringList lines{
        QStringLiteral("[Desktop Entry]"),
        QStringLiteral("Type=Application"),
        QStringLiteral("Version=1.0"),
        QStringLiteral("Name=VRX"),
        linkHandler ? QStringLiteral("Comment=Join a VRX game server from a vrx:// link")
                    : QStringLiteral("Comment=Update and play VRX"),
        QStringLiteral("Icon=") + DesktopString(folder + u'/' + IconName),
        QStringLiteral("TryExec=") + DesktopString(LauncherPath),
        QStringLiteral("Exec=") + DesktopString(exec),
        QStringLiteral("Path=") + DesktopString(folder),
        QStringLiteral("Terminal=false"),
        QStringLiteral("Categories=Game;"),
    };
    if (linkHandler) {
        // The menu has its own entry; this one only answers links.
        lines << QStringLiteral("NoDisplay=true")
              << QStringLiteral("MimeType=") + QString::fromLatin1(LinkMimeType) + u';';
    }
    return lines.join(u'\n').toUtf8() + '\n';
}

Status DesktopRegistration::WriteEntry(const QString &id, bool linkHandler) const {
    const QString path = ApplicationsFolder() + u'/' + id;
    const QByteArray wanted = EntryText(linkHandler);
    // Only a changed launcher path is a reason to write: what the player or the desktop may
    // have changed in the entry otherwise stays.
    const Result<QByteArray> read = ReadIfPresent(path);
    if (IsSpecialFile(path)) {
        return Failure{read.Error()};
    }
    if (read && !read->isEmpty() &&
        DesktopEntryValue(*read, "Exec") == DesktopEntryValue(wanted, "Exec")) {
        return {};
    }
    return WriteFailure(path, wanted, false);
}

Status DesktopRegistration::RecordDefaultHandler() const {
    const QString path = MimeAppsList();
    // The other handlers' choices live in the same file: what cannot be read is not replaced.
    const Result<QByteArray> read = ReadIfPresent(path);
    if (!read) {
        return Failure{read.Error()};
    }
    const QByteArray &present = *read;
    const QByteArray wanted = WithDefaultApplication(present, LinkMimeType, LinkEntryId.toUtf8());
    if (wanted == present) {
        return {};
    }
    if (!QDir().mkpath(ConfigHome)) {
        return Failure{QStringLiteral("Unable to create ") + ConfigHome};
    }
    return WriteFailure(path, wanted, true);
}

std::unique_ptr<LinkRegistration> LinkRegistrationForCurrentUser(const QString &launcherPath) {
    return std::make_unique<DesktopRegistration>(DesktopRegistration::ForCurrentUser(launcherPath));
}

Status DesktopRegistration::Register() const {
    if (DataHome.isEmpty() || ConfigHome.isEmpty()) {
        return Failure{QStringLiteral("No home folder")};
    }
    if (!QDir::isAbsolutePath(LauncherPath) || !CanBeWrittenInEntry(LauncherPath)) {
        return Failure{QStringLiteral("The launcher's path cannot be named in a desktop entry")};
    }
    if (!QDir().mkpath(ApplicationsFolder())) {
        return Failure{QStringLiteral("Unable to create ") + ApplicationsFolder()};
    }
    if (Status written = WriteEntry(LinkEntryId, true); !written) {
        return written;
    }
    if (Status written = WriteEntry(MenuEntryId, false); !written) {
        return written;
    }
    return RecordDefaultHandler();
}

} // namespace vrx
