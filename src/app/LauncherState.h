#pragma once

#include "game/ModInfo.h"

#include <QString>

namespace vrx {

// Everything the launcher keeps for the length of one run. One instance is made by
// the entry point and handed to whatever needs it.
struct LauncherState {
    QString AppDir;     // the launcher's folder, always ending with the path delimiter
    QString UpdatePath; // "/files/update/"
    QString UpdateHost; // host[:port] chosen by the server probe
    QString GameExe;    // game executable relative to AppDir
    QString GameArgs;   // arguments passed on to the game; starts with a blank when not empty
    QString DownloadName;
    qint32 LocalVersion = 0;
    qint32 ModVersion = 0;
    int ModIndex = 0; // index of the Zelkora mod in ModInfos; 0 when it is not installed
    bool UpdateFailed = false;
    bool SelfUpdatePending = false;
    TModInfo CurrentMod;
    TModInfos ModInfos;
    bool GameSwitchGiven = false;
    bool AutoStartReady = false;

    // Only meaningful while the start-up sequence runs.
    bool SelfUpdated = false;
    bool UpdatesFound = false;
};

} // namespace vrx
