#pragma once

#include <QStringList>

namespace vrx {

struct LauncherState;

// Walks the launcher's arguments (without the program name) and fills GameArgs,
// GameSwitchGiven and SelfUpdated.
void ParseCommandLine(const QStringList &arguments, LauncherState &state);

} // namespace vrx
