#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace vrx {

struct LauncherState;
class Report;
class LauncherSettings;
class StagedLauncher;
class UpdateTrust;

// What a start found of an earlier run's hand-off, and what became of it.
struct EarlierHandoff {
    enum class Kind {
        None,      // none was pending
        Completed, // this run is the new launcher, in place: the section's number is recorded
        Waiting,   // the swap could not be made (the launcher's file was in use): the staged
                   // launcher stays for the next start, and this run hands off nothing
        CarriedOn, // the staged launcher still passed its check and was handed off: this run ends
        Dropped,   // it could not be carried on: its files are removed
    };
    Kind What = Kind::None;
    // The arguments the hand-off carried, which this run takes instead of its own.
    std::optional<QStringList> Words;
    // For the log, after the welcome line; empty: nothing to say.
    QString Line;
};

// Replaces the running launcher by the verified "Launcher.exe_" beside it and restarts it. The
// old launcher never records the section that brought the new one: it leaves a record beside
// the staged file, and the new launcher, once it runs in the launcher's place, records the
// number. A launcher that finds the staged file still there after a hand-off knows the swap did
// not happen, whatever its command line says.
class SelfUpdate {
public:
    SelfUpdate(const LauncherState &state, Report &reports, LauncherSettings &settings);

    enum class Outcome {
        HandedOff, // the new launcher is on its way: the caller ends this one
        Deferred,  // an earlier swap still waits for the next start; this one joins it
        Failed,    // logged; the old launcher stays, and the staged file may go
    };

    // Logs "Lancher update begin", leaves the record for the section, puts the new launcher in
    // place (on Windows: the script that will) and starts it. On failure logs "Error: " + reason
    // and keeps or puts back the old launcher.
    Outcome HandOff(qint32 section, const StagedLauncher &launcher);

    // At start-up, holding the folder, before leftovers are cleared. Completes what an earlier
    // hand-off left: records the section when this is the new launcher; hands the staged
    // launcher off again when it still passes its check (a hand-off cut short), unless this run
    // was started by a hand-off (selfUpdated), which found the swap undone: then it waits for the
    // next start, so nothing loops; otherwise removes it with one line that says why.
    EarlierHandoff TakeUp(bool selfUpdated, const UpdateTrust &trust);

private:
    const LauncherState &State;
    Report &Reports;
    LauncherSettings &Settings;
    bool Waiting = false;
};

} // namespace vrx
