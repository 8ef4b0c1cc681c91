#pragma once

#include "BenchScenario.h"

#include <QString>

#include <optional>

namespace vrx::bench {

// What one whole launcher process came to: from its start to the line that says the update
// is in place.
struct ProcessRun {
    qint64 Nanoseconds = 0;
    qint64 PeakKiB = -1; // the process's peak resident memory
};

// A game installation laid out afresh for every run (not timed): settings that point at the
// host, the game's configuration files, a stand-in game and the built launcher.
class LauncherRun {
public:
    // work: a folder of the benchmark's own; launcherExe: the built Launcher.exe.
    LauncherRun(QString work, QString launcherExe);

    // display: an X display for the real window, or empty for a headless run. Nothing when the
    // launcher did not report success within the time limit (Problem() says why).
    std::optional<ProcessRun> Run(const QString &host, const QString &display);
    QString Problem() const { return Why; }
    // Writes the manifest that updates a game at 33 to 34 with the scenario's files, each with
    // its size and SHA-256.
    static bool WriteManifest(const QString &updateDir, const Scenario &scenario);

private:
    bool LayOut(const QString &host);

    QString Work;
    QString LauncherExe;
    QString Game;
    QString Why;
};

// curl over the scenario's list (-K): one connection, or up to six at once with parallel.
std::optional<qint64> RunCurlList(const QString &host, const Scenario &scenario,
                                  const QString &outDir, const QString &configPath, bool parallel);

} // namespace vrx::bench
