#pragma once

#include "core/ModInfo.h"

#include <QString>

namespace vrx {

// What the launcher keeps for the length of one run. One instance is made by the entry
// point and handed to whatever needs it. What only one step produces and another consumes
// travels as return values instead.
struct LauncherState {
    QString AppDir;     // the launcher's folder, always ending with the path delimiter
    QString UpdatePath; // "/files/update/"
    QString UpdateHost; // host[:port] chosen by the server probe
    QString GameExe;    // game executable relative to AppDir
    QString GameArgs;   // arguments passed on to the game; starts with a blank when not empty
    qint32 LocalVersion = 0;
    qint32 ModVersion = 0;
    int ModIndex = 0; // index of the Zelkora mod in ModInfos; 0 when it is not installed
    TModInfo CurrentMod;
    TModInfos ModInfos;
    bool GameSwitchGiven = false;
    bool AutoStartReady = false;
};

} // namespace vrx
