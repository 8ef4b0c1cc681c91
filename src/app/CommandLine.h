#pragma once

#include <QString>
#include <QStringList>

namespace vrx {

// What the launcher's own arguments say.
struct CommandLine {
    QString GameArgs;             // passed on to the game; starts with a blank when not empty
    bool GameSwitchGiven = false; // "+game" was among them
    bool SelfUpdated = false;     // "+selfupd": this run was started by the hand-off
};

// Walks the launcher's arguments (without the program name).
CommandLine ParseCommandLine(const QStringList &arguments);

} // namespace vrx
