#pragma once

#include "core/ModInfo.h"

#include <QString>

namespace vrx {

// What the launcher keeps for the length of one run. One instance is made by the entry
// point and handed to whatever needs it; each value has one writer (the app layer, or the mod
// catalogue for the mods). What one step produces and another consumes travels as arguments
// and return values instead.
struct LauncherState {
    QString AppDir;     // the launcher's folder, always ending with the path delimiter
    QString UpdatePath; // "/files/update/"
    QString UpdateHost; // host[:port] the server probe chose
    QString GameExe;    // game executable relative to AppDir; the one started, once it is
    QString GameArgs;   // arguments passed on to the game; starts with a blank when not empty
    qint32 LocalVersion = 0;
    TModInfo CurrentMod; // the mod catalogue's
    TModInfos ModInfos;  // the mod catalogue's
    bool GameSwitchGiven = false;
    bool AutoStartReady = false;
};

} // namespace vrx
