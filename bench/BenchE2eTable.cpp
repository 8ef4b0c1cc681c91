/*
 * Turns the measured rows into Markdown tables on standard output and judges them against the
 * targets below. PrintTables prints the details of the sides, then the tables of updates, starts
 * and CPU time, and joins their verdicts into one result. The tables read Row::BySide with the
 * index a side has in the list of sides, so both must come from the same run. Small helpers pick
 * the series to compare and take medians; a figure that was not measured travels as null, an empty
 * optional or -1 and is printed as a dash.
 */
#include "BenchE2e.h"
#include "BenchMedian.h"

#include <cstdio>
#include <optional>

namespace vrx::bench {

namespace {

// Compared with whole MiB, rounded down, and the peak must stay below it: 65,535 KiB counts as 63
// and passes, 65,536 KiB counts as 64 and does not.
constexpr qint64 MemoryTargetMiB = 64;
constexpr double PeerTarget = 1.1;              // the launcher over the best durable peer
constexpr double WriterTarget = 2.0;            // an update beside a writer over the same one quiet
constexpr double StartTarget = 1.3;             // a start over a bare Qt window's first paint
constexpr double StartPerFile = 0.010 / 100000; // seconds a start may add per file present
constexpr double CpuTarget = 1.2;               // CPU per file over curl --parallel's
constexpr int CpuRowFiles = 1000; // rows with fewer files say more of the start than of a file

// A side that did not run on the row has an empty series; it gets a dash, and SpreadOf is not
// asked about it.
QString Cell(const std::vector<qint64> &times) {
    if (times.empty()) {
        return QStringLiteral("-");
    }
    const Spread spread = SpreadOf(times);
    return QStringLiteral("%1 (%2–%3)")
        .arg(spread.Median, 0, 'f', 3)
        .arg(spread.Min, 0, 'f', 3)
        .arg(spread.Max, 0, 'f', 3);
}

// No rounds give an empty optional, which keeps a missing figure apart from a time of zero in the
// comparisons that follow.
std::optional<double> Median(const std::vector<qint64> &times) {
    if (times.empty()) {
        return std::nullopt;
    }
    return MedianSeconds(times);
}

// The index of the side of that kind, build and display, if the run has it.
std::optional<size_t> Find(const std::vector<Side> &sides, Side::Kind kind, bool before,
                           bool window) {
    for (size_t i = 0; i < sides.size(); ++i) {
        // window asks for a side with a display: an empty Display matches false, a named one
        // matches true. The first match wins.
        if (sides[i].What == kind && sides[i].Before == before &&
            sides[i].Display.isEmpty() != window) {
            return i;
        }
    }
    return std::nullopt;
}

// What a player waits for: the window where there is one, headless otherwise.
const std::vector<qint64> *Launcher(const Row &row, const std::vector<Side> &sides, bool before) {
    for (const bool window : {true, false}) {
        if (const std::optional<size_t> i = Find(sides, Side::Launcher, before, window)) {
            // A window side without measured rounds, as after a failure in the warm-up, is passed
            // over and the headless one is tried.
            if (!row.BySide[*i].Times.empty()) {
                return &row.BySide[*i].Times;
            }
        }
    }
    return nullptr;
}

// Takes in the launcher with its window and the headless one alike, so the higher of the two is
// what the memory target sees in the table of updates; -1 when neither was measured.
qint64 PeakKiB(const Row &row, const std::vector<Side> &sides, bool before) {
    qint64 peak = -1;
    for (size_t i = 0; i < sides.size(); ++i) {
        if (sides[i].What == Side::Launcher && sides[i].Before == before) {
            peak = qMax(peak, row.BySide[i].PeakKiB);
        }
    }
    return peak;
}

struct Best {
    double Seconds = 0;
    QString Who;
};

// The fastest peer's median on the row, as is or synced.
std::optional<Best> BestPeer(const Row &row, const std::vector<Side> &sides, bool synced) {
    std::optional<Best> best;
    for (size_t i = 0; i < sides.size(); ++i) {
        if (sides[i].What != Side::PeerProgram) {
            continue;
        }
        // A peer with no synced times yields no median and drops out, so the best synced peer may
        // be another one than the best as is. On a tie the earlier side stays.
        const std::optional<double> median =
            Median(synced ? row.BySide[i].Synced : row.BySide[i].Times);
        if (median && (!best || *median < best->Seconds)) {
            best = Best{*median, sides[i].Name};
        }
    }
    return best;
}

// Both medians are in seconds: 1.5 against 1.25 prints 1.20. A missing series, a missing median or
// a divisor of zero gives a dash instead of a division.
QString Ratio(const std::vector<qint64> *ours, std::optional<double> theirs) {
    if (!ours || ours->empty() || !theirs || *theirs <= 0) {
        return QStringLiteral("-");
    }
    return QStringLiteral("%1").arg(MedianSeconds(*ours) / *theirs, 0, 'f', 2);
}

QString Mib(qint64 kib) {
    return kib < 0 ? QStringLiteral("-") : QStringLiteral("%1 MiB").arg(kib / 1024);
}

void PrintDetails(const std::vector<Row> &rows, const std::vector<Side> &sides) {
    std::printf("\nEvery side: median (min–max) of the measured rounds, seconds\n\n");
    std::printf("| row | side | median (min–max) | CPU, median | peak RSS |\n"
                "|---|---|---|---|---|\n");
    for (const Row &row : rows) {
        for (size_t i = 0; i < sides.size(); ++i) {
            const Series &series = row.BySide[i];
            if (series.Times.empty()) {
                continue;
            }
            const std::optional<double> cpu = Median(series.Cpu);
            std::printf("| %s | %s | %s | %s | %s |\n", qPrintable(row.Which.What.Name),
                        qPrintable(sides[i].Name), qPrintable(Cell(series.Times)),
                        cpu ? qPrintable(QStringLiteral("%1 s").arg(*cpu, 0, 'f', 3)) : "-",
                        qPrintable(Mib(series.PeakKiB)));
            // Peers get a second line for the time until their files were durable; other sides
            // leave Synced empty.
            if (!series.Synced.empty()) {
                std::printf("| %s | %s + fsync | %s | | |\n", qPrintable(row.Which.What.Name),
                            qPrintable(sides[i].Name), qPrintable(Cell(series.Synced)));
            }
        }
    }
}

// Judges each update row on three points: the launcher's median over the best synced peer's, its
// median over that of the quiet row where there is one, and its peak memory. A miss on one makes
// the result false, but the remaining rows are still printed. The figures of the build compared
// against are shown and not judged.
bool PrintUpdates(const std::vector<Row> &rows, const std::vector<Side> &sides, bool compare) {
    bool met = true;
    std::printf("\nUpdates: process start to \"%s\" (launcher with its window where a display "
                "is), against the best peer as is and the best peer followed by an fsync of "
                "each file it wrote and of its folder; median (min–max), seconds\n\n",
                UpdatedLine);
    std::printf("| update | launcher | best peer, as is | best peer, synced | launcher / best "
                "synced | target |%s peak RSS |\n",
                compare ? " before | before / best synced |" : "");
    std::printf("|---|---|---|---|---|---|%s---|\n", compare ? "---|---|" : "");
    for (const Row &row : rows) {
        if (row.Which.Nothing) {
            continue;
        }
        const std::vector<qint64> *ours = Launcher(row, sides, false);
        const std::optional<Best> asIs = BestPeer(row, sides, false);
        const std::optional<Best> synced = BestPeer(row, sides, true);
        QString verdict = QStringLiteral("FAILED: ") + row.Failure;
        // Without launcher times or a synced peer there is nothing to divide, so the row counts as
        // missed, like one that stopped on a failure.
        if (row.Failure.isEmpty() && ours && synced) {
            // A launcher median of 1.32 s against 1.25 s for the peer gives 1.056, which meets
            // 1.1; 1.40 s would give 1.12 and miss it.
            const double ratio = MedianSeconds(*ours) / synced->Seconds;
            const bool rowMet = ratio <= PeerTarget;
            verdict = QStringLiteral("<= %1 %2").arg(PeerTarget).arg(rowMet ? "met" : "MISSED");
            met = met && rowMet;
            // QuietRow is an index into this same rows vector, so it goes wrong when rows are
            // reordered after it was set. Times of 3.0 s beside the writer and 1.6 s quiet give
            // 1.875, within 2. When the quiet row has no launcher times, this check is left out.
            if (row.Which.QuietRow >= 0) {
                const std::vector<qint64> *quiet =
                    Launcher(rows[size_t(row.Which.QuietRow)], sides, false);
                if (quiet) {
                    const double slower = MedianSeconds(*ours) / MedianSeconds(*quiet);
                    const bool quietMet = slower <= WriterTarget;
                    verdict += QStringLiteral("; %1x quiet, <= %2 %3")
                                   .arg(slower, 0, 'f', 2)
                                   .arg(WriterTarget)
                                   .arg(quietMet ? "met" : "MISSED");
                    met = met && quietMet;
                }
            }
        } else {
            met = false;
        }
        const qint64 peak = PeakKiB(row, sides, false);
        // An unmeasured peak of -1 fails the target as well. The verdict cell does not tell of
        // memory, so a row can read "met" and still make the result false.
        const bool memoryMet = peak >= 0 && peak / 1024 < MemoryTargetMiB;
        met = met && memoryMet;
        QString beforeCells;
        if (compare) {
            const std::vector<qint64> *before = Launcher(row, sides, true);
            beforeCells =
                QStringLiteral(" %1 | %2 |")
                    .arg(before ? Cell(*before) : QStringLiteral("-"),
                         Ratio(before, synced ? std::optional(synced->Seconds) : std::nullopt));
        }
        std::printf(
            "| %s | %s | %s | %s | %s | %s |%s %s%s |\n", qPrintable(row.Which.What.Name),
            qPrintable(ours ? Cell(*ours) : QStringLiteral("-")),
            qPrintable(asIs ? QStringLiteral("%1 %2").arg(asIs->Seconds, 0, 'f', 3).arg(asIs->Who)
                            : QStringLiteral("-")),
            qPrintable(
                synced ? QStringLiteral("%1 %2").arg(synced->Seconds, 0, 'f', 3).arg(synced->Who)
                       : QStringLiteral("-")),
            qPrintable(Ratio(ours, synced ? std::optional(synced->Seconds) : std::nullopt)),
            qPrintable(verdict), qPrintable(beforeCells), qPrintable(Mib(peak)),
            compare ? qPrintable(QStringLiteral(" / before ") + Mib(PeakKiB(row, sides, true)))
                    : "");
    }
    return met;
}

// Without start rows the result is true, so a benchmark of updates alone is not marked down.
// Otherwise a start row can give two lines, one with the window and one headless, each comparing
// the launcher only with the Qt windows on the same kind of display.
bool PrintStarts(const std::vector<Row> &rows, const std::vector<Side> &sides, bool compare) {
    bool met = true;
    bool any = false;
    for (const Row &row : rows) {
        any = any || row.Which.Nothing;
    }
    if (!any) {
        return true;
    }
    std::printf("\nStarts with nothing to update: process start to \"%s\", against a bare Qt "
                "window's first paint (target: at most %.1fx it plus 10 ms per 100,000 files "
                "in the game folder), and beside it a Qt window showing a line of text, whose "
                "first paint waits for the fonts as the launcher's does; median (min–max), "
                "seconds\n\n",
                NothingLine, StartTarget);
    std::printf("| start | display | launcher | bare Qt window | launcher / bare | target | Qt "
                "window with text | launcher / text |%s peak RSS |\n",
                compare ? " before | before / bare |" : "");
    std::printf("|---|---|---|---|---|---|---|---|%s---|\n", compare ? "---|---|" : "");
    for (const Row &row : rows) {
        if (!row.Which.Nothing) {
            continue;
        }
        for (const bool window : {true, false}) {
            const std::optional<size_t> ours = Find(sides, Side::Launcher, false, window);
            const std::optional<size_t> bare = Find(sides, Side::BareQt, false, window);
            const std::optional<size_t> text = Find(sides, Side::TextQt, false, window);
            if (!ours || !bare) {
                continue;
            }
            const std::vector<qint64> *textTimes = text ? &row.BySide[*text].Times : nullptr;
            const std::optional<double> textMedian =
                textTimes ? Median(*textTimes) : std::optional<double>();
            const QString textCells = QStringLiteral(" %1 | %2 |")
                                          .arg(textTimes ? Cell(*textTimes) : QStringLiteral("-"),
                                               Ratio(&row.BySide[*ours].Times, textMedian));
            const std::vector<qint64> &oursTimes = row.BySide[*ours].Times;
            const std::optional<double> bareMedian = Median(row.BySide[*bare].Times);
            QString verdict = QStringLiteral("FAILED: ") + row.Failure;
            // Failure belongs to the whole row, so a failure on one display also marks the other
            // display's line as failed, even when that one has its times.
            if (row.Failure.isEmpty() && !oursTimes.empty() && bareMedian) {
                // A bare window at 0.200 s and 100,000 game files allow 1.3 * 0.200 + 0.010 =
                // 0.270 s.
                const double limit = StartTarget * *bareMedian + StartPerFile * row.Which.GameFiles;
                const bool rowMet = MedianSeconds(oursTimes) <= limit;
                verdict = QStringLiteral("<= %1 s %2")
                              .arg(limit, 0, 'f', 3)
                              .arg(rowMet ? "met" : "MISSED");
                met = met && rowMet;
            } else {
                met = false;
            }
            const qint64 peak = row.BySide[*ours].PeakKiB;
            met = met && peak >= 0 && peak / 1024 < MemoryTargetMiB;
            QString beforeCells;
            QString beforePeak;
            if (compare) {
                const std::optional<size_t> before = Find(sides, Side::Launcher, true, window);
                const std::vector<qint64> *times = before ? &row.BySide[*before].Times : nullptr;
                beforeCells =
                    QStringLiteral(" %1 | %2 |")
                        .arg(times ? Cell(*times) : QStringLiteral("-"), Ratio(times, bareMedian));
                beforePeak =
                    QStringLiteral(" / before ") + Mib(before ? row.BySide[*before].PeakKiB : -1);
            }
            std::printf("| %s | %s | %s | %s | %s | %s |%s%s %s%s |\n",
                        qPrintable(row.Which.What.Name), window ? "window" : "headless",
                        qPrintable(Cell(oursTimes)), qPrintable(Cell(row.BySide[*bare].Times)),
                        qPrintable(Ratio(&oursTimes, bareMedian)), qPrintable(verdict),
                        qPrintable(textCells), qPrintable(beforeCells), qPrintable(Mib(peak)),
                        qPrintable(beforePeak));
        }
    }
    return met;
}

// CPU per file of the launcher without its window against curl --parallel's, on the rows
// with many files; the launcher's start is included, spread over the files.
bool PrintCpu(const std::vector<Row> &rows, const std::vector<Side> &sides, bool compare) {
    std::optional<size_t> curl;
    for (size_t i = 0; i < sides.size(); ++i) {
        if (sides[i].What == Side::PeerProgram && sides[i].Program == Peer::CurlParallel) {
            curl = i;
        }
    }
    const std::optional<size_t> ours = Find(sides, Side::Launcher, false, false);
    const std::optional<size_t> before = Find(sides, Side::Launcher, true, false);
    // With no curl --parallel side or no headless launcher there is nothing to compare, and the
    // result is true.
    if (!curl || !ours) {
        return true;
    }
    bool met = true;
    bool header = false;
    for (const Row &row : rows) {
        const int files = row.Which.What.Count;
        const std::optional<double> theirs = Median(row.BySide[*curl].Cpu);
        const std::optional<double> theirsSynced = Median(row.BySide[*curl].SyncedCpu);
        const std::optional<double> mine = Median(row.BySide[*ours].Cpu);
        // Rows that fall out here do not touch the result; a row that has no CPU times for one of
        // the two is among them.
        if (row.Which.Nothing || files < CpuRowFiles || !theirs || !mine || *theirs <= 0) {
            continue;
        }
        // The header waits for the first row that qualifies, so a run with small updates only
        // prints no empty table.
        if (!header) {
            std::printf("\nCPU time per file (user and system, median of the rounds, start "
                        "included), the launcher headless against curl --parallel 6 as is, "
                        "and with the CPU the fsync of its files and folder took (the launcher's "
                        "own syncs are in its figure); milliseconds\n\n");
            std::printf("| update | launcher | curl --parallel 6 | launcher / curl | target | "
                        "curl, synced | launcher / curl synced |%s\n",
                        compare ? " before | before / curl |" : "");
            std::printf("|---|---|---|---|---|---|---|%s\n", compare ? "---|---|" : "");
            header = true;
        }
        // The file count is the same on both sides, so the ratio of the totals is the ratio per
        // file. In the cells, 0.6 s over 2,000 files becomes 0.6 * 1e3 / 2000 = 0.300 ms. Only
        // this ratio is judged; the one against the synced figure is for reading.
        const double ratio = *mine / *theirs;
        met = met && ratio <= CpuTarget;
        QString beforeCells;
        if (compare && before) {
            const std::optional<double> old = Median(row.BySide[*before].Cpu);
            beforeCells = old ? QStringLiteral(" %1 | %2 |")
                                    .arg(*old * 1e3 / files, 0, 'f', 3)
                                    .arg(*old / *theirs, 0, 'f', 2)
                              : QStringLiteral(" - | - |");
        }
        const QString syncedCells = theirsSynced && *theirsSynced > 0
                                        ? QStringLiteral("%1 | %2")
                                              .arg(*theirsSynced * 1e3 / files, 0, 'f', 3)
                                              .arg(*mine / *theirsSynced, 0, 'f', 2)
                                        : QStringLiteral("- | -");
        std::printf("| %s | %.3f | %.3f | %.2f | <= %.1f %s | %s |%s\n",
                    qPrintable(row.Which.What.Name), *mine * 1e3 / files, *theirs * 1e3 / files,
                    ratio, CpuTarget, ratio <= CpuTarget ? "met" : "MISSED",
                    qPrintable(syncedCells), qPrintable(beforeCells));
    }
    return met;
}

} // namespace

bool PrintTables(const std::vector<Row> &rows, const std::vector<Side> &sides) {
    // One side of the build compared against is enough to add its columns to the tables.
    bool compare = false;
    for (const Side &side : sides) {
        compare = compare || side.Before;
    }
    PrintDetails(rows, sides);
    // Each verdict is kept in a variable of its own: with the calls chained by &&, a missed target
    // would keep the later tables from being printed.
    const bool updatesMet = PrintUpdates(rows, sides, compare);
    const bool startsMet = PrintStarts(rows, sides, compare);
    const bool cpuMet = PrintCpu(rows, sides, compare);
    std::printf("\nPeak RSS: the launcher's peak resident memory (VmHWM) when it said the line, "
                "the most over its rounds; target < %lld MiB.\n",
                MemoryTargetMiB);
    return updatesMet && startsMet && cpuMet;
}

} // namespace vrx::bench
