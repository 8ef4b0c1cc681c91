#pragma once

#include "platform/LinkRegistration.h"
#include "platform/Result.h"

#include <QString>

namespace vrx {

// The freedesktop.org half of the link registration. Makes the current user's desktop know
// this launcher: a hidden entry that handles vrx://
// links, recorded as their default handler in the user's mimeapps.list, and a menu entry that
// starts the game. The launcher's folder is the game folder, and the entries name it by its
// absolute path, so every start checks them: a moved game folder is pointed at again, an
// entry that already points here is left as it is.
class DesktopRegistration : public LinkRegistration {
public:
    // dataHome and configHome are the user's XDG base folders.
    DesktopRegistration(QString launcherPath, QString dataHome, QString configHome);

    // With XDG_DATA_HOME and XDG_CONFIG_HOME, or their defaults below HOME.
    static DesktopRegistration ForCurrentUser(const QString &launcherPath);

    // Fails with the reason when the desktop could not be told.
    Status Register() const override;

    QString ApplicationsFolder() const { return DataHome + QStringLiteral("/applications"); }
    QString MimeAppsList() const { return ConfigHome + QStringLiteral("/mimeapps.list"); }

    static const QString LinkEntryId; // the hidden link handler
    static const QString MenuEntryId; // the visible menu entry
    static const QString IconName;    // shipped beside the launcher

private:
    QByteArray EntryText(bool linkHandler) const;
    Status WriteEntry(const QString &id, bool linkHandler) const;
    Status RecordDefaultHandler() const;

    QString LauncherPath;
    QString DataHome;
    QString ConfigHome;
};

} // namespace vrx
