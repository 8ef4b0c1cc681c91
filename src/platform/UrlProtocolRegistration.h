#pragma once

#include "platform/LinkRegistration.h"

#include <QString>

#include <optional>

namespace vrx {

// The Windows half of the link registration: the current user's class "vrx" in the registry
// (HKEY_CURRENT_USER\Software\Classes\vrx), marked as a URL protocol, whose open command
// starts this launcher as "<path>" +link %1, and whose icon is the launcher's own. The shell
// pastes a link into %1 as it is, quotes and blanks included, so it comes last, behind
// LinkSwitch, where the launcher reads all of it as one link. The user's own classes need no
// administrator rights and take precedence over the machine's. The key is written only when
// its command does not name this launcher yet.
class UrlProtocolRegistration : public LinkRegistration {
public:
    // classesKey: the key below HKEY_CURRENT_USER that holds the user's classes.
    explicit UrlProtocolRegistration(QString launcherPath,
                                     QString classesKey = QStringLiteral("Software\\Classes"));

    Status Register() const override;

    // The open command for launcherPath. The shell reads % in it as the start of a
    // placeholder (%1, %L, %NAME%) and %% as one plain %, so a % of the path is written twice.
    static QString OpenCommand(const QString &launcherPath);

    // The DefaultIcon value: the launcher's first icon.
    static QString IconLocation(const QString &launcherPath);

    static const QString Scheme; // "vrx"

private:
    QString LauncherPath;
    QString ClassesKey;
};

} // namespace vrx
