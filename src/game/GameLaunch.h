#pragma once

#include "platform/Result.h"

#include <QString>

namespace vrx {

struct LauncherState;

// The game's executable (relative to AppDir) and its arguments, as a start passes them on.
struct GameCommand {
    QString Exe;
    QString Args;
};

// The command line for the chosen mod: the mod's switch is appended (and its own executable
// taken) unless the player chose the game folder by hand or the base game is chosen.
GameCommand GameCommandFor(const LauncherState &state);

// Starts the game detached in AppDir; fails with the system's reason.
Status StartGame(const QString &appDir, const GameCommand &command);

} // namespace vrx
