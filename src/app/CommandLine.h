#pragma once

#include <QString>
#include <QStringList>

namespace vrx {

// What the launcher's own arguments say.
struct CommandLine {
    QString GameArgs;             // passed on to the game; starts with a blank when not empty
    bool GameSwitchGiven = false; // "+game" was among them
    bool SelfUpdated = false;     // "+selfupd": this run was started by the hand-off
    bool Verify = false;          // "+verify": check the game files once the update is done
    QStringList RefusedLinks;     // links with control characters; nothing of them is passed on
};

// Walks the launcher's arguments (without the program name). LinkSwitch and the one argument
// behind it, the last ones, read as "+connect" and a link.
CommandLine ParseCommandLine(const QStringList &arguments);

// The log line for a refused link, its control characters written out as \xNN.
QString RefusedLinkMessage(const QString &link);

} // namespace vrx
