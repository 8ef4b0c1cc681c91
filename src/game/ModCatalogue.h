#pragma once

#include <QString>

namespace vrx {

struct LauncherState;
class LauncherView;
class LauncherSettings;

// The installed mods, the Mods menu and the player's choice.
class ModCatalogue {
public:
    ModCatalogue(LauncherState &state, LauncherView &view, LauncherSettings &settings);

    void FindMods();                     // ScanDir(AppDir + "Mods")
    void ScanDir(const QString &folder); // rebuilds ModInfos and appends the menu items
    void ModClick(int index);            // the item at that position of the Mods menu

private:
    LauncherState &State;
    LauncherView &View;
    LauncherSettings &Settings;
};

} // namespace vrx
