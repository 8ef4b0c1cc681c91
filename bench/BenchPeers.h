#pragma once

#include "BenchScenario.h"

#include <QString>

#include <optional>

namespace vrx::bench {

// The programs the launcher is held against, each at its fastest usual settings for a list of
// files from one server.
enum class Peer {
    CurlOne,      // curl -K: the list from a config file, one connection
    CurlParallel, // the same with --parallel --parallel-max 6
    Aria2,        // aria2c -j6 -i: six downloads at once
    Wget,         // wget -i: one connection
};
inline constexpr Peer AllPeers[] = {Peer::CurlOne, Peer::CurlParallel, Peer::Aria2, Peer::Wget};

const char *PeerName(Peer peer);
// True when the peer's program is installed.
bool PeerInstalled(Peer peer);

// One run of a peer, read off one stopwatch twice: when the program ended (as it is), and
// after each file it wrote and its folder were made durable (SyncEachFile) as well.
struct PeerRun {
    qint64 AsIs = 0;
    qint64 Synced = 0;
    qint64 CpuNs = -1; // the program's CPU time (user and system)
    // What the fsync of its files and folder cost the benchmark's thread: the CPU the program
    // would have used to make its files as durable as the launcher's.
    qint64 SyncCpuNs = -1;
};

// Fetches the scenario's files from host into outDir (emptied first, not timed); listPath is
// where the program's list goes (written before the clock starts). Nothing, with why set,
// when the program failed or a file did not arrive whole.
std::optional<PeerRun> RunPeer(Peer peer, const QString &host, const Scenario &scenario,
                               const QString &outDir, const QString &listPath, QString &why);

} // namespace vrx::bench
