#pragma once

#include "BenchLauncherRun.h"
#include "BenchPeers.h"
#include "BenchScenario.h"

#include <QString>

#include <vector>

namespace vrx::bench {

// One row of the end-to-end benchmark.
struct Case {
    Scenario What;
    int RoundTripMs = 0;  // 0: nginx directly
    qint64 WriterMiB = 0; // > 0: another program writes this much beside every run
    bool Nothing = false; // a start with nothing to update, timed to "Updates not found."
    int GameFiles = 0;    // files in the game folder besides the installation's own
    int QuietRow = -1;    // with a writer: the row of the same update without one
};

// Who takes a turn in a round.
struct Side {
    // BareQt: an empty window; TextQt: a window with a line of text, whose first paint waits
    // for the fonts as any window a player can read does.
    enum Kind { Launcher, BareQt, TextQt, PeerProgram };
    Kind What = Launcher;
    QString Name;
    QString Exe;         // Launcher: the Launcher.exe; BareQt, TextQt: the first_paint program
    bool Before = false; // Launcher: the build compared against
    QString Display;     // Launcher, BareQt, TextQt: the X display, or empty for headless
    Peer Program = Peer::CurlOne;

    bool Serves(const Case &which) const {
        return What == Launcher || (What == BareQt || What == TextQt) == which.Nothing;
    }
};

// What one side's measured rounds came to on one row.
struct Series {
    std::vector<qint64> Times;     // as is: to the program's end or the line waited for
    std::vector<qint64> Synced;    // peers: up to their files being durable too
    std::vector<qint64> Cpu;       // CPU time of the program, user and system
    std::vector<qint64> SyncedCpu; // peers: the same and what the sync of their files cost
    qint64 PeakKiB = -1;           // launchers: the peak resident memory over the rounds
};

struct Row {
    Case Which;
    std::vector<Series> BySide; // as the sides
    QString Failure;
};

// Everything a row's runs share.
struct Bench {
    std::vector<Side> Sides;
    LauncherRun *Installation = nullptr;
    QString Host;
    QString PeerDir;  // the peers' output folder
    QString PeerList; // the peers' list file
    QString WriterFile;
    int Rounds = 3;
};

// Runs the row's sides in turn, one warm-up round and then the measured ones, the order
// rotating from round to round. Stops at the first failure (Row::Failure).
void Measure(Row &row, const Bench &bench);

// Prints every side's rounds, then the headline tables. False when a target was missed or a
// row failed.
bool PrintTables(const std::vector<Row> &rows, const std::vector<Side> &sides);

} // namespace vrx::bench
