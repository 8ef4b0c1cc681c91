#pragma once

#include <QByteArray>

namespace vrx {

struct LauncherState;
class LauncherView;
class LauncherSettings;
class HttpTransfer;
class UpdateActions;
class SelfUpdate;
struct ManifestBody;

// Compares the manifest's numbers with the installed ones, applies the newer sections,
// records the new numbers and decides whether autostart may start the game.
class UpdatePass {
public:
    UpdatePass(LauncherState &state, LauncherView &view, LauncherSettings &settings,
               HttpTransfer &transfer, UpdateActions &actions, SelfUpdate &handoff);

    // Finds the mod the updater knows by name and notes its index and installed number.
    void SpecialModLookup();

    // Fetches the manifest and runs the pass to its end; selfUpdated tells that this run was
    // started by the hand-off. Errors it does not handle (a bad section number, an unwritable
    // settings file) escape as LauncherError.
    void Run(bool selfUpdated);

private:
    // What the game's sections came to.
    enum class GameLoopEnd { Completed, Failed, HandedOff };

    GameLoopEnd RunGameLoop(const ManifestBody &manifest);
    // Gives whether a newer mod section was met.
    bool RunModLoop(const ManifestBody &manifest, bool &failed);
    void Finish(bool updatesFound, bool selfUpdated);

    LauncherState &State;
    LauncherView &View;
    LauncherSettings &Settings;
    HttpTransfer &Transfer;
    UpdateActions &Actions;
    SelfUpdate &Handoff;
};

} // namespace vrx
