#pragma once

#include "core/ModInfo.h"

#include <QtGlobal>

namespace vrx {

struct LauncherState;
class Report;
class LauncherSettings;
class HttpTransfer;
class UpdateActions;
class SelfUpdate;
class Manifest;
class WorkStop;

// The mod the updater knows by name: its index in ModInfos (0: not installed, since entry 0 is
// always the base game) and its installed update number.
struct SpecialMod {
    int Index = 0;
    qint32 Version = 0;
};

// Finds the mod the updater knows by name among the installed ones.
SpecialMod SpecialModLookup(const TModInfos &mods);

// How a pass ended; the app layer decides from it what the window does.
enum class PassEnd {
    NoManifest, // none could be had: "Error: Update failed!" is logged
    BadLastVer, // its lastver is no number; the error is logged
    HandedOff,  // a new launcher was started: this one ends
    Completed,  // every newer section was met, applied or failed
    Stopped,    // the launcher is ending: the pass was left where it was
};

struct PassOutcome {
    PassEnd End = PassEnd::Completed;
    bool UpdatesFound = false;
    bool Failed = false; // a section failed: the installation is not up to date
};

// Compares the manifest's numbers with the installed ones, applies the newer sections and
// records the new numbers.
class UpdatePass {
public:
    UpdatePass(const LauncherState &state, Report &reports, LauncherSettings &settings,
               HttpTransfer &transfer, UpdateActions &actions, SelfUpdate &handoff,
               const WorkStop &stop);

    // Fetches the manifest and runs the pass to its end. Errors it does not handle (a bad
    // section number, an unwritable settings file) escape as LauncherError.
    PassOutcome Run(const SpecialMod &mod);

private:
    // What the game's sections came to.
    enum class GameLoopEnd { Completed, Failed, HandedOff, Stopped };

    GameLoopEnd RunGameLoop(const Manifest &manifest);
    // Applies the mod's newer sections once the game's are done.
    struct ModLoopEnd {
        bool Found = false;
        bool Failed = false;
    };
    ModLoopEnd RunModLoop(const Manifest &manifest, const SpecialMod &mod, bool failedBefore);
    void RemoveStrayManifest();

    const LauncherState &State;
    Report &Reports;
    LauncherSettings &Settings;
    HttpTransfer &Transfer;
    UpdateActions &Actions;
    SelfUpdate &Handoff;
    const WorkStop &Stop;
};

} // namespace vrx
