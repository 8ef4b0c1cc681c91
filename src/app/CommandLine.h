#pragma once

#include <QString>
#include <QStringList>

namespace vrx {

struct LauncherState;

// Walks the launcher's arguments (without the program name) and fills GameArgs,
// GameSwitchGiven and SelfUpdated.
void ParseCommandLine(const QStringList &arguments, LauncherState &state);

// The words of GameArgs, as the game and a restarted launcher receive them one by one.
QStringList GameArgWords(const QString &gameArgs);

} // namespace vrx
