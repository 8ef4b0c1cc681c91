#pragma once

#include "BenchProcess.h"
#include "BenchScenario.h"

#include <QString>

#include <optional>

namespace vrx::bench {

// The lines a run is timed to: an update in place, and a start that found nothing to update.
inline constexpr char UpdatedLine[] = "VRX sucessful updated!";
inline constexpr char NothingLine[] = "Updates not found.";

// A game installation laid out afresh for every run (not timed): settings that point at the
// host, the game's configuration files, a stand-in game and the launcher under test, left as a
// run that ended by itself leaves them (with its record that nothing was left behind). The
// game is installed at version 33.
class LauncherRun {
public:
    // work: a folder of the benchmark's own; the installation is work/game/.
    explicit LauncherRun(QString work);

    QString GameFolder() const { return Game; }
    // A folder below the game folder that stays from run to run: a large installation's files,
    // made once.
    void Keep(const QString &folderName) { Kept = folderName; }

    // launcherExe: the Launcher.exe to copy in and run; display: an X display for the real
    // window, or empty for a headless run; line: what the run is timed to. Nothing when the
    // launcher did not say it within the time limit (Problem() says why).
    std::optional<ProcessRun> Run(const QString &launcherExe, const QString &host,
                                  const QString &display, const QByteArray &line);
    QString Problem() const { return Why; }
    // Writes the manifest that offers version lastVer with the scenario's files, each with its
    // size and SHA-256 (33 and no files: nothing to update).
    static bool WriteManifest(const QString &updateDir, const Scenario &scenario, int lastVer);

private:
    bool LayOut(const QString &launcherExe, const QString &host);

    QString Work;
    QString Game;
    QString Kept;
    QString Why;
};

} // namespace vrx::bench
