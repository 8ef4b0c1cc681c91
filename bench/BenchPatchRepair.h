#pragma once

#include "BenchGameData.h"
#include "BenchLauncherRun.h"
#include "BenchWatch.h"

#include "support/NginxServer.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>
#include <vector>

namespace vrx::bench {

// A game installation the launcher under test runs in: settings that point at the host and
// trust the benchmark's key, the player's configuration files, a stand-in game and a fresh
// copy of the launcher. What else lies in the game folder is the row's.
struct GameInstall {
    QString Game;     // ends with '/'
    QString Work;     // the benchmark's own folder, for the desktop registration
    QString Launcher; // the Launcher.exe to copy in
    QString Host;
    QString PublicKey; // base64, as vrx-publish keygen printed it
    QString Display;   // empty: headless

    // Writes the settings (installed release update) and the launcher, made durable.
    bool LayOut(int update) const;
    std::optional<WatchRun> Run(const QStringList &arguments, const WatchPlan &plan,
                                QString &why) const;
};

// Everything a row needs from the whole run.
struct BenchSetup {
    QString Work;
    QString Launcher;
    QString Publish; // vrx-publish
    QString KeyFile; // its secret key
    QString PublicKey;
    QString Display;
    int Rounds = 3;
};

// The sums of what nginx sent from request first on.
struct WireBytes {
    qint64 All = 0;
    qint64 Matching = 0; // of requests whose URI holds the given text
};
WireBytes SentSince(const vrx::test::NginxServer &server, qsizetype first,
                    const QByteArray &uriPart);

// Runs program to its end; its time in nanoseconds, or -1 when it failed (why says how).
qint64 RunTimed(const QString &program, const QStringList &arguments, QString &why,
                QByteArray *output = nullptr);

// A cell of a table: "median (min–max)" of nanoseconds in seconds, or of plain numbers.
QString SecondsCell(const std::vector<qint64> &ns);
QString CountCell(const std::vector<qint64> &values, double unit, int decimals);
qint64 MedianOf(std::vector<qint64> values);

// The patch row: a large archive changed in a release, through the launcher's patch against
// zstd's. Prints its rows; false with failed set when a run failed, false alone when a target
// was missed.
bool PatchRow(const BenchSetup &setup, qint64 archiveBytes, bool &failed);

// The verify and repair rows: a tree of many files, verified against openssl's digests of
// the same tree, and repaired after ten faults are planted.
bool VerifyRows(const BenchSetup &setup, int files, qint64 treeBytes, bool &failed);

} // namespace vrx::bench
