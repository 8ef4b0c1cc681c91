/*
 * Runs one benchmark row and collects its figures. Measure picks the sides that serve the row and
 * gives them turns round after round. A turn goes through TakeTurn, which may put a disk writer
 * beside it, to RunSide, which starts the side's program and brings its result into one common
 * form. A failure travels back as an empty optional with its text in Row::Failure, and ends the
 * row.
 */
#include "BenchE2e.h"

#include "BenchProcess.h"
#include "BenchWriter.h"

#include <cstdio>
#include <optional>

namespace vrx::bench {

namespace {

// Times are in nanoseconds; -1 marks a figure this kind of side does not deliver, and Measure
// keeps such a figure out of the series.
struct Turn {
    qint64 Time = 0;
    qint64 Synced = -1;
    qint64 PeakKiB = -1;
    qint64 CpuNs = -1;
    qint64 SyncedCpuNs = -1;
};

std::optional<Turn> RunSide(const Side &side, const Case &which, const Bench &bench, QString &why) {
    switch (side.What) {
    case Side::Launcher: {
        const std::optional<ProcessRun> run = bench.Installation->Run(
            side.Exe, bench.Host, side.Display, which.Nothing ? NothingLine : UpdatedLine);
        if (!run) {
            why = bench.Installation->Problem();
            return std::nullopt;
        }
        return Turn{run->Nanoseconds, -1, run->PeakKiB, run->CpuNs};
    }
    case Side::BareQt:
    case Side::TextQt: {
        QProcessEnvironment env = DisplayEnvironment(side.Display);
        if (side.Display.isEmpty()) {
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        }
        const QStringList arguments =
            side.What == Side::TextQt ? QStringList{QStringLiteral("--text")} : QStringList{};
        const std::optional<ProcessRun> run =
            TimeUntilLine(side.Exe, arguments, env, "painted", why);
        if (!run) {
            return std::nullopt;
        }
        return Turn{run->Nanoseconds, -1, run->PeakKiB, run->CpuNs};
    }
    case Side::PeerProgram: {
        const std::optional<PeerRun> run =
            RunPeer(side.Program, bench.Host, which.What, bench.PeerDir, bench.PeerList, why);
        if (!run) {
            return std::nullopt;
        }
        // The sync's CPU time is added to the program's own, so the last field is a total: 400 ms
        // for the peer and 50 ms for the sync give 450 ms.
        return Turn{run->AsIs, run->Synced, -1, run->CpuNs, run->CpuNs + run->SyncCpuNs};
    }
    }
    return std::nullopt;
}

// One turn, with the other program writing beside it when the row asks for one: the clock
// starts only once that program has written its first bytes, and the next turn only once it
// is done and its file is gone.
std::optional<Turn> TakeTurn(const Side &side, const Case &which, const Bench &bench,
                             QString &why) {
    if (which.WriterMiB <= 0) {
        return RunSide(side, which, bench, why);
    }
    DiskWriter writer;
    if (!writer.Start(bench.WriterFile, which.WriterMiB)) {
        why = writer.Error();
        return std::nullopt;
    }
    std::optional<Turn> turn = RunSide(side, which, bench, why);
    // Finish stands first so that it runs after a failed turn too; in that case the turn's own
    // reason in why is kept rather than the writer's.
    if (!writer.Finish() && turn) {
        why = writer.Error();
        return std::nullopt;
    }
    return turn;
}

} // namespace

void Measure(Row &row, const Bench &bench) {
    // One series per side, also for those that sit this row out, so that an index into the sides
    // is valid in BySide; the tables rely on this.
    row.BySide.assign(bench.Sides.size(), {});
    std::vector<size_t> taking;
    for (size_t i = 0; i < bench.Sides.size(); ++i) {
        if (bench.Sides[i].Serves(row.Which)) {
            taking.push_back(i);
        }
    }
    for (int round = 0; round <= bench.Rounds; ++round) { // round 0 warms the caches up
        for (size_t turn = 0; turn < taking.size(); ++turn) {
            // With three sides taking part the rounds go 0 1 2, then 1 2 0, then 2 0 1.
            const size_t index = taking[(size_t(round) + turn) % taking.size()];
            const Side &side = bench.Sides[index];
            const std::optional<Turn> result = TakeTurn(side, row.Which, bench, row.Failure);
            if (!result) {
                std::fprintf(stderr, "%s on %s: %s\n", qPrintable(side.Name),
                             qPrintable(row.Which.What.Name), qPrintable(row.Failure));
                // The tables tell a failed row by a non-empty Failure, so a failure without a text
                // gets one.
                if (row.Failure.isEmpty()) {
                    row.Failure = QStringLiteral("failed");
                }
                return;
            }
            Series &series = row.BySide[index];
            if (round > 0) {
                series.Times.push_back(result->Time);
                if (result->Synced >= 0) {
                    series.Synced.push_back(result->Synced);
                }
                if (result->CpuNs >= 0) {
                    series.Cpu.push_back(result->CpuNs);
                }
                if (result->SyncedCpuNs >= 0) {
                    series.SyncedCpu.push_back(result->SyncedCpuNs);
                }
            }
            // Outside the check for round 0, so the warm-up counts towards the peak though not
            // towards the times.
            series.PeakKiB = qMax(series.PeakKiB, result->PeakKiB);
            std::printf("  %-28s round %d  %-22s %.3f s", qPrintable(row.Which.What.Name), round,
                        qPrintable(side.Name), double(result->Time) / 1e9);
            if (result->Synced >= 0) {
                std::printf(", synced %.3f s", double(result->Synced) / 1e9);
            }
            std::printf("\n");
            std::fflush(stdout);
        }
    }
}

} // namespace vrx::bench
