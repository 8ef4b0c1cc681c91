#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <optional>

namespace vrx::bench {

// What one timed process came to: from its start to the line it was waited for.
struct ProcessRun {
    qint64 Nanoseconds = 0;
    qint64 PeakKiB = -1; // the process's peak resident memory by then
    qint64 CpuNs = -1;   // the CPU time (user and system, all threads) it had used by then
};

// Starts program and times it until its output (standard output and error) holds line; the
// process is killed then. Nothing when it ended or ran out of time without saying it; why
// then holds the end of what it said.
std::optional<ProcessRun> TimeUntilLine(const QString &program, const QStringList &arguments,
                                        const QProcessEnvironment &env, const QByteArray &line,
                                        QString &why);

// The environment of a run with its window on display, or of one without any display when
// display is empty (the launcher then falls back to Qt's offscreen platform by itself).
QProcessEnvironment DisplayEnvironment(const QString &display);

} // namespace vrx::bench
