#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace vrx {

struct LauncherState;
class Report;
class LauncherSettings;

// What a scan found for the Mods menu: one caption per installed mod, to go after the base
// game's item, and the position of the remembered mod's item, if it is installed.
struct ModMenu {
    QStringList Captions;
    std::optional<int> Checked;
};

// The installed mods and the player's choice.
class ModCatalogue {
public:
    // betweenEntries runs before each entry is looked at: the window's pending events.
    ModCatalogue(LauncherState &state, Report &reports, LauncherSettings &settings,
                 std::function<void()> betweenEntries = {});

    ModMenu FindMods();                     // ScanDir(AppDir + "Mods")
    ModMenu ScanDir(const QString &folder); // rebuilds ModInfos
    void Choose(int index);                 // the item at that position of the Mods menu

private:
    LauncherState &State;
    Report &Reports;
    LauncherSettings &Settings;
    std::function<void()> BetweenEntries;
};

} // namespace vrx
